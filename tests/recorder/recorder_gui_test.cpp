// The recorder program end to end: the real media library on the virtual
// audio backend, driven by the platform's manual clock.
#include "voice/loudness.h"
#include "recorder/app.h"
#include "recorder/bitmap_button.h"
#include "recorder/dialogs.h"
#include "recorder/document.h"
#include "recorder/file_dialogs.h"
#include "recorder/level_meter.h"
#include "recorder/main_frame.h"
#include "recorder/pcm_export.h"
#include "recorder/program_settings.h"
#include "recorder/resources.h"
#include "recorder/takes.h"
#include "recorder/time_gauge.h"
#include "recorder/view.h"

#include "common/play_time_text.h"
#include "common/status.h"
#include "engine/hlsound.h"
#include "engine/recording_store.h"
#include "platform/clock.h"
#include "platform/devices/virtual_wave.h"
#include "platform/messages.h"
#include "tests/support/recorder_progress.h"
#include "tests/support/save_targets.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QStatusBar>
#include <QScreen>
#include <QWhatsThis>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <sndfile.h>

#include <functional>
#include <memory>
#include <optional>

using namespace hlrec;

namespace {

// Passes every call to the media library and notes it, so tests see what the
// document asked in which order.
class WatchedRecorder final : public RecorderApi {
public:
    // The list is held by reference and has to outlive the recorder. The test class declares its
    // list before the application that owns the recorder, so the application is destroyed first.
    explicit WatchedRecorder(QStringList &log) : real_(media_recorder_api()), log_(log) {}

    std::optional<uint16_t> save_status;  // answers HLRECSAVE instead of the library

    uint16_t create(uint16_t w, uint16_t id, uint16_t mode) override
    {
        log_ << QStringLiteral("create %1").arg(id);
        return real_->create(w, id, mode);
    }
    uint16_t destroy(uint16_t w, uint16_t id) override { return real_->destroy(w, id); }
    uint16_t set_parameter(uint16_t w, uint16_t id, RecorderParameter *p) override
    {
        log_ << QStringLiteral("set %1=%2").arg(p->type).arg(p->value);
        return real_->set_parameter(w, id, p);
    }
    uint16_t get_parameter(uint16_t w, uint16_t id, RecorderParameter *p) override
    {
        return real_->get_parameter(w, id, p);
    }
    uint16_t record(uint16_t w, uint16_t id, uint16_t on) override
    {
        log_ << QStringLiteral("record %1").arg(on);
        return real_->record(w, id, on);
    }
    uint16_t pause(uint16_t w, uint16_t id, uint16_t on) override
    {
        log_ << QStringLiteral("pause %1").arg(on);
        return real_->pause(w, id, on);
    }
    uint16_t play(uint16_t w, uint16_t id, uint16_t on) override
    {
        log_ << QStringLiteral("play %1").arg(on);
        return real_->play(w, id, on);
    }
    uint16_t load(uint16_t w, uint16_t id, MediaLocator *source) override
    {
        log_ << QStringLiteral("load %1").arg(
            QString::fromUtf8(static_cast<const char *>(source->data), static_cast<int>(source->size)));
        return real_->load(w, id, source);
    }
    uint16_t save(uint16_t w, uint16_t id, MediaLocator *target) override
    {
        log_ << QStringLiteral("save");
        const uint16_t status = real_->save(w, id, target);
        return save_status.value_or(status);
    }
    uint16_t is_busy(uint16_t w, uint16_t id) override { return real_->is_busy(w, id); }

private:
    std::unique_ptr<RecorderApi> real_;
    QStringList &log_;
};

// A mono 16-bit 8000 Hz WAV file of the given length holding a tone.
void write_wav(const QString &path, int milliseconds)
{
    // 8000 samples a second are 8 in a millisecond, so 1000 ms give 8000 samples.
    const quint32 samples = static_cast<quint32>(milliseconds) * 8;
    QByteArray data;
    for (quint32 i = 0; i < samples; ++i) {
        // A square wave with a period of 16 samples: 8000 / 16 = 500 Hz, at about a quarter of
        // full scale.
        const qint16 s = static_cast<qint16>((i % 16 < 8) ? 8000 : -8000);
        // WAV samples are little-endian, so the low byte goes first whatever the machine's own
        // order is.
        data.append(static_cast<char>(s & 0xff)).append(static_cast<char>((s >> 8) & 0xff));
    }
    auto le32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
        return b;
    };
    auto le16 = [](quint16 v) {
        return QByteArray{1, static_cast<char>(v & 0xff)} + QByteArray{1, static_cast<char>(v >> 8)};
    };
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 8 + 16 of the format chunk and 8 of
    // the data header make 36, plus the samples. The format says PCM, 1 channel, 8000 Hz, 16000
    // bytes a second, 2 bytes a frame and 16 bits.
    QByteArray file = "RIFF" + le32(36 + static_cast<quint32>(data.size())) + "WAVEfmt " + le32(16) + le16(1) +
                      le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16) + "data" +
                      le32(static_cast<quint32>(data.size())) + data;
    QFile out(path);
    // In a helper these macros return from the helper alone; the failure is recorded, but the
    // calling test goes on.
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(file), file.size());
}

// Waits for the next modal dialog or message box and lets act answer it.
void when_modal(std::function<void(QWidget *)> act)
{
    // A modal dialog blocks its caller in an event loop of its own, so the answer has to be
    // arranged before the call that opens it. This timer runs in that inner loop, and in real
    // time, not on the manual clock.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopped before act runs, since act may start an event loop itself and the timer
            // would then fire again for the same dialog.
            poll->stop();
            poll->deleteLater();
            act(modal);
        }
    });
    poll->start();
}

void click_button(QWidget *dialog, const QString &text)
{
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        // The ampersand that marks the shortcut letter is removed from a copy of the text, so
        // callers write "Yes" for "&Yes".
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return;
        }
    }
    // Reached when no button matched; the test fails and names the button it missed.
    QFAIL(qPrintable(QStringLiteral("no button %1").arg(text)));
}

QString box_text(QWidget *modal)
{
    // Title and text are joined so one comparison covers both. A modal widget that is no message
    // box gives an empty string.
    auto *box = qobject_cast<QMessageBox *>(modal);
    return box ? box->windowTitle() + QStringLiteral(": ") + box->text() : QString();
}

// Answers the next file dialog by typing `name` into it (and, when given, choosing a filter of
// its own); then runs `next`, for what the choice brings up. A question the dialog asks of its
// own, or a name it refuses, fails the test instead of leaving it waiting.
void choose_file(const QString &name, const QString &filter = {}, std::function<void()> next = {})
{
    struct Answer {
        QPointer<QFileDialog> dialog;
        bool accepted = false;
    };
    auto *poll = new QTimer;
    poll->setInterval(10);
    auto answer = std::make_shared<Answer>();
    const auto give_up = [answer](const QString &why) {
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
        answer->dialog->reject();
    };
    QObject::connect(poll, &QTimer::timeout, [poll, name, filter, next, answer, give_up] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!answer->dialog) {
            answer->dialog = qobject_cast<QFileDialog *>(modal);
            if (!answer->dialog)
                return;  // not yet: a question may come first
            QFileDialog *dialog = answer->dialog;
            // Ends with the dialog, not a tick later, so that no poll outlives its test.
            QObject::connect(dialog, &QDialog::finished, poll, [poll, next] {
                poll->stop();
                poll->deleteLater();
                if (next)
                    next();
            });
            // As a native chooser does: the filter is only known once the dialog has closed.
            if (!filter.isEmpty())
                dialog->selectNameFilter(filter);
            // Typed as well: once the name field has focus, selectFile leaves the suggested name.
            dialog->selectFile(name);
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
            // Queued, so that this poll still runs while the dialog asks something.
            QTimer::singleShot(0, dialog, [answer] {
                answer->accepted = true;
                QMetaObject::invokeMethod(answer->dialog, "accept");
            });
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->parent() == answer->dialog) {
            box->reject();
            give_up(QStringLiteral("the file dialog asked: ") + box->text());
        } else if (answer->accepted && modal == answer->dialog) {
            give_up(QStringLiteral("the file dialog kept %1 open").arg(name));
        }
    });
    poll->start();
}

// Stands in for the desktop's file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// The zero defaults are what read_back returns for a file it cannot open, so such a file fails on
// its channel count or its rate.
struct SoundInfo {
    int rate = 0;
    int channels = 0;
    sf_count_t frames = 0;
    std::vector<short> samples;
};

SoundInfo read_back(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    SoundInfo sound{info.samplerate, info.channels, info.frames, {}};
    // A frame holds one sample for each channel, so the buffer needs frames times channels, while
    // sf_readf_short below counts in frames.
    sound.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(file, sound.samples.data(), info.frames);
    sf_close(file);
    return sound;
}

// Two decodings of one LBR recording in one process. The decoder's synthesis memory rings on
// from the stream it decoded before into the first two frames, as it does in playback; after
// them the samples are the same.
bool same_after_ringing(const std::vector<short> &a, const std::vector<short> &b)
{
    // Two frames of 384 samples are 768 values. The count is in samples, which fits mono sound,
    // where a frame of sound is one value.
    constexpr size_t RINGING = 2 * 384;
    // The size test comes first: it keeps both start positions inside their vectors and refuses
    // sounds so short that nothing would be left to compare.
    return a.size() == b.size() && a.size() > RINGING && std::equal(a.begin() + RINGING, a.end(), b.begin() + RINGING);
}

// An MPEG Layer II file of a second of tone, as sox and twolame make it.
void write_mp2(const QString &scratch_wav, const QString &mp2)
{
    QProcess sox;
    // Makes one second of a 440 Hz sine at 32000 Hz, mono and 16-bit; twolame then encodes that
    // file.
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("32000"), QStringLiteral("-c"),
               QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), scratch_wav, QStringLiteral("synth"),
               QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")});
    // A missing program fails here, because the wait returns false when the process did not start.
    // The exit code is looked at after that.
    QVERIFY(sox.waitForFinished(20000));
    QCOMPARE(sox.exitCode(), 0);
    QProcess twolame;
    twolame.start(QStringLiteral("twolame"), {QStringLiteral("--quiet"), scratch_wav, mp2});
    QVERIFY(twolame.waitForFinished(20000));
    QCOMPARE(twolame.exitCode(), 0);
}

}  // namespace

class RecorderGuiTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    // Declared before app_, because the recorder inside the application writes to it until it is
    // destroyed.
    QStringList log_;
    // Does not own the recorder; the application does. The pointer is set anew whenever an
    // application is made and must not be used after app_ is reset.
    WatchedRecorder *recorder_ = nullptr;
    std::unique_ptr<CHlrecApp> app_;
    uint32_t now_ = 0;

    // These accessors go through app_ at each call, so they stay right after a test replaces the
    // application.
    CMainFrame &frame() { return app_->frame(); }
    CHlrecView &view() { return frame().view(); }
    CHlrecDoc &doc() { return app_->document(); }
    QString file(const QString &name) const { return home_.filePath(name); }

    void advance(uint32_t ms)
    {
        // Time in the program moves through this call. Pending events are handled afterwards, so
        // what the clock set off has reached the widgets before a test looks at them.
        hl::platform::advance_clock(ms);
        now_ += ms;
        QCoreApplication::processEvents();
    }

    void record_for(uint32_t ms)
    {
        frame().command(CMD_RECORD);
        QCOMPARE(view().state(), ViewState::Recording);
        advance(ms);
        frame().command(CMD_STOP);
        // The recording does not have to be over when the stop command returns; these 200 ms let
        // it finish before the state is checked.
        advance(200);
        QCOMPARE(view().state(), ViewState::Ready);
    }

    void open(const QString &path)
    {
        // Opening is done when the call returns, so the view must be ready at once, without moving
        // the clock.
        QVERIFY(frame().open_document(path));
        QCOMPARE(view().state(), ViewState::Ready);
    }

    // Ends the program and starts it again, with what it remembers.
    void run_again()
    {
        cleanup();
        auto recorder = std::make_unique<WatchedRecorder>(log_);
        recorder_ = recorder.get();
        app_ = std::make_unique<CHlrecApp>(std::move(recorder));
        QVERIFY(app_->start(QString()));
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        qputenv("XDG_RUNTIME_DIR", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_STATE_HOME", home_.filePath(QStringLiteral("state")).toUtf8());
        qputenv("HOME", home_.path().toUtf8());  // no take lands in the user's own folders
        hl::platform::use_manual_clock(0);
    }

    void init()
    {
        // Each test starts as a first run: no recent files, no remembered options.
        QDir(home_.filePath(QStringLiteral("config"))).removeRecursively();
        log_.clear();
        auto recorder = std::make_unique<WatchedRecorder>(log_);
        // The pointer is taken before the move on the next line, after which the local owner is
        // empty.
        recorder_ = recorder.get();
        app_ = std::make_unique<CHlrecApp>(std::move(recorder));
        QVERIFY(app_->start(QString()));
        QCoreApplication::processEvents();  // the posted start-up commands
    }

    void cleanup()
    {
        // app_ can be empty here, because some tests call cleanup() themselves and Qt Test calls
        // it once more after each test.
        if (app_)
            app_->document().new_document();  // nothing left to ask about on close
        app_.reset();
    }

    // hlrec --record: a new recording starts at launch, with no recovery question in its way.
    void record_option_starts_a_new_recording_at_once()
    {
        cleanup();
        auto recorder = std::make_unique<WatchedRecorder>(log_);
        recorder_ = recorder.get();
        app_ = std::make_unique<CHlrecApp>(std::move(recorder));
        QVERIFY(app_->start(QString(), true));
        QCoreApplication::processEvents();
        QCOMPARE(view().state(), ViewState::Recording);
        QCOMPARE(doc().busy_state(), uint16_t{STATUS_RECORDING});
        advance(21000);
        QCOMPARE(view().state(), ViewState::Ready);
    }

    void starts_empty_with_20_seconds_and_low()
    {
        // With nothing recorded or opened there is nothing to play or stop, but recording and
        // opening are possible.
        QVERIFY(!view().play_button().isEnabled());
        QVERIFY(!view().stop_button().isEnabled());
        QVERIFY(view().record_button().isEnabled());
        QVERIFY(view().open_button().isEnabled());
        QCOMPARE(frame().pane_text(0), QStringLiteral("Ready"));
        QVERIFY(frame().action(CMD_LIMIT_20)->isChecked());
        QVERIFY(frame().action(CMD_QUALITY_LOW)->isChecked());
        QVERIFY(!frame().action(CMD_LIMIT_30)->isChecked());
        // The tab separates the label from the column on the right, where a menu shows a shortcut.
        QCOMPARE(frame().action(CMD_QUALITY_LOW)->text(), QStringLiteral("&Low (Small File)\t8.0 kbs"));
        QCOMPARE(frame().windowTitle(), QStringLiteral("The Harborlark Recorder - ZidIviz"));
        // The library's recorder is created before its first parameter is set; the message number
        // for its notices comes next.
        QCOMPARE(log_.first(), QStringLiteral("create 1"));
        QCOMPARE(log_.value(1), QStringLiteral("set %1=1026").arg(PARAM_NOTIFY_MESSAGE));
        QCOMPARE(view().record_button().current_bitmap().size(), QSize(25, 25));
        QCOMPARE(view().record_button().geometry().topLeft(), QPoint(70, 30));
        QCOMPARE(view().open_button().geometry().topLeft(), QPoint(240, 30));
        QCOMPARE(view().time_bar().geometry(), QRect(10, 15, 255, 11));
    }

    void record_sends_quality_limit_and_message_before_recording()
    {
        frame().command(CMD_LIMIT_45);
        frame().command(CMD_QUALITY_VERY_GOOD);
        QVERIFY(frame().action(CMD_LIMIT_45)->isChecked());
        QVERIFY(!frame().action(CMD_LIMIT_20)->isChecked());
        log_.clear();
        frame().command(CMD_RECORD);
        const QStringList expected = {
            QStringLiteral("set %1=3").arg(PARAM_QUALITY), QStringLiteral("set %1=0").arg(PARAM_VOICE_CLEANUP),
            QStringLiteral("set %1=45000").arg(PARAM_TIME_LIMIT),
            QStringLiteral("set %1=1026").arg(PARAM_NOTIFY_MESSAGE), QStringLiteral("record 1")};
        QCOMPARE(log_, expected);
        QCOMPARE(view().state(), ViewState::Recording);
        QCOMPARE(frame().pane_text(0), QStringLiteral("Recording..."));
        QCOMPARE(frame().pane_text(1), QStringLiteral("45.00 Seconds"));
        QVERIFY(view().stop_button().isEnabled());
        QVERIFY(!view().record_button().isEnabled());

        // Menu prompts do not replace the running text.
        QStatusTipEvent tip(QStringLiteral("Save the Recording"));
        QCoreApplication::sendEvent(&frame(), &tip);
        QCOMPARE(frame().pane_text(0), QStringLiteral("Recording..."));
    }

    void recording_ends_at_its_time_limit()
    {
        frame().command(CMD_RECORD);
        // One second more than the default limit of 20, and no stop command: the recording has to
        // end by itself.
        advance(21000);
        QCOMPARE(view().state(), ViewState::Ready);
        QCOMPARE(frame().pane_text(0), QStringLiteral("Ready"));
        QVERIFY(view().play_button().isEnabled());
        QCOMPARE(view().time_bar().position(), 0);
        QCOMPARE(doc().busy_state(), uint16_t{STATUS_IDLE});
        // Close to the full 20 seconds must have been kept; the margin allows for sound lost at
        // the edges.
        QVERIFY(doc().play_time_ms() > 19000);
    }

    void stop_ends_recording_and_playback_to_its_end()
    {
        record_for(2000);
        QVERIFY(log_.contains(QStringLiteral("record 0")));
        const int32_t play_time = doc().play_time_ms();
        // The length follows the sound captured and not the exact clock, so a range around 2000 ms
        // is accepted.
        QVERIFY(play_time > 1500 && play_time <= 2100);

        frame().command(CMD_PLAY);
        QCOMPARE(view().state(), ViewState::Playing);
        QCOMPARE(frame().pane_text(0), QStringLiteral("Playing..."));
        advance(1100);
        // The bar counts whole seconds, so 1100 ms show as 1.
        QCOMPARE(view().time_bar().position(), 1);
        // Goes past the end of the sound wherever playback stands now. No stop command is sent, so
        // the return to Ready comes from the end itself.
        advance(static_cast<uint32_t>(play_time) + 500);
        QCOMPARE(view().state(), ViewState::Ready);
        QCOMPARE(view().time_bar().position(), 0);
    }

    void the_bar_is_half_full_15_seconds_into_30()
    {
        frame().command(CMD_LIMIT_30);
        frame().command(CMD_RECORD);
        advance(15000);
        // 15 of 30 seconds are 50 percent.
        QCOMPARE(view().time_bar().percent(), 50);
        QCOMPARE(frame().pane_text(1), QStringLiteral("30.00 Seconds"));
        const QImage bar = view().time_bar().grab().toImage();
        // The bar is 255 pixels wide, so half of it ends near x = 127: x = 30 lies in the blue
        // part and x = 200 in the empty part. The row y = 3 is close to the top edge.
        QCOMPARE(bar.pixelColor(30, 3), QColor(0, 0, 255));
        QCOMPARE(bar.pixelColor(200, 3), QColor(192, 192, 192));
        frame().command(CMD_STOP);
        advance(200);
    }

    void a_sound_of_3_46_seconds_spans_3_and_stays_full()
    {
        write_wav(file(QStringLiteral("short.wav")), 3460);
        open(file(QStringLiteral("short.wav")));
        QCOMPARE(frame().pane_text(1), QStringLiteral("3.46 Seconds"));
        // The range is the length in whole seconds, cut and not rounded up: 3.46 becomes 3.
        QCOMPARE(view().time_bar().range(), 3);
        frame().command(CMD_PLAY);
        advance(3050);
        // At 3050 ms the position is 3 of 3, though 410 ms are still to play.
        QCOMPARE(view().time_bar().percent(), 100);
        advance(300);
        // At 3350 ms the bar must neither pass 100 nor fall back to the start.
        QCOMPARE(view().time_bar().percent(), 100);
        // This brings the clock to 3850 ms, past the end at 3460.
        advance(500);
        QCOMPARE(view().state(), ViewState::Ready);
    }

    void opening_while_playing_asks_and_no_keeps_playing()
    {
        write_wav(file(QStringLiteral("long.wav")), 5000);
        open(file(QStringLiteral("long.wav")));
        frame().command(CMD_PLAY);
        QCOMPARE(view().state(), ViewState::Playing);
        log_.clear();

        QString asked;
        // Arranged before the open below, which blocks until the question is answered.
        when_modal([&asked](QWidget *dialog) {
            asked = dialog->findChild<QLabel *>()->text();
            click_button(dialog, QStringLiteral("No"));
        });
        // The answer No makes the open fail, even though the file itself is fine.
        QVERIFY(!frame().open_document(file(QStringLiteral("long.wav"))));
        QCOMPARE(asked, QStringLiteral("Do you wish to Stop Playing the currently playing sound"));
        QCOMPARE(view().state(), ViewState::Playing);
        QCOMPARE(doc().busy_state(), uint16_t{STATUS_PLAYING});
        // Not even a short stop may have been sent to the library; the question comes before any
        // change.
        QVERIFY(!log_.contains(QStringLiteral("play 0")));

        // Yes stops the playback and opens the file.
        when_modal([](QWidget *dialog) { click_button(dialog, QStringLiteral("Yes")); });
        open(file(QStringLiteral("long.wav")));
        QCOMPARE(doc().busy_state(), uint16_t{STATUS_IDLE});
    }

    void save_after_a_recording_writes_an_lbr_file()
    {
        record_for(1000);
        QVERIFY(doc().is_modified());
        QVERIFY(doc().save(file(QStringLiteral("message.lbr"))));
        QVERIFY(!doc().is_modified());
        QFile saved(file(QStringLiteral("message.lbr")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.size() > 32);
        QCOMPARE(frame().windowTitle(), QStringLiteral("The Harborlark Recorder - message.lbr"));
    }

    void a_failed_save_says_so_and_fails()
    {
        record_for(500);
        // The library's answer is replaced by a failure. The document has to believe the status
        // and not the file, so it stays modified and can be saved again.
        recorder_->save_status = STATUS_WRITE_FAILED;
        QString said;
        when_modal([&said](QWidget *box) {
            said = box_text(box);
            click_button(box, QStringLiteral("OK"));
        });
        // The call returns after the box has been answered, so the text is complete when it is
        // compared below.
        QVERIFY(!doc().save(file(QStringLiteral("broken.lbr"))));
        QCOMPARE(said, QStringLiteral("The Harborlark Recorder: Sorry! Could not Save the File"));
        QVERIFY(doc().is_modified());
    }

    void save_as_of_an_opened_wav_copies_it_and_reloads_the_copy()
    {
        const QString original = file(QStringLiteral("voice.wav"));
        write_wav(original, 1000);
        open(original);
        log_.clear();
        const QString copy = file(QStringLiteral("copy.wav"));
        QVERIFY(doc().save(copy));
        QFile a(original), b(copy);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Equal bytes show that an opened file is copied and not encoded again.
        QCOMPARE(b.readAll(), a.readAll());
        // The one library call is the load of the copy. There is no "save", so the document copies
        // the file itself, and afterwards it works with the copy.
        QCOMPARE(log_, QStringList{QStringLiteral("load %1").arg(copy)});

        // Under its own name, spelled another way too: nothing to save, then the path.
        for (const QString &same : {original, home_.path() + QStringLiteral("/./voice.wav")}) {
            QStringList said;
            when_modal([&said](QWidget *box) {
                said << box_text(box);
                // The wait for the second box is set up while the first is still open, since the
                // second appears as soon as the first one is closed.
                when_modal([&said](QWidget *second) {
                    said << box_text(second);
                    click_button(second, QStringLiteral("OK"));
                });
                click_button(box, QStringLiteral("OK"));
            });
            open(original);
            QVERIFY(doc().save(same));
            // The second box has an empty title, so box_text gives ": " and then the path as the
            // user spelled it.
            QCOMPARE(said, (QStringList{QStringLiteral("The Harborlark Recorder: Sorry! Nothing to Save!"),
                                        QStringLiteral(": ") + same}));
            // Copying a file onto itself could have emptied it; the size shows that it is
            // unchanged.
            QCOMPARE(QFileInfo(original).size(), a.size());
        }
    }

    void save_as_copies_treat_targets_as_the_user_named_them()
    {
        const QString original = file(QStringLiteral("source.wav"));
        write_wav(original, 200);
        open(original);
        const QString dir = file(QStringLiteral("targets"));
        QVERIFY(QDir().mkpath(dir));
        // The unwritable case runs in a child process, which cannot answer a message box.
        const auto faults = hl::testing::save_target_faults(
            dir.toStdString(),
            [this](const std::string &target, bool expected) {
                QString said;
                // A message box is expected only for a target that must be refused. Waiting for
                // one after a good save could catch a box of a later case.
                if (!expected)
                    when_modal([&said](QWidget *box) {
                        said = box_text(box);
                        click_button(box, QStringLiteral("OK"));
                    });
                const bool saved = doc().save(QString::fromStdString(target));
                // False, a proper refusal, needs both a failed save and the expected message. A
                // failure with another text or with none counts as true, and so shows up as a
                // fault for a target that should be refused.
                return saved || said != QStringLiteral("The Harborlark Recorder: Sorry! Could not Open Output File");
            },
            false);
        QVERIFY2(faults.empty(), faults.empty() ? "" : faults.front().c_str());
    }

    void start_position_is_the_fraction_of_the_play_time()
    {
        write_wav(file(QStringLiteral("ten.wav")), 10000);
        open(file(QStringLiteral("ten.wav")));
        log_.clear();
        const HWND window = view().window_handle();
        // The low word is the denominator and the high word the numerator: 1/2 of 10000 ms gives
        // 5000.
        SendMessage(window, WM_RECORDER_START_AT, 0, MAKELPARAM(2, 1));
        QCOMPARE(log_, QStringList{QStringLiteral("set %1=5000").arg(PARAM_START_POSITION)});
        // A denominator of 0 is ignored: the log keeps its one entry and nothing is divided.
        SendMessage(window, WM_RECORDER_START_AT, 0, MAKELPARAM(0, 1));
        QCOMPARE(log_.size(), 1);
        QCOMPARE(SendMessage(window, WM_RECORDER_PING, 0, 0), LRESULT{1});
    }

    void an_unsaved_recording_is_asked_about_before_it_is_lost()
    {
        record_for(500);
        write_wav(file(QStringLiteral("other.wav")), 500);
        QString asked;
        when_modal([&asked](QWidget *box) {
            asked = box_text(box);
            click_button(box, QStringLiteral("Cancel"));
        });
        // Cancel stops the open, and the recording is still there afterwards.
        QVERIFY(!frame().open_document(file(QStringLiteral("other.wav"))));
        QCOMPARE(asked, QStringLiteral("The Harborlark Recorder: Save changes to ZidIviz?"));
        QVERIFY(doc().recorded());

        // No gives the recording up, so the second attempt goes through and the document no longer
        // holds a recording.
        when_modal([](QWidget *box) { click_button(box, QStringLiteral("No")); });
        open(file(QStringLiteral("other.wav")));
        QVERIFY(!doc().recorded());
    }

    void unplayable_files_are_refused()
    {
        QFile text(file(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a sound at all\n");
        text.close();
        QString said;
        when_modal([&said](QWidget *box) {
            said = box_text(box);
            click_button(box, QStringLiteral("OK"));
        });
        QVERIFY(!frame().open_document(text.fileName()));
        QCOMPARE(said, QStringLiteral("The Harborlark Recorder: Sorry! This file cannot be played.\n\n"
                                      "notes.txt: not a WAV, LBR or MPEG audio file."));
        QCOMPARE(view().state(), ViewState::Empty);
    }

    void a_refusal_names_the_file_and_why_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("the file is empty.");
        // A RIFF WAVE whose format chunk is cut short.
        QTest::newRow("damaged") << QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\1\0", 22)
                                 << QStringLiteral("a WAV file whose header is cut short or damaged.");
    }
    void a_refusal_names_the_file_and_why()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QFile sound(file(QStringLiteral("refused.wav")));
        QVERIFY(sound.open(QIODevice::WriteOnly));
        sound.write(bytes);
        sound.close();
        QString said;
        when_modal([&said](QWidget *box) {
            said = box_text(box);
            click_button(box, QStringLiteral("OK"));
        });
        QVERIFY(!frame().open_document(sound.fileName()));
        QCOMPARE(said, QStringLiteral("The Harborlark Recorder: Sorry! This file cannot be played.\n\nrefused.wav: ") +
                           reason);
    }

    void help_hit_test_names_the_child()
    {
        // 73536 is 65536 + 8000. The time bar follows the same pattern with 65536 + 30, while a
        // point near the corner gives a value from another range, 131074.
        QCOMPARE(view().help_hit_test(view().record_button().geometry().center()), 73536);
        QCOMPARE(view().help_hit_test(view().time_bar().geometry().center()), 65536 + 30);
        QCOMPARE(view().help_hit_test(QPoint(2, 2)), 131074);
    }

    void save_as_keeps_the_format_of_an_opened_file_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("WAV") << QStringLiteral("voice.wav") << QStringLiteral("Wav Audio (*.WAV *.wav)")
                             << QStringLiteral("wav");
        QTest::newRow("MP2") << QStringLiteral("voice.mp2") << QStringLiteral("MPEG Audio (*.MP2 *.mp2)")
                             << QStringLiteral("mp2");
    }
    void save_as_keeps_the_format_of_an_opened_file()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(QString, suffix);
        const QString original = file(name);
        if (suffix == QStringLiteral("mp2"))
            write_mp2(file(QStringLiteral("tone32.wav")), original);
        else
            write_wav(original, 1000);
        open(original);

        const auto dialog = make_save_dialog(&frame(), home_.path(), doc().title(), doc().file_type());
        QCOMPARE(dialog->nameFilters().first(), filter);
        QCOMPARE(dialog->defaultSuffix(), suffix);
        QVERIFY(!dialog->testOption(QFileDialog::DontUseNativeDialog));

        choose_file(file(QStringLiteral("kept")));
        frame().command(CMD_FILE_SAVE_AS);
        QFile a(original), b(file(QStringLiteral("kept.") + suffix));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
        QCOMPARE(doc().file_type(), uint16_t(suffix == QStringLiteral("wav") ? FILE_WAV : FILE_MPEG));

        // A recording is LBR.
        record_for(500);
        QCOMPARE(make_save_dialog(&frame(), home_.path(), doc().title(), doc().file_type())->defaultSuffix(),
                 QStringLiteral("LBR"));
    }

    void the_percentage_fits_the_bar_at_every_size_and_scale()
    {
        // Sizes and scales are combined, because the text is placed in logical pixels while
        // rounding shows in device pixels.
        for (qreal scale : {1.0, 2.0}) {
            for (int height : {11, 14, 20, 32}) {
                TimeGauge bar;
                bar.resize(255, height);
                bar.set_position(bar.range());  // 100 %: the fill is behind all of the text
                const QRect box = bar.text_rect();
                // The row just below the fill, which runs from row 2 to height - 3. For a height
                // of 11 these are rows 2 to 8.
                const int bottom = height - 2;
                QVERIFY2(box.top() >= 2 && box.bottom() < bottom, qPrintable(QStringLiteral("%1 px").arg(height)));
                // The pixmap has the size in device pixels; with the ratio set on the next line,
                // the bar draws at its logical size and fills it.
                QPixmap pixmap(bar.size() * scale);
                pixmap.setDevicePixelRatio(scale);
                bar.render(&pixmap);
                const QImage image = pixmap.toImage();
                // Text pixels differ from the fill; none may sit on the fill's first or last row.
                int first = -1, last = -1;
                // Scans device rows, so both bounds are scaled: a height of 11 at scale 2 gives
                // rows 4 to 17. The sides are left out by 4 logical pixels to keep the border from
                // counting as text.
                for (int y = 2 * int(scale); y < bottom * scale; ++y)
                    for (int x = 4 * int(scale); x < (bar.width() - 4) * scale; ++x)
                        if (image.pixelColor(x, y) != QColor(0, 0, 255)) {
                            // first keeps the earliest row with a foreign pixel, and last is
                            // overwritten until the final one.
                            first = first < 0 ? y : first;
                            last = y;
                        }
                // If no text was drawn, first is still -1 and the check fails, so an empty bar
                // does not pass.
                QVERIFY2(
                    first > 2 * scale && last < bottom * scale - 1,
                    qPrintable(
                        QStringLiteral("%1 px at %2x: text rows %3..%4").arg(height).arg(scale).arg(first).arg(last)));
            }
        }
    }

    void help_on_what_you_click_shows_each_controls_text()
    {
        // A set drops equal texts, so the size of 6 below shows that no two controls share one.
        QSet<QString> texts;
        for (QWidget *control :
             {static_cast<QWidget *>(&view().record_button()), static_cast<QWidget *>(&view().play_button()),
              static_cast<QWidget *>(&view().stop_button()), static_cast<QWidget *>(&view().open_button()),
              static_cast<QWidget *>(&view().time_bar()), static_cast<QWidget *>(&view().level_meter())}) {
            const QString text = view().help_text_at(control->geometry().center());
            QVERIFY2(!text.isEmpty(), qPrintable(control->accessibleName()));
            texts.insert(text);
        }
        QCOMPARE(texts.size(), 6);
        QVERIFY(!view().help_text_at(QPoint(2, 2)).isEmpty());

        frame().show();
        // The click below needs a window that is really on screen, so the test waits until it is
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&frame()));
        frame().command(CMD_HELP_CONTEXT);
        QVERIFY(QWhatsThis::inWhatsThisMode());
        // In this mode the click asks for help and ends the mode; it does not press the button.
        QTest::mouseClick(&view().stop_button(), Qt::LeftButton);
        QVERIFY(!QWhatsThis::inWhatsThisMode());
        bool shown = false;
        // Qt shows the help text in a private widget class, so it can be found only by its class
        // name among the top-level windows.
        for (QWidget *top : QApplication::topLevelWidgets())
            shown = shown || (top->isVisible() && QByteArray(top->metaObject()->className()) == "QWhatsThat");
        QVERIFY(shown);
        // The text would otherwise stay open as a window into the next test.
        QWhatsThis::hideText();
        QVERIFY(!frame().action(CMD_FILE_SAVE)->whatsThis().isEmpty());
    }

    void the_recent_list_holds_only_what_opens()
    {
        // "Nothing to Save!" writes nothing, so the name is not added.
        choose_file(file(QStringLiteral("ghost.lbr")), {}, [] {
            when_modal([](QWidget *box) {
                when_modal([](QWidget *second) { click_button(second, QStringLiteral("OK")); });
                click_button(box, QStringLiteral("OK"));
            });
        });
        frame().command(CMD_FILE_SAVE_AS);
        QVERIFY(frame().recent_files().paths().isEmpty());

        // The path holds ampersands and a folder name of 60 characters, which calls for both the
        // escaping and the shortening of the menu text.
        const QString dir = file(QStringLiteral("a&b/") + QString(60, QLatin1Char('x')));
        QVERIFY(QDir().mkpath(dir));
        const QString sound = dir + QStringLiteral("/Tom & Jerry.wav");
        write_wav(sound, 500);
        open(sound);
        QAction *entry = frame().action(CMD_RECENT_FILE);
        // A single ampersand in a menu text marks a shortcut and would not be seen; doubled, it
        // shows as itself.
        QVERIFY(entry->text().contains(QStringLiteral("Tom && Jerry.wav")));
        QVERIFY(entry->text().contains(QChar(0x2026)));  // shortened
        QVERIFY(entry->text().size() < sound.size());
        // The list keeps the full path; only the text in the menu is shortened.
        QCOMPARE(frame().recent_files().paths(), QStringList{sound});

        // An entry that no longer opens is removed, after the message.
        QFile::remove(sound);
        QString said;
        when_modal([&said](QWidget *box) {
            said = box_text(box);
            click_button(box, QStringLiteral("OK"));
        });
        frame().command(CMD_RECENT_FILE);
        QCOMPARE(said, QStringLiteral("The Harborlark Recorder: Failed to open document."));
        // The entry was the only one, so the list is empty and its menu item is disabled.
        QVERIFY(frame().recent_files().paths().isEmpty());
        QVERIFY(!frame().action(CMD_RECENT_FILE)->isEnabled());
    }

    void the_wait_cursor_is_gone_before_a_message()
    {
        QFile text(file(QStringLiteral("noise.wav")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("RIFF but not really");
        text.close();
        // Starts as true, so the test also fails when no box appears and the callback never runs.
        bool waiting = true;
        when_modal([&waiting](QWidget *box) {
            // The cursor is looked at while the box is open, which is the moment the user would
            // see it.
            waiting = QGuiApplication::overrideCursor() != nullptr;
            click_button(box, QStringLiteral("OK"));
        });
        QVERIFY(!frame().open_document(text.fileName()));
        QVERIFY(!waiting);
    }

    void escape_in_the_stop_questions_means_no_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::newRow("107") << true;
        QTest::newRow("108") << false;
    }
    void escape_in_the_stop_questions_means_no()
    {
        QFETCH(bool, recording);
        write_wav(file(QStringLiteral("long.wav")), 5000);
        if (recording) {
            frame().command(CMD_RECORD);
        } else {
            open(file(QStringLiteral("long.wav")));
            frame().command(CMD_PLAY);
        }
        // The state before the question, Recording or Playing, is what both refusals have to leave
        // as it was.
        const ViewState running = view().state();
        when_modal([](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
        // The document is asked directly; its open has to put the question too, not just the
        // frame's.
        QVERIFY(!doc().open(file(QStringLiteral("long.wav"))));
        QCOMPARE(view().state(), running);
        // Closing the dialog by its window must count as No, as Escape does.
        when_modal([](QWidget *dialog) { dialog->close(); });
        QVERIFY(!doc().open(file(QStringLiteral("long.wav"))));
        QCOMPARE(view().state(), running);
        // Ends the recording or playback, so the clean-up does not meet a running one.
        frame().command(CMD_STOP);
        advance(200);
    }

    void save_while_recording_stops_it_first_after_asking()
    {
        frame().command(CMD_RECORD);
        advance(1500);
        // No: nothing is saved, nothing fails, the recording goes on.
        when_modal([](QWidget *dialog) { click_button(dialog, QStringLiteral("No")); });
        frame().command(CMD_FILE_SAVE_AS);
        QCOMPARE(view().state(), ViewState::Recording);

        // The answer Yes leads straight to the file dialog, so the typing of the name is arranged
        // inside this callback, before the call that shows the dialog can go on.
        when_modal([this](QWidget *dialog) {
            QVERIFY(dialog->findChild<QLabel *>()->text().contains(QStringLiteral("Stop Recording")));
            click_button(dialog, QStringLiteral("Yes"));
            choose_file(file(QStringLiteral("saved")));
        });
        frame().command(CMD_FILE_SAVE_AS);
        QCOMPARE(view().state(), ViewState::Ready);
        // The name was typed as "saved", and the suffix comes from the dialog. When the file is
        // missing, the failure message lists what the folder holds instead.
        QVERIFY2(QFileInfo(file(QStringLiteral("saved.LBR"))).size() > 32,
                 qPrintable(QDir(home_.path()).entryList().join(QLatin1Char(' '))));
        QVERIFY(!doc().is_modified());
    }

    void the_window_and_its_dialogs_are_whole_on_screen()
    {
        frame().show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame()));
        const QRect screen = frame().screen()->availableGeometry();
        // The outer frame is checked, so the title bar is within reach and not just the content of
        // the window.
        QVERIFY(screen.contains(frame().frameGeometry().topLeft()));
        QVERIFY(frame().geometry().top() >= screen.top());

        AboutDialog about(&frame());
        StopRecordingDialog stop_recording(&frame());
        StopPlayingDialog stop_playing(&frame());
        for (QDialog *dialog : {static_cast<QDialog *>(&about), static_cast<QDialog *>(&stop_recording),
                                static_cast<QDialog *>(&stop_playing)}) {
            // Equal minimum and maximum sizes mean that the dialog cannot be resized.
            QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
            // The width of the title is measured in the dialog's own font, so the check follows
            // the font settings of the machine.
            QVERIFY(dialog->minimumWidth() > QFontMetrics(dialog->font()).horizontalAdvance(dialog->windowTitle()));
        }
    }

    void the_meter_and_the_readout_follow_recording_and_playback()
    {
        QCOMPARE(view().time_readout(), QStringLiteral("0:00.0 / 0:00.0"));
        frame().command(CMD_RECORD);
        // While recording, the second number is the time limit, 20 seconds by default.
        QCOMPARE(view().time_readout(), QStringLiteral("0:00.0 / 0:20.0"));
        advance(1000);
        // With the step before it, 3400 ms have passed, which reads as 0:03.4.
        advance(2400);
        QCOMPARE(view().time_readout(), QStringLiteral("0:03.4 / 0:20.0"));
        // The input is a tone at half of full scale: about -6 dB.
        QVERIFY(view().level_meter().level() > 15000);
        // The fraction is near 0.9 although the level is about half, so the meter's scale is not
        // linear.
        QVERIFY(view().level_meter().fraction() > 0.85 && view().level_meter().fraction() < 0.95);
        frame().command(CMD_STOP);
        advance(200);
        QCOMPARE(view().level_meter().level(), 0);
        // After the stop the second number is the length of the recording. Its tenths depend on
        // the sound captured and are left open.
        QVERIFY(view().time_readout().startsWith(QStringLiteral("0:00.0 / 0:03.")));

        frame().command(CMD_PLAY);
        advance(1500);
        QVERIFY(view().level_meter().level() > 15000);
        QVERIFY(view().time_readout().startsWith(QStringLiteral("0:01.5 / 0:03.")));
        // Goes past the end of a sound of between 3 and 4 seconds; the meter must then fall to
        // zero and not keep its last value.
        advance(3000);
        QCOMPARE(view().level_meter().level(), 0);
    }

    void record_play_and_stop_answer_their_keys()
    {
        frame().show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame()));
        QCOMPARE(view().record_button().toolTip(), QStringLiteral("Record (Ctrl+R)"));
        QCOMPARE(view().play_button().toolTip(), QStringLiteral("Play (Ctrl+P)"));
        QCOMPARE(view().stop_button().toolTip(), QStringLiteral("Stop (Esc)"));
        QTest::keyClick(&frame(), Qt::Key_R, Qt::ControlModifier);
        // The key reaches the command through the event loop, so the state is polled for a while
        // and not read once.
        QTRY_COMPARE(view().state(), ViewState::Recording);
        advance(1000);
        QTest::keyClick(&frame(), Qt::Key_Escape);
        // Real time lets the key event arrive; the manual clock is moved afterwards, so the
        // recorder can finish.
        QTest::qWait(300);
        advance(200);
        QCOMPARE(view().state(), ViewState::Ready);
        QTest::keyClick(&frame(), Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(view().state(), ViewState::Playing);
        QTest::keyClick(&frame(), Qt::Key_Escape);
        QTest::qWait(300);
        advance(200);
        QCOMPARE(view().state(), ViewState::Ready);

        // The focused button shows that it has the focus.
        view().play_button().clearFocus();
        const QImage plain = view().play_button().grab().toImage();
        view().play_button().setFocus();
        QVERIFY(view().play_button().hasFocus());
        // The two pictures differ in the focus alone, so any difference is the mark that shows it.
        QVERIFY(view().play_button().grab().toImage() != plain);
    }

    void the_options_are_remembered_between_runs()
    {
        frame().command(CMD_LIMIT_45);
        frame().command(CMD_QUALITY_VERY_GOOD);
        frame().action(CMD_KEEP_EVERY_RECORDING)->trigger();
        run_again();
        QVERIFY(frame().action(CMD_LIMIT_45)->isChecked());
        QVERIFY(frame().action(CMD_QUALITY_VERY_GOOD)->isChecked());
        QVERIFY(frame().action(CMD_KEEP_EVERY_RECORDING)->isChecked());
        QCOMPARE(doc().time_limit(), 45000);
        QCOMPARE(doc().quality(), 3);
    }

    void clean_up_voice_is_off_at_first_sent_with_each_take_and_remembered()
    {
        QAction *clean = frame().action(CMD_CLEAN_UP_VOICE);
        QVERIFY(clean != nullptr);
        QCOMPARE(clean->text(), QStringLiteral("Clean &Up Voice"));
        QVERIFY(clean->isCheckable());
        QVERIFY(!clean->isChecked());
        clean->trigger();  // as a click does
        QVERIFY(clean->isChecked());
        QVERIFY(doc().voice_cleanup());
        log_.clear();
        frame().command(CMD_RECORD);
        QVERIFY(log_.contains(QStringLiteral("set %1=1").arg(PARAM_VOICE_CLEANUP)));
        frame().command(CMD_STOP);

        run_again();
        QVERIFY(frame().action(CMD_CLEAN_UP_VOICE)->isChecked());
        QVERIFY(doc().voice_cleanup());
        frame().command(CMD_CLEAN_UP_VOICE);
        QVERIFY(!frame().action(CMD_CLEAN_UP_VOICE)->isChecked());
        QVERIFY(!doc().voice_cleanup());
    }

    void a_dropped_file_is_opened()
    {
        write_wav(file(QStringLiteral("dropped.wav")), 700);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file(QStringLiteral("dropped.wav")))});
        // A drop is preceded by this event, and a window that does not accept it would get no drop
        // from a real desktop.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&frame(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&frame(), &drop);
        // Polled, so the file may also be opened after the drop event has returned.
        QTRY_COMPARE(view().state(), ViewState::Ready);
        QCOMPARE(doc().opened_path(), file(QStringLiteral("dropped.wav")));

        QMimeData text;
        text.setText(QStringLiteral("hello"));
        // Plain text carries no file to open, so it must be refused on entering, before it can be
        // dropped.
        QDragEnterEvent refused(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&frame(), &refused);
        QVERIFY(!refused.isAccepted());
    }

    void every_control_has_a_name_and_the_program_its_identity()
    {
        const QList<QWidget *> controls = view().findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(controls.size() >= 7);
        for (QWidget *control : controls)
            if (control->isVisibleTo(&view()))
                QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
        for (QLabel *pane : frame().statusBar()->findChildren<QLabel *>())
            QVERIFY(!pane->accessibleName().isEmpty());
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("hlrec"));
        QVERIFY(!frame().windowIcon().pixmap(64, 64).isNull());  // drawn from the SVG
    }

    void buttons_draw_their_own_bitmaps_at_twice_the_density()
    {
        const QPixmap dense = view().record_button().current_bitmap(2.0);
        QCOMPARE(dense.devicePixelRatio(), 2.0);
        // 25 logical pixels at a ratio of 2 are 50 device pixels, so the button keeps its size on
        // screen.
        QCOMPARE(dense.size(), QSize(50, 50));
        // Compared with the separate bitmap in the resources, so an enlarged copy of the small one
        // fails. Both sides take the same format first, so the pixels are compared and not the way
        // they are stored.
        QCOMPARE(dense.toImage().convertToFormat(QImage::Format_ARGB32),
                 QImage(QStringLiteral(":/hlrec/119@2x.xpm")).convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(view().record_button().current_bitmap(1.0).size(), QSize(25, 25));
    }

    void export_writes_every_format_libsndfile_offers()
    {
        const std::vector<ExportFormat> formats = export_formats();
        QVERIFY(formats.size() >= 4);  // WAV, FLAC, Ogg Vorbis, Ogg Opus
        when_modal([](QWidget *box) { click_button(box, QStringLiteral("OK")); });
        // Without a recording there is nothing to export, so the call says so and fails.
        QVERIFY(!doc().export_to(file(QStringLiteral("none.wav")), formats.front()));  // nothing yet

        record_for(2000);
        const int32_t play_ms = doc().play_time_ms();
        std::vector<short> lossless;
        for (const ExportFormat &format : formats) {
            const QString path = file(QStringLiteral("shared.") + QString::fromStdString(format.extension));
            QVERIFY2(doc().export_to(path, format), format.name.c_str());
            const SoundInfo sound = read_back(path);
            QVERIFY2(sound.channels == 1, format.name.c_str());
            QCOMPARE(sound.rate, 8000);
            // The length in frames is turned into milliseconds at 8000 Hz: 16000 frames are 2000
            // ms. The margin of 100 ms allows for formats that pad the sound.
            QVERIFY2(std::abs(sound.frames * 1000 / 8000 - play_ms) < 100, format.name.c_str());
            if (format.extension == "wav" || format.extension == "flac") {
                // The first lossless file becomes the reference, and later ones must hold the same
                // samples. Lossy formats are checked by length, rate and channels only.
                if (lossless.empty())
                    lossless = sound.samples;
                QVERIFY2(same_after_ringing(sound.samples, lossless), format.name.c_str());
            }
        }

        // Through the menu: the filter names the format, its extension is added.
        choose_file(file(QStringLiteral("menu")), QStringLiteral("FLAC (*.flac)"));
        frame().command(CMD_FILE_EXPORT);
        QVERIFY(same_after_ringing(read_back(file(QStringLiteral("menu.flac"))).samples, lossless));
        QVERIFY(frame().action(CMD_FILE_EXPORT)->text().startsWith(QStringLiteral("&Export")));
    }

    void export_gives_a_bare_name_the_chosen_formats_extension()
    {
        record_for(1000);
        choose_file(file(QStringLiteral("noext")), QStringLiteral("Ogg Vorbis (*.ogg)"));
        frame().command(CMD_FILE_EXPORT);
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("noext.wav"))));
        SF_INFO info{};
        SNDFILE *sound = sf_open(QFile::encodeName(file(QStringLiteral("noext.ogg"))).constData(), SFM_READ, &info);
        QVERIFY(sound != nullptr);
        sf_close(sound);
        QCOMPARE(info.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);

        // The name made after the dialog closed is asked about before it is replaced.
        QString asked;
        choose_file(file(QStringLiteral("noext")), QStringLiteral("Ogg Vorbis (*.ogg)"), [&asked] {
            when_modal([&asked](QWidget *box) {
                asked = box_text(box);
                click_button(box, QStringLiteral("No"));
            });
        });
        const QDateTime written = QFileInfo(file(QStringLiteral("noext.ogg"))).lastModified();
        frame().command(CMD_FILE_EXPORT);
        QCOMPARE(asked,
                 QStringLiteral("The Harborlark Recorder: noext.ogg already exists.\nDo you want to replace it?"));
        QCOMPARE(QFileInfo(file(QStringLiteral("noext.ogg"))).lastModified(), written);
    }

    void save_as_keeps_a_recording_lbr_whatever_its_name_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("wav") << QStringLiteral("take.wav") << QStringLiteral("take.LBR");
        QTest::newRow("mp2") << QStringLiteral("take.MP2") << QStringLiteral("take.LBR");
        QTest::newRow("flac") << QStringLiteral("take.flac") << QStringLiteral("take.LBR");
        QTest::newRow("other") << QStringLiteral("take.voice") << QStringLiteral("take.voice");
    }
    void save_as_keeps_a_recording_lbr_whatever_its_name()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        record_for(1000);
        choose_file(file(typed));
        frame().command(CMD_FILE_SAVE_AS);
        QFile lbr(file(saved));
        QVERIFY(lbr.open(QIODevice::ReadOnly));
        QVERIFY(lbr.size() > 32);
        QCOMPARE(doc().path_name(), file(saved));
        if (typed != saved) {
            QVERIFY(!QFileInfo::exists(file(typed)));
            QCOMPARE(frame().statusBar()->currentMessage(),
                     QStringLiteral("Saved as LBR. Other formats: File > Export\u2026"));
        }
        QFile::remove(file(saved));
    }

    void assistive_technology_reads_the_readout_the_panes_the_bar_and_the_menus()
    {
        frame().show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame()));
        frame().command(CMD_RECORD);
        advance(2500);
        auto text_of = [](QWidget *widget) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
            QAccessibleTextInterface *text = face ? face->textInterface() : nullptr;
            return text ? text->text(0, text->characterCount()) : QStringLiteral("(no text interface)");
        };
        auto *readout = view().findChild<QLabel *>();
        QCOMPARE(text_of(readout), QStringLiteral("0:02.5 / 0:20.0"));
        auto pane = [this](const QString &name) {
            for (QLabel *label : frame().statusBar()->findChildren<QLabel *>())
                if (label->accessibleName() == name)
                    return label;
            return static_cast<QLabel *>(nullptr);
        };
        QCOMPARE(text_of(pane(QStringLiteral("Status"))), QStringLiteral("Recording..."));
        QCOMPARE(text_of(pane(QStringLiteral("Time limit or play time"))), QStringLiteral("20.00 Seconds"));
        QAccessibleValueInterface *bar = QAccessible::queryAccessibleInterface(&view().time_bar())->valueInterface();
        QVERIFY(bar != nullptr);
        QCOMPARE(bar->currentValue().toInt(), 2);
        QCOMPARE(bar->maximumValue().toInt(), 20);
        frame().command(CMD_STOP);
        advance(200);

        // Every child the view offers has a name; none is a hidden button that takes the focus.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&view());
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface *child = face->child(i);
            QVERIFY2(!child->text(QAccessible::Name).isEmpty(), qPrintable(child->object()->objectName()));
            QVERIFY(!(child->state().invisible && child->state().focusable));
        }

        // The shortcut after a tab is an attribute of its own; other text after a tab stays in the name.
        auto menu_item = [](QAction *action) {
            QMenu *menu = qobject_cast<QMenu *>(action->parent());
            QAccessibleInterface *items = QAccessible::queryAccessibleInterface(menu);
            for (int i = 0; i < items->childCount(); ++i)
                if (items->child(i)->object() == action)
                    return items->child(i);
            return static_cast<QAccessibleInterface *>(nullptr);
        };
        QAccessibleInterface *open_item = menu_item(frame().action(CMD_FILE_OPEN));
        QVERIFY(open_item != nullptr);
        QCOMPARE(open_item->text(QAccessible::Name), QStringLiteral("Open"));
        QCOMPARE(open_item->text(QAccessible::Accelerator), QStringLiteral("Ctrl+O"));
        QCOMPARE(menu_item(frame().action(CMD_FILE_SAVE))->text(QAccessible::Name), QStringLiteral("Save"));
        QCOMPARE(menu_item(frame().action(CMD_QUALITY_LOW))->text(QAccessible::Name),
                 QStringLiteral("Low (Small File)\t8.0 kbs"));
    }

    void tab_follows_the_screen()
    {
        QList<QWidget *> order;
        QWidget *next = &view().play_button();
        do {
            if (qobject_cast<BitmapButton *>(next))
                order << next;
            next = next->nextInFocusChain();
        } while (next != &view().play_button() && order.size() < 10);
        const QList<QWidget *> expected = {&view().play_button(), &view().stop_button(), &view().record_button(),
                                           &view().open_button()};
        QCOMPARE(order, expected);
    }

    void the_file_dialogs_start_in_the_documents_folder_else_the_last_one()
    {
        QString started;
        auto note_folder = [&started] {
            when_modal([&started](QWidget *dialog) {
                started = static_cast<QFileDialog *>(dialog)->directory().absolutePath();
                static_cast<QFileDialog *>(dialog)->reject();
            });
        };
        const QString documents = file(QStringLiteral("documents"));
        QVERIFY(QDir().mkpath(documents));
        write_wav(documents + QStringLiteral("/voice.wav"), 500);
        open(documents + QStringLiteral("/voice.wav"));
        for (int command : {CMD_FILE_OPEN, CMD_FILE_SAVE_AS, CMD_FILE_EXPORT}) {
            started.clear();
            note_folder();
            frame().command(command);
            QCOMPARE(started, documents);
        }

        // A new recording has no folder: the dialogs start where the last one was accepted.
        const QString last = file(QStringLiteral("last"));
        QVERIFY(QDir().mkpath(last));
        record_for(500);
        choose_file(last + QStringLiteral("/kept.lbr"));
        frame().command(CMD_FILE_EXPORT);
        doc().new_document();  // the first take goes unsaved
        record_for(500);
        note_folder();
        frame().command(CMD_FILE_SAVE_AS);
        QCOMPARE(started, last);
    }

    void the_time_bar_and_the_keys_seek_in_playback()
    {
        frame().show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame()));
        TimeGauge &bar = view().time_bar();
        // Nothing to seek in yet.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.width() / 2, 5));
        QCOMPARE(view().state(), ViewState::Empty);

        write_wav(file(QStringLiteral("ten.wav")), 10000);
        open(file(QStringLiteral("ten.wav")));
        auto started_at = [this] {
            const QString prefix = QStringLiteral("set %1=").arg(PARAM_START_POSITION);
            for (qsizetype i = log_.size() - 1; i >= 0; --i)
                if (log_[i].startsWith(prefix))
                    return log_[i].mid(prefix.size()).toInt();
            return -1;
        };
        // A click plays from its point; the readout and the bar follow.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.width() / 2, 5));
        QCOMPARE(view().state(), ViewState::Playing);
        QVERIFY2(std::abs(started_at() - 5000) < 50, qPrintable(log_.join(QLatin1Char(','))));
        const int from = started_at();
        advance(1000);
        QCOMPARE(view().time_readout(),
                 QString::fromStdString(play_time_text(from + 1000)) + QStringLiteral(" / 0:10.0"));
        QCOMPARE(bar.position(), (from + 1000) / 1000);

        // Keys: Left and Right 5 s from where it plays, Home the start.
        QTest::keyClick(&frame(), Qt::Key_Left);
        QCOMPARE(view().state(), ViewState::Playing);
        QCOMPARE(started_at(), from + 1000 - 5000);
        QCOMPARE(view().time_readout(),
                 QString::fromStdString(play_time_text(from - 4000)) + QStringLiteral(" / 0:10.0"));
        QTest::keyClick(&frame(), Qt::Key_Right);
        QCOMPARE(started_at(), from + 1000);
        QTest::keyClick(&frame(), Qt::Key_Home);
        QCOMPARE(started_at(), 0);

        // A drag plays from where the button is let go.
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(bar.width() / 5, 5));
        QTest::mouseMove(&bar, QPoint(bar.width() * 4 / 5, 5));
        QCOMPARE(bar.position(), 8);
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(bar.width() * 4 / 5, 5));
        QVERIFY(std::abs(started_at() - 8000) < 60);

        // End ends the playback with the usual notification.
        QTest::keyClick(&frame(), Qt::Key_End);
        QCOMPARE(started_at(), doc().play_time_ms());
        advance(200);
        QCOMPARE(view().state(), ViewState::Ready);
        QCOMPARE(bar.position(), 0);

        // A plain Play after a seek starts at the beginning.
        log_.clear();
        frame().command(CMD_PLAY);
        QCOMPARE(started_at(), 0);
        advance(9000);
        QCOMPARE(view().state(), ViewState::Playing);
        frame().command(CMD_STOP);
        advance(200);

        QVERIFY(bar.toolTip().contains(QStringLiteral("Home")));
        QVERIFY(view().help_text_at(bar.geometry().center()).contains(QStringLiteral("Left and Right")));
    }

    void keep_every_recording_saves_each_take_without_asking()
    {
        const QByteArray home = qgetenv("HOME");
        const auto restore = qScopeGuard([home] { qputenv("HOME", home); });
        const QString me = file(QStringLiteral("me"));
        qputenv("HOME", me.toUtf8());
        QVERIFY(QDir().mkpath(file(QStringLiteral("config"))));
        QFile dirs(file(QStringLiteral("config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write(
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
        dirs.close();
        const QString takes = me + QStringLiteral("/Tunes/Recordings");
        QCOMPARE(takes_folder(), takes);

        QVERIFY(!frame().action(CMD_KEEP_EVERY_RECORDING)->isChecked());
        frame().action(CMD_KEEP_EVERY_RECORDING)->trigger();
        record_for(1000);
        record_for(1000);
        const QStringList kept = QDir(takes).entryList(QDir::Files, QDir::Name);
        QCOMPARE(kept.size(), 2);
        const QRegularExpression name(
            QStringLiteral("^Voice message \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d( \\(2\\))?\\.lbr$"));
        for (const QString &take : kept) {
            QVERIFY2(name.match(take).hasMatch(), qPrintable(take));
            QVERIFY(QFileInfo(takes + QLatin1Char('/') + take).size() > 32);
        }
        QVERIFY(!doc().is_modified());
        QCOMPARE(QFileInfo(doc().path_name()).absolutePath(), takes);
        QCOMPARE(frame().statusBar()->currentMessage(), QStringLiteral("Kept in the Recordings folder"));
        QCOMPARE(frame().windowTitle(),
                 QStringLiteral("The Harborlark Recorder - ") + QFileInfo(doc().path_name()).fileName());
        QCOMPARE(frame().recent_files().paths().first(), doc().path_name());

        // A name that is taken gets a number.
        const QDateTime when(QDate(2027, 1, 2), QTime(13, 10, 0));
        QCOMPARE(take_path(takes, when), takes + QStringLiteral("/Voice message 2027-01-02 13-10-00.lbr"));
        for (const QString &taken : {QStringLiteral("Voice message 2027-01-02 13-10-00.lbr"),
                                     QStringLiteral("Voice message 2027-01-02 13-10-00 (2).lbr")}) {
            QFile made(takes + QLatin1Char('/') + taken);
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        QCOMPARE(take_path(takes, when), takes + QStringLiteral("/Voice message 2027-01-02 13-10-00 (3).lbr"));

        // File > Open Recordings Folder hands the folder to the desktop.
        UrlCatcher manager;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &manager, "open");
        frame().command(CMD_OPEN_TAKES_FOLDER);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(manager.urls, QList<QUrl>{QUrl::fromLocalFile(takes)});

        // Off, a take waits for Save as before.
        frame().action(CMD_KEEP_EVERY_RECORDING)->trigger();
        record_for(1000);
        QVERIFY(doc().is_modified());
        QCOMPARE(QDir(takes).entryList(QDir::Files).size(), 4);

        // Without a music folder of the desktop's: ~/Recordings.
        QFile::remove(dirs.fileName());
        QCOMPARE(takes_folder(), me + QStringLiteral("/Recordings"));
    }

    void no_limit_records_until_stop_and_shows_the_elapsed_time_alone()
    {
        frame().command(CMD_LIMIT_NONE);
        QVERIFY(frame().action(CMD_LIMIT_NONE)->isChecked());
        QVERIFY(!frame().action(CMD_LIMIT_20)->isChecked());
        log_.clear();
        frame().command(CMD_RECORD);
        QVERIFY2(log_.contains(QStringLiteral("set %1=%2").arg(PARAM_TIME_LIMIT).arg(TIME_LIMIT_NONE)),
                 qPrintable(log_.join(QStringLiteral("; "))));
        QCOMPARE(frame().pane_text(1), QStringLiteral("No Limit"));
        QCOMPARE(view().time_bar().text(), QStringLiteral("0:00"));
        for (int i = 0; i < 75; ++i)
            advance(1000);  // past the longest limit of the menu
        QCOMPARE(view().state(), ViewState::Recording);
        QCOMPARE(view().time_readout(), QStringLiteral("1:15.0"));
        QCOMPARE(view().time_bar().text(), QStringLiteral("1:15"));
        QCOMPARE(view().time_bar().grab().toImage().pixelColor(30, 3), QColor(192, 192, 192));  // no fill
        frame().command(CMD_PAUSE);
        QCOMPARE(view().time_bar().text(), QStringLiteral("1:15"));
        frame().command(CMD_PAUSE);
        frame().command(CMD_STOP);
        advance(200);
        QCOMPARE(view().state(), ViewState::Ready);
        QVERIFY(doc().play_time_ms() > 74000);
        QCOMPARE(view().time_bar().text(), QStringLiteral("0%"));
        QCOMPARE(frame().pane_text(1), QString::asprintf("%.2f Seconds", doc().play_time_ms() / 1000.0));
    }

    void the_input_device_is_chosen_remembered_and_listened_to()
    {
        namespace vw = hl::devices::virtual_wave;
        const auto restore = qScopeGuard([] {
            vw::configure(vw::Config{});
            vw::release();
            // The settings of the process outlive the file that init() removes.
            program_settings().remove(QStringLiteral("Recording-Options/input-device"));
        });
        vw::Config config;
        config.inputs.resize(2);
        config.inputs[0].name = "Desk Microphone";
        config.inputs[1].name = "Headset";
        vw::configure(config);

        // The meter listens while idle, and lets go of the input for Record.
        frame().action(CMD_SHOW_INPUT_LEVEL)->trigger();
        QVERIFY(view().input_monitoring());
        advance(300);
        QVERIFY(view().level_meter().level() > 15000);
        log_.clear();
        frame().command(CMD_RECORD);
        QCOMPARE(view().state(), ViewState::Recording);
        QVERIFY(!view().input_monitoring());
        QVERIFY(!log_.join(QLatin1Char(',')).contains(QStringLiteral("set %1=").arg(PARAM_INPUT_DEVICE)));
        advance(1000);
        frame().command(CMD_STOP);
        advance(200);
        QVERIFY(view().input_monitoring());

        // Input Device... lists the devices by their names; the choice reaches the recorder.
        QStringList offered;
        when_modal([&offered](QWidget *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            QVERIFY(input != nullptr);
            offered = input->comboBoxItems();
            input->setTextValue(QStringLiteral("Headset"));
            input->accept();
        });
        frame().command(CMD_INPUT_DEVICE);
        QCOMPARE(offered, (QStringList{QStringLiteral("Desk Microphone"), QStringLiteral("Headset")}));
        QVERIFY(view().input_monitoring());
        doc().new_document();
        log_.clear();
        frame().command(CMD_RECORD);
        QVERIFY(log_.contains(QStringLiteral("set %1=1").arg(PARAM_INPUT_DEVICE)));
        advance(500);
        frame().command(CMD_STOP);
        advance(200);

        // Remembered between runs; gone, it gives way to the default with a message.
        frame().action(CMD_SHOW_INPUT_LEVEL)->trigger();
        QVERIFY(!view().input_monitoring());
        config.inputs.pop_back();
        vw::configure(config);
        cleanup();
        app_ = std::make_unique<CHlrecApp>(std::make_unique<WatchedRecorder>(log_));
        QVERIFY(app_->start(QString()));
        QCoreApplication::processEvents();
        QString said;
        when_modal([&said](QWidget *box) {
            said = box_text(box);
            click_button(box, QStringLiteral("OK"));
        });
        frame().command(CMD_RECORD);
        QCOMPARE(said, QStringLiteral("The Harborlark Recorder: The input device \"Headset\" is not there any more.\n"
                                      "The default input is used."));
        QCOMPARE(view().state(), ViewState::Recording);
        frame().command(CMD_STOP);
        advance(200);

        // The meter listens to the chosen input, not to another: one that does not open says so.
        config.inputs[0].fails_to_open = true;
        vw::configure(config);
        when_modal([](QWidget *dialog) {
            static_cast<QInputDialog *>(dialog)->setTextValue(QStringLiteral("Desk Microphone"));
            static_cast<QInputDialog *>(dialog)->accept();
        });
        frame().command(CMD_INPUT_DEVICE);
        said.clear();
        when_modal([&said](QWidget *box) {
            said = box_text(box);
            click_button(box, QStringLiteral("OK"));
        });
        frame().action(CMD_SHOW_INPUT_LEVEL)->trigger();
        QCOMPARE(said, QStringLiteral("The Harborlark Recorder: Sorry! The input device cannot be opened to show its "
                                      "level."));
        QVERIFY(!frame().action(CMD_SHOW_INPUT_LEVEL)->isChecked());
        QVERIFY(!view().input_monitoring());
    }

    void pause_holds_the_recording_and_record_goes_on_with_it()
    {
        frame().show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame()));
        QAction *pause = frame().action(CMD_PAUSE);
        QVERIFY(!pause->isEnabled());
        QCOMPARE(pause->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
        frame().command(CMD_RECORD);
        QVERIFY(pause->isEnabled());
        advance(3000);
        log_.clear();
        QTest::keyClick(&frame(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(log_, QStringList{QStringLiteral("pause 1")});
        QVERIFY(view().paused());
        QVERIFY(pause->isChecked());
        QCOMPARE(frame().pane_text(0), QStringLiteral("Paused"));
        QVERIFY(view().record_button().isEnabled());
        QCOMPARE(view().time_readout(), QStringLiteral("0:03.0 / 0:20.0"));

        // Paused time does not count toward the limit, on screen or in the recorder.
        advance(30000);
        QCOMPARE(view().state(), ViewState::Recording);
        QCOMPARE(doc().busy_state(), uint16_t{STATUS_RECORDING});
        QCOMPARE(view().time_readout(), QStringLiteral("0:03.0 / 0:20.0"));

        view().record_button().click();
        QCOMPARE(log_.last(), QStringLiteral("pause 0"));
        QVERIFY(!view().paused());
        QCOMPARE(frame().pane_text(0), QStringLiteral("Recording..."));
        QVERIFY(!view().record_button().isEnabled());
        advance(2000);
        QCOMPARE(view().time_readout(), QStringLiteral("0:05.0 / 0:20.0"));
        frame().command(CMD_STOP);
        advance(200);
        QCOMPARE(view().state(), ViewState::Ready);
        QVERIFY2(std::abs(doc().play_time_ms() - 5000) < 200, qPrintable(QString::number(doc().play_time_ms())));
        QVERIFY(!pause->isEnabled());
        QVERIFY(!pause->isChecked());

        // Stop while paused ends the recording as well.
        doc().new_document();  // the first take goes unsaved
        frame().command(CMD_RECORD);
        advance(1000);
        frame().command(CMD_PAUSE);
        frame().command(CMD_STOP);
        advance(200);
        QCOMPARE(view().state(), ViewState::Ready);
        QVERIFY(!view().paused());
    }

    void export_cleans_up_and_evens_the_loudness_when_asked_and_remembers_it()
    {
        const ExportFormat wav = *export_format_for("wav");
        record_for(3000);
        QVERIFY(doc().export_to(file(QStringLiteral("plain.wav")), wav));
        const SoundInfo plain = read_back(file(QStringLiteral("plain.wav")));

        QVERIFY(!frame().action(CMD_EXPORT_EVEN_LOUDNESS)->isChecked());
        frame().action(CMD_EXPORT_EVEN_LOUDNESS)->trigger();
        QVERIFY(doc().export_voice().loudness);
        QVERIFY(doc().export_to(file(QStringLiteral("even.wav")), wav));
        const SoundInfo even = read_back(file(QStringLiteral("even.wav")));
        QCOMPARE(even.frames, plain.frames);
        const std::vector<int16_t> samples(even.samples.begin(), even.samples.end());
        const hl::voice::Loudness measured = *hl::voice::measure_loudness(samples, even.rate, even.channels);
        QVERIFY2(std::abs(measured.integrated + 16.0) < 0.5, std::to_string(measured.integrated).c_str());
        QVERIFY(measured.true_peak <= -1.0);

        frame().command(CMD_EXPORT_CLEAN_UP_VOICE);
        QVERIFY(doc().export_voice().clean);
        QVERIFY(doc().export_to(file(QStringLiteral("clean.wav")), wav));
        const SoundInfo clean = read_back(file(QStringLiteral("clean.wav")));
        QCOMPARE(clean.frames, plain.frames);
        QVERIFY(clean.samples != even.samples);

        run_again();
        QVERIFY(frame().action(CMD_EXPORT_CLEAN_UP_VOICE)->isChecked());
        QVERIFY(frame().action(CMD_EXPORT_EVEN_LOUDNESS)->isChecked());
        QVERIFY(doc().export_voice().clean && doc().export_voice().loudness);
    }

    void a_killed_recording_is_offered_at_start_and_opened_modified()
    {
        cleanup();
        const QString state = home_.filePath(QStringLiteral("state/harborlark/recordings"));
        QDir(state).removeRecursively();
        QProcess recording;
        recording.start(QStringLiteral(HL_CLI), {QStringLiteral("record"), file(QStringLiteral("never.lbr")),
                                                 QStringLiteral("--seconds"), QStringLiteral("60")});
        QVERIFY(recording.waitForStarted());
        const bool recorded = hl::testing::wait_until_recording(QFile::encodeName(state).toStdString(), 1, 32);
        if (recorded)
            QTest::qWait(2500);
        recording.kill();  // SIGKILL
        QVERIFY(recorded);
        QVERIFY(recording.waitForFinished());
        QCOMPARE(QDir(state).entryList(QDir::Files).size(), 1);

        QString asked, details;
        when_modal([&asked, &details](QWidget *box) {
            asked = box_text(box);
            details = static_cast<QMessageBox *>(box)->informativeText();
            click_button(box, QStringLiteral("Yes"));
        });
        auto recorder = std::make_unique<WatchedRecorder>(log_);
        recorder_ = recorder.get();
        app_ = std::make_unique<CHlrecApp>(std::move(recorder));
        QVERIFY(app_->start(QString()));
        QTRY_COMPARE(asked, QStringLiteral("The Harborlark Recorder: A recording was interrupted. Recover it?"));
        // When and how long, as `recover --list` says it.
        QVERIFY2(QRegularExpression(QStringLiteral("^Recorded \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, "
                                                   "0:0[1-9]\\.\\d long \\(LBR \\d+ kbit/s\\)\\.$"))
                     .match(details)
                     .hasMatch(),
                 qPrintable(details));
        QVERIFY(doc().is_recovered());
        QVERIFY(doc().is_modified());
        QCOMPARE(view().state(), ViewState::Ready);
        QVERIFY(doc().play_time_ms() > 1500);
        QCOMPARE(frame().windowTitle(), QStringLiteral("The Harborlark Recorder - ZidIviz"));
        QVERIFY(hl::engine::left_recordings().empty());  // ours now

        choose_file(file(QStringLiteral("rescued")));
        frame().command(CMD_FILE_SAVE);
        QVERIFY(QFileInfo(file(QStringLiteral("rescued.LBR"))).size() > 32);
        QVERIFY(!doc().is_modified());
        QCOMPARE(QDir(state).entryList(QDir::Files).size(), 0);
    }
};

QTEST_MAIN(RecorderGuiTest)
#include "recorder_gui_test.moc"
