// CHlrecView: the four bitmap buttons and the time bar, the display of the
// workflow's state, and the platform window that receives the media library's
// stop messages and the view's 100 ms timer.
#pragma once

#include <QWidget>

class QLabel;

#include <functional>

#include "platform/types.h"
#include "recorder/input_monitor.h"
#include "recorder/state_table.h"

namespace hlrec {

class BitmapButton;
class CHlrecDoc;
class LevelMeter;
class TimeGauge;

class CHlrecView : public QWidget {
    Q_OBJECT
public:
    CHlrecView(CHlrecDoc &document, QWidget *parent = nullptr);
    ~CHlrecView() override;

    // The framework's update notification (hint 0 at start-up, 1 after an open).
    void on_update(int hint);

    // While recording: pauses, or resumes into the same file; the Record button resumes too.
    void toggle_pause();
    bool paused() const { return paused_; }

    void on_record();
    void on_play();
    void on_stop();
    void set_time_range(int seconds);
    // Plays from ms into the sound, clamped to it, while a sound is ready or playing: a click
    // or drag on the time bar, Left/Right (5 s), Home and End. The end ends the playback.
    void seek_to(int64_t ms);

    ViewState state() const { return state_; }
    HWND window_handle() const { return window_; }
    TimeGauge &time_bar() const { return *time_bar_; }
    BitmapButton &record_button() const { return *record_; }
    BitmapButton &play_button() const { return *play_; }
    BitmapButton &stop_button() const { return *stop_; }
    BitmapButton &open_button() const { return *open_; }
    LevelMeter &level_meter() const { return *meter_; }
    QString time_readout() const;

    // Context help: 65536 + the id of the child under pos, else 131074.
    int help_hit_test(QPoint pos) const;
    // What "Help On What You Click!" shows for pos.
    QString help_text_at(QPoint pos) const;

    // "Show Input Level": while nothing records or plays, the meter listens to this input
    // (a device number or WAVE_MAPPER). False when it cannot be opened.
    bool set_input_monitoring(bool on, uint16_t device);
    bool input_monitoring() const { return monitor_.running(); }

    // Asked before a new recording replaces the document; false keeps it.
    std::function<bool()> new_document;
    // Called just before the recorder opens its input, once the document is new.
    std::function<void()> before_recording;

signals:
    // Pane texts; prompts_allowed is false while a recording or playback runs.
    void status_changed(const QString &pane0, const QString &pane1, bool prompts_allowed);
    void open_requested();
    // After a recording ended and the view shows Ready.
    void recording_finished();

protected:
    bool event(QEvent *event) override;

private:
    static LRESULT window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);
    void create_platform_window();
    void lay_out();
    void handle(Event event);
    void start_recording();
    void start_playback(int32_t from_ms = 0);
    void start_timer(uint32_t from_ms = 0);
    // Where the playback is, in ms; 0 unless playing.
    int32_t playing_position() const;
    void stop_timer();
    void on_timer();
    // Runs the input monitor exactly while it is wanted and the view is idle.
    bool update_monitor();
    void stop_monitor();
    void on_done(WPARAM what);
    void refresh();
    // The clock of the readout and the bar, which stands still while paused.
    DWORD progress_now() const;
    // A recording without a time limit shows its elapsed time alone.
    bool without_total() const;
    QString elapsed_caption() const;  // whole minutes and seconds, for the bar
    // Elapsed / total and the level, every tick of a recording or playback.
    void show_progress();

    CHlrecDoc &document_;
    BitmapButton *record_;
    BitmapButton *play_;
    BitmapButton *stop_;
    BitmapButton *open_;
    TimeGauge *time_bar_;
    LevelMeter *meter_;
    QLabel *readout_;
    int32_t total_ms_ = 0;
    HWND window_ = 0;
    ViewState state_ = ViewState::Empty;
    DWORD start_time_ = 0;
    int elapsed_ = 0;
    bool timer_running_ = false;
    bool sought_ = false;
    bool paused_ = false;
    DWORD paused_at_ = 0;
    InputMonitor monitor_;
    bool monitoring_ = false;
    uint16_t monitor_device_ = 0;  // the player's start position is a seek's, not a host's
};

}  // namespace hlrec
