mirendale_bench(bench_xpc SOURCES bench_xpc.cpp DEPS mirendale_platform_xpc)
