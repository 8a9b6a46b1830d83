if(TARGET mirendale_ntfs_test_images)
  mirendale_bench(bench_ntfs_scan SOURCES ntfs_scan_bench.cpp DEPS mirendale_service_core mirendale_ntfs_test_images mirendale_bench_service)
endif()
