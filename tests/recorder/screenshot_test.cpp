// Shows the recorder in a real X server and keeps its window in the Ready and
// Recording states as PNG files for review.
#include "recorder/app.h"
#include "recorder/main_frame.h"
#include "recorder/resources.h"
#include "recorder/view.h"

#include "platform/clock.h"

#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

class ScreenshotTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QDir out_{QStringLiteral(HL_BUILD_DIR "/screenshots")};

    void keep(hlrec::CMainFrame &frame, const QString &name)
    {
        QCoreApplication::processEvents();
        const QRect area = frame.frameGeometry();
        QPixmap shot = frame.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        if (shot.isNull())
            shot = frame.grab();
        const QString path = out_.filePath(name);
        QVERIFY(shot.save(path));
        qInfo("wrote %s", qPrintable(path));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        qputenv("XDG_RUNTIME_DIR", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home_.path().toUtf8());
        QVERIFY(out_.mkpath(QStringLiteral(".")));
        hl::platform::use_manual_clock(0);
    }

    void ready_and_recording()
    {
        hlrec::CHlrecApp app(hlrec::media_recorder_api());
        QVERIFY(app.start(QString()));
        QVERIFY(QTest::qWaitForWindowExposed(&app.frame()));
        QTest::qWait(200);
        keep(app.frame(), QStringLiteral("hlrec-ready.png"));

        app.frame().command(hlrec::CMD_RECORD);
        QCOMPARE(app.frame().view().state(), hlrec::ViewState::Recording);
        hl::platform::advance_clock(9000);
        QTest::qWait(200);
        keep(app.frame(), QStringLiteral("hlrec-recording.png"));
        app.frame().command(hlrec::CMD_STOP);
        hl::platform::advance_clock(200);
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
