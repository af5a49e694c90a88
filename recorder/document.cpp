#include "recorder/document.h"

#include "common/status.h"
#include "common/status_text.h"
#include "engine/recording_files.h"
#include "engine/sound_file.h"
#include "engine/hlsound.h"
#include "engine/recording_store.h"
#include "platform/messages.h"
#include "platform/replace_file.h"
#include "recorder/dialogs.h"
#include "recorder/export_source.h"
#include "recorder/pcm_export.h"
#include "recorder/resources.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTemporaryDir>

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
    // The locator points into name_, so it is valid only as long as this object; keep the
    // FileLocator alive across the recorder call that uses it. The size leaves out the terminating
    // null.
    FileLocator(const QString &path, uint16_t kind) : name_(QFile::encodeName(path))
    {
        locator_.kind = kind;
        // A starting value only: load() reads file_type() after the recorder call, so a type the
        // recorder writes into the locator is the one that gets remembered.
        locator_.file_type = FILE_WAV;
        locator_.data = name_.data();
        locator_.size = static_cast<uint32_t>(name_.size());
    }
    MediaLocator *get() { return &locator_; }
    uint16_t file_type() const { return locator_.file_type; }

private:
    QByteArray name_;
    MediaLocator locator_{};
};

// Compares device and inode, so two spellings of a path, a symbolic link or a hard link to one
// file count as the same. A path that does not exist yet gives false, which lets save() go on and
// create it.
bool same_file(const QString &a, const QString &b)
{
    struct stat sa {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair to a
// scope covers early exits, and a copy would restore once too often.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Why the engine refused a file, in the words people use: beneath the refusal it explains.
QString refusal_reason(const QString &path, uint16_t status)
{
    const QString name = QFileInfo(path).fileName();
    QFile bytes(path);
    if (!bytes.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(name, bytes.errorString());
    if (bytes.size() == 0)
        return QStringLiteral("%1: the file is empty.").arg(name);
    const QByteArray start = bytes.read(12);
    hl::engine::SoundFile file = hl::engine::SoundFile::open_read(QFile::encodeName(path).toStdString());
    const std::optional<uint16_t> type = file.is_open() ? hl::engine::detect_file_type(file) : std::nullopt;
    if (!type && start.startsWith("RIFF") && start.mid(8) == "WAVE")
        return QStringLiteral("%1: a WAV file whose header is cut short or damaged.").arg(name);
    if (!type)
        return QStringLiteral("%1: not a WAV, LBR or MPEG audio file.").arg(name);
    const char *kind = *type == FILE_WAV ? "WAV" : *type == FILE_LBR ? "LBR" : "MPEG audio";
    const char *text = hl::status_text(status);
    return QStringLiteral("%1: a %2 file that cannot be played (%3).")
        .arg(name, QLatin1String(kind),
             text != nullptr ? QString::fromUtf8(text) : QStringLiteral("status %1").arg(status));
}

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
    // The entry goes first, so the recorder has let go of the sound before a recovered file is
    // deleted.
    if (has_entry())
        recorder_.destroy(entry_window_, entry_id_);
    // Closing has asked about it already.
    release_recovered(true);
}

void CHlrecDoc::create_entry(uint16_t window)
{
    // Both key fields are set before the recorder is called, because set_parameter() below
    // addresses the entry through them. A nonzero id is also what has_entry() tests.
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
    // Zeroed first, so a query that leaves the structure untouched reads as 0; the status of the
    // call is not looked at.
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
    set_parameter(PARAM_VOICE_CLEANUP, voice_cleanup_ ? 1 : 0);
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

uint16_t CHlrecDoc::pause(bool on) { return recorder_.pause(entry_window_, entry_id_, on ? 1 : 0); }

uint16_t CHlrecDoc::play(bool on) { return recorder_.play(entry_window_, entry_id_, on ? 1 : 0); }

uint16_t CHlrecDoc::busy_state() { return recorder_.is_busy(entry_window_, entry_id_); }

int32_t CHlrecDoc::play_time_ms() { return get_parameter(PARAM_PLAY_TIME); }

int32_t CHlrecDoc::time_limit_ms() { return get_parameter(PARAM_TIME_LIMIT); }

int32_t CHlrecDoc::level() { return get_parameter(PARAM_LEVEL); }

void CHlrecDoc::set_start_position(uint16_t numerator, uint16_t denominator)
{
    if (denominator == 0)
        return;
    const double fraction = static_cast<double>(numerator) / denominator;
    const double position = play_time_ms() * fraction;
    // The media library refuses a position beyond the play time.
    set_start_ms(static_cast<int32_t>(std::min(position, double{INT32_MAX})));
}

// Sent only when it changes, so that a recording from the default input asks nothing more of
// the recorder than before.
void CHlrecDoc::set_input_device(uint16_t device)
{
    if (device != input_device_ && set_parameter(PARAM_INPUT_DEVICE, device) == STATUS_OK)
        input_device_ = device;
}

void CHlrecDoc::set_start_ms(int32_t ms) { set_parameter(PARAM_START_POSITION, ms); }

bool CHlrecDoc::confirm_stop()
{
    const uint16_t state = busy_state();
    // An idle recorder keeps this answer, so no question appears. The method only asks and pumps
    // messages; open() makes the stop calls itself afterwards.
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

bool CHlrecDoc::stop_recording_first()
{
    // Playback passes without a question, since it does not change what would be saved.
    if (busy_state() != STATUS_RECORDING)
        return true;
    if (StopRecordingDialog(dialog_parent_).exec() != ANSWER_YES)
        return false;
    record(false);
    process_waiting_messages();
    return true;
}

uint16_t CHlrecDoc::load(const QString &path)
{
    FileLocator source(path, SOURCE_FILE);
    const uint16_t status = recorder_.load(entry_window_, entry_id_, source.get());
    if (status == STATUS_OK)
        opened_type_ = source.file_type();
    return status;
}

bool CHlrecDoc::open(const QString &path)
{
    file_refused_ = false;
    if (!has_entry())
        return false;
    if (QFile file(path); !file.open(QIODevice::ReadOnly)) {
        file_refused_ = true;
        sorry(QStringLiteral("Failed to open document."));
        return false;
    }
    if (!confirm_stop())
        return false;
    uint16_t status = STATUS_OK;
    {
        WaitCursor wait;
        play(false);
        record(false);
        process_waiting_messages();
        status = load(path);
    }  // the cursor is back before any message box
    if (status != STATUS_OK) {
        file_refused_ = true;
        sorry(QStringLiteral("Sorry! This file cannot be played.\n\n") + refusal_reason(path, status));
        return false;
    }
    release_recovered(true);
    recorded_ = false;
    modified_ = false;
    opened_path_ = path;
    opened_ = true;
    set_path_name(path);
    emit updated(HINT_OPENED);
    return true;
}

// Chooses one of three ways: a recording is written by the recorder, an opened file is copied to a
// different path, and otherwise there is nothing to write. The last case returns true with
// wrote_file_ false, so callers that care about a new file have to check both.
bool CHlrecDoc::save(const QString &path)
{
    wrote_file_ = false;
    if (!stop_recording_first())
        return false;
    if (recorded_) {
        FileLocator target(path, SAVE_FILE);
        if (recorder_.save(entry_window_, entry_id_, target.get()) != STATUS_OK) {
            sorry(QStringLiteral("Sorry! Could not Save the File"));
            return false;
        }
    } else if (opened_ && path != opened_path_ && !same_file(path, opened_path_)) {
        if (!confirm_stop() || !copy_opened_file(path))
            return false;
        // Loads the copy, so the recorder plays from the file the title now names.
        if (load(path) != STATUS_OK) {
            sorry(QStringLiteral("Sorry! This file cannot be played."));
            return false;
        }
    } else {
        sorry(QStringLiteral("Sorry! Nothing to Save!"));
        show_message(dialog_parent_, path, QString());
        return true;
    }
    wrote_file_ = true;
    if (recovered_) {
        // Saved under a name of the user's: the left-behind file has done its job.
        release_recovered(true);
        // The file opened before was just deleted, so a later copy or export has to read from the
        // saved one.
        opened_path_ = path;
    }
    modified_ = false;
    set_path_name(path);
    return true;
}

bool CHlrecDoc::export_to(const QString &path, const ExportFormat &format)
{
    if (!stop_recording_first())
        return false;
    QTemporaryDir scratch;
    QString source;
    if (recorded_) {
        source = scratch.filePath(QStringLiteral("recording.lbr"));
        FileLocator target(source, SAVE_FILE);
        if (!scratch.isValid() || recorder_.save(entry_window_, entry_id_, target.get()) != STATUS_OK) {
            sorry(QStringLiteral("Sorry! Could not Export the File"));
            return false;
        }
    } else if (opened_) {
        if (!confirm_stop())
            return false;
        source = opened_path_;
    } else {
        sorry(QStringLiteral("Sorry! Nothing to Export!"));
        return false;
    }
    std::string error;
    {
        WaitCursor wait;
        std::optional<DecodedSound> sound = read_sound(QFile::encodeName(source).toStdString(), error);
        if (sound)
            error = apply_export_voice(export_voice_, *sound);
        if (!error.empty())
            sound.reset();
        std::error_code failure;
        std::optional<hl::platform::FileReplacement> output;
        if (sound)
            output = hl::platform::FileReplacement::open(QFile::encodeName(path).toStdString(), failure);
        if (sound && !output) {
            error = failure.message();
        } else if (sound) {
            error =
                write_pcm(output->fd(), format, sound->samples.data(), sound->frames(), sound->rate, sound->channels);
            if (error.empty() && !output->commit(failure))
                error = failure.message();
        }
    }
    if (!error.empty()) {
        sorry(QStringLiteral("Sorry! Could not Export the File\n%1").arg(QString::fromStdString(error)));
        return false;
    }
    return true;
}

bool CHlrecDoc::open_recovered(const hl::engine::LeftRecording &recording)
{
    // The lock is taken before the repair, so the file is held while it is being changed. Failing
    // either step leaves the current document alone.
    std::optional<hl::engine::RecordingLock> lock = hl::engine::RecordingLock::take(recording.path);
    if (!lock || hl::engine::repair_left_recording(*lock) != STATUS_OK) {
        sorry(QStringLiteral("Sorry! This file cannot be played."));
        return false;
    }
    auto held = std::make_unique<hl::engine::RecordingLock>(std::move(*lock));
    if (!open(QString::fromStdString(recording.path.string())))
        return false;  // unlocked again: it can be recovered later
    // Has to follow open(), which deletes the file held in recovered_, clears modified_ and sets
    // the path name. Storing the lock earlier would delete the very file just loaded.
    recovered_ = std::move(held);
    modified_ = true;
    set_path_name(QString());  // Save asks for a name of the user's
    return true;
}

void CHlrecDoc::release_recovered(bool remove)
{
    if (!recovered_)
        return;
    // Deleted while the lock is still held, so nobody else can take the file in between.
    if (remove)
        QFile::remove(QString::fromStdString(recovered_->name()));
    recovered_.reset();
}

uint16_t CHlrecDoc::file_type() const
{
    // Same precedence as save(): after an MPEG file is opened and something is then recorded, the
    // answer is FILE_LBR. An empty document gives FILE_LBR too.
    if (!recorded_ && opened_)
        return opened_type_;
    return FILE_LBR;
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
    // A 2500-byte file is read as 1000, 1000 and 500 bytes, then 0 ends the loop. A negative count
    // is a read error, and returning there skips the commit.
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

// recorded_, opened_ and the recorder's sound are left as they are, so save() and file_type()
// still choose by the last sound. Only the name and the unsaved mark are reset.
void CHlrecDoc::new_document()
{
    release_recovered(true);
    modified_ = false;
    set_path_name(QString());
}

QString CHlrecDoc::title() const { return path_name_.isEmpty() ? DOC_NAME : QFileInfo(path_name_).fileName(); }

void CHlrecDoc::set_path_name(const QString &path)
{
    path_name_ = path;
    emit title_changed();
}

void CHlrecDoc::sorry(const QString &text) const { show_message(dialog_parent_, text, APP_TITLE); }

}  // namespace hlrec
