# One precompiled header for the whole C++ build: nlohmann's json.hpp (the
# shell's value, parsed by most sources through <tallyvine/shell/json.hpp>) and
# the standard headers most sources include. It is compiled once, by tv_pch, and
# every other C++ target of the build reuses it (REUSE_FROM), so the JSON
# library is parsed once per build instead of once per source. The suites have a
# second one, tv_pch_tests, that adds GoogleTest.
#
# The precompiled header is only a faster way to read these headers: every
# source still includes what it uses. scripts/lint.sh runs clang-tidy without
# it (clang cannot read GCC's .gch files), so a source that forgot an include
# fails there. It is off by default (TALLYVINE_PCH=ON turns it on): it saved
# only about 6% of a cold build's CPU, and under it GCC 12 reports a false
# -Warray-bounds in the standard library's string concatenation
# (src/shell/page_scripts.cpp), which -Werror turns into a failed build.
#
# GCC accepts a .gch only under the same code-generation options; all targets
# here share them (the sanitizer flags are global). -Winvalid-pch, which CMake
# adds, warns when a consumer could not use it, and CI builds with -Werror.
option(TALLYVINE_PCH "Compile the JSON library and common standard headers once (precompiled header)" OFF)

set(_tv_pch_headers
  <algorithm> <array> <chrono> <cstdint> <expected> <filesystem> <functional> <map> <memory>
  <optional> <span> <string> <string_view> <utility> <vector> <nlohmann/json.hpp>)

function(_tv_pch_donor name)
  set(src "${CMAKE_BINARY_DIR}/generated/${name}.cpp")
  if(NOT EXISTS "${src}")
    file(WRITE "${src}" "// The source of the precompiled header's target; see cmake/Precompiled.cmake.\n")
  endif()
  add_library(${name} OBJECT "${src}")
  target_precompile_headers(${name} PRIVATE ${ARGN})
  # The consumers' warning flags: -Wpedantic changes a predefined macro.
  target_link_libraries(${name} PRIVATE tv_warnings)
  target_compile_options(${name} PRIVATE -pthread)
endfunction()

# Every target defined under `dir` (and below), in definition order.
function(_tv_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _tv_targets_below("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A target reuses the header when it takes the project's warning flags, compiles C++ and nothing else but
# assembly (a C source cannot take a C++ header), and is a static library, an
# object library in the build or an executable (modules are position
# independent, the header is not).
function(_tv_pch_consumer target out)
  set(${out} FALSE PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
  if(excluded)
    return()  # the fuzz harnesses, in the compile database only
  endif()
  get_target_property(sources ${target} SOURCES)
  set(cxx FALSE)
  foreach(s ${sources})
    if(s MATCHES "\\.(cpp|cc|cxx)$")
      set(cxx TRUE)
    elseif(NOT s MATCHES "\\.(S|s|hpp|h|in)$")
      return()
    endif()
  endforeach()
  set(${out} ${cxx} PARENT_SCOPE)
endfunction()

function(tv_precompile_headers)
  if(NOT TALLYVINE_PCH)
    return()
  endif()
  _tv_pch_donor(tv_pch ${_tv_pch_headers})
  set(have_tests FALSE)
  if(TALLYVINE_BUILD_TESTS)
    find_package(GTest REQUIRED)  # its targets are local to tests/, so found here too
    _tv_pch_donor(tv_pch_tests ${_tv_pch_headers} <gtest/gtest.h>)
    target_link_libraries(tv_pch_tests PRIVATE GTest::gtest)
    set(have_tests TRUE)
  endif()
  _tv_targets_below("${CMAKE_SOURCE_DIR}" targets)
  foreach(t ${targets})
    if(t STREQUAL "tv_pch" OR t STREQUAL "tv_pch_tests")
      continue()
    endif()
    _tv_pch_consumer(${t} ok)
    if(NOT ok)
      continue()
    endif()
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(NOT libs MATCHES "(^|;)tv_warnings(;|$)")
      continue()  # built under other flags than the header's
    endif()
    # GTK's and GLib's flags bring -pthread (it defines _REENTRANT, which the
    # standard headers test); every consumer takes it, as the header does.
    target_compile_options(${t} PRIVATE -pthread)
    if(have_tests AND libs MATCHES "GTest::")
      set_target_properties(${t} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM tv_pch_tests)
    else()
      set_target_properties(${t} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM tv_pch)
    endif()
  endforeach()
endfunction()
