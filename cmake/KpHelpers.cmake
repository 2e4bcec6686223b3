include(GoogleTest)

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
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR env
    QT_QPA_PLATFORM=offscreen
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 900)
endfunction()
