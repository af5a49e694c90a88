// Feeds arbitrary bytes to the MIDI file reader, as a memory image and as a
// file, and exercises what a loaded song offers: saving, conversions, listing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "midi/song.h"

namespace {

void exercise(CMIDIFILE &song) {
    char text[32];
    const uint32_t length = song.GETSONGLENGTH();
    song.GETTIMESTRING(length, text, sizeof text);
    song.GETTIMEFROMSTRING(text);
    song.TIME2TICKS(song.TICKS2TIME(length));
    for (uint16_t i = 0; CMIDITRACK *track = song.GETTRACK(i); ++i) {
        if (track->SETNOTESFILTER(0, length))
            while (track->LISTNOTES()) {}
    }
    song.DELETEHOLE(length / 4, length / 2);
}

std::string scratch_file() {
    char name[] = "/tmp/hlmidi-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = scratch_file();
    CMIDIFILE from_memory;
    from_memory.LOADFILE(data, static_cast<uint32_t>(size), 1);
    exercise(from_memory);

    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        CMIDIFILE from_file;
        from_file.LOADFILE(path.c_str(), 0, 0);
        from_file.SAVEFILE(path.c_str());
    }
    return 0;
}
