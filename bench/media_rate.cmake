# A 1080p 30 fps video played 20 s in the preview's player: frames shown a second and the
# processor of the application and the player, against Qt Multimedia's player in the same run (a
# clip the `ffmpeg` tool of the makers makes at the start, removed at the end).
find_package(Qt6 REQUIRED COMPONENTS MultimediaWidgets)
mirendale_bench(bench_media_rate SOURCES bench_media_rate.cpp DEPS mirendale_app_preview Qt6::MultimediaWidgets)
target_include_directories(bench_media_rate PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
add_dependencies(bench_media_rate MirendaleMediaPlayer)
