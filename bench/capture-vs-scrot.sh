#!/usr/bin/env bash
# Captures the same 3840 x 2160 Xvfb screen with the capture command (as a whole process that
# writes its reply) and with scrot, side by side, and prints the wall times, the peak memory
# of each and their ratio. It reports; it never fails on the numbers.
#
# usage: bench/capture-vs-scrot.sh [BUILD_DIR]   (default: ./build; needs the targets
#        lumarello_capture_once and lumarello_paint_root)
# env:   ROUNDS (default 7), BENCH_DISPLAY (default 59)
set -euo pipefail

build_dir=$(cd "${1:-build}" && pwd)
capture="$build_dir/bench/lumarello_capture_once"
painter="$build_dir/bench/lumarello_paint_root"
rounds=${ROUNDS:-7}
display_number=${BENCH_DISPLAY:-59}
for tool in Xvfb scrot /usr/bin/time "$capture" "$painter"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d /tmp/lumarello-bench-XXXXXX)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb ":$display_number" -screen 0 3840x2160x24 -nolisten tcp -noreset -displayfd 3 3>"$work/ready" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/ready" ] && break; sleep 0.1; done
[ -s "$work/ready" ] || { echo "Xvfb did not start on :$display_number" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display_number"
"$painter"

# Runs the command once; prints "<wall ms> <peak KiB>".
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@"
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(cat "$work/rss")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/ours"; : >"$work/scrot"
# The reply goes to /dev/null in the timed rounds (in the program it goes to the web view, not
# to a file); one more run keeps it, for its size.
"$capture" >"$work/reply.txt"
for _ in $(seq "$rounds"); do
  measure sh -c "exec '$capture' >/dev/null" >>"$work/ours"
  measure scrot -o "$work/scrot.png" >>"$work/scrot"
done

ours_ms=$(cut -d' ' -f1 "$work/ours" | median)
scrot_ms=$(cut -d' ' -f1 "$work/scrot" | median)
ours_kib=$(cut -d' ' -f2 "$work/ours" | median)
scrot_kib=$(cut -d' ' -f2 "$work/scrot" | median)
reply_bytes=$(stat -c %s "$work/reply.txt")
png_bytes=$(( (reply_bytes - 22) * 3 / 4 ))
pixel_bytes=$(( 3840 * 2160 * 4 ))

echo "screen 3840 x 2160, $rounds rounds each, medians"
printf '%-28s %8s ms  peak %7s MiB\n' "capture command (reply)" "$ours_ms" "$(( ours_kib / 1024 ))"
printf '%-28s %8s ms  peak %7s MiB\n' "scrot (PNG file)" "$scrot_ms" "$(( scrot_kib / 1024 ))"
awk -v a="$ours_ms" -v b="$scrot_ms" 'BEGIN { printf "time ratio capture/scrot: %.2f (target: at most 0.25)\n", (b > 0 ? a / b : 0) }'
echo "reply $(( reply_bytes / 1024 )) KiB, PNG about $(( png_bytes / 1024 )) KiB, scrot's PNG $(( $(stat -c %s "$work/scrot.png") / 1024 )) KiB"
echo "memory budget pixels + PNG + text: $(( (pixel_bytes + png_bytes + reply_bytes) / 1048576 )) MiB plus the process's own"
