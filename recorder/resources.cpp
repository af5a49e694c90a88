#include "recorder/resources.h"

#include <QHash>

namespace hlrec {

QString command_prompt(int command)
{
    static const QHash<int, QString> prompts = {
        {CMD_FILE_NEW, QStringLiteral("Create a new document")},
        {CMD_FILE_OPEN, QStringLiteral("Open a Recording to Play")},
        {CMD_FILE_SAVE, QStringLiteral("Save the Recording")},
        {CMD_FILE_SAVE_AS, QStringLiteral("Save Recording As ...")},
        {CMD_RECENT_FILE, QStringLiteral("Open this document")},
        {CMD_APP_EXIT, QStringLiteral("Quit the application; prompts to save documents")},
        {CMD_APP_ABOUT, QStringLiteral("Display program information, version number and copyright")},
        {CMD_HELP_INDEX, QStringLiteral("List Help topics")},
        {CMD_HELP_CONTEXT, QStringLiteral("Display help for clicked on buttons, menus and windows")},
        {CMD_LIMIT_20, QStringLiteral("Max Recording  Size of 20 Seconds")},
        {CMD_LIMIT_30, QStringLiteral("Max Recording  Size of 30 Seconds")},
        {CMD_LIMIT_45, QStringLiteral("Max Recording  Size of 45 Seconds")},
        {CMD_LIMIT_60, QStringLiteral("Max Recording  Size of 60 Seconds")},
        {CMD_QUALITY_LOW, QStringLiteral("Lowest Playback Quality, Smallest File")},
        {CMD_QUALITY_GOOD, QStringLiteral("Good Playback Quality, Small File")},
        {CMD_QUALITY_RADIO, QStringLiteral("Radio Playback Quality, Biggest File")},
        {CMD_QUALITY_VERY_GOOD, QStringLiteral("Very Good Playback Quality, Small File")},
        {CMD_RECORD, QStringLiteral("Push to Record")},
        {CMD_PLAY, QStringLiteral("Push To Play")},
    };
    return prompts.value(command);
}

}  // namespace hlrec
