# The thumbnail grid's time for a dozen photographs and twelve pictures of other formats, each read
# in a reader process, against the same decoded in the application, through the real service.
mirendale_bench(bench_thumbnail_grid
  SOURCES bench_thumbnail_grid.cpp ${CMAKE_SOURCE_DIR}/tests/support/LargePictures.cpp
  DEPS mirendale_app_results PkgConfig::JPEG PkgConfig::PNG)
target_include_directories(bench_thumbnail_grid PRIVATE ${CMAKE_SOURCE_DIR}/tests/support
                           ${CMAKE_SOURCE_DIR}/tests/app/client)
add_dependencies(bench_thumbnail_grid MirendaleDiskScan mirendale_resources)
