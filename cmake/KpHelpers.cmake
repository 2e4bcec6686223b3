include(GoogleTest)

# Build time. A cold build under the sanitizers is dominated by compiling the
# same headers and the same inline code (GoogleTest's macros, the standard
# containers, the engine's headers) again in every file. Each library and
# test program therefore compiles its files in unity batches (KP_UNITY_BATCH
# files per unit) on a precompiled header of the common headers. Both can be
# turned off (-DKP_UNITY_BUILD=OFF -DKP_PCH=OFF), e.g. to see that every file
# compiles alone, as the GCC check does.
option(KP_UNITY_BUILD "Compile each library and test program in unity batches" ON)
option(KP_PCH "Precompile the common headers of each library and test program" ON)
set(KP_UNITY_BATCH 8 CACHE STRING "Files per unity batch")

# The standard headers nearly every file of the engine includes.
set(KP_PCH_STD <algorithm> <array> <cmath> <cstdint> <cstring> <functional>
    <map> <memory> <optional> <string> <string_view> <utility> <vector>)

# kp_build_speed(target headers...): unity batches and a precompiled header
# of the given headers for one target. A file that cannot share a unit with
# others (a clash of file-local names) is kept out with the source property
# SKIP_UNITY_BUILD_INCLUSION.
function(kp_build_speed target)
  if(KP_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${KP_UNITY_BATCH})
  endif()
  if(KP_PCH AND ARGN)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# kp_add_sources(target dir): every .cpp directly in a source folder belongs to
# the given library. New files are picked up at the next build.
function(kp_add_sources target dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  target_sources(${target} PRIVATE ${_srcs})
endfunction()

# kp_add_library(target dir): the static library of one source folder, its
# includes written from the source root ("raster/host.h").
function(kp_add_library target dir)
  add_library(${target} STATIC)
  kp_add_sources(${target} ${dir})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  kp_build_speed(${target} ${KP_PCH_STD})
endfunction()

# kp_add_test_dir(name dir libs...): one GoogleTest executable per tests/
# folder. ctest lists every test case on its own (gtest_discover_tests, the
# list read when ctest runs), so that the cases of one program spread over
# all cores. Each runs with the tests' environment: offscreen Qt, leaks and
# UB findings fatal.
function(kp_add_test_dir name dir)
  if(NOT KP_BUILD_TESTS)
    return()
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${dir})
  kp_build_speed(${name} ${KP_PCH_STD} <gtest/gtest.h>)
  # Each test case runs in a process of its own, so the start matters: a
  # position-dependent executable needs none of the million load-time
  # relocations of the sanitized program, which took a third of every start.
  target_link_options(${name} PRIVATE -no-pie)
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR env
    QT_QPA_PLATFORM=offscreen
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 900)
endfunction()

# kp_add_qt_test_dir(name dir libs...): a test program of a Qt floor
# (platform/ and above). It takes the one shared main (kp_qt_test_main of
# platform/, compiled once for all such programs), which creates the
# QApplication before the first test.
function(kp_add_qt_test_dir name dir)
  if(NOT KP_BUILD_TESTS)
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Test)
  kp_add_test_dir(${name} ${dir} ${ARGN} kp_qt_test_main Qt6::Test)
endfunction()
