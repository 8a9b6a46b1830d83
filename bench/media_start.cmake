# A found sound's first samples and a video's first frame through the media player process against
# Qt Multimedia on the same files in the same run, and whether the player decodes a 1080p H.264
# video in real time (a clip the `ffmpeg` tool makes at the start, removed at the end).
mirendale_bench(bench_media_start SOURCES bench_media_start.cpp DEPS mirendale_app_preview)
add_dependencies(bench_media_start MirendaleMediaPlayer)
