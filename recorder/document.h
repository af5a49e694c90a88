// CHlrecDoc: the program's one document. It holds no audio itself; every
// recording and playback goes through the recorder interface, with one entry
// for the whole run keyed by (view window, 1).
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "recorder/export_voice.h"
#include "recorder/recorder_api.h"

class QWidget;

namespace hl::engine {
class RecordingLock;
struct LeftRecording;
}  // namespace hl::engine

namespace hlrec {

struct ExportFormat;

enum UpdateHint : int { HINT_NONE = 0, HINT_OPENED = 1 };

class CHlrecDoc : public QObject {
    Q_OBJECT
public:
    explicit CHlrecDoc(RecorderApi &recorder, QObject *parent = nullptr);
    ~CHlrecDoc() override;  // destroys the recording entry

    // Owner of the document's message boxes and questions.
    void set_dialog_parent(QWidget *parent) { dialog_parent_ = parent; }

    bool has_entry() const { return entry_id_ != 0; }
    void create_entry(uint16_t window);
    uint16_t entry_window() const { return entry_window_; }

    // Milliseconds, or TIME_LIMIT_NONE.
    void set_time_limit(int32_t ms) { time_limit_ = ms; }
    int32_t time_limit() const { return time_limit_; }
    void set_quality(int32_t quality) { quality_ = quality; }
    int32_t quality() const { return quality_; }
    // Recordings clean up the voice (PARAM_VOICE_CLEANUP) from the next take on.
    void set_voice_cleanup(bool on) { voice_cleanup_ = on; }
    bool voice_cleanup() const { return voice_cleanup_; }

    // The wave input of the next recording, a device number or WAVE_MAPPER (the first that
    // opens, the recorder's own choice until another is made).
    void set_input_device(uint16_t device);

    // Recorder statuses; starting a recording marks the document modified.
    uint16_t record(bool on);
    uint16_t play(bool on);
    // Pauses or resumes the running recording into the same file; it still counts as recording.
    uint16_t pause(bool on);
    uint16_t busy_state();

    // Both read from the recorder; 0 without an entry.
    int32_t play_time_ms();
    int32_t time_limit_ms();
    // Peak of the sound recorded or played just now, 0..32767; 0 while idle.
    int32_t level();

    // Start of the next playback at numerator/denominator of the play time.
    void set_start_position(uint16_t numerator, uint16_t denominator);
    // Start of the next playback in ms, within the play time.
    void set_start_ms(int32_t ms);

    // Asks before stopping a recording or playback; false when the user refused.
    bool confirm_stop();
    // A running recording is stopped, after asking, before it is saved or exported; false
    // when the user keeps it running.
    bool stop_recording_first();

    bool open(const QString &path);
    // After a failed open: true when the file itself was refused (missing, unreadable, no sound).
    bool file_refused() const { return file_refused_; }
    // True also when there was nothing to save; wrote_file() tells whether a file was written.
    bool save(const QString &path);
    bool wrote_file() const { return wrote_file_; }
    // Writes the recording or the opened sound in another format; shows what went wrong.
    bool export_to(const QString &path, const ExportFormat &format);
    // What Export does to the voice before it writes.
    void set_export_voice(const ExportVoice &voice) { export_voice_ = voice; }
    const ExportVoice &export_voice() const { return export_voice_; }

    // Opens a recording an ended program left behind as a new, modified document; the file
    // stays locked while it is the document and is removed once saved.
    bool open_recovered(const hl::engine::LeftRecording &recording);
    bool is_recovered() const { return recovered_ != nullptr; }

    // FILE_WAV, FILE_MPEG or FILE_LBR of what Save As would write.
    uint16_t file_type() const;

    // The framework's new document: a fresh title and no path; the fields stay.
    void new_document();

    bool recorded() const { return recorded_; }
    bool opened() const { return opened_; }
    const QString &opened_path() const { return opened_path_; }
    const QString &path_name() const { return path_name_; }
    QString title() const;
    bool is_modified() const { return modified_; }

signals:
    void updated(int hint);
    void title_changed();

private:
    uint16_t set_parameter(uint16_t type, int32_t value);
    int32_t get_parameter(uint16_t type);
    uint16_t load(const QString &path);
    bool copy_opened_file(const QString &target);
    void release_recovered(bool remove);
    void sorry(const QString &text) const;
    void set_path_name(const QString &path);

    RecorderApi &recorder_;
    QWidget *dialog_parent_ = nullptr;
    int32_t quality_ = 0;
    bool voice_cleanup_ = false;
    ExportVoice export_voice_;
    int32_t time_limit_ = 0;
    uint16_t input_device_ = 0xFFFF;  // as the recorder has it
    uint16_t entry_id_ = 0;
    uint16_t entry_window_ = 0;
    bool recorded_ = false;
    QString opened_path_;
    bool opened_ = false;
    uint16_t opened_type_ = 0;
    QString path_name_;
    bool modified_ = false;
    bool file_refused_ = false;
    bool wrote_file_ = false;
    std::unique_ptr<hl::engine::RecordingLock> recovered_;
};

// Plain message boxes of the program, titled "The Harborlark Recorder" unless told.
void show_message(QWidget *parent, const QString &text, const QString &title);

// Dispatches every message waiting in the platform queue, so that the media
// library's stop messages are handled before the next recorder call.
void process_waiting_messages();

}  // namespace hlrec
