# The service's judgement of a 206 MB 16-bit PNG (36 MP, 8 KiB chunks) in a reader, idle and with
# three busy threads a processor, against moving its bytes once in this process.
find_package(Qt6 REQUIRED COMPONENTS Gui)
mirendale_bench(bench_picture_judgement
  SOURCES bench_picture_judgement.cpp ${CMAKE_SOURCE_DIR}/tests/support/LargePictures.cpp
  DEPS mirendale_picture_reader Qt6::Gui PkgConfig::JPEG PkgConfig::PNG)
target_include_directories(bench_picture_judgement PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
add_dependencies(bench_picture_judgement MirendalePictureReader)
