// harborlark: the command-line face of the sound suite.
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "cli/messages.h"
#include "platform/replace_file.h"

namespace {

// "midi info" for `harborlark midi info ...`: the subcommands the arguments reached.
std::string reached(const CLI::App &app) {
    std::string path;
    for (const CLI::App *at = &app;;) {
        const auto chosen = at->get_subcommands();
        if (chosen.empty()) return path;
        at = chosen.front();
        path += (path.empty() ? "" : " ") + at->get_name();
    }
}

// "--kbps: --kbps must be ..." from CLI11 is said once.
std::string plain(const CLI::ParseError &e) {
    std::string text = e.what();
    const size_t colon = text.find(": ");
    if (colon != std::string::npos && text.compare(colon + 2, colon, text, 0, colon) == 0) text.erase(0, colon + 2);
    return text;
}

int unknown_subcommand(const std::string &named, const char *word) {
    std::fprintf(stderr, "%s: unknown subcommand \"%s\"; %s --help lists them\n", named.c_str(), word, named.c_str());
    return hl::cli::EXIT_USAGE;
}

// The last subcommand the arguments reached (the application itself when none).
CLI::App *deepest(CLI::App &app) {
    CLI::App *at = &app;
    for (auto chosen = at->get_subcommands(); !chosen.empty(); chosen = at->get_subcommands()) at = chosen.front();
    return at;
}

int usage_error(CLI::App &app, const CLI::ParseError &e, int argc, char **argv) {
    const std::string where = reached(app);
    const std::string named = where.empty() ? "harborlark" : "harborlark " + where;
    CLI::App *at = deepest(app);
    const bool needs_subcommand =
        !at->get_subcommands([](CLI::App *) { return true; }).empty() && at->get_subcommands().empty();
    if (needs_subcommand) {
        // The first word that is no option and no subcommand already reached is the one given.
        std::istringstream path(where);
        int i = 1;
        for (std::string word; path >> word; ++i) {
            while (i < argc && word != argv[i]) ++i;
        }
        while (i < argc && argv[i][0] == '-') ++i;
        if (i < argc) return unknown_subcommand(named, argv[i]);
        std::fprintf(stderr, "%s: name a subcommand; %s --help lists them\n", named.c_str(), named.c_str());
        return hl::cli::EXIT_USAGE;
    }
    std::fprintf(stderr, "%s: %s\n%s --help shows the options\n", named.c_str(), plain(e).c_str(), named.c_str());
    return hl::cli::EXIT_USAGE;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"Harborlark sound suite: record, encode, decode and play LBR, WAV, MPEG and MIDI."};
    app.set_version_flag("-V,--version", "harborlark " HL_VERSION);
    app.require_subcommand(1);
    app.option_defaults()->always_capture_default();
    app.footer(
        "Exit status: 0 success, 1 the operation failed, 2 bad usage (including an input that does not exist).\n"
        "Examples:\n  harborlark --version\n  harborlark SUBCOMMAND --help");
    // An interrupted run leaves no half-written output behind; those that must outlive a signal
    // (recording, playing) wait for it instead.
    hl::platform::FileReplacement::remove_temporaries_on_termination_signals();
    int status = hl::cli::EXIT_OK;
    hl::cli::add_commands(app, status);
    // Named before --help is answered, which would otherwise show the top help for a typo.
    if (argc > 1 && argv[1][0] != '-' &&
        app.get_subcommands([&](CLI::App *sub) { return sub->check_name(argv[1]); }).empty())
        return unknown_subcommand("harborlark", argv[1]);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        return usage_error(app, e, argc, argv);
    } catch (const std::exception &e) {
        // Each subcommand handles what it expects; this is for what nobody foresaw.
        const std::string where = reached(app);
        std::fprintf(stderr, "harborlark%s%s: %s\n", where.empty() ? "" : " ", where.c_str(), e.what());
        return hl::cli::EXIT_FAILURE_RESULT;
    } catch (...) {
        std::fprintf(stderr, "harborlark: failed\n");
        return hl::cli::EXIT_FAILURE_RESULT;
    }
    return status;
}
