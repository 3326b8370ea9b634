# The .deb of a release, made by CPack from the install rules: the executable in
# /usr/bin, the desktop entry (which also claims the tallyvine: URL scheme), and
# the hicolor icons. scripts/release.sh runs it on a release-profile build.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tallyvine")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${TV_SETTING_maker_name}")
set(CPACK_PACKAGE_CONTACT "${TV_SETTING_maker_name} <${TV_SETTING_maker_support_mailbox}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tallyvine - Plataforma de Comercio Local Inteligente")
set(CPACK_PACKAGE_DESCRIPTION "Cliente de escritorio de Tallyvine: punto de venta, inventario, pedidos y facturas\nde la aplicación web de Tallyvine, con inicio sin conexión e impresión de comandas.")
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
include(CPack)
