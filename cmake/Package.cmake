# The Debian package, made by CPack from what `cmake --install` puts under /usr:
#   cmake --build build --target deb   ->   build/package/lumarello_<version>_<arch>.deb
# Besides the program's own files (Install.cmake) it carries the AppStream metainfo, the manual
# page, the copyright file and the changelog; its Depends come from the linked libraries through
# dpkg-shlibdeps.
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
# Debian wants the changelog and the manual page compressed at best, with no name or time inside.
function(lumarello_compressed source target destination)
  add_custom_command(OUTPUT ${source}.gz COMMAND gzip -9nkf ${source} DEPENDS ${source} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${source}.gz)
  install(FILES ${source}.gz DESTINATION ${destination})
endfunction()
# A package whose version has no Debian revision is a native one: its changelog is changelog.gz.
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
lumarello_compressed(${CMAKE_BINARY_DIR}/packaging/changelog changelog ${LUMARELLO_DOC_DIR})
configure_file(${CMAKE_SOURCE_DIR}/packaging/lumarello.1.in ${CMAKE_BINARY_DIR}/packaging/${LUMARELLO_PACKAGE_NAME}.1 @ONLY)
lumarello_compressed(${CMAKE_BINARY_DIR}/packaging/${LUMARELLO_PACKAGE_NAME}.1 manual ${CMAKE_INSTALL_MANDIR}/man1)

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
  DEPENDS lumarello lumarello_hand_bytes changelog manual
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Making the Debian package"
  VERBATIM)
