# The recovery of every file of a FAT32 and an NTFS volume of 10,000 small files through the
# real service, and of every file a deep scan finds on an image of small pictures and documents,
# each beside a plain copy of the same bytes; as root, the FAT32 recovery by root for itself and by
# root acting for a user (an unprivileged uid recovering into a folder of its own), in turns.
mirendale_bench(bench_recovery SOURCES bench_recovery.cpp DEPS mirendale_app_results mirendale_bench_service)
