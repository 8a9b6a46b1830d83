# A picture reader's start: from the call to its first read request, the real reader against the
# tests' stand-in reader (a bare program that asks at once), median of 50 each. The stand-in is a
# test program: the benchmark is there when the tests are.
if(TARGET stand_in_reader)
  mirendale_bench(bench_reader_start SOURCES bench_reader_start.cpp DEPS mirendale_picture_reader)
  target_compile_definitions(bench_reader_start PRIVATE STAND_IN_READER="$<TARGET_FILE:stand_in_reader>")
  add_dependencies(bench_reader_start MirendalePictureReader stand_in_reader)
endif()
