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
        {CMD_FILE_EXPORT, QStringLiteral("Export the Recording as WAV, FLAC, Ogg or MP3 for Sharing")},
        {CMD_KEEP_EVERY_RECORDING,
         QStringLiteral("Save each recording at Stop in the Recordings folder, without asking for a name")},
        {CMD_OPEN_TAKES_FOLDER, QStringLiteral("Show the Recordings folder in the file manager")},
        {CMD_INPUT_DEVICE, QStringLiteral("Choose the microphone or other input to record from")},
        {CMD_SHOW_INPUT_LEVEL, QStringLiteral("Show the level of the input while nothing records or plays")},
        {CMD_PAUSE, QStringLiteral("Pause the recording; Record or Pause again goes on in the same file")},
        {CMD_RECENT_FILE, QStringLiteral("Open this document")},
        {CMD_APP_EXIT, QStringLiteral("Quit the application; prompts to save documents")},
        {CMD_APP_ABOUT, QStringLiteral("Display program information, version number and copyright")},
        {CMD_HELP_INDEX, QStringLiteral("List Help topics")},
        {CMD_HELP_CONTEXT, QStringLiteral("Display help for clicked on buttons, menus and windows")},
        {CMD_LIMIT_20, QStringLiteral("Max Recording  Size of 20 Seconds")},
        {CMD_LIMIT_30, QStringLiteral("Max Recording  Size of 30 Seconds")},
        {CMD_LIMIT_45, QStringLiteral("Max Recording  Size of 45 Seconds")},
        {CMD_LIMIT_60, QStringLiteral("Max Recording  Size of 60 Seconds")},
        {CMD_LIMIT_NONE, QStringLiteral("No Time Limit: records until you push Stop")},
        {CMD_QUALITY_LOW, QStringLiteral("Lowest Playback Quality, Smallest File")},
        {CMD_CLEAN_UP_VOICE, QStringLiteral("Suppress Noise and Even the Level of the Voice While Recording")},
        {CMD_EXPORT_CLEAN_UP_VOICE, QStringLiteral("Suppress Noise and Even the Level of the Voice on Export")},
        {CMD_EXPORT_EVEN_LOUDNESS, QStringLiteral("Export at an Even Loudness of -16 LUFS, Without Clipping")},
        {CMD_QUALITY_GOOD, QStringLiteral("Good Playback Quality, Small File")},
        {CMD_QUALITY_RADIO, QStringLiteral("Radio Playback Quality, Biggest File")},
        {CMD_QUALITY_VERY_GOOD, QStringLiteral("Very Good Playback Quality, Small File")},
        {CMD_RECORD, QStringLiteral("Push to Record")},
        {CMD_PLAY, QStringLiteral("Push To Play")},
    };
    return prompts.value(command);
}

QString help_text(int help_id)
{
    static const QHash<int, QString> texts = {
        {HELP_CHILD_BASE + CMD_RECORD,
         QStringLiteral("Record: records a voice message until you press Stop or the time limit chosen under "
                        "Recording-Options is reached. While the recording is paused (Ctrl+Shift+P), Record goes "
                        "on with it.")},
        {HELP_CHILD_BASE + CMD_PLAY, QStringLiteral("Play: plays the recording or the opened file.")},
        {HELP_CHILD_BASE + CMD_STOP, QStringLiteral("Stop: ends the recording or the playback.")},
        {HELP_CHILD_BASE + CMD_OPEN_BUTTON, QStringLiteral("File Open: opens an LBR, MPEG or WAV file to play.")},
        {HELP_CHILD_BASE + ID_TIME_BAR,
         QStringLiteral("Time bar: how much of the time limit, or of the sound, has passed. Click or drag on it "
                        "to play from that point; Left and Right go 5 seconds back or on, Home and End to the "
                        "start or the end.")},
        {HELP_CHILD_BASE + ID_LEVEL_METER,
         QStringLiteral("Level: how loud the sound being recorded or played is. Red means too loud.")},
        {HELP_CHILD_BASE + ID_TIME_READOUT,
         QStringLiteral("Time: minutes, seconds and tenths passed, and the time limit or the length of the sound.")},
        {HELP_VIEW, QStringLiteral("The Harborlark Recorder records voice messages and plays LBR, MPEG and WAV "
                                   "files. Use the buttons to record, play and stop.")},
    };
    return texts.value(help_id);
}

}  // namespace hlrec
