// hlrec: records voice messages in LBR and plays LBR, MPEG and WAV files.
#include "recorder/app.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {

void describe(QCommandLineParser &parser)
{
    QCoreApplication::setApplicationName(QStringLiteral("hlrec"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HL_VERSION));
    parser.setApplicationDescription(QStringLiteral("The Harborlark Recorder"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("record"), QStringLiteral("Start a new recording at once.")});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("LBR, MPEG or WAV file to open and play"),
                                 QStringLiteral("[FILE]"));
}

// --version and --help answer without a display.
bool asks_for_information(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char *option : {"--version", "-v", "--help", "-h", "-?", "--help-all"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    QCommandLineParser parser;
    if (asks_for_information(argc, argv)) {
        QCoreApplication app(argc, argv);
        describe(parser);
        parser.process(app);
        return 0;
    }
    QApplication app(argc, argv);  // takes Qt's own options out of the arguments
    describe(parser);
    parser.process(app);
    const bool record = parser.isSet(QStringLiteral("record"));
    const QString path = parser.positionalArguments().value(0);
    if (record && !path.isEmpty()) {
        std::fputs("hlrec: --record starts a new recording; give it no FILE\n", stderr);
        return 2;
    }
    hlrec::CHlrecApp recorder(hlrec::media_recorder_api());
    if (!recorder.start(path, record))
        return 0;
    return app.exec();
}
