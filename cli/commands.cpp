#include "cli/commands.h"

namespace hl::cli {

void add_commands(CLI::App &app, int &status) {
    (void)app;
    (void)status;
    add_sound_command(app, status);
}

}  // namespace hl::cli
