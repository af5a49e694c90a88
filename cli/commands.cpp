/*
 * Registers the subcommands, then walks the finished tree to give each one the quiet flag. A
 * subcommand added after that walk would lack the flag, and midi must exist before midi play
 * attaches to it.
 */
#include "cli/commands.h"

#include "cli/messages.h"

namespace hl::cli {

namespace {

// -q/--quiet belongs to every subcommand, at every level.
void add_quiet_flags(CLI::App &app) {
    // The filter that accepts everything is needed: without one CLI11 returns only subcommands
    // already parsed.
    for (CLI::App *sub : app.get_subcommands([](CLI::App *) { return true; })) {
        sub->add_flag("-q,--quiet", quiet(), "print no summaries or progress, only errors and warnings");
        add_quiet_flags(*sub);
    }
}

}  // namespace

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
    app.add_flag("-q,--quiet", quiet(), "print no summaries or progress, only errors and warnings");
    add_quiet_flags(app);
}

}  // namespace hl::cli
