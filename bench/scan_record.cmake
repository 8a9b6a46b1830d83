# Writing and reading back a scan record of a million found files (time and peak memory),
# without and with huge pages behind the allocator.
mirendale_bench(bench_scan_record SOURCES bench_scan_record.cpp HugePageComparison.cpp DEPS mirendale_app_client)
