# Shared compile settings and helpers for the subsystem folders.

set(TESSARK_SRC_ROOT ${CMAKE_SOURCE_DIR}/src)

add_library(tessark_settings INTERFACE)
target_compile_options(tessark_settings INTERFACE -Wall -Wextra)
target_compile_definitions(tessark_settings INTERFACE _FILE_OFFSET_BITS=64)
if(TESSARK_WERROR)
  target_compile_options(tessark_settings INTERFACE -Werror)
endif()
if(TESSARK_SANITIZE AND (TESSARK_TSAN OR TESSARK_FUZZ))
  message(FATAL_ERROR "TESSARK_SANITIZE, TESSARK_TSAN and TESSARK_FUZZ are separate builds")
endif()
# AddressSanitizer and UndefinedBehaviorSanitizer, for the test build and the fuzz build.
set(TESSARK_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
if(TESSARK_SANITIZE)
  add_compile_options(${TESSARK_SAN_FLAGS})
  add_link_options(${TESSARK_SAN_FLAGS})
elseif(TESSARK_TSAN)
  # ThreadSanitizer does not model fences (g++ warns of each); the accesses they order
  # are reported as races, which is what this build is for.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer
                      $<$<CXX_COMPILER_ID:GNU>:$<$<COMPILE_LANGUAGE:CXX>:-Wno-tsan>>)
  add_link_options(-fsanitize=thread)
  # Without target_clones (see the header): their resolvers crash under the sanitizer.
  add_compile_options("SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/tsanNoClones.h")
elseif(TESSARK_FUZZ)
  # libFuzzer builds: every library instrumented for coverage; the fuzz targets link
  # libFuzzer's main (tessark_add_fuzz_target). Undefined behaviour stops the run, so it
  # is a finding like a crash.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TESSARK_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++-14)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link ${TESSARK_SAN_FLAGS})
  add_link_options(${TESSARK_SAN_FLAGS})
endif()

# tessark_include_root(FOLDER DIR OUT_VAR)
# A target sees only the headers of the folders it links. Each folder gets a generated
# include root in the build tree holding one symlink, FOLDER -> DIR, so includes stay
# written "FOLDER/file.h" and a folder that is not linked is not on the include path:
# an upward include fails to compile instead of waiting for a reviewer.
function(tessark_include_root folder dir out_var)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${dir} ${root}/${folder} SYMBOLIC)
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

# tessark_add_library(NAME SOURCES... [FOLDER dir] [LINKS libs...] [PRIVATE_LINKS libs...])
# One subsystem folder = one static library. Its public include root holds only its own
# folder (src/FOLDER, FOLDER defaulting to NAME); the folders below come through LINKS,
# which are public and so seen by whoever links this library.
function(tessark_add_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${name})
  endif()
  tessark_include_root(${ARG_FOLDER} ${TESSARK_SRC_ROOT}/${ARG_FOLDER} root)
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE tessark_settings ${ARG_PRIVATE_LINKS})
endfunction()

# tessark_add_gtest(NAME SOURCES... LINKS libs...)
# Every test of the suite carries the label NAME, so that a build can run chosen suites
# (ctest -L).
function(tessark_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} tessark_testsupport GTest::gtest GTest::gtest_main
                        GTest::gmock tessark_settings)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TESSARK_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data" LABELS ${name})
endfunction()

# tessark_add_fuzz_target(NAME SOURCE CORPUS dir LINKS libs...)
# The same target source serves two builds: a replay program that ctest runs over the
# seed corpus (under the test build's sanitizers), and with TESSARK_FUZZ the libFuzzer
# binary that fuzz/run runs (ctest replays the corpus with it too). Either is fuzz_NAME,
# labelled "fuzz"; fuzz-targets.txt in the build folder lists NAME, binary and corpus.
function(tessark_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "LINKS" ${ARGN})
  if(TESSARK_FUZZ)
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME fuzz_replay_${name} COMMAND fuzz_${name} -runs=0 ${ARG_CORPUS})
  else()
    add_executable(fuzz_${name} ${ARG_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME fuzz_replay_${name} COMMAND fuzz_${name} ${ARG_CORPUS})
  endif()
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LINKS} tessark_settings)
  set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS fuzz)
  set_property(GLOBAL APPEND PROPERTY TESSARK_FUZZ_TARGETS
               "${name} $<TARGET_FILE:fuzz_${name}> ${ARG_CORPUS}")
endfunction()
