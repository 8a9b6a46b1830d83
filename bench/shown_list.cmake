# Search, size and time filters and every sort order over a million found files.
mirendale_bench(bench_shown_list SOURCES bench_shown_list.cpp DEPS mirendale_app_client)
