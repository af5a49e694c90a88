// The sound libraries (PortAudio, libpulse, RtMidi, JACK, ALSA, FluidSynth) are
// opened when a device first needs them, so that programs working on files start
// without them and the many libraries they need in turn.
//
// A library's entries are a struct with one field per function, named as the
// function is, from an X-macro list:
//
//   #define PORTAUDIO_ENTRIES(X) X(Pa_Initialize) X(Pa_Terminate)
//   HL_OPENED_LIBRARY(PortAudio, portaudio, HL_PORTAUDIO_SONAME, PORTAUDIO_ENTRIES)
//
// declares struct PortAudio and portaudio(), which opens the library at its first
// call and returns its entries, or null when the library or an entry is missing.
#pragma once

#include <dlfcn.h>

#include <type_traits>

#include "platform/trace.h"

#define HL_ENTRY_FIELD(name) decltype(&::name) name = nullptr;
#define HL_ENTRY_FIND(name) find(entries.name, #name);
#define HL_OPENED_LIBRARY(Type, function, soname, ENTRIES)                                                      \
    struct Type {                                                                                               \
        ENTRIES(HL_ENTRY_FIELD)                                                                                 \
    };                                                                                                          \
    const Type *function() {                                                                                    \
        static const Type *loaded =                                                                             \
            ::hl::devices::open_library<Type>(soname, [](auto find, Type &entries) { ENTRIES(HL_ENTRY_FIND) }); \
        return loaded;                                                                                          \
    }

namespace hl::devices {

// The library's entries, or null when it or one of its entries is missing. A
// library opened stays loaded: its threads may outlive any one use of it. Called
// once per library, by HL_OPENED_LIBRARY's function.
template <class Entries, class FindAll>
const Entries *open_library(const char *soname, FindAll find_all) {
    void *library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        trace("devices: %s\n", dlerror());
        return nullptr;
    }
    static Entries entries;
    bool complete = true;
    find_all(
        [&](auto &entry, const char *name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(library, name));
            if (entry == nullptr) {
                trace("devices: %s has no %s\n", soname, name);
                complete = false;
            }
        },
        entries);
    return complete ? &entries : nullptr;
}

}  // namespace hl::devices
