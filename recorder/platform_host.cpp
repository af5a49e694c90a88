/*
 * Ties the platform library's messages and timers to Qt's event loop and shows its message boxes
 * as Qt boxes. A wake queues one pump on this object's thread; the pump dispatches what waits,
 * passes a quit on to Qt and arms the single-shot timer for the next deadline, whose timeout pumps
 * again. The hooks are set in the constructor and cleared in the destructor, since the wake
 * callback holds a pointer to this host.
 */
#include "recorder/platform_host.h"

#include "platform/clock.h"
#include "platform/messages.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace hlrec {

namespace {

struct BoxButtons {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button;
};

// Looks at the button set alone: MB_YESNO with an icon flag added still gives Yes and No. The
// first button of the set is the default, and an unlisted set becomes a plain Ok box.
BoxButtons box_buttons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok};
    case MB_ABORTRETRYIGNORE:
        return {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort};
    case MB_YESNOCANCEL: return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes};
    case MB_YESNO: return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes};
    case MB_RETRYCANCEL: return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry};
    default: return {QMessageBox::Ok, QMessageBox::Ok};
    }
}

int answer_of(int button)
{
    switch (button) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
    }
}

// Message boxes of the libraries, shown as Qt boxes.
int show_box(HWND, const std::string &text, const std::string &caption, UINT type)
{
    const BoxButtons buttons = box_buttons(type);
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    buttons.buttons);
    box.setDefaultButton(buttons.default_button);
    return answer_of(box.exec());
}

}  // namespace

PlatformHost::PlatformHost()
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &PlatformHost::pump);
    hl::platform::set_message_box_hook(show_box);
    hl::platform::set_wake_callback([this] { wake(); });
    // Picks up messages posted before the callback was in place, which woke nobody.
    wake();
}

PlatformHost::~PlatformHost()
{
    // Returns once a wake running on another thread is done with this host.
    hl::platform::set_wake_callback(nullptr);
    hl::platform::set_message_box_hook(nullptr);
}

// Any thread: coalesces wakes into one queued pump.
void PlatformHost::wake()
{
    if (!wake_queued_.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before pumping, so that a post made during the pump queues another one;
                // cleared afterwards, that wake would be lost.
                wake_queued_ = false;
                pump();
            },
            Qt::QueuedConnection);
}

void PlatformHost::pump()
{
    const hl::platform::pump_result result = hl::platform::pump_pending();
    if (result.quit)
        QCoreApplication::exit(result.exit_code);
    // Under the manual clock the timers run only when a test advances it.
    const std::optional<uint32_t> next = hl::platform::next_timer_deadline();
    if (!next || hl::platform::manual_clock_active()) {
        deadline_.stop();
        return;
    }
    // The signed difference stays right when the 32-bit clock wraps: a deadline of 5 at time
    // 0xFFFFFFFB gives 10 ms. An overdue timer gives a negative wait, raised to 0 below.
    const auto wait = static_cast<int32_t>(*next - timeGetTime());
    deadline_.start(std::max(wait, 0));
}

}  // namespace hlrec
