// Runs the platform's message loop inside Qt's event loop: a post wakes a
// queued pump, and a single-shot timer waits for the next due window timer.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>

namespace hlrec {

class PlatformHost : public QObject {
    Q_OBJECT
public:
    PlatformHost();
    ~PlatformHost() override;
    PlatformHost(const PlatformHost &) = delete;
    PlatformHost &operator=(const PlatformHost &) = delete;

    // Dispatches what is waiting and every due timer, then waits for the next one.
    void pump();

private:
    void wake();

    QTimer deadline_;
    std::atomic<bool> wake_queued_{false};
};

}  // namespace hlrec
