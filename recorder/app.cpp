#include "recorder/app.h"

#include "recorder/accessibility.h"
#include "recorder/document.h"
#include "recorder/main_frame.h"
#include "recorder/resources.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

namespace hlrec {

CHlrecApp::CHlrecApp(std::unique_ptr<RecorderApi> recorder)
    : recorder_(std::move(recorder)), instance_(MAIN_WINDOW_CLASS)
{
    install_accessibility();
}

CHlrecApp::~CHlrecApp() = default;

bool CHlrecApp::start(const QString &path, bool record)
{
    const QString full_path = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (instance_.hand_over(full_path))
        return false;
    instance_.listen();

    // Shells match the windows to hlrec.desktop by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("hlrec"));
    qApp->setStyleSheet(QStringLiteral("QDialog { background-color: rgb(192, 192, 192); color: black; }"));
    document_ = std::make_unique<CHlrecDoc>(*recorder_);
    frame_ = std::make_unique<CMainFrame>(*document_);
    connect(&instance_, &SingleInstance::path_received, frame_.get(), &CMainFrame::open_handed_over);
    frame_->show();
    // A start with a file means "play this", one with record "record now"; left recordings
    // wait for a plain start.
    if (record)
        frame_->post_command(CMD_RECORD);
    else if (full_path.isEmpty())
        QTimer::singleShot(0, frame_.get(), [frame = frame_.get()] { frame->offer_recovery(); });
    else if (frame_->open_document(full_path))
        frame_->post_command(CMD_PLAY);
    return true;
}

}  // namespace hlrec
