# What `cmake --install` puts under the prefix besides the program itself (host/ installs
# bin/lumarello): the desktop entry for application menus and the hicolor icons it names.
include(GNUInstallDirs)

set(LUMARELLO_DESKTOP_FILE ${CMAKE_BINARY_DIR}/${LUMARELLO_APP_ID}.desktop)
file(CONFIGURE OUTPUT ${LUMARELLO_DESKTOP_FILE} @ONLY CONTENT [=[
[Desktop Entry]
Type=Application
Name=Lumarello
GenericName=Screenshot Tool
Comment=Capture the screen, mark it up, save it as PNG or upload it
Exec=@LUMARELLO_PACKAGE_NAME@
Icon=@LUMARELLO_PACKAGE_NAME@
Terminal=false
Categories=Graphics;Utility;
Keywords=screenshot;screen capture;capture;snapshot;print screen;crop;annotate;markup;upload;
StartupWMClass=@LUMARELLO_APP_ID@
]=])
install(FILES ${LUMARELLO_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# icons/ holds the sizes under their own names; the largest is icon.png.
foreach(pair "32x32.png;32x32" "128x128.png;128x128" "256x256.png;256x256" "icon.png;512x512")
  list(GET pair 0 source)
  list(GET pair 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${source}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${LUMARELLO_PACKAGE_NAME}.png)
endforeach()
