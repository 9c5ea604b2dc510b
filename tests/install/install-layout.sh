#!/usr/bin/env bash
# usage: install-layout.sh CMAKE BUILD_DIR
# Installs BUILD_DIR into a fresh prefix and checks the program, its page-process part, the desktop entry and the
# hicolor icons (each a PNG of its folder's size), the metainfo and the copyright and changelog. Every problem is listed; exit 1 if any.
set -uo pipefail
cmake_bin=$1
build=$2
prefix=$(mktemp -d /tmp/lumarello-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
problems=0
problem() { echo "FAIL: $*"; problems=$((problems + 1)); }

"$cmake_bin" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; problem "cmake --install failed"; exit 1; }
rm -f "$prefix.log"

program=$prefix/bin/lumarello
if [ ! -x "$program" ]; then
  problem "bin/lumarello missing or not executable"
elif [ "$(head -c 4 "$program" | od -An -c | tr -d ' ')" != '177ELF' ]; then
  problem "bin/lumarello is not an ELF program"
fi

# The page process loads this from ../lib/lumarello/page-process beside the program.
part=$prefix/lib/lumarello/page-process/liblumarello_hand_bytes.so
if [ ! -f "$part" ]; then
  problem "lib/lumarello/page-process/liblumarello_hand_bytes.so missing"
elif ! nm -D --defined-only "$part" | grep -qw webkit_web_extension_initialize; then
  problem "the page-process part does not export its entry point"
fi

desktop=$prefix/share/applications/com.dravox.lumarello.desktop
if [ ! -f "$desktop" ]; then
  problem "share/applications/com.dravox.lumarello.desktop missing"
else
  [ "$(head -n 1 "$desktop")" = "[Desktop Entry]" ] || problem "desktop entry does not start with [Desktop Entry]"
  for line in 'Type=Application' 'Name=Lumarello' 'Exec=lumarello' 'Icon=lumarello' 'Categories=Graphics;Utility;' \
              'StartupWMClass=com.dravox.lumarello'; do
    grep -qxF "$line" "$desktop" || problem "desktop entry lacks the line $line"
  done
  keywords=$(sed -n 's/^Keywords=//p' "$desktop")
  for word in screenshot capture; do
    [[ ";$keywords" == *";$word;"* ]] || problem "desktop entry's Keywords lack $word"
  done
  if command -v desktop-file-validate >/dev/null; then
    report=$(desktop-file-validate "$desktop" 2>&1) || problem "desktop-file-validate: $report"
  else
    echo "desktop-file-validate not installed; the entry's syntax is not validated"
  fi
fi

metainfo=$prefix/share/metainfo/com.dravox.lumarello.metainfo.xml
if [ ! -f "$metainfo" ]; then
  problem "share/metainfo/com.dravox.lumarello.metainfo.xml missing"
elif command -v appstreamcli >/dev/null; then
  report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || problem "appstreamcli validate: $report"
fi
for doc in copyright changelog.gz; do
  [ -f "$prefix/share/doc/lumarello/$doc" ] || problem "share/doc/lumarello/$doc missing"
done

# Width and height from a PNG's IHDR chunk, as "WxH".
png_size() {
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || return 1
  local w h
  w=$(od -An -tu4 --endian=big -j 16 -N 4 "$1" | tr -d ' ')
  h=$(od -An -tu4 --endian=big -j 20 -N 4 "$1" | tr -d ' ')
  echo "${w}x${h}"
}
# Each folder's PNG has the folder's size, twice it for the double-density folders.
for folder in 16x16 16x16@2 22x22 22x22@2 24x24 24x24@2 32x32 48x48 128x128 128x128@2 256x256 512x512; do
  icon=$prefix/share/icons/hicolor/$folder/apps/lumarello.png
  side=${folder%%x*}
  [[ $folder == *@2 ]] && side=$((side * 2))
  if [ ! -f "$icon" ]; then
    problem "icon $folder missing"
  else
    got=$(png_size "$icon") || { problem "icon $folder is not a PNG"; continue; }
    [ "$got" = "${side}x${side}" ] || problem "icon $folder is $got"
  fi
done

[ "$problems" -eq 0 ] && echo "install layout under the prefix is complete"
[ "$problems" -eq 0 ]
