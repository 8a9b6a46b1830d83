# Filing of a million found files into the full list and the three result trees.
mirendale_bench(bench_result_trees SOURCES bench_result_trees.cpp DEPS mirendale_app_client)
