# Reads one profile of config/settings.json into TV_SETTING_<key> variables and a
# generated header, tallyvine/settings.hpp, of constexpr string views.
set(_settings_file "${CMAKE_SOURCE_DIR}/config/settings.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_settings_file}")
file(READ "${_settings_file}" _settings_json)
string(JSON _profile_json ERROR_VARIABLE _err GET "${_settings_json}" "${TALLYVINE_PROFILE}")
if(_err)
  message(FATAL_ERROR "config/settings.json has no profile '${TALLYVINE_PROFILE}'")
endif()
string(JSON _count LENGTH "${_profile_json}")
math(EXPR _last "${_count} - 1")
# The test profile signs its updates with a throwaway key pair that minisign
# makes at configure time, in the build folder: its public half becomes the
# profile's update key, and the tests sign with its secret half.
set(TV_TEST_UPDATE_KEY_DIR "${CMAKE_BINARY_DIR}/test-update-key")
set(_test_update_pubkey "")
if(TALLYVINE_PROFILE STREQUAL "test")
  if(NOT EXISTS "${TV_TEST_UPDATE_KEY_DIR}/update.pub")
    find_program(_minisign minisign REQUIRED)
    file(MAKE_DIRECTORY "${TV_TEST_UPDATE_KEY_DIR}")
    execute_process(COMMAND "${_minisign}" -G -W -p "${TV_TEST_UPDATE_KEY_DIR}/update.pub"
                            -s "${TV_TEST_UPDATE_KEY_DIR}/update.key"
                    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "minisign could not make the test update key: ${_err}")
    endif()
  endif()
  # base64 of the whole public-key file, the form of the update key setting.
  execute_process(COMMAND base64 -w0 "${TV_TEST_UPDATE_KEY_DIR}/update.pub" OUTPUT_VARIABLE _test_update_pubkey
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

set(_lines "")
foreach(i RANGE ${_last})
  string(JSON _key MEMBER "${_profile_json}" ${i})
  string(JSON _value GET "${_profile_json}" "${_key}")
  string(JSON _type TYPE "${_profile_json}" "${_key}")
  if(_key STREQUAL "updater_pubkey" AND _value STREQUAL "" AND NOT _test_update_pubkey STREQUAL "")
    set(_value "${_test_update_pubkey}")
  endif()
  set(TV_SETTING_${_key} "${_value}")
  if(_type STREQUAL "NUMBER")
    string(APPEND _lines "inline constexpr int ${_key} = ${_value};\n")
  else()
    string(APPEND _lines "inline constexpr std::string_view ${_key} = R\"tvs(${_value})tvs\";\n")
  endif()
endforeach()
# The database service is named by its one configured address, db_url; the
# security policy's sources and the allow-list entry for it are that host
# alone, never every subdomain of the service's domain (which would admit
# every other customer of the service).
if(NOT TV_SETTING_db_url MATCHES "^https?://[^/*?#@]+$")
  message(FATAL_ERROR "db_url of profile ${TALLYVINE_PROFILE} must be an http(s) origin without a path or wildcard")
endif()
set(TV_SETTING_db_https_source "${TV_SETTING_db_url}")
string(REGEX REPLACE "^http" "ws" TV_SETTING_db_wss_source "${TV_SETTING_db_url}")
string(APPEND _lines "inline constexpr std::string_view db_https_source = R\"tvs(${TV_SETTING_db_https_source})tvs\";\n")
string(APPEND _lines "inline constexpr std::string_view db_wss_source = R\"tvs(${TV_SETTING_db_wss_source})tvs\";\n")
set(_header "// Generated from config/settings.json (profile ${TALLYVINE_PROFILE}); do not edit.\n#pragma once\n#include <string_view>\nnamespace tallyvine::settings {\ninline constexpr std::string_view profile = \"${TALLYVINE_PROFILE}\";\n${_lines}}\n")
set(_out "${CMAKE_BINARY_DIR}/generated/tallyvine/settings.hpp")
if(EXISTS "${_out}")
  file(READ "${_out}" _old)
else()
  set(_old "")
endif()
if(NOT _old STREQUAL _header)
  file(WRITE "${_out}" "${_header}")
endif()
add_library(tv_settings INTERFACE)
target_include_directories(tv_settings INTERFACE "${CMAKE_BINARY_DIR}/generated")

# The development switches (--dev, TALLYVINE_DEV=1, --automation) exist only in
# builds for development and tests: on with the test profile, off with release,
# unless the option says otherwise. The entry reads TV_DEV_SWITCHES through a
# compile definition of its library (see the top-level CMakeLists.txt).
set(TALLYVINE_DEV_SWITCHES "" CACHE STRING "Build the development switches: ON, OFF, or empty to follow the profile")
if(TALLYVINE_DEV_SWITCHES STREQUAL "")
  if(TALLYVINE_PROFILE STREQUAL "test")
    set(TV_DEV_SWITCHES ON)
  else()
    set(TV_DEV_SWITCHES OFF)
  endif()
elseif(TALLYVINE_DEV_SWITCHES)
  set(TV_DEV_SWITCHES ON)
else()
  set(TV_DEV_SWITCHES OFF)
endif()
message(STATUS "Development switches: ${TV_DEV_SWITCHES} (profile ${TALLYVINE_PROFILE})")
