# The results page over a million found files: trees, checks, both panes and grid scrolling.
mirendale_bench(bench_results_page SOURCES bench_results_page.cpp DEPS mirendale_app_results)
