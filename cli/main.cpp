// harborlark: the command-line face of the sound suite.
#include "cli/commands.h"

#include <cstdio>

int main(int argc, char **argv) {
    CLI::App app{"Harborlark sound suite: record, encode, decode and play LBR, WAV, MPEG and MIDI."};
    app.set_version_flag("--version", "harborlark " HL_VERSION);
    app.require_subcommand(1);
    app.footer("Examples:\n  harborlark --version\n  harborlark SUBCOMMAND --help");
    int status = hl::cli::EXIT_OK;
    hl::cli::add_commands(app, status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int code = app.exit(e);
        return code == 0 ? 0 : hl::cli::EXIT_USAGE;
    }
    return status;
}
