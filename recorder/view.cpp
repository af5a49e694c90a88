#include "recorder/view.h"

#include "common/play_time_text.h"
#include "common/status.h"
#include "engine/hlsound.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "recorder/accessibility.h"
#include "recorder/bitmap_button.h"
#include "recorder/document.h"
#include "recorder/level_meter.h"
#include "recorder/resources.h"
#include "recorder/time_gauge.h"

#include <QHelpEvent>
#include <QLabel>
#include <QShortcut>
#include <QWhatsThis>

#include <algorithm>
#include <cmath>

namespace hlrec {

namespace {

constexpr UINT VIEW_TIMER = 1;
constexpr UINT MONITOR_TIMER = 2;
constexpr UINT TIMER_PERIOD_MS = 100;
const char *const VIEW_CLASS = "HlrecView";

// Property that carries a control's id; help_hit_test() reads it to name the help topic.
const char *const CONTROL_ID = "control_id";

BitmapButton *make_button(QWidget *parent, const QString &title, int command, QRect first)
{
    auto *button = new BitmapButton(title, command, parent);
    button->setGeometry(first);
    button->setProperty(CONTROL_ID, command);
    return button;
}

// Record, Play and Stop by keyboard too; the key is named in the tooltip.
void give_key(BitmapButton *button, const QKeySequence &key)
{
    button->setShortcut(key);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(button->text(), key.toString(QKeySequence::NativeText)));
}

// Takes right and bottom as exclusive, while QRect counts its corner points as inside, hence the -
// 1: edges 10, 30, 160, 50 give a rectangle 150 wide and 20 high.
QRect from_edges(int left, int top, int right, int bottom)
{
    return {QPoint(left, top), QPoint(right - 1, bottom - 1)};
}

}  // namespace

CHlrecView::CHlrecView(CHlrecDoc &document, QWidget *parent) : QWidget(parent), document_(document)
{
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(grey);

    play_ = make_button(this, QStringLiteral("Play"), CMD_PLAY, from_edges(10, 30, 160, 50));
    stop_ = make_button(this, QStringLiteral("Stop"), CMD_STOP, from_edges(40, 30, 240, 50));
    record_ = make_button(this, QStringLiteral("Record"), CMD_RECORD, from_edges(70, 30, 80, 50));
    lay_out();
    give_key(record_, QKeySequence(Qt::CTRL | Qt::Key_R));
    give_key(play_, QKeySequence(Qt::CTRL | Qt::Key_P));
    give_key(stop_, QKeySequence(Qt::Key_Escape));
    open_->setToolTip(
        QStringLiteral("File Open (%1)").arg(QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText)));

    // Tab goes along the row as it is seen, whatever the creation order.
    setTabOrder(play_, stop_);
    setTabOrder(stop_, record_);
    setTabOrder(record_, open_);

    constexpr int32_t STEP_MS = 5000;
    const auto seek_key = [this](QKeySequence key, std::function<int64_t()> target) {
        connect(new QShortcut(key, this), &QShortcut::activated, this, [this, target] { seek_to(target()); });
    };
    seek_key(QKeySequence(Qt::Key_Left), [this] { return int64_t{playing_position()} - STEP_MS; });
    seek_key(QKeySequence(Qt::Key_Right), [this] { return int64_t{playing_position()} + STEP_MS; });
    seek_key(QKeySequence(Qt::Key_Home), [] { return int64_t{0}; });
    seek_key(QKeySequence(Qt::Key_End), [] { return int64_t{INT32_MAX}; });
    connect(time_bar_, &TimeGauge::seek_requested, this,
            [this](double fraction) { seek_to(std::llround(fraction * document_.play_time_ms())); });

    connect(record_, &QAbstractButton::clicked, this, &CHlrecView::on_record);
    connect(play_, &QAbstractButton::clicked, this, &CHlrecView::on_play);
    connect(stop_, &QAbstractButton::clicked, this, &CHlrecView::on_stop);
    connect(open_, &QAbstractButton::clicked, this, &CHlrecView::open_requested);
    create_platform_window();
}

CHlrecView::~CHlrecView()
{
    stop_timer();
    monitoring_ = false;
    update_monitor();
    DestroyWindow(window_);
}

// The panel's bitmap only gives the layout its size; no control stands for it, so that neither
// the keyboard nor a screen reader meets an unnamed, hidden button.
void CHlrecView::lay_out()
{
    const QRect panel(from_edges(145, 10, 240, 50).topLeft(), resource_bitmap(127).size());
    const int p = panel.right() + 1;

    open_ = make_button(this, QStringLiteral("File Open"), CMD_OPEN_BUTTON, from_edges(p - 25, 30, p, 50));
    time_bar_ = new TimeGauge(this);
    time_bar_->setGeometry(from_edges(10, 15, p, 26));
    time_bar_->setProperty(CONTROL_ID, ID_TIME_BAR);
    time_bar_->setToolTip(
        QStringLiteral("Click or drag to play from there; Left and Right: 5 seconds back or on, "
                       "Home and End: the start or the end"));

    // Between the buttons and File Open: the level, and elapsed / total time under it.
    meter_ = new LevelMeter(this);
    meter_->setGeometry(from_edges(102, 31, p - 32, 39));
    meter_->setProperty(CONTROL_ID, ID_LEVEL_METER);
    readout_ = readable_label(this);
    readout_->setGeometry(from_edges(102, 41, p - 32, 55));
    readout_->setAlignment(Qt::AlignCenter);
    readout_->setProperty(CONTROL_ID, ID_TIME_READOUT);
    readout_->setAccessibleName(QStringLiteral("Elapsed and total time"));

    record_->load_bitmaps({119, 131, 119, 121});
    play_->load_bitmaps({122, 126, 122, 123});
    stop_->load_bitmaps({124, 132, 124, 125});
    open_->load_bitmaps({128, 130, 128, 129});

    const int text_height = QFontMetrics(font()).height();
    setFixedSize(p + 12, panel.bottom() + 1 + text_height);
}

void CHlrecView::create_platform_window()
{
    // The class is registered once per process, on the first view; later views reuse it.
    static const bool registered = [] {
        WNDCLASS window_class{};
        window_class.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        window_class.lpfnWndProc = &CHlrecView::window_procedure;
        // Room for one pointer at offset 0, where the view is stored below.
        window_class.cbWndExtra = sizeof(LONG_PTR);
        window_class.lpszClassName = VIEW_CLASS;
        return RegisterClass(&window_class) != 0;
    }();
    Q_ASSERT(registered);
    window_ = CreateWindow(VIEW_CLASS, "", WS_CHILD, 0, 0, 0, 0, 0, 0, 0, nullptr);
    SetWindowLong(window_, 0, reinterpret_cast<LONG_PTR>(this));
}

LRESULT CHlrecView::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto *view = reinterpret_cast<CHlrecView *>(GetWindowLong(window, 0));
    // During CreateWindow the pointer is not stored yet; messages that find it null get the
    // default handling.
    if (!view)
        return DefWindowProc(window, message, wparam, lparam);
    return view->on_message(message, wparam, lparam);
}

LRESULT CHlrecView::on_message(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_RECORDER_DONE: on_done(wparam); return 0;
    case WM_RECORDER_PING: return 1;
    case WM_RECORDER_START_AT: {
        const auto value = static_cast<DWORD>(lparam);
        document_.set_start_position(HIWORD(value), LOWORD(value));
        return 0;
    }
    case WM_TIMER:
        if (wparam == VIEW_TIMER)
            on_timer();
        else if (wparam == MONITOR_TIMER && monitor_.running())
            meter_->set_level(monitor_.poll());
        return 0;
    default: return DefWindowProc(window_, message, wparam, lparam);
    }
}

void CHlrecView::on_update(int hint)
{
    if (hint == HINT_OPENED) {
        handle(Event::Opened);
    } else if (hint == HINT_NONE && !document_.has_entry()) {
        // Only when the document has no entry yet, so a repeated start-up hint changes nothing.
        // state_ is set directly because no action in the table leads to Empty.
        document_.create_entry(window_);
        state_ = ViewState::Empty;
        refresh();
    }
}

void CHlrecView::on_record()
{
    if (paused_)
        toggle_pause();
    else
        handle(Event::Record);
}

void CHlrecView::toggle_pause()
{
    if (state_ != ViewState::Recording)
        return;
    if (document_.pause(!paused_) != STATUS_OK)
        return;  // a resume whose input went away ends the recording, which its end message shows
    if (paused_)
        start_time_ += timeGetTime() - paused_at_;  // paused time is not recording time
    else
        paused_at_ = timeGetTime();
    paused_ = !paused_;
    refresh();
}

DWORD CHlrecView::progress_now() const { return paused_ ? paused_at_ : timeGetTime(); }
void CHlrecView::on_play() { handle(Event::Play); }
void CHlrecView::on_stop() { handle(Event::Stop); }

void CHlrecView::handle(Event event)
{
    switch (next_action(state_, event)) {
    case Action::Nothing: break;
    case Action::Refresh: refresh(); break;
    case Action::StartRecording: start_recording(); break;
    case Action::StartPlayback: start_playback(); break;
    // state_ stays Recording until the end message, so a second Stop before that sends the request
    // again.
    case Action::StopRecording: document_.record(false); break;
    case Action::StopPlayback: document_.play(false); break;
    case Action::StopTimerRefresh:
        stop_timer();
        refresh();
        break;
    case Action::FinishToReady:
        stop_timer();
        // Set before refresh(), which derives the buttons and texts from it.
        state_ = ViewState::Ready;
        refresh();
        break;
    }
}

void CHlrecView::start_recording()
{
    if (new_document && !new_document())
        return;
    if (before_recording)
        before_recording();
    // The recorder opens the input itself: the meter lets go of it first.
    stop_monitor();
    if (document_.record(true) != STATUS_OK) {
        update_monitor();
        show_message(this, QStringLiteral("Sorry! I Could Not Start Recording\nIs another application recording?"),
                     APP_TITLE);
        return;
    }
    start_timer();
    state_ = ViewState::Recording;
    refresh();
}

bool CHlrecView::set_input_monitoring(bool on, uint16_t device)
{
    const bool changed = device != monitor_device_;
    monitoring_ = on;
    monitor_device_ = device;
    if (changed)
        stop_monitor();
    return update_monitor() || !on;
}

void CHlrecView::stop_monitor()
{
    if (!monitor_.running())
        return;
    monitor_.stop();
    KillTimer(window_, MONITOR_TIMER);
    meter_->set_level(0);
}

bool CHlrecView::update_monitor()
{
    const bool wanted = monitoring_ && (state_ == ViewState::Empty || state_ == ViewState::Ready);
    if (wanted == monitor_.running())
        return wanted;
    if (!wanted) {
        stop_monitor();
        return false;
    }
    if (!monitor_.start(monitor_device_))
        return false;
    SetTimer(window_, MONITOR_TIMER, TIMER_PERIOD_MS, nullptr);
    return true;
}

void CHlrecView::start_playback(int32_t from_ms)
{
    // The player keeps a start position for every playback; a plain Play after a seek starts
    // at the beginning again.
    if (from_ms != 0 || sought_)
        document_.set_start_ms(from_ms);
    sought_ = from_ms != 0;
    if (document_.play(true) != STATUS_OK) {
        show_message(this, QStringLiteral("Sorry! I Could Not Play the Sound\nIs some other Audio Playing?"),
                     APP_TITLE);
        return;
    }
    start_timer(static_cast<uint32_t>(from_ms));
    state_ = ViewState::Playing;
    refresh();
}

void CHlrecView::seek_to(int64_t ms)
{
    if (state_ == ViewState::Playing) {
        document_.play(false);
        process_waiting_messages();  // its end message brings Ready
    }
    if (state_ != ViewState::Ready)
        return;
    start_playback(static_cast<int32_t>(std::clamp<int64_t>(ms, 0, document_.play_time_ms())));
}

int32_t CHlrecView::playing_position() const
{
    if (state_ != ViewState::Playing)
        return 0;
    return static_cast<int32_t>(std::min<uint32_t>(timeGetTime() - start_time_, std::max(total_ms_, 0)));
}

void CHlrecView::start_timer(uint32_t from_ms)
{
    start_time_ = timeGetTime() - from_ms;
    elapsed_ = static_cast<int>(from_ms / 1000);
    time_bar_->set_position(elapsed_);
    timer_running_ = SetTimer(window_, VIEW_TIMER, TIMER_PERIOD_MS, nullptr) != 0;
}

// Does nothing when no timer runs, so it may be called twice in a row, as on_done() and handle()
// do when a recording ends.
void CHlrecView::stop_timer()
{
    if (timer_running_)
        KillTimer(window_, VIEW_TIMER);
    timer_running_ = false;
}

// Runs every 100 ms but redraws the bar only when the whole second changes.
void CHlrecView::on_timer()
{
    const int elapsed = static_cast<int>((progress_now() - start_time_) / 1000);
    if (elapsed != elapsed_) {
        elapsed_ = elapsed;
        time_bar_->set_position(elapsed_);
        if (without_total())
            time_bar_->set_caption(elapsed_caption());
    }
    show_progress();
}

QString CHlrecView::elapsed_caption() const { return QString::asprintf("%d:%02d", elapsed_ / 60, elapsed_ % 60); }

bool CHlrecView::without_total() const { return state_ == ViewState::Recording && total_ms_ == TIME_LIMIT_NONE; }

void CHlrecView::show_progress()
{
    const bool busy = state_ == ViewState::Recording || state_ == ViewState::Playing;
    if (without_total()) {
        readout_->setText(QString::fromStdString(play_time_text(progress_now() - start_time_)));
        meter_->set_level(document_.level());
        return;
    }
    const uint32_t elapsed = busy ? std::min<uint32_t>(progress_now() - start_time_, std::max(total_ms_, 0)) : 0;
    readout_->setText(QStringLiteral("%1 / %2").arg(QString::fromStdString(play_time_text(elapsed)),
                                                    QString::fromStdString(play_time_text(std::max(total_ms_, 0)))));
    meter_->set_level(busy ? document_.level() : 0);
}

QString CHlrecView::time_readout() const { return readout_->text(); }

void CHlrecView::on_done(WPARAM what)
{
    if (what == DONE_RECORDING) {
        paused_ = false;
        stop_timer();
        handle(Event::RecordingEnded);
    } else if (what == DONE_PLAYING) {
        handle(Event::PlaybackEnded);
    } else {
        return;
    }
    if (elapsed_ != 0) {
        elapsed_ = 0;
        time_bar_->set_position(0);
    }
    if (what == DONE_RECORDING && state_ == ViewState::Ready)
        emit recording_finished();
}

void CHlrecView::set_time_range(int seconds)
{
    // set_range() does not repaint, hence the update; it refuses values below 1 and keeps the old
    // range. The next refresh() sets the range anew from the document.
    time_bar_->set_range(seconds);
    time_bar_->update();
}

void CHlrecView::refresh()
{
    const bool busy = state_ == ViewState::Recording || state_ == ViewState::Playing;
    play_->setEnabled(state_ == ViewState::Ready);
    record_->setEnabled(!busy || paused_);
    stop_->setEnabled(busy);
    time_bar_->set_seekable(state_ == ViewState::Ready || state_ == ViewState::Playing);

    QString pane0 = IDLE_TEXT;
    if (state_ == ViewState::Recording)
        pane0 = paused_ ? QStringLiteral("Paused") : QStringLiteral("Recording...");
    else if (state_ == ViewState::Playing)
        pane0 = QStringLiteral("Playing...");

    const int32_t time_ms = state_ == ViewState::Recording ? document_.time_limit_ms() : document_.play_time_ms();
    time_bar_->set_range(static_cast<int32_t>(std::floor(time_ms * 0.001 + 0.5)));
    time_bar_->update();
    total_ms_ = time_ms;
    time_bar_->set_caption(without_total() ? elapsed_caption() : QString());
    show_progress();
    update_monitor();
    const QString pane1 =
        without_total() ? QStringLiteral("No Limit") : QString::asprintf("%.2f Seconds", time_ms / 1000.0);
    emit status_changed(pane0, pane1, !busy);
}

int CHlrecView::help_hit_test(QPoint pos) const
{
    const QWidget *child = childAt(pos);
    // childAt() gives the innermost visible widget; climb to the view's direct child, which is the
    // one that carries the id. Empty ground gives null and so the view's own topic.
    while (child != nullptr && child->parentWidget() != this)
        child = child->parentWidget();
    if (child != nullptr && child->property(CONTROL_ID).isValid())
        return HELP_CHILD_BASE + child->property(CONTROL_ID).toInt();
    return HELP_VIEW;
}

QString CHlrecView::help_text_at(QPoint pos) const { return help_text(help_hit_test(pos)); }

// "Help On What You Click!": the help event goes to the control under the mouse, which has no
// text of its own, and on to the view, whose hit test names the topic.
bool CHlrecView::event(QEvent *event)
{
    if (event->type() == QEvent::WhatsThis || event->type() == QEvent::QueryWhatsThis) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString text = help_text_at(help->pos());
        if (event->type() == QEvent::WhatsThis && !text.isEmpty())
            QWhatsThis::showText(help->globalPos(), text, this);
        // Acceptance tells Qt whether there is help at this spot; the query asks only that, and
        // the text is shown on the click alone.
        event->setAccepted(!text.isEmpty());
        return true;
    }
    return QWidget::event(event);
}

}  // namespace hlrec
