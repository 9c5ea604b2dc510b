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

# icons/ holds each drawing under its size in pixels; the largest is icon.png. The 16, 22 and 24 px
# drawings' doubles serve both their own size and the double-density folder of the small one.
set(LUMARELLO_ICONS
  16x16.png=16x16 32x32.png=16x16@2 22x22.png=22x22 44x44.png=22x22@2 24x24.png=24x24 48x48.png=24x24@2
  32x32.png=32x32 48x48.png=48x48 128x128.png=128x128 128x128@2x.png=128x128@2 256x256.png=256x256 icon.png=512x512)
foreach(pair ${LUMARELLO_ICONS})
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 folder)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${source}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${folder}/apps
          RENAME ${LUMARELLO_PACKAGE_NAME}.png)
endforeach()
