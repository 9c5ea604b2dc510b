# The Debian package, made by CPack from what `cmake --install` puts under /usr:
#   cmake --build build --target deb   ->   build/package/lumarello_<version>_<arch>.deb
# Besides the program's own files (Install.cmake) it carries the AppStream metainfo, the copyright
# file and the changelog; its Depends come from the linked libraries through dpkg-shlibdeps.
include(GNUInstallDirs)

set(LUMARELLO_MAINTAINER "Velmora <lumarello@dravox.com>")
execute_process(COMMAND date -u -R -d "${LUMARELLO_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE LUMARELLO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(LUMARELLO_METAINFO ${CMAKE_BINARY_DIR}/${LUMARELLO_APP_ID}.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/packaging/metainfo.xml.in ${LUMARELLO_METAINFO} @ONLY)
install(FILES ${LUMARELLO_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(LUMARELLO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${LUMARELLO_PACKAGE_NAME})
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright DESTINATION ${LUMARELLO_DOC_DIR})
# A package whose version has no Debian revision is a native one: its changelog is changelog.gz,
# compressed the way Debian wants (best compression, no name or time inside).
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                   COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
                   DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${LUMARELLO_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${LUMARELLO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT ${LUMARELLO_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LUMARELLO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# What the desktop needs for the program to work fully; apt installs the first alternative only
# where none is there yet, so a desktop that has its own keeps it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "xdg-desktop-portal, xdg-desktop-portal-gtk | xdg-desktop-portal-backend, gnome-keyring | keepassxc, gnome-shell-extension-appindicator | plasma-workspace | xfce4-panel | mate-panel | lxqt-panel | budgie-desktop | cinnamon | waybar | trayer")
# CPack puts the first line as the synopsis and indents the rest; an empty line parts paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "screenshot tool: capture, mark up, save or upload
Lumarello sits in the notification area. PrintScreen, the tray menu or the
Capture button freezes the screen and lets you drag out a region, which opens
in an editor for arrows, boxes, strokes, text and picture layers. The result
is saved as a PNG or uploaded to your own self-hosted endpoint.

It works best with what it recommends: xdg-desktop-portal with a backend, for
the screenshot and the PrintScreen shortcut on Wayland; a Secret Service
(gnome-keyring or KeePassXC), where the upload token is kept; and a tray host
that shows StatusNotifierItem icons (on GNOME the AppIndicator extension).")
include(CPack)

add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  DEPENDS lumarello lumarello_hand_bytes changelog
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Making the Debian package"
  VERBATIM)
