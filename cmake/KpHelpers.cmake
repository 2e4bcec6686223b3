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

# kp_data_alone(sources...): a file that includes a generated data header
# (the pictures' bytes: kit/glyph_sheet_bitmap.h, paint/pen_icon_bitmaps.h,
# model/about_picture_bitmap.h, written by resources/icons/) compiles on
# its own, so that the data is compiled once and not again with every change
# to a file of its unity batch.
function(kp_data_alone)
  foreach(_src IN LISTS ARGN)
    file(STRINGS ${_src} _data REGEX "^#include \"[a-z/_]*_bitmaps?\\.h\"")
    if(_data)
      set_property(SOURCE ${_src} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# kp_add_sources(target dir): every .cpp directly in a source folder belongs to
# the given library. New files are picked up at the next build.
function(kp_add_sources target dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  target_sources(${target} PRIVATE ${_srcs})
  kp_data_alone(${_srcs})
  if(KP_COMPILE_CHECK)
    kp_compile_check_sources(${_srcs})
  endif()
endfunction()

# The compile check (-DKP_COMPILE_CHECK=ON, ./kp gcc): a library's files go
# through the compiler's front end only (-fsyntax-only: parsed, checked,
# templates instantiated; no code). A file that gives functions another
# instruction set (a target attribute or pragma) is compiled to code as
# well: only the code generator refuses an intrinsic inlined into a
# function without its instruction set. The objects of the others are
# empty files, the libraries empty archives (the top CMakeLists.txt).
function(kp_compile_check_sources)
  foreach(_src IN LISTS ARGN)
    file(STRINGS ${_src} _target_attr REGEX "__attribute__\\(\\(target|pragma GCC target")
    if(NOT _target_attr)
      set_property(SOURCE ${_src} APPEND PROPERTY COMPILE_OPTIONS -fsyntax-only)
    endif()
  endforeach()
endfunction()

# The include roots. Includes are written from the source root
# ("raster/host.h"), but a library does not see the whole tree: its include
# root (build/include_roots/FOLDER) holds links to its own folder and to the
# folders of lower floors (cmake/floors.txt), so an include that reaches up
# or sideways does not compile. The tests' root adds testing/ of their floor
# and below. The floor check (check_floors.py, run by every build before the
# libraries compile) names such an include first, with its file and line.
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/floors.txt _kp_floor_lines REGEX "^[0-9]")
set(KP_FLOOR_FOLDERS "")
foreach(_line IN LISTS _kp_floor_lines)
  if(_line MATCHES "^([0-9.]+)[ \t]+([^ \t]+)")
    list(APPEND KP_FLOOR_FOLDERS ${CMAKE_MATCH_2})
    set(KP_FLOOR_OF_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
  endif()
endforeach()

# kp_include_root(var folder [TESTS]): makes the include root of a folder of
# the table (or of its tests, with TESTS) and sets var to it. A folder
# outside the table, or one on the top floors (tests/, bench/), sees the
# whole tree.
function(kp_include_root var folder)
  cmake_parse_arguments(_arg "TESTS" "" "" ${ARGN})
  if(NOT DEFINED KP_FLOOR_OF_${folder} OR folder MATCHES "/" OR folder STREQUAL "tests")
    set(${var} ${CMAKE_SOURCE_DIR} PARENT_SCOPE)
    return()
  endif()
  set(_floor ${KP_FLOOR_OF_${folder}})
  set(_root ${CMAKE_BINARY_DIR}/include_roots/${folder})
  if(_arg_TESTS)
    set(_root ${_root}_tests)
  endif()
  file(MAKE_DIRECTORY ${_root})
  foreach(_other IN LISTS KP_FLOOR_FOLDERS)
    # tests/, bench/ and fuzz/ only use the floors below them (fuzz/ its
    # own folder too).
    if(_other MATCHES "/" OR (_other MATCHES "^(tests|bench|fuzz)$" AND NOT _other STREQUAL folder)
       OR NOT EXISTS ${CMAKE_SOURCE_DIR}/${_other})
      continue()
    endif()
    set(_f ${KP_FLOOR_OF_${_other}})
    if(_other STREQUAL folder OR _f LESS _floor)
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${_other} ${_root}/${_other} SYMBOLIC)
    endif()
    if(_arg_TESTS AND NOT _f GREATER _floor AND EXISTS ${CMAKE_SOURCE_DIR}/testing/${_other})
      file(MAKE_DIRECTORY ${_root}/testing)
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/testing/${_other} ${_root}/testing/${_other} SYMBOLIC)
    endif()
  endforeach()
  set(${var} ${_root} PARENT_SCOPE)
endfunction()

# kp_folder_of(var dir): the folder of the table a source directory is.
function(kp_folder_of var dir)
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${dir})
  string(REGEX REPLACE "/tests$" "" _rel "${_rel}")
  set(${var} ${_rel} PARENT_SCOPE)
endfunction()

# kp_add_library(target dir): the static library of one source folder, on
# its folder's include root.
function(kp_add_library target dir)
  add_library(${target} STATIC)
  kp_add_sources(${target} ${dir})
  kp_folder_of(_folder ${dir})
  kp_include_root(_root ${_folder})
  target_include_directories(${target} PUBLIC ${_root})
  kp_build_speed(${target} ${KP_PCH_STD})
  if(TARGET kp_floors)
    add_dependencies(${target} kp_floors)
  endif()
endfunction()

# The whole suite runs each test program in a few shards (GoogleTest's
# GTEST_TOTAL_SHARDS/GTEST_SHARD_INDEX: every KP_TEST_CASES_PER_SHARD cases
# make one more shard, at most KP_TEST_MAX_SHARDS), one ctest entry each,
# labelled "shard": a process per case cost more than the cases, most of it
# the sanitized start (and Qt's). The shards of all programs spread over the
# cores; GoogleTest deals the cases round-robin, so a shard holds a bit of
# every suite. A failing case names itself in the shard's output ("[  FAILED
# ] Suite.Case"; a crash follows the "[ RUN      ]" line of its case).
set(KP_TEST_CASES_PER_SHARD 60 CACHE STRING "Test cases per shard of a test program")
set(KP_TEST_MAX_SHARDS 8 CACHE STRING "Most shards of one test program")

# The environment every test runs in: offscreen Qt, leaks and UB findings
# fatal.
set(KP_TEST_ENV QT_QPA_PLATFORM=offscreen
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)

# kp_add_test_dir(name dir libs...): one GoogleTest executable per tests/
# folder (every .cpp directly in it). ctest lists it twice:
#   - every test case on its own, labelled "case" (gtest_discover_tests, the
#     list read when ctest runs), for `ctest -R Suite.Case`;
#   - the program in shards, labelled "shard" (above), which the whole-suite
#     run takes: `ctest -LE case`, as ./kp test does.
# Each runs with the tests' environment: offscreen Qt, leaks and UB findings
# fatal.
#
# Options before the libraries: MORE_DIRS d... adds every .cpp of those
# folders to the program (its cases count for its shards);
# CASES_PER_SHARD n for a program whose cases are heavier than most.
function(kp_add_test_dir name dir)
  if(NOT KP_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 _opt "" "CASES_PER_SHARD" "MORE_DIRS")
  set(_per_shard ${KP_TEST_CASES_PER_SHARD})
  if(_opt_CASES_PER_SHARD)
    set(_per_shard ${_opt_CASES_PER_SHARD})
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(_more IN LISTS _opt_MORE_DIRS)
    file(GLOB _more_tests CONFIGURE_DEPENDS ${_more}/*.cpp)
    list(APPEND _tests ${_more_tests})
  endforeach()
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  kp_data_alone(${_tests})
  target_link_libraries(${name} PRIVATE ${_opt_UNPARSED_ARGUMENTS} GTest::gtest GTest::gtest_main)
  kp_folder_of(_folder ${dir})
  kp_include_root(_root ${_folder} TESTS)
  target_include_directories(${name} PRIVATE ${_root} ${dir})
  kp_build_speed(${name} ${KP_PCH_STD} <gtest/gtest.h>)
  # The cases listed one by one start a process each: a position-dependent
  # executable needs none of the million load-time relocations of the
  # sanitized program, which took a third of every start.
  target_link_options(${name} PRIVATE -no-pie)
  set(_env ${KP_TEST_ENV})
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR env ${_env})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 900 LABELS case)

  # The shards: their number from the cases written in the sources (a
  # parameterised case counts once).
  set(_cases 0)
  foreach(_src IN LISTS _tests)
    file(STRINGS ${_src} _lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    list(LENGTH _lines _n)
    math(EXPR _cases "${_cases} + ${_n}")
  endforeach()
  math(EXPR _shards "(${_cases} + ${_per_shard} - 1) / ${_per_shard}")
  if(_shards LESS 1)
    set(_shards 1)
  elseif(_shards GREATER KP_TEST_MAX_SHARDS)
    set(_shards ${KP_TEST_MAX_SHARDS})
  endif()
  math(EXPR _last "${_shards} - 1")
  # A shard's cost is its share of work in ordinary cases, so heavy shards
  # start as early as ordinary full ones.
  math(EXPR _cost "(${_cases} / ${_shards} + 1) * ${KP_TEST_CASES_PER_SHARD} / ${_per_shard}")
  foreach(_i RANGE ${_last})
    math(EXPR _n "${_i} + 1")
    set(_test ${name}:${_n}/${_shards})
    add_test(NAME ${_test} COMMAND env ${_env} GTEST_TOTAL_SHARDS=${_shards}
             GTEST_SHARD_INDEX=${_i} $<TARGET_FILE:${name}>)
    # The biggest shards start first.
    set_tests_properties(${_test} PROPERTIES LABELS shard TIMEOUT 1800 COST ${_cost})
  endforeach()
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
