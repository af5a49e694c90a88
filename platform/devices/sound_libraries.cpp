/*
 * Sends the messages of JACK and ALSA to the trace, once per process, and tells whether a JACK
 * server is there by opening and closing a client. The probe installs the handlers first, so that
 * a failed attempt is reported through them.
 */
#include "platform/devices/sound_libraries.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/trace.h"

namespace hl::devices {

namespace {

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
        jack_set_error_function(jack_to_trace);
        jack_set_info_function(jack_to_trace);
        snd_lib_error_set_handler(alsa_to_trace);
    });
}

bool jack_server_running() {
    quiet_sound_libraries();
    jack_status_t status{};
    jack_client_t *client = jack_client_open("harborlark-probe", JackNoStartServer, &status);
    if (client == nullptr) return false;
    jack_client_close(client);
    return true;
}

}  // namespace hl::devices
