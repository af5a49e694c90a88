// Command ids, control ids and the program's own strings.
#pragma once

#include <QString>

namespace hlrec {

enum Command : int {
    CMD_RECORD = 8000,
    CMD_PLAY = 8001,
    CMD_STOP = 8002,
    CMD_OPEN_BUTTON = 105,
    CMD_LIMIT_20 = 109,
    CMD_LIMIT_30 = 110,
    CMD_LIMIT_45 = 111,
    CMD_LIMIT_60 = 112,
    CMD_LIMIT_NONE = 32803,
    CMD_QUALITY_LOW = 113,
    CMD_QUALITY_GOOD = 114,
    CMD_QUALITY_RADIO = 115,
    CMD_QUALITY_VERY_GOOD = 117,
    CMD_CLEAN_UP_VOICE = 118,
    CMD_EXPORT_CLEAN_UP_VOICE = 119,
    CMD_EXPORT_EVEN_LOUDNESS = 120,
    CMD_FILE_NEW = 57600,
    CMD_FILE_OPEN = 57601,
    CMD_FILE_SAVE = 57603,
    CMD_FILE_SAVE_AS = 57604,
    CMD_FILE_EXPORT = 32800,
    CMD_KEEP_EVERY_RECORDING = 32801,
    CMD_OPEN_TAKES_FOLDER = 32802,
    CMD_INPUT_DEVICE = 32804,
    CMD_PAUSE = 32806,
    CMD_SHOW_INPUT_LEVEL = 32805,
    CMD_RECENT_FILE = 57616,
    CMD_APP_EXIT = 57665,
    CMD_APP_ABOUT = 57664,
    CMD_HELP_CONTEXT = 57668,
    CMD_HELP_INDEX = 57669,
    CMD_WHAT_DOES_IT_DO = 32792,
};

// Child window ids of the view, answered by the help hit test.
enum ControlId : int {
    ID_TIME_BAR = 30,
    ID_LEVEL_METER = 31,
    ID_TIME_READOUT = 32,
};

// Context-help topics: a control's command or id above HELP_CHILD_BASE, the view's own at HELP_VIEW.
constexpr int HELP_CHILD_BASE = 65536;
constexpr int HELP_VIEW = 131074;

// Messages the view's platform window accepts.
enum Message : unsigned {
    WM_RECORDER_DONE = 1026,  // wParam 1: recording ended, 256: playback ended
    WM_RECORDER_PING = 1027,
    WM_RECORDER_OPEN = 1028,
    WM_RECORDER_START_AT = 1030,  // lParam: numerator << 16 | denominator
};

enum : unsigned { DONE_RECORDING = 1, DONE_PLAYING = 256 };

inline const QString APP_TITLE = QStringLiteral("The Harborlark Recorder");
inline const QString DOC_NAME = QStringLiteral("ZidIviz");
inline const QString MAIN_WINDOW_CLASS = QStringLiteral("ClassHarborlarkRecorder");
inline const QString IDLE_TEXT = QStringLiteral("Ready");

// The status-bar prompt of a command, empty where it has none.
QString command_prompt(int command);

// The text "Help On What You Click!" shows for a help topic, empty where it has none.
QString help_text(int help_id);

}  // namespace hlrec
