# The results page over a million found files: trees, checks, both panes and grid scrolling,
# without and with huge pages behind the allocator.
mirendale_bench(bench_results_page SOURCES bench_results_page.cpp HugePageComparison.cpp DEPS mirendale_app_results)
