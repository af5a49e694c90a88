#include "platform/devices/sound_libraries.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/devices/opened_library.h"
#include "platform/trace.h"

namespace hl::devices {

namespace {

// Where a library cannot be loaded, nothing of it needs quieting, and no JACK
// server is reached.
// clang-format off
#define JACK_ENTRIES(X)        \
    X(jack_set_error_function) \
    X(jack_set_info_function)  \
    X(jack_client_open)        \
    X(jack_client_close)
// clang-format on
HL_OPENED_LIBRARY(Jack, jack, HL_JACK_SONAME, JACK_ENTRIES)
#define ALSA_ENTRIES(X) X(snd_lib_error_set_handler)
HL_OPENED_LIBRARY(Alsa, alsa, HL_ALSA_SONAME, ALSA_ENTRIES)

void jack_to_trace(const char *message) { trace("jack: %s\n", message); }

void alsa_to_trace(const char *file, int line, const char *function, int error, const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut off; the result is still terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    trace("alsa: %s:%d (%s) %s [%d]\n", file, line, function, text, error);
}

}  // namespace

void quiet_sound_libraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        setenv("JACK_NO_START_SERVER", "1", 0);  // a user's own setting wins
        if (const Jack *j = jack()) {
            j->jack_set_error_function(jack_to_trace);
            j->jack_set_info_function(jack_to_trace);
        }
        if (const Alsa *a = alsa()) a->snd_lib_error_set_handler(alsa_to_trace);
    });
}

bool jack_server_running() {
    quiet_sound_libraries();
    const Jack *j = jack();
    if (j == nullptr) return false;
    jack_status_t status{};
    jack_client_t *client = j->jack_client_open("harborlark-probe", JackNoStartServer, &status);
    if (client == nullptr) return false;
    j->jack_client_close(client);
    return true;
}

}  // namespace hl::devices
