# A found sound's first samples and a video's first frame through the media player process against
# Qt Multimedia on the same files in the same run, and whether the player decodes a 1080p H.264
# video in real time (a clip the `ffmpeg` tool of the makers makes at the start, removed at the end;
# without the tool that part is left out).
mirendale_bench(bench_media_start SOURCES bench_media_start.cpp DEPS mirendale_app_preview)
add_dependencies(bench_media_start MirendaleMediaPlayer)
