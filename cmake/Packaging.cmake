# Packages of the desktop client (tools/package.sh builds both):
#
#   cpack -G DEB  kestrel-moor-new-client_<version>_amd64.deb: the program in
#                 /usr/bin for the whole computer. Such a copy never replaces
#                 itself; its update bar only says that a newer version exists.
#   cpack -G TGZ  kestrel-moor-new-client-<version>-linux-x86_64.tar.gz: the
#                 per-user package, and the package the update service
#                 installs (bin/<program> inside one folder). Unpacked by hand,
#                 its share/<program>/install-for-user.sh sets up the per-user
#                 installation the updates replace.
#
# The stand-in game engine is a development tool and stays out of both.
set(_km_packaging "${PROJECT_SOURCE_DIR}/shell/app/packaging")
set(_km_packaging_out "${PROJECT_BINARY_DIR}/packaging")
configure_file("${_km_packaging}/install-for-user.sh.in" "${_km_packaging_out}/install-for-user.sh" @ONLY)
configure_file("${_km_packaging}/app.desktop.in" "${_km_packaging_out}/${KM_IDENTIFIER}.desktop" @ONLY)

install(TARGETS kestrel-moor-new-client RUNTIME DESTINATION bin)
install(FILES "${_km_packaging_out}/${KM_IDENTIFIER}.desktop" DESTINATION share/applications)
install(PROGRAMS "${_km_packaging_out}/install-for-user.sh" DESTINATION "share/${KM_EXECUTABLE_NAME}")

set(CPACK_PACKAGE_NAME "${KM_EXECUTABLE_NAME}")
set(CPACK_PACKAGE_VERSION "${KM_VERSION}")
set(CPACK_PACKAGE_VENDOR "Kestrel Moor")
set(CPACK_PACKAGE_CONTACT "Kestrel Moor <support@kestrelmoor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${KM_PRODUCT_NAME}: the desktop client of the Kestrel Moor text role-playing game")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
# The archive is named by the update manifest's platform key.
set(CPACK_PACKAGE_FILE_NAME "${KM_EXECUTABLE_NAME}-${KM_VERSION}-linux-x86_64")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
# Per generator: the archive has no /usr prefix.
set(CPACK_PROJECT_CONFIG_FILE "${_km_packaging_out}/cpack-options.cmake")
file(WRITE "${_km_packaging_out}/cpack-options.cmake"
     "if(CPACK_GENERATOR STREQUAL \"TGZ\")\n  set(CPACK_PACKAGING_INSTALL_PREFIX \"\")\nendif()\n")
include(CPack)
