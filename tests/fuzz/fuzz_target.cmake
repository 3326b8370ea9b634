# tv_fuzz_target(<name> HARNESS <file> SOURCES <files...> MODULES <modules...>
#                [GLIB] [DEFINES <defines...>] [MAX_LEN <n>] [DICT <file>])
#
# Registers the CTest fuzz.<name>: run_fuzzer.sh builds the libFuzzer harness
# (a file of the calling folder) with clang, together with the product SOURCES
# (paths under src/), and runs it on the seeds/ folder beside it. It is built by
# clang from a CTest script so that a GCC build of the project still runs it and
# no GCC target depends on libFuzzer. MODULES name the folders under src/ whose
# include/ folder the harness and sources need; GLIB adds GLib's flags.
#
# The harness is also declared as an object library that no build includes, so
# that it appears in the compile database and scripts/lint.sh checks it too.
include_guard(GLOBAL)

find_program(TV_CLANGXX NAMES clang++ clang++-14)
if(NOT TV_CLANGXX)
  message(STATUS "clang++ not found: the fuzz targets are not registered")
endif()
pkg_check_modules(TV_FUZZ_GLIB REQUIRED glib-2.0)

function(tv_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GLIB" "HARNESS;MAX_LEN;DICT" "SOURCES;MODULES;DEFINES")
  if(NOT arg_MAX_LEN)
    message(FATAL_ERROR "tv_fuzz_target(${name}): MAX_LEN is required")
  endif()
  set(src ${CMAKE_SOURCE_DIR}/src)
  set(harness ${CMAKE_CURRENT_SOURCE_DIR}/${arg_HARNESS})
  set(includes ${CMAKE_BINARY_DIR}/generated)
  foreach(module ${arg_MODULES})
    list(APPEND includes ${src}/${module}/include)
  endforeach()
  set(libraries)
  if(arg_GLIB)
    list(APPEND includes ${TV_FUZZ_GLIB_INCLUDE_DIRS})
    set(libraries ${TV_FUZZ_GLIB_LDFLAGS})
  endif()

  add_library(${name}_fuzz_harness OBJECT EXCLUDE_FROM_ALL ${harness})
  target_include_directories(${name}_fuzz_harness PRIVATE ${includes})
  target_compile_definitions(${name}_fuzz_harness PRIVATE ${arg_DEFINES})

  if(NOT TV_CLANGXX)
    return()
  endif()
  set(flags "-runs=200000 -max_len=${arg_MAX_LEN} -seed=1")
  if(arg_DICT)
    string(APPEND flags " -dict=${CMAKE_CURRENT_SOURCE_DIR}/${arg_DICT}")
  endif()
  string(APPEND flags " ${CMAKE_CURRENT_SOURCE_DIR}/seeds")
  list(TRANSFORM includes PREPEND -I)
  list(TRANSFORM arg_DEFINES PREPEND -D)
  list(TRANSFORM arg_SOURCES PREPEND ${src}/)
  get_filename_component(binary ${arg_HARNESS} NAME_WE)
  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run_fuzzer.sh ${TV_CLANGXX} ${CMAKE_CURRENT_BINARY_DIR} ${binary} "${flags}"
      ${includes} ${arg_DEFINES} ${harness} ${arg_SOURCES} ${libraries})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()
