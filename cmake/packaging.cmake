# The .deb of a release, made by CPack from the install rules: the executable in
# /usr/bin, the desktop entry (which also claims the tallyvine: URL scheme), and
# the hicolor icons. scripts/release.sh runs it on a release-profile build.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tallyvine")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${TV_SETTING_maker_name}")
set(CPACK_PACKAGE_CONTACT "${TV_SETTING_maker_name} <${TV_SETTING_maker_support_mailbox}>")
# Debian's synopsis may not begin with the package's name, so the product's
# description "Tallyvine - Plataforma ..." is said without it here.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plataforma de Comercio Local Inteligente (escritorio)")
set(CPACK_PACKAGE_DESCRIPTION "Cliente de escritorio de Tallyvine: punto de venta, inventario, pedidos\ny facturas de la aplicación web de Tallyvine, con inicio sin conexión\ne impresión de comandas.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TV_SETTING_hosted_web_origin}")
# The library dependencies come from the executable's own needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Printing and opening links go through these commands at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, cups-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Every Debian package carries its copyright file and a changelog.
include(GNUInstallDirs)
set(_tv_doc "${CMAKE_BINARY_DIR}/packaging/doc")
file(MAKE_DIRECTORY "${_tv_doc}")
# The copyright year is the year of the source: SOURCE_DATE_EPOCH when set (string
# TIMESTAMP honours it), else the time of the last commit, as the web export does.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
                  OUTPUT_VARIABLE _tv_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _tv_git)
  if(_tv_git EQUAL 0 AND _tv_commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${_tv_commit_time}")
    string(TIMESTAMP _tv_copyright_year "%Y" UTC)
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    string(TIMESTAMP _tv_copyright_year "%Y" UTC)
  endif()
else()
  string(TIMESTAMP _tv_copyright_year "%Y" UTC)
endif()
file(WRITE "${_tv_doc}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Tallyvine\n"
  "Upstream-Contact: ${TV_SETTING_maker_name} <${TV_SETTING_maker_support_mailbox}>\n\n"
  "Files: *\n"
  "Copyright: ${_tv_copyright_year} ${TV_SETTING_maker_name}\n"
  "License: proprietary\n"
  " Todos los derechos reservados.\n")
# SOURCE_DATE_EPOCH, when set, makes the date (and so the package) reproducible.
string(TIMESTAMP _tv_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${_tv_doc}/changelog"
  "tallyvine (${PROJECT_VERSION}) stable; urgency=medium\n\n"
  "  * Tallyvine ${PROJECT_VERSION}.\n\n"
  " -- ${TV_SETTING_maker_name} <${TV_SETTING_maker_support_mailbox}>  ${_tv_date}\n")
execute_process(COMMAND gzip -9 -n -c "${_tv_doc}/changelog" OUTPUT_FILE "${_tv_doc}/changelog.gz"
  RESULT_VARIABLE _tv_gzip)
if(NOT _tv_gzip EQUAL 0)
  message(FATAL_ERROR "gzip failed on the package changelog")
endif()
install(FILES "${_tv_doc}/copyright" "${_tv_doc}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/tallyvine")

# A short manual page, since the program is a command in /usr/bin too.
file(WRITE "${_tv_doc}/tallyvine.1"
  ".TH TALLYVINE 1 \"\" \"Tallyvine ${PROJECT_VERSION}\"\n"
  ".SH NAME\ntallyvine \\- cliente de escritorio de Tallyvine\n"
  ".SH SYNOPSIS\n.B tallyvine\n[\\fB\\-\\-version\\fR] [\\fItallyvine://auth/callback...\\fR]\n"
  ".SH DESCRIPTION\nAbre la aplicación de Tallyvine en su propia ventana. Una segunda ejecución entrega sus\n"
  "argumentos a la ventana abierta; una dirección \\fBtallyvine://auth/callback\\fR completa el inicio de sesión.\n"
  ".SH OPTIONS\n.TP\n.B \\-\\-version\nMuestra el nombre y la versión, y termina.\n")
execute_process(COMMAND gzip -9 -n -c "${_tv_doc}/tallyvine.1" OUTPUT_FILE "${_tv_doc}/tallyvine.1.gz"
  RESULT_VARIABLE _tv_gzip)
if(NOT _tv_gzip EQUAL 0)
  message(FATAL_ERROR "gzip failed on the manual page")
endif()
install(FILES "${_tv_doc}/tallyvine.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

include(CPack)
