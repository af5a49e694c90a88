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

sox -n -r 8000 -c 1 -b 16 "$root/tone.wav" synth 2 sine 440 vol 0.5
run "$bin/harborlark" encode "$root/tone.wav" "$root/tone.lbr" || fail "encode from the installed tree"
run "$bin/harborlark" info "$root/tone.lbr" | grep -qi lbr || fail "info does not describe the LBR file"
run "$bin/harborlark" decode "$root/tone.lbr" "$root/back.wav" || fail "decode from the installed tree"
[[ $(stat -c %s "$root/back.wav") -gt 30000 ]] || fail "the decoded file is too short"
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
desktop gio mime audio/x-harborlark-lbr | grep -q '^Default application.*hlrec.desktop' ||
  fail "hlrec does not open LBR recordings"
echo "installed tree OK"
