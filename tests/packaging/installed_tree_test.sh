#!/usr/bin/env bash
# Installs the build into a scratch root (DESTDIR) and runs the programs from there, with a
# clean environment, checking that nothing resolves into the build tree.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr > "$root/install.log"
bin="$root/usr/bin"
run() { env -i HOME="$root" PATH=/usr/bin:/bin HARBORLARK_AUDIO=virtual QT_QPA_PLATFORM=offscreen "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for program in "$bin/harborlark" "$bin/hlrec"; do
  [[ -x "$program" ]] || fail "$program was not installed"
  if ldd "$program" | grep -F "$build"; then fail "$program loads libraries from the build tree"; fi
  ldd "$program" | grep -q 'not found' && fail "$program misses libraries: $(ldd "$program" | grep 'not found')"
done
run "$bin/hlrec" --version | grep -q . || fail "hlrec --version printed nothing"
run "$bin/harborlark" --version | grep -q harborlark || fail "harborlark --version"

# The headers: only the public ones, each complete on its own, and enough with the pkg-config
# files for an outside program to build against the libraries. Each compiles alone as C++17
# (C++20 where it says it needs that), and a header with C exports also as C11.
include="$root/usr/include/harborlark"
for hook in platform/fault_injection.h platform/devices/virtual_wave.h platform/devices/midi_capture.h \
            midi/playback_link.h; do
  [[ ! -e "$include/$hook" ]] || fail "the test hook $hook was installed"
done
strict=(-Wall -Wextra -Werror -pedantic -fsyntax-only -I"$include")
while read -r header; do
  grep -q '^#error "include' "$header" && continue  # read only through the header it names
  name=${header#"$include/"}
  standard=c++17
  grep -q 'C++20' "$header" && standard=c++20
  echo "#include <$name>" | "${HL_HOST_CXX:-c++}" -std=$standard "${strict[@]}" -x c++ - ||
    fail "$name does not compile on its own as $standard"
  if grep -q 'extern "C"' "$header"; then
    echo "#include <$name>" | "${HL_HOST_CC:-cc}" -std=c11 "${strict[@]}" -x c - || fail "$name does not compile as C11"
  fi
done < <(find "$include" -name '*.h' | sort)
export PKG_CONFIG_SYSROOT_DIR="$root" PKG_CONFIG_PATH="$(dirname "$(find "$root" -name hlmedia.pc)")"
# HL_HOST_CXXFLAGS and pkg-config give several words each, so both stay unquoted.
"${HL_HOST_CXX:-c++}" -std=c++20 ${HL_HOST_CXXFLAGS:-} "$(dirname "$0")/consumer/host.cpp" -o "$root/host" \
  $(pkg-config --cflags --libs hlmedia qsaelbr hlplatform) ||
  fail "a host program does not build against the installed headers and pkg-config files"
# Requires.private stays out of --libs: the encoder alone does not bring the platform layer.
libs=$(pkg-config --libs qsaelbr)
[[ "$libs" != *hlplatform* ]] || fail "pkg-config --libs qsaelbr names the platform layer: $libs"
libdir=$(dirname "$(find "$root" -name libhlmedia.so | head -1)")
[[ $(run env LD_LIBRARY_PATH="$libdir" "$root/host") == "0 4 0 -1" ]] ||
  fail "the host program's calls into the installed libraries"

# The codec library alone serves a plain C program, through its own pkg-config file.
cat > "$root/codec.c" <<'CODEC'
#include <codec/hllbr.h>
#include <stdio.h>
int main(void) {
    LbrDecoder *decoder = lbr_decoder_create();
    const uint8_t empty[1] = {1};
    int16_t pcm[LBR_FRAME_SAMPLES];
    printf("%zu\n", lbr_decoder_decode(decoder, empty, 1, pcm));
    lbr_decoder_destroy(decoder);
    return 0;
}
CODEC
cc -std=c11 ${HL_HOST_CXXFLAGS:-} "$root/codec.c" -o "$root/codec" $(pkg-config --cflags --libs hllbr) ||
  fail "a C program does not build against the codec library alone"
[[ $(run env LD_LIBRARY_PATH="$libdir" "$root/codec") == 1 ]] || fail "the codec library's decoder from C"

sox -n -r 8000 -c 1 -b 16 "$root/tone.wav" synth 2 sine 440 vol 0.5
run "$bin/harborlark" encode "$root/tone.wav" "$root/tone.lbr" || fail "encode from the installed tree"
run "$bin/harborlark" info "$root/tone.lbr" | grep -qi lbr || fail "info does not describe the LBR file"
run "$bin/harborlark" decode "$root/tone.lbr" "$root/back.wav" || fail "decode from the installed tree"
[[ $(stat -c %s "$root/back.wav") -gt 30000 ]] || fail "the decoded file is too short"
# The Python package, where it was built, reads what the installed tool wrote.
packages="$root/usr/lib/python3/dist-packages"
if [[ -d "$packages/harborlark" ]]; then
  run env PYTHONPATH="$packages" HARBORLARK_DATA_DIR="$root/usr/share/harborlark" /usr/bin/python3 -c "
import harborlark, sys
data, rate = harborlark.read(sys.argv[1])
assert rate == 8000 and len(data) >= 16000, (rate, len(data))
harborlark.Encoder()" "$root/tone.lbr" || fail "the installed Python package"
  if ldd "$packages"/harborlark/_harborlark*.so | grep -F "$build"; then fail "the Python module loads libraries from the build tree"; fi
fi
# The desktop knows an LBR recording by its content and opens it with hlrec.
share="$root/usr/share"
update-mime-database "$share/mime"
update-desktop-database "$share/applications"
desktop-file-validate "$share/applications/hlrec.desktop"
cp "$root/tone.lbr" "$root/message-without-extension"
desktop() {
  env -i HOME="$root" PATH="$bin:/usr/bin:/bin" XDG_DATA_DIRS="$share" XDG_DATA_HOME="$root/none" \
    XDG_CONFIG_HOME="$root/none" XDG_CONFIG_DIRS="$root/none" "$@"
}
type_of() { desktop gio info -a standard::content-type "$1" | awk '/content-type:/ {print $2}'; }
[[ $(type_of "$root/tone.lbr") == audio/x-harborlark-lbr ]] || fail "an .lbr file is not an LBR recording"
[[ $(type_of "$root/message-without-extension") == audio/x-harborlark-lbr ]] ||
  fail "the QUOR tag block is not recognised"
# file(1) names it with the installed magic entry, by content too.
for recording in tone.lbr message-without-extension; do
  [[ $(file -b -m "$share/file/harborlark" --mime-type "$root/$recording") == audio/x-harborlark-lbr ]] ||
    fail "file(1) does not name $recording an LBR recording"
done
[[ $(file -b -m "$share/file/harborlark" --mime-type "$root/tone.wav") != audio/x-harborlark-lbr ]] ||
  fail "file(1) calls a WAV file an LBR recording"
# (Whole outputs are kept before matching: grep -q would end gio early by a broken pipe.)
handlers=$(desktop gio mime audio/x-harborlark-lbr)
grep -q '^Default application.*hlrec.desktop' <<< "$handlers" || fail "hlrec does not open LBR recordings"
# It claims only what it opens: MPEG Layer II, not every MPEG audio file.
handlers=$(desktop gio mime audio/mp2)
grep -q hlrec.desktop <<< "$handlers" || fail "hlrec does not offer to open MP2 files"
handlers=$(desktop gio mime audio/mpeg 2>&1 || true)
if grep -q hlrec.desktop <<< "$handlers"; then fail "hlrec offers to open MP3 files"; fi
echo "installed tree OK"
