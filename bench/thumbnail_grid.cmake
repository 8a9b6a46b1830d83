# The thumbnail grid's time for a dozen photographs, twelve pictures of other formats and seven
# large pictures, each judged and read in reader processes, against the same with no reader in
# either program, through the real service.
mirendale_bench(bench_thumbnail_grid
  SOURCES bench_thumbnail_grid.cpp InProcessDecode.cpp ${CMAKE_SOURCE_DIR}/reader/program/RowsPicture.cpp
          ${CMAKE_SOURCE_DIR}/reader/program/SourceDevice.cpp
          ${CMAKE_SOURCE_DIR}/tests/support/LargePictures.cpp
  DEPS mirendale_app_results mirendale_pictures PkgConfig::JPEG PkgConfig::PNG)
target_include_directories(bench_thumbnail_grid PRIVATE ${CMAKE_SOURCE_DIR}/tests/support
                           ${CMAKE_SOURCE_DIR}/tests/app/client ${CMAKE_SOURCE_DIR}/reader/program)
# The baseline's service: the service judging in its own process (InProcessJudgement.cpp puts its
# judgement and kept thumbnail in place of the readers' as it starts, and starts no reader), in a
# folder of its own that the baseline's runs point to.
add_executable(bench_in_process_service InProcessJudgement.cpp)
target_link_libraries(bench_in_process_service PRIVATE mirendale_service_core mirendale_pictures mirendale_warnings)
set_target_properties(bench_in_process_service PROPERTIES
  OUTPUT_NAME MirendaleDiskScan RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/in-process/libexec)
add_dependencies(bench_thumbnail_grid MirendaleDiskScan bench_in_process_service mirendale_resources
                 MirendalePictureReader MirendalePictureReaderQt)
