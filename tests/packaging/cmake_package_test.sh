#!/usr/bin/env bash
# Installs the build into a scratch root (DESTDIR) and builds consumer/ against it with
# find_package(Harborlark), as an outside project would, then runs the result.
# Usage: cmake_package_test.sh BUILD_DIR (HL_HOST_CXX, HL_HOST_CXXFLAGS: the libraries' compiler)
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
DESTDIR="$root" cmake --install "$build" --prefix /usr > "$root/install.log"
configure() {
  cmake -S "$here/consumer" -B "$root/consumer" -DCMAKE_PREFIX_PATH="$root/usr" \
    -DCMAKE_CXX_COMPILER="${HL_HOST_CXX:-c++}" -DCMAKE_CXX_FLAGS="${HL_HOST_CXXFLAGS:-}" "$@"
}
configure > "$root/configure.log" || { cat "$root/configure.log"; fail "find_package(Harborlark) from the installed tree"; }
cmake --build "$root/consumer" || fail "the consumer does not build against the imported targets"
# The imported targets point into the installed tree, never into the build tree.
if grep -rlF "$build" "$root/usr/lib"/*/cmake/Harborlark "$root/usr/lib/cmake/Harborlark" 2>/dev/null; then
  fail "the CMake package names the build tree"
fi
libdir=$(dirname "$(find "$root" -name libhlmedia.so | head -1)")
[[ $(env -i HOME="$root" HARBORLARK_AUDIO=virtual LD_LIBRARY_PATH="$libdir" "$root/consumer/host") == "0 4 0 -1" ]] ||
  fail "the consumer's calls into the installed libraries"
# The version file refuses a newer major version, and a missing component fails the search.
rm -rf "$root/consumer"
sed 's/Harborlark 0.1/Harborlark 1.0/' "$here/consumer/CMakeLists.txt" > "$root/major.txt"
mkdir "$root/major" && cp "$here/consumer/host.cpp" "$root/major/" && mv "$root/major.txt" "$root/major/CMakeLists.txt"
if cmake -S "$root/major" -B "$root/major/build" -DCMAKE_PREFIX_PATH="$root/usr" > /dev/null 2>&1; then
  fail "find_package(Harborlark 1.0) accepted version 0"
fi
mkdir "$root/missing" && cp "$here/consumer/host.cpp" "$root/missing/"
sed 's/COMPONENTS hlmedia/COMPONENTS nosuchlibrary hlmedia/' "$here/consumer/CMakeLists.txt" > "$root/missing/CMakeLists.txt"
if cmake -S "$root/missing" -B "$root/missing/build" -DCMAKE_PREFIX_PATH="$root/usr" > /dev/null 2>&1; then
  fail "find_package(Harborlark) accepted a component that does not exist"
fi
echo "CMake package OK"
