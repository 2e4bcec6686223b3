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

# kp_build_speed(target [PCH_GROUP group] headers...): unity batches and a
# precompiled header of the given headers for one target. A file that
# cannot share a unit with others (a clash of file-local names) is kept out
# with the source property SKIP_UNITY_BUILD_INCLUSION.
#
# The targets of one PCH_GROUP share one precompiled header: the first
# target of the group makes it, the others take it (REUSE_FROM). clang
# takes a precompiled header only into a unit of the same optimisation
# level, sanitizers and position independence, so a group holds targets of
# the same headers and the same options: "lib" the engine's libraries,
# "qt_lib" those of the Qt floors (position-independent, as Qt asks),
# "tests" the test programs below the Qt floors (kp_add_test_dir; those
# above differ in a macro Qt's test library defines for each program, so
# each makes its own). A target with other options (kp_raster's -O1) makes
# its own.
function(kp_build_speed target)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "" "PCH_GROUP" "")
  set(_headers ${_arg_UNPARSED_ARGUMENTS})
  if(KP_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${KP_UNITY_BATCH})
  endif()
  if(NOT KP_PCH OR NOT _headers)
    return()
  endif()
  set(_owner "")
  if(_arg_PCH_GROUP)
    get_property(_owner GLOBAL PROPERTY KP_PCH_OWNER_${_arg_PCH_GROUP})
  endif()
  if(_owner)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${target} PRIVATE ${_headers})
    if(_arg_PCH_GROUP)
      set_property(GLOBAL PROPERTY KP_PCH_OWNER_${_arg_PCH_GROUP} ${target})
    endif()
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

# kp_kernels_alone(sources...): a file that compiles the pixel kernels for
# one instruction set (it includes a kernel file, "*.inc") compiles alone:
# such a file takes many times the time of an ordinary one, and three of
# them in one unity batch made the longest step of the build, which
# everything linked waited for.
function(kp_kernels_alone)
  foreach(_src IN LISTS ARGN)
    file(STRINGS ${_src} _kernels REGEX "^#include \"[a-z/_]*\\.inc\"")
    if(_kernels)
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
  kp_kernels_alone(${_srcs})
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

# kp_pch_group(var folder kind): the PCH group of a library ("lib") or test
# program ("tests") of a folder (kp_build_speed): with "qt_" in front on the
# Qt floors (platform/ and above, whose units are position-independent);
# none for a test program there.
function(kp_pch_group var folder kind)
  set(_group ${kind})
  if(NOT DEFINED KP_FLOOR_OF_${folder} OR KP_FLOOR_OF_${folder} GREATER_EQUAL ${KP_FLOOR_OF_platform})
    set(_group qt_${kind})
    if(kind STREQUAL "tests")
      set(_group "")
    endif()
  endif()
  set(${var} "${_group}" PARENT_SCOPE)
endfunction()

# kp_add_library(target dir [OWN_PCH]): the static library of one source
# folder, on its folder's include root. It shares the precompiled header of
# the libraries of its kind (kp_build_speed), or with OWN_PCH makes its own
# (a library compiled with other options).
function(kp_add_library target dir)
  cmake_parse_arguments(PARSE_ARGV 2 _arg "OWN_PCH" "" "")
  add_library(${target} STATIC)
  kp_add_sources(${target} ${dir})
  kp_folder_of(_folder ${dir})
  kp_include_root(_root ${_folder})
  target_include_directories(${target} PUBLIC ${_root})
  kp_pch_group(_group ${_folder} lib)
  if(_arg_OWN_PCH)
    set(_group "")
  endif()
  kp_build_speed(${target} PCH_GROUP "${_group}" ${KP_PCH_STD})
  if(TARGET kp_floors)
    add_dependencies(${target} kp_floors)
  endif()
endfunction()

# The whole suite runs each test program in a few shards (GoogleTest's
# GTEST_TOTAL_SHARDS/GTEST_SHARD_INDEX), one ctest entry each, labelled
# "shard": a process per case cost more than the cases, most of it the
# sanitized start (and Qt's). GoogleTest deals the cases round-robin, so a
# shard holds a bit of every suite. A failing case names itself in the
# shard's output ("[  FAILED ] Suite.Case"; a crash follows the
# "[ RUN      ]" line of its case).
#
# The shards of all programs spread over the cores, the longest first
# (ctest's COST), so the run ends with short ones. How many shards a
# program has and how long each takes follow the measured times of
# cmake/test_times.txt: a program's seconds there, scaled by the cases
# written in its sources now against the cases it had then, make one shard
# for every KP_TEST_SHARD_SECONDS. A program without a measured time takes a
# shard for every KP_TEST_CASES_PER_SHARD cases (or its CASES_PER_SHARD).
# tools/test_times.py writes the table again from a run of the suite.
set(KP_TEST_SHARD_SECONDS 25 CACHE STRING "Measured seconds of one shard of a test program")
set(KP_TEST_CASES_PER_SHARD 60 CACHE STRING "Test cases per shard of a test program without a measured time")
set(KP_TEST_MAX_SHARDS 16 CACHE STRING "Most shards of one test program")
set(_kp_time_lines "")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/cmake/test_times.txt)
if(EXISTS ${CMAKE_SOURCE_DIR}/cmake/test_times.txt)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/test_times.txt _kp_time_lines REGEX "^[A-Za-z]")
endif()
foreach(_line IN LISTS _kp_time_lines)
  if(_line MATCHES "^([^ \t]+)[ \t]+([0-9]+)([ \t]+([0-9]+))?")
    set(KP_TEST_SECONDS_OF_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    set(KP_TEST_CASES_OF_${CMAKE_MATCH_1} "${CMAKE_MATCH_4}")
  endif()
endforeach()

# kp_test_cost(test): a ctest entry that is not a shard starts by its
# measured time too (none measured: it starts after those that are).
function(kp_test_cost test)
  if(DEFINED KP_TEST_SECONDS_OF_${test})
    set_tests_properties(${test} PROPERTIES COST ${KP_TEST_SECONDS_OF_${test}})
  endif()
endfunction()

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
  kp_pch_group(_group ${_folder} tests)
  kp_build_speed(${name} PCH_GROUP "${_group}" ${KP_PCH_STD} <gtest/gtest.h>)
  # The cases listed one by one start a process each: a position-dependent
  # executable needs none of the million load-time relocations of the
  # sanitized program, which took a third of every start.
  target_link_options(${name} PRIVATE -no-pie)
  set(_env ${KP_TEST_ENV})
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR env ${_env})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 900 LABELS case)

  # The shards: their number from the cases written in the sources (a
  # parameterised case counts once) and the measured time of a case.
  set(_cases 0)
  foreach(_src IN LISTS _tests)
    file(STRINGS ${_src} _lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    list(LENGTH _lines _n)
    math(EXPR _cases "${_cases} + ${_n}")
  endforeach()
  # tools/test_times.py reads the count beside the measured times.
  file(WRITE ${CMAKE_BINARY_DIR}/test_cases/${name} "${_cases}\n")
  if(_cases LESS 1)
    set(_cases 1)
  endif()
  if(KP_TEST_CASES_OF_${name})
    # Milliseconds of the whole program now.
    math(EXPR _ms "${KP_TEST_SECONDS_OF_${name}} * 1000 * ${_cases} / ${KP_TEST_CASES_OF_${name}}")
    math(EXPR _shards "(${_ms} + ${KP_TEST_SHARD_SECONDS} * 1000 - 1) / (${KP_TEST_SHARD_SECONDS} * 1000)")
  else()
    math(EXPR _shards "(${_cases} + ${_per_shard} - 1) / ${_per_shard}")
    # Half a second for an ordinary case, more for heavier ones: unmeasured
    # programs start among the first.
    math(EXPR _ms "${_cases} * 500 * ${KP_TEST_CASES_PER_SHARD} / ${_per_shard}")
  endif()
  if(_shards GREATER _cases)
    set(_shards ${_cases})
  endif()
  if(_shards LESS 1)
    set(_shards 1)
  elseif(_shards GREATER KP_TEST_MAX_SHARDS)
    set(_shards ${KP_TEST_MAX_SHARDS})
  endif()
  math(EXPR _last "${_shards} - 1")
  math(EXPR _cost "${_ms} / ${_shards} / 1000 + 1")
  foreach(_i RANGE ${_last})
    math(EXPR _n "${_i} + 1")
    set(_test ${name}:${_n}/${_shards})
    add_test(NAME ${_test} COMMAND env ${_env} GTEST_TOTAL_SHARDS=${_shards}
             GTEST_SHARD_INDEX=${_i} $<TARGET_FILE:${name}>)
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
