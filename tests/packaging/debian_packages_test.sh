#!/usr/bin/env bash
# The Debian packages that scripts/package built, as Debian's own tools judge them: lintian
# reports no error and no warning that is not overridden with its reason, the recorder's
# metadata validates as packaged, and each package holds what it is for.
# Skipped (77) where scripts/package has not run.
set -euo pipefail
source_dir=$(cd "${1:?source directory}" && pwd)
packages="$source_dir/build-package"
fail() { echo "FAIL: $*" >&2; exit 1; }
changes=""
[[ -d "$packages" ]] && changes=$(find "$packages" -maxdepth 1 -name 'harborlark_*.changes' ! -name '*_source.changes' | head -1)
if [[ -z "$changes" ]]; then
  echo "scripts/package has not run: no packages to check"
  exit 77
fi
deb() { find "$packages" -maxdepth 1 -name "$1_*.deb" | head -1; }

# Every override says why, on the comment lines above it.
for overrides in "$source_dir"/debian/*lintian-overrides "$source_dir"/debian/source/lintian-overrides; do
  [[ -e "$overrides" ]] || continue
  awk '/^#/ { reason = 1; next } /^[[:space:]]*$/ { reason = 0; next }
       !reason { print FILENAME ": no reason for " $0; bad = 1 } END { exit bad }' "$overrides" ||
    fail "an override without its reason"
done
lintian --fail-on error,warning --display-level ">=warning" "$changes" || fail "lintian"
# The source package, as an archive receives it.
source_changes=$(find "$packages" -maxdepth 1 -name 'harborlark_*_source.changes' | head -1)
[[ -n "$source_changes" ]] || fail "scripts/package built no source package"
lintian --fail-on error,warning --display-level ">=warning" "$source_changes" || fail "lintian on the source package"

for package in libhlplatform0 libhlsound0 libhlmedia0 libhlmidi0 libhllbr0 libqsaelbr0 libqsadlbr0 libqsadmpg0 \
               harborlark-data libharborlark-dev harborlark hlrec gstreamer1.0-harborlark \
               python3-harborlark; do
  [[ -n "$(deb "$package")" ]] || fail "no package $package"
done
contents() { dpkg-deb --contents "$(deb "$1")" | awk '{print $6}' | sed 's|^\./|/|'; }
contents libhlsound0 | grep -qx '/usr/lib/.*/libhlsound.so.0.*' || fail "libhlsound0 lacks its library"
contents libharborlark-dev | grep -qx '/usr/include/harborlark/media/hlmedia.h' || fail "libharborlark-dev lacks hlmedia.h"
contents libharborlark-dev | grep -qx '/usr/lib/.*/pkgconfig/hlmedia.pc' || fail "libharborlark-dev lacks hlmedia.pc"
contents libharborlark-dev | grep -qx '/usr/lib/.*/cmake/Harborlark/HarborlarkConfig.cmake' ||
  fail "libharborlark-dev lacks the CMake package"
contents libhllbr0 | grep -qx '/usr/lib/.*/libhllbr.so.0.*' || fail "libhllbr0 lacks its library"
contents libharborlark-dev | grep -qx '/usr/include/harborlark/codec/hllbr.h' || fail "libharborlark-dev lacks hllbr.h"
contents libharborlark-dev | grep -qx '/usr/lib/.*/pkgconfig/hllbr.pc' || fail "libharborlark-dev lacks hllbr.pc"
contents harborlark | grep -qx '/usr/share/file/harborlark' || fail "the harborlark package lacks its magic entry"

# The C libraries' ABI is tracked by symbols; a library that calls a sibling's C++ names
# depends on that sibling's exact version.
for package in libqsaelbr0 libqsadlbr0 libqsadmpg0 libhlsound0 libhlmedia0; do
  dpkg-deb --info "$(deb "$package")" symbols > /dev/null 2>&1 || fail "$package has no symbols file"
done
version=$(dpkg-deb --field "$(deb libhlmedia0)" Version)
for pin in libhlsound0:libhlplatform0 libhlsound0:libqsadlbr0 libhlsound0:libqsadmpg0 libhlmedia0:libhlmidi0 \
           libhlmedia0:libhlplatform0 libhlmedia0:libqsadlbr0 libhlmidi0:libhlplatform0 libqsadlbr0:libhlplatform0 \
           libqsadmpg0:libhlplatform0; do
  depends=$(dpkg-deb --field "$(deb "${pin%%:*}")" Depends)
  [[ "$depends" == *"${pin##*:} (= $version)"* ]] || fail "${pin%%:*} does not pin ${pin##*:}: $depends"
done
# The sound libraries are opened at run time, not linked, so no shlibs name them.
depends=$(dpkg-deb --field "$(deb libhlplatform0)" Depends)
for library in libasound2 libfluidsynth3 libjack libportaudio2 libpulse0 librtmidi6; do
  [[ "$depends" == *"$library"* ]] || fail "libhlplatform0 does not depend on $library, which it opens: $depends"
done
contents harborlark | grep -qx '/usr/bin/harborlark' || fail "the harborlark package lacks the tool"
contents hlrec | grep -qx '/usr/share/icons/hicolor/48x48/apps/hlrec.png' || fail "hlrec lacks its 48x48 icon"
contents gstreamer1.0-harborlark | grep -qx '/usr/lib/.*/gstreamer-1.0/libgstharborlark.so' ||
  fail "gstreamer1.0-harborlark lacks the plugin"
contents python3-harborlark | grep -qx '/usr/lib/python3/dist-packages/harborlark/_harborlark\..*\.so' ||
  fail "python3-harborlark lacks the extension module"

# Desktop databases pick new files up through triggers; depending on them is not needed.
depends=$(dpkg-deb --field "$(deb hlrec)" Depends)
[[ "$depends" == *libhlmedia0* ]] || fail "hlrec does not depend on libhlmedia0: $depends"
if [[ "$depends" =~ shared-mime-info|desktop-file-utils ]]; then fail "hlrec depends on a trigger package"; fi

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
# No file names the scratch folder scripts/package built in: the same source builds the same packages.
every=$(mktemp -d -p "$unpacked")
for package in "$packages"/*.deb; do dpkg-deb --extract "$package" "$every"; done
if grep -rlF "$source_dir/build-package." "$every"; then fail "these files hold the folder they were built in"; fi
# The Python package imports and codes with the packaged libraries and data alone.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
env -i PATH=/usr/bin:/bin LD_LIBRARY_PATH="$every/usr/lib/$multiarch" PYTHONPATH="$every/usr/lib/python3/dist-packages" \
  HARBORLARK_DATA_DIR="$every/usr/share/harborlark" HARBORLARK_AUDIO=virtual /usr/bin/python3 -c "
import harborlark, numpy
harborlark.read(__import__('io').BytesIO(harborlark.Encoder().finish()))
assert harborlark.__file__.startswith('$every')" || fail "the packaged Python module does not import and code"
# The release libraries export no test hooks (common/test_hooks.h).
hooks=$(nm -D --defined-only "$every"/usr/lib/*/libhlplatform.so.0 "$every"/usr/lib/*/libhlmidi.so.0 | c++filt |
        grep -E 'hl::platform::faults::|hl::devices::virtual_wave::|hl::devices::midi_capture::|hl::midi::play_lock' || true)
[[ -z "$hooks" ]] || fail "the packaged libraries export test hooks: $hooks"
dpkg-deb --extract "$(deb hlrec)" "$unpacked"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.harborlark.hlrec.metainfo.xml" ||
  fail "the packaged metainfo does not validate"
desktop-file-validate "$unpacked/usr/share/applications/hlrec.desktop" || fail "the packaged desktop entry"
echo "Debian packages OK"
