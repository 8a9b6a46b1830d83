# The peak memory of each process for one thumbnail of a 500 MB picture (and of a 100 megapixel
# PNG, a padded progressive JPEG and a BMP too large to show), and of eight progressive JPEGs at
# once, through the real grid and service, against the files' sizes.
mirendale_bench(bench_large_picture
  SOURCES bench_large_picture.cpp ${CMAKE_SOURCE_DIR}/tests/support/LargePictures.cpp
  DEPS mirendale_app_results PkgConfig::JPEG PkgConfig::PNG)
target_include_directories(bench_large_picture PRIVATE ${CMAKE_SOURCE_DIR}/tests/support
                           ${CMAKE_SOURCE_DIR}/tests/app/client)
add_dependencies(bench_large_picture MirendaleDiskScan mirendale_resources)
