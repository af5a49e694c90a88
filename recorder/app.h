// CHlrecApp: start-up, the single instance and the one document, frame and view.
#pragma once

#include <QObject>

#include <memory>

#include "recorder/platform_host.h"
#include "recorder/recorder_api.h"
#include "recorder/single_instance.h"

namespace hlrec {

class CHlrecDoc;
class CMainFrame;

class CHlrecApp : public QObject {
    Q_OBJECT
public:
    explicit CHlrecApp(std::unique_ptr<RecorderApi> recorder);
    ~CHlrecApp() override;

    // Hands the path to a running instance and answers false, or shows the
    // window, opens the path (when given) and plays it at once; with `record`
    // (and no path) it starts a new recording at once instead.
    bool start(const QString &path, bool record = false);

    CMainFrame &frame() const { return *frame_; }
    CHlrecDoc &document() const { return *document_; }

private:
    std::unique_ptr<RecorderApi> recorder_;
    PlatformHost host_;
    SingleInstance instance_;
    // The document goes first: its entry is keyed by the view's window.
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<CHlrecDoc> document_;
};

}  // namespace hlrec
