// A host program outside the tree, built against the installed headers: by pkg-config
// (installed_tree_test.sh) and by find_package (cmake_package_test.sh, CMakeLists.txt here).
#include <cstdio>
#include <encoder/qsaelbr.h>
#include <media/hlmedia.h>
#include <platform/messages.h>
int main() {
    // A recorder entry needs a window; the encoder refuses a data path without a directory.
    const HWND window = CreateWindow("STATIC", "host", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    const int created = HLRECCREATEPDB(window, 1, 0), busy = HLRECISBUSY(window, 1);
    std::printf("%d %d %d %d\n", created, busy, HLRECDESTROYPDB(window, 1), LBRENCOPEN(8, 0, "nodir"));
}
