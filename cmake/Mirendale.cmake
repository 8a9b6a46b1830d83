# Shared build settings and helpers for every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

add_library(mirendale_warnings INTERFACE)
target_compile_options(mirendale_warnings INTERFACE -Wall -Wextra)
# g++ 12 at -O2 reports uninitialised members and overlapping copies inside libstdc++'s own
# variant, optional and string code where none exist (its known false positives); keep them
# out so a real warning in our code stands out.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(mirendale_warnings INTERFACE -Wno-maybe-uninitialized -Wno-restrict)
endif()

if(MIRENDALE_FUZZ)
  # Everything carries libFuzzer's coverage hooks; only the harnesses link its driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(MIRENDALE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# mirendale_library(<name> SOURCES ... [DEPS ...]): a folder's library target.
function(mirendale_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE mirendale_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# mirendale_test(<name> LABEL unit|e2e|gui SOURCES ... DEPS ...): a GoogleTest executable under CTest.
function(mirendale_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main mirendale_warnings)
  target_compile_definitions(${name} PRIVATE
    MIRENDALE_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    MIRENDALE_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  # No test lists the machine's devices unless it names its own (MIRENDALE_TEST_DISKS). The
  # user's home, settings, caches, data and state are the test's own (tests/CMakeLists.txt clears
  # them): the desktop folder and the other places under the home follow HOME.
  set(home ${CMAKE_BINARY_DIR}/tests/homes/${name})
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
    FIXTURES_REQUIRED test_homes
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MIRENDALE_BUILD_DIR=${CMAKE_BINARY_DIR};MIRENDALE_LOG_DIR=${CMAKE_BINARY_DIR}/tests/logs;MIRENDALE_TEST_DISKS=;HOME=${home}/home;XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;XDG_CACHE_HOME=${home}/cache;XDG_STATE_HOME=${home}/state")
endfunction()
