#include "cli/commands.h"

namespace hl::cli {

void add_commands(CLI::App &app, int &status) {
    add_encode_command(app, status);
    add_record_command(app, status);
    add_play_command(app, status);
    add_sound_command(app, status);
    add_decode_command(app, status);
    add_mp2wav_command(app, status);
    add_decode_settings_command(app, status);
    add_info_command(app, status);
    add_midi_command(app, status);
    add_midi_play_command(app, status);
    add_devices_command(app, status);
    add_media_command(app, status);
    add_recover_command(app, status);
}

}  // namespace hl::cli
