// Shows the recorder in a real X server and keeps its window, idle, recording (the meter
// moving), playing and offering to recover an interrupted recording, as PNG files for review
// and for the software-centre listing.
#include "recorder/app.h"
#include "recorder/document.h"
#include "recorder/level_meter.h"
#include "recorder/main_frame.h"
#include "recorder/resources.h"
#include "recorder/time_gauge.h"
#include "recorder/view.h"

#include "platform/clock.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class ScreenshotTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QDir out_{QStringLiteral(HL_BUILD_DIR "/screenshots")};

    // What the screen shows of `area`: window frames and boxes over the window included.
    void keep(QWidget &window, QRect area, const QString &name)
    {
        QCoreApplication::processEvents();
        QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        if (shot.isNull())
            shot = window.grab();
        const QString path = out_.filePath(name);
        QVERIFY(shot.save(path));
        qInfo("wrote %s", qPrintable(path));
    }

    // Settles a step of the manual clock: timers due, then painting.
    static void advance(uint32_t ms)
    {
        hl::platform::advance_clock(ms);
        QTest::qWait(100);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        qputenv("XDG_RUNTIME_DIR", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_STATE_HOME", home_.filePath(QStringLiteral("state")).toUtf8());
        qputenv("HOME", home_.path().toUtf8());  // Keep Every Recording writes under it
        QVERIFY(out_.mkpath(QStringLiteral(".")));
    }

    // The additions around the classic window: the options, a take without a limit, paused, a
    // seek, the input chooser and a take kept without a dialog.
    void options_no_limit_seeking_input_and_kept_takes()
    {
        hl::platform::use_manual_clock(0);
        hlrec::CHlrecApp app(hlrec::media_recorder_api());
        QVERIFY(app.start(QString()));
        hlrec::CMainFrame &frame = app.frame();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        // Recording-Options, opened as a click on the menu bar opens it.
        auto *options = qobject_cast<QMenu *>(frame.action(hlrec::CMD_INPUT_DEVICE)->parent());
        QVERIFY(options != nullptr);
        options->popup(frame.mapToGlobal(QPoint(60, 0)));
        QTest::qWait(300);
        keep(frame, frame.frameGeometry().united(options->geometry()), QStringLiteral("hlrec-options-menu.png"));
        options->hide();

        frame.command(hlrec::CMD_LIMIT_NONE);
        QCoreApplication::processEvents();
        frame.action(hlrec::CMD_KEEP_EVERY_RECORDING)->trigger();
        frame.command(hlrec::CMD_RECORD);
        for (int i = 0; i < 750; ++i)
            hl::platform::advance_clock(100);
        advance(100);
        keep(frame, frame.frameGeometry(), QStringLiteral("hlrec-no-limit.png"));
        frame.command(hlrec::CMD_PAUSE);
        advance(100);
        keep(frame, frame.frameGeometry(), QStringLiteral("hlrec-paused.png"));
        frame.command(hlrec::CMD_STOP);
        advance(200);
        keep(frame, frame.frameGeometry(), QStringLiteral("hlrec-kept.png"));

        hlrec::TimeGauge &bar = frame.view().time_bar();
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.width() * 2 / 3, bar.height() / 2));
        QCOMPARE(frame.view().state(), hlrec::ViewState::Playing);
        for (int i = 0; i < 20; ++i)
            hl::platform::advance_clock(100);
        advance(100);
        keep(frame, frame.frameGeometry(), QStringLiteral("hlrec-seek.png"));
        frame.command(hlrec::CMD_STOP);
        advance(200);

        bool shown = false;
        QTimer::singleShot(300, this, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog != nullptr);
            QTest::qWait(200);
            keep(frame, frame.frameGeometry().united(dialog->frameGeometry()),
                 QStringLiteral("hlrec-input-device.png"));
            static_cast<QDialog *>(dialog)->reject();
            shown = true;
        });
        frame.command(hlrec::CMD_INPUT_DEVICE);
        QVERIFY(shown);
        app.document().new_document();
        hl::platform::use_system_clock();
    }

    void idle_recording_and_playing()
    {
        hl::platform::use_manual_clock(0);
        hlrec::CHlrecApp app(hlrec::media_recorder_api());
        QVERIFY(app.start(QString()));
        hlrec::CMainFrame &frame = app.frame();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QTest::qWait(200);
        keep(frame, frame.frameGeometry(), QStringLiteral("hlrec-idle.png"));

        frame.command(hlrec::CMD_RECORD);
        QCOMPARE(frame.view().state(), hlrec::ViewState::Recording);
        for (int i = 0; i < 90; ++i)
            hl::platform::advance_clock(100);
        advance(100);
        QVERIFY(frame.view().level_meter().level() > 0);
        keep(frame, frame.frameGeometry(), QStringLiteral("hlrec-recording.png"));
        frame.command(hlrec::CMD_STOP);
        advance(200);

        frame.command(hlrec::CMD_PLAY);
        QCOMPARE(frame.view().state(), hlrec::ViewState::Playing);
        for (int i = 0; i < 40; ++i)
            hl::platform::advance_clock(100);
        advance(100);
        QVERIFY(frame.view().level_meter().level() > 0);
        keep(frame, frame.frameGeometry(), QStringLiteral("hlrec-playing.png"));
        frame.command(hlrec::CMD_STOP);
        advance(200);
        app.document().new_document();  // nothing left to ask about on close
        hl::platform::use_system_clock();
    }

    void offering_to_recover()
    {
        // A recording killed mid-way, as a crash would leave it.
        QProcess recording;
        recording.start(QStringLiteral(HL_CLI), {QStringLiteral("record"), home_.filePath(QStringLiteral("never.lbr")),
                                                 QStringLiteral("--seconds"), QStringLiteral("60")});
        QVERIFY(recording.waitForStarted());
        QTest::qWait(2500);
        recording.kill();
        QVERIFY(recording.waitForFinished());

        // The question runs its own event loop: it is caught, kept and answered from a poll.
        hlrec::CHlrecApp app(hlrec::media_recorder_api());
        bool answered = false;
        QTimer poll;
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            QTest::qWait(300);
            keep(app.frame(), app.frame().frameGeometry().united(box->frameGeometry()),
                 QStringLiteral("hlrec-recovery.png"));
            box->button(QMessageBox::Yes)->click();
            answered = true;
        });
        poll.start();
        QVERIFY(app.start(QString()));
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QTRY_COMPARE(app.frame().view().state(), hlrec::ViewState::Ready);
        app.document().new_document();  // recovered and let go: nothing left to ask on close
    }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
