#include "recorder/document.h"

#include "common/status.h"
#include "engine/hlsound.h"
#include "platform/messages.h"
#include "platform/replace_file.h"
#include "recorder/dialogs.h"
#include "recorder/resources.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

#include <algorithm>
#include <array>
#include <sys/stat.h>

namespace hlrec {

namespace {

constexpr uint16_t ENTRY_ID = 1;
constexpr uint16_t ENTRY_MODE = 1;

// The locator of a file name; the bytes stay alive with the object.
class FileLocator {
public:
    FileLocator(const QString &path, uint16_t kind) : name_(QFile::encodeName(path))
    {
        locator_.kind = kind;
        locator_.file_type = FILE_WAV;
        locator_.data = name_.data();
        locator_.size = static_cast<uint32_t>(name_.size());
    }
    MediaLocator *get() { return &locator_; }

private:
    QByteArray name_;
    MediaLocator locator_{};
};

bool same_file(const QString &a, const QString &b)
{
    struct stat sa{}, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

}  // namespace

void show_message(QWidget *parent, const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void process_waiting_messages() { hl::platform::pump_pending(); }

CHlrecDoc::CHlrecDoc(RecorderApi &recorder, QObject *parent) : QObject(parent), recorder_(recorder) {}

CHlrecDoc::~CHlrecDoc()
{
    if (has_entry())
        recorder_.destroy(entry_window_, entry_id_);
}

void CHlrecDoc::create_entry(uint16_t window)
{
    entry_window_ = window;
    entry_id_ = ENTRY_ID;
    recorder_.create(entry_window_, entry_id_, ENTRY_MODE);
    set_parameter(PARAM_NOTIFY_MESSAGE, WM_RECORDER_DONE);
}

uint16_t CHlrecDoc::set_parameter(uint16_t type, int32_t value)
{
    RecorderParameter parameter{};
    parameter.type = type;
    parameter.value = value;
    return recorder_.set_parameter(entry_window_, entry_id_, &parameter);
}

int32_t CHlrecDoc::get_parameter(uint16_t type)
{
    if (!has_entry())
        return 0;
    RecorderParameter parameter{};
    parameter.type = type;
    recorder_.get_parameter(entry_window_, entry_id_, &parameter);
    return parameter.value;
}

uint16_t CHlrecDoc::record(bool on)
{
    if (!on)
        return recorder_.record(entry_window_, entry_id_, 0);
    set_parameter(PARAM_QUALITY, quality_);
    if (time_limit_ != 0)
        set_parameter(PARAM_TIME_LIMIT, time_limit_);
    set_parameter(PARAM_NOTIFY_MESSAGE, WM_RECORDER_DONE);
    const uint16_t status = recorder_.record(entry_window_, entry_id_, 1);
    if (status == STATUS_OK) {
        recorded_ = true;
        modified_ = true;
    }
    return status;
}

uint16_t CHlrecDoc::play(bool on) { return recorder_.play(entry_window_, entry_id_, on ? 1 : 0); }

uint16_t CHlrecDoc::busy_state() { return recorder_.is_busy(entry_window_, entry_id_); }

int32_t CHlrecDoc::play_time_ms() { return get_parameter(PARAM_PLAY_TIME); }

int32_t CHlrecDoc::time_limit_ms() { return get_parameter(PARAM_TIME_LIMIT); }

void CHlrecDoc::set_start_position(uint16_t numerator, uint16_t denominator)
{
    if (denominator == 0)
        return;
    const double fraction = static_cast<double>(numerator) / denominator;
    const double position = play_time_ms() * fraction;
    // The media library refuses a position beyond the play time.
    set_parameter(PARAM_START_POSITION, static_cast<int32_t>(std::min(position, double{INT32_MAX})));
}

bool CHlrecDoc::confirm_stop()
{
    const uint16_t state = busy_state();
    int answer = ANSWER_YES;
    if (state == STATUS_RECORDING)
        answer = StopRecordingDialog(dialog_parent_).exec();
    else if (state == STATUS_PLAYING)
        answer = StopPlayingDialog(dialog_parent_).exec();
    if (answer == ANSWER_NO)
        return false;
    process_waiting_messages();
    return true;
}

uint16_t CHlrecDoc::load(const QString &path)
{
    FileLocator source(path, SOURCE_FILE);
    return recorder_.load(entry_window_, entry_id_, source.get());
}

bool CHlrecDoc::open(const QString &path)
{
    if (!has_entry())
        return false;
    if (QFile file(path); !file.open(QIODevice::ReadOnly)) {
        sorry(QStringLiteral("Failed to open document."));
        return false;
    }
    if (!confirm_stop())
        return false;
    {
        WaitCursor wait;
        play(false);
        record(false);
        process_waiting_messages();
        if (load(path) != STATUS_OK) {
            sorry(QStringLiteral("Sorry! This file cannot be played."));
            return false;
        }
    }
    recorded_ = false;
    modified_ = false;
    opened_path_ = path;
    opened_ = true;
    set_path_name(path);
    emit updated(HINT_OPENED);
    return true;
}

bool CHlrecDoc::save(const QString &path)
{
    if (recorded_) {
        FileLocator target(path, SAVE_FILE);
        if (recorder_.save(entry_window_, entry_id_, target.get()) != STATUS_OK) {
            sorry(QStringLiteral("Sorry! Could not Save the File"));
            return false;
        }
    } else if (opened_ && path != opened_path_ && !same_file(path, opened_path_)) {
        if (!confirm_stop() || !copy_opened_file(path))
            return false;
        if (load(path) != STATUS_OK) {
            sorry(QStringLiteral("Sorry! This file cannot be played."));
            return false;
        }
    } else {
        sorry(QStringLiteral("Sorry! Nothing to Save!"));
        show_message(dialog_parent_, path, QString());
        return true;
    }
    modified_ = false;
    set_path_name(path);
    return true;
}

// Byte for byte, so the copy keeps its format. The target changes only when the
// copy is complete; a link is written through and the target keeps its mode.
bool CHlrecDoc::copy_opened_file(const QString &target)
{
    QFile input(opened_path_);
    if (!input.open(QIODevice::ReadOnly)) {
        sorry(QStringLiteral("Sorry! Could not Open Input File"));
        return false;
    }
    std::error_code error;
    auto output = hl::platform::FileReplacement::open(QFile::encodeName(target).toStdString(), error);
    if (!output) {
        sorry(QStringLiteral("Sorry! Could not Open Output File"));
        return false;
    }
    std::array<char, 1000> buffer;
    for (;;) {
        const qint64 got = input.read(buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0 || !output->write(buffer.data(), static_cast<size_t>(got))) {
            sorry(QStringLiteral("Sorry! Could not Save the File"));
            return false;
        }
    }
    if (!output->commit(error)) {
        sorry(QStringLiteral("Sorry! Could not Save the File"));
        return false;
    }
    return true;
}

void CHlrecDoc::new_document()
{
    modified_ = false;
    set_path_name(QString());
}

QString CHlrecDoc::title() const
{
    return path_name_.isEmpty() ? DOC_NAME : QFileInfo(path_name_).fileName();
}

void CHlrecDoc::set_path_name(const QString &path)
{
    path_name_ = path;
    emit title_changed();
}

void CHlrecDoc::sorry(const QString &text) const { show_message(dialog_parent_, text, APP_TITLE); }

}  // namespace hlrec
