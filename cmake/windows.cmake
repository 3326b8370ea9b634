# The Windows cross-build (toolchain cmake/mingw-w64-x86_64.cmake, driven by
# scripts/build-windows.sh). It builds what is portable today, the bundle's
# asset lookup, the window-state rules and the updater's verification, versions
# and feed, with the same unit tables as on Linux, and the Win32 platform
# services with their integration tests, which run under wine through CTest.
# The GTK backend and the modules that still need GLib or libsoup stay out of it.
set(_deps "${TALLYVINE_WINDOWS_DEPS}")
if(NOT EXISTS "${_deps}/lib/libbrotlidec.a")
  message(FATAL_ERROR "No dependencies in ${_deps}: build with scripts/build-windows.sh")
endif()

# Windows 10 is the oldest system that the WebView2 runtime supports.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# Brotli, built from Debian's source package by the script.
add_library(tv_brotlicommon STATIC IMPORTED)
set_target_properties(tv_brotlicommon PROPERTIES IMPORTED_LOCATION "${_deps}/lib/libbrotlicommon.a"
  INTERFACE_INCLUDE_DIRECTORIES "${_deps}/include")
foreach(_part dec enc)
  add_library(tv_brotli${_part} STATIC IMPORTED)
  set_target_properties(tv_brotli${_part} PROPERTIES IMPORTED_LOCATION "${_deps}/lib/libbrotli${_part}.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_deps}/include" INTERFACE_LINK_LIBRARIES tv_brotlicommon)
endforeach()

# libsodium: the DLL from NuGet, linked directly (GNU ld reads a DLL's export
# table, so no import library is needed); the program carries the DLL beside it.
add_library(tv_sodium INTERFACE)
target_include_directories(tv_sodium INTERFACE "${_deps}/include")
target_link_libraries(tv_sodium INTERFACE "${_deps}/bin/libsodium.dll")

# nlohmann-json is header-only; the script links Debian's headers into the prefix.
add_library(tv_json INTERFACE)
target_include_directories(tv_json INTERFACE "${_deps}/include")

set(_src "${CMAKE_SOURCE_DIR}/src")
add_library(tv_bundle STATIC ${_src}/bundle/bundle.cpp)
target_include_directories(tv_bundle PUBLIC ${_src}/bundle/include)
target_link_libraries(tv_bundle PUBLIC tv_brotlidec PRIVATE tv_warnings)

# The shell's headers that the portable modules use (window, results) need no
# library of their own.
add_library(tv_shell_headers INTERFACE)
target_include_directories(tv_shell_headers INTERFACE ${_src}/shell/include)

add_library(tv_window_state_rules STATIC ${_src}/window_state/window_state.cpp)
target_include_directories(tv_window_state_rules PUBLIC ${_src}/window_state/include)
target_link_libraries(tv_window_state_rules PUBLIC tv_settings tv_shell_headers tv_json PRIVATE tv_warnings)

add_library(tv_updater_core STATIC ${_src}/shell/updater/minisign.cpp ${_src}/shell/updater/version.cpp
  ${_src}/shell/updater/feed.cpp)
target_include_directories(tv_updater_core PUBLIC ${_src}/shell/updater/include)
target_link_libraries(tv_updater_core PUBLIC tv_sodium PRIVATE tv_json tv_shell_headers tv_warnings)

# The shared file writer (write beside, then rename), for the placement file
# and the kitchen ticket.
add_library(tv_platform_files STATIC ${_src}/platform/files.cpp)
target_include_directories(tv_platform_files PUBLIC ${_src}/platform/include)
target_link_libraries(tv_platform_files PRIVATE tv_warnings)

add_subdirectory(${_src}/shell/win32 ${CMAKE_BINARY_DIR}/win32)

# --- The shell's portable core: its pure rules, with the same unit tables as
# on Linux. URLs are read by the plain parser (url.cpp), the known folders come
# from SHGetKnownFolderPath, and the sign-in state from BCryptGenRandom; the
# page scripts are compiled from web/bridge as on Linux.
add_library(tv_shell_core STATIC ${_src}/shell/json.cpp ${_src}/shell/permissions.cpp ${_src}/shell/paths.cpp
  ${_src}/shell/page_scripts.cpp ${_src}/shell/deep_links.cpp ${_src}/shell/sign_in.cpp ${_src}/shell/navigation.cpp
  ${_src}/shell/accelerator.cpp ${_src}/shell/core/folders.cpp ${_src}/shell/url.cpp)
target_include_directories(tv_shell_core PUBLIC ${_src}/shell/include PRIVATE ${_src}/shell ${_src}/platform/include)
target_link_libraries(tv_shell_core PUBLIC tv_bundle tv_json PRIVATE tv_settings bcrypt shell32 ole32 tv_warnings)
add_subdirectory(${CMAKE_SOURCE_DIR}/web/bridge ${CMAKE_BINARY_DIR}/page_bridge)

# The application's configuration, which the permission and operation tables
# of the shell's tests read; the command table beside it needs the integrations.
add_library(tv_shell_test_config STATIC ${_src}/lib/config.cpp)
target_include_directories(tv_shell_test_config PUBLIC ${_src}/lib/include)
target_link_libraries(tv_shell_test_config PUBLIC tv_shell_core tv_settings PRIVATE tv_warnings)

# The integrations whose rules are portable: page events, the menu table and
# the deep-link rules. The seam to the shell is header-only; another block may
# have declared it already.
if(NOT TARGET tv_integrations_host)
  add_library(tv_integrations_host INTERFACE)
  target_include_directories(tv_integrations_host INTERFACE ${_src}/integrations/host/include)
  target_link_libraries(tv_integrations_host INTERFACE tv_shell_core)
  add_library(tv_integrations_fake_host INTERFACE)
  target_include_directories(tv_integrations_fake_host INTERFACE ${_src}/integrations/host/testing/include)
  target_link_libraries(tv_integrations_fake_host INTERFACE tv_integrations_host)
endif()
add_library(tv_page_events STATIC ${_src}/integrations/page_events/page_events.cpp)
target_include_directories(tv_page_events PUBLIC ${_src}/integrations/page_events/include
  PRIVATE ${_src}/platform/include)
target_link_libraries(tv_page_events PUBLIC tv_integrations_host PRIVATE tv_warnings)
add_library(tv_menus STATIC ${_src}/integrations/menus/menus.cpp)
target_include_directories(tv_menus PUBLIC ${_src}/integrations/menus/include)
target_link_libraries(tv_menus PUBLIC tv_integrations_host PRIVATE tv_page_events tv_settings tv_warnings)
add_library(tv_deep_links STATIC ${_src}/integrations/deep_links/deep_links.cpp)
target_include_directories(tv_deep_links PUBLIC ${_src}/integrations/deep_links/include
  PRIVATE ${_src}/platform/include)
target_link_libraries(tv_deep_links PUBLIC tv_integrations_host PRIVATE tv_page_events tv_warnings)
# --- end of the shell's portable core

if(TALLYVINE_BUILD_TESTS)
  enable_testing()
  # GoogleTest from Debian's sources, built with the cross compiler (it
  # defines GTest::gtest and GTest::gtest_main itself).
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
  # The tests are listed when CTest runs, not when they are linked: listing
  # runs each test program under wine, which needs the prefix that the build
  # script boots just before CTest.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

  function(tv_windows_test target prefix label)
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}." PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
  endfunction()

  set(_tests "${CMAKE_SOURCE_DIR}/tests")
  add_executable(bundle_unit_test ${_tests}/unit/bundle/bundle_test.cpp)
  target_link_libraries(bundle_unit_test PRIVATE tv_bundle tv_brotlienc tv_warnings GTest::gtest_main)
  tv_windows_test(bundle_unit_test bundle unit)

  add_executable(window_state_unit_test ${_tests}/unit/window_state/window_state_test.cpp)
  target_link_libraries(window_state_unit_test PRIVATE tv_window_state_rules tv_warnings GTest::gtest_main)
  tv_windows_test(window_state_unit_test window_state unit)

  add_executable(updater_unit_test ${_tests}/unit/updater/version_test.cpp)
  target_link_libraries(updater_unit_test PRIVATE tv_updater_core tv_warnings GTest::gtest_main)
  # The test loads libsodium.dll from its own folder, as the program does.
  add_custom_command(TARGET updater_unit_test POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${_deps}/bin/libsodium.dll" $<TARGET_FILE_DIR:updater_unit_test>)
  tv_windows_test(updater_unit_test updater unit)

  # --- The shell core's unit tables (the same sources as on Linux).
  add_executable(shell_unit_test ${_tests}/unit/shell/permissions_test.cpp ${_tests}/unit/shell/operations_test.cpp
    ${_tests}/unit/shell/folders_test.cpp ${_tests}/unit/shell/accelerator_test.cpp ${_tests}/unit/shell/json_test.cpp
    ${_tests}/unit/shell/paths_test.cpp ${_tests}/unit/shell/url_test.cpp)
  target_include_directories(shell_unit_test PRIVATE ${_src}/shell)
  target_link_libraries(shell_unit_test PRIVATE tv_shell_test_config tv_warnings GTest::gtest_main)
  tv_windows_test(shell_unit_test shell unit)

  add_executable(shell_deep_links_unit_test ${_tests}/unit/shell/deep_links_test.cpp ${_tests}/unit/shell/sign_in_test.cpp)
  target_link_libraries(shell_deep_links_unit_test PRIVATE tv_shell_core tv_warnings GTest::gtest_main)
  tv_windows_test(shell_deep_links_unit_test shell_deep_links unit)

  add_executable(page_scripts_unit_test ${_tests}/unit/page_scripts/page_scripts_test.cpp)
  target_include_directories(page_scripts_unit_test PRIVATE ${_src}/shell)
  target_link_libraries(page_scripts_unit_test PRIVATE tv_shell_core tv_page_bridge tv_warnings GTest::gtest_main)
  tv_windows_test(page_scripts_unit_test page_scripts unit)

  add_executable(page_events_unit_test ${_tests}/unit/page_events/page_events_test.cpp)
  target_link_libraries(page_events_unit_test PRIVATE tv_page_events tv_integrations_fake_host tv_warnings
    GTest::gtest_main)
  tv_windows_test(page_events_unit_test page_events unit)

  add_executable(menus_unit_test ${_tests}/unit/menus/menus_test.cpp)
  target_link_libraries(menus_unit_test PRIVATE tv_menus tv_integrations_fake_host tv_settings tv_warnings
    GTest::gtest_main)
  tv_windows_test(menus_unit_test menus unit)

  add_executable(deep_links_unit_test ${_tests}/unit/deep_links/deep_links_test.cpp)
  target_link_libraries(deep_links_unit_test PRIVATE tv_deep_links tv_integrations_fake_host tv_warnings
    GTest::gtest_main)
  tv_windows_test(deep_links_unit_test deep_links unit)
  # --- end of the shell core's unit tables

  add_subdirectory(${_tests}/unit/updater_windows ${CMAKE_BINARY_DIR}/tests/unit/updater_windows)
  add_subdirectory(${_tests}/unit/win32 ${CMAKE_BINARY_DIR}/tests/unit/win32)
  add_subdirectory(${_tests}/integration/win32 ${CMAKE_BINARY_DIR}/tests/integration/win32)
  # The WebView2 adapter against fake engine objects built from the SDK's interfaces.
  add_subdirectory(${_tests}/unit/webview2 ${CMAKE_BINARY_DIR}/tests/unit/webview2)
endif()

# The per-user installer, made by Debian's makensis.
find_program(TV_MAKENSIS makensis REQUIRED)
set(_setup "${CMAKE_BINARY_DIR}/tallyvine-setup.exe")
add_custom_command(OUTPUT ${_setup}
  COMMAND ${TV_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DAPP_ID=${TV_SETTING_app_identifier}
          "-DPUBLISHER=${TV_SETTING_maker_name}" -DBUILD_DIR=${CMAKE_BINARY_DIR} -DOUT_FILE=${_setup}
          -DLICENSE_DIR=${_deps} ${CMAKE_SOURCE_DIR}/windows/installer.nsi
  DEPENDS tallyvine ${CMAKE_SOURCE_DIR}/windows/installer.nsi
  COMMENT "Making the installer tallyvine-setup.exe"
  VERBATIM)
add_custom_target(tallyvine_setup ALL DEPENDS ${_setup})
if(TALLYVINE_BUILD_TESTS)
  # A silent install, a check of its files and keys, and a silent uninstall,
  # under the build's wine prefix.
  add_test(NAME win32.installer COMMAND bash ${CMAKE_SOURCE_DIR}/tests/integration/win32/installer_test.sh ${_setup}
    ${TV_SETTING_app_identifier})
  set_tests_properties(win32.installer PROPERTIES LABELS integration ENVIRONMENT
    "WINEPREFIX=${TALLYVINE_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=winedbg.exe=d")
endif()

# --- Windows platform services: the updater's transfers on WinHTTP and the ---
# sign-in callback server on Winsock, with their tests under wine.
# The transfer interface (http.hpp) is shared with the libsoup transfers of the
# Linux build; this library needs only the updater's headers, not libsodium.
add_library(tv_updater_winhttp STATIC ${_src}/shell/updater/winhttp.cpp)
target_include_directories(tv_updater_winhttp PUBLIC ${_src}/shell/updater/include)
target_link_libraries(tv_updater_winhttp PRIVATE tv_warnings winhttp)

# The callback server's request rule and socket loop. The hand-over to the
# shell (sign_in_return.cpp) joins it once the shell core builds for Windows;
# until then the Windows build serves with a callback of the caller's.
add_library(tv_loopback_server_socket STATIC ${_src}/integrations/loopback_server/loopback_server.cpp
  ${_src}/integrations/loopback_server/socket.cpp)
target_include_directories(tv_loopback_server_socket PUBLIC ${_src}/integrations/loopback_server/include
  ${_src}/integrations/host/include PRIVATE ${_src}/platform/include)
target_link_libraries(tv_loopback_server_socket PUBLIC tv_shell_headers tv_json PRIVATE tv_warnings ws2_32)

# Kitchen tickets: the file in %TEMP% and PowerShell's print step. The
# process helpers come from src/platform, built here for the ticket alone until
# the platform layer has a Windows target of its own.
add_library(tv_kitchen_ticket_windows STATIC ${_src}/integrations/kitchen_ticket/kitchen_ticket.cpp
  ${_src}/platform/process.cpp)
target_include_directories(tv_kitchen_ticket_windows PUBLIC ${_src}/integrations/kitchen_ticket/include
  ${_src}/platform/include)
target_link_libraries(tv_kitchen_ticket_windows PUBLIC tv_settings tv_shell_headers tv_platform_files
  PRIVATE tv_win32 tv_warnings shell32)
# process.cpp includes <shellapi.h> before <windows.h>, which mingw's header
# does not allow; until it includes them the other way round, <windows.h> is
# put first here.
set_source_files_properties(${_src}/platform/process.cpp TARGET_DIRECTORY tv_kitchen_ticket_windows PROPERTIES
  COMPILE_OPTIONS "-include;windows.h")

if(TALLYVINE_BUILD_TESTS)
  add_executable(kitchen_ticket_unit_test ${_tests}/unit/kitchen_ticket/kitchen_ticket_test.cpp)
  target_link_libraries(kitchen_ticket_unit_test PRIVATE tv_kitchen_ticket_windows tv_warnings GTest::gtest_main)
  tv_windows_test(kitchen_ticket_unit_test kitchen_ticket unit)
  add_executable(loopback_server_unit_test ${_tests}/unit/loopback_server/loopback_server_test.cpp)
  target_link_libraries(loopback_server_unit_test PRIVATE tv_loopback_server_socket tv_warnings GTest::gtest_main)
  tv_windows_test(loopback_server_unit_test loopback_server unit)
endif()
# --- end of the Windows platform services ---
