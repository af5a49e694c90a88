#!/usr/bin/env bash
# Installs the build into a scratch prefix and uses the plugin from there alone: it finds its
# libraries in the prefix, and a pipeline records and plays an LBR file with it.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix="$root/prefix"
cmake --install "$build" --prefix "$prefix" > "$root/install.log"
fail() { echo "FAIL: $*" >&2; exit 1; }

plugin=$(find "$prefix" -name libgstharborlark.so)
[[ -n "$plugin" ]] || fail "the plugin was not installed"
[[ $(basename "$(dirname "$plugin")") == gstreamer-1.0 ]] || fail "the plugin is not in a gstreamer-1.0 folder: $plugin"
if ldd "$plugin" | grep -F "$build"; then fail "the plugin loads libraries from the build tree"; fi
ldd "$plugin" | grep -q 'not found' && fail "the plugin misses libraries: $(ldd "$plugin" | grep 'not found')"

gst() {
  env -i HOME="$root" PATH=/usr/bin:/bin GST_PLUGIN_PATH="$(dirname "$plugin")" GST_REGISTRY="$root/registry.bin" \
    HARBORLARK_DATA_DIR="$prefix/share/harborlark" "$@"
}
gst gst-inspect-1.0 harborlark > "$root/inspect.txt" || fail "gst-inspect-1.0 cannot load the plugin"
for feature in harborlark-lbr lbrparse lbrdec lbrenc; do
  grep -q "$feature" "$root/inspect.txt" || fail "the plugin has no $feature"
done
gst gst-launch-1.0 -q audiotestsrc num-buffers=50 ! audio/x-raw,rate=8000,channels=1 ! audioconvert ! lbrenc \
  ! filesink location="$root/tone.lbr" || fail "recording through lbrenc"
gst gst-launch-1.0 -q filesrc location="$root/tone.lbr" ! decodebin ! audioconvert \
  ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! filesink location="$root/tone.raw" || fail "playing through decodebin"
[[ $(stat -c %s "$root/tone.raw") -gt 20000 ]] || fail "the decoded stream is too short"
echo "installed plugin OK"
