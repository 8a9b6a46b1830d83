# Writing and reading back a scan record of a million found files (time and peak memory).
mirendale_bench(bench_scan_record SOURCES bench_scan_record.cpp DEPS mirendale_app_client)
