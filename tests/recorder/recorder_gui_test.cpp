// The recorder program end to end: the real media library on the virtual
// audio backend, driven by the platform's manual clock.
#include "recorder/app.h"
#include "recorder/bitmap_button.h"
#include "recorder/document.h"
#include "recorder/main_frame.h"
#include "recorder/resources.h"
#include "recorder/time_gauge.h"
#include "recorder/view.h"

#include "common/status.h"
#include "engine/hlsound.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "tests/support/save_targets.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

using namespace hlrec;

namespace {

// Passes every call to the media library and notes it, so tests see what the
// document asked in which order.
class WatchedRecorder final : public RecorderApi {
public:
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
    uint16_t play(uint16_t w, uint16_t id, uint16_t on) override
    {
        log_ << QStringLiteral("play %1").arg(on);
        return real_->play(w, id, on);
    }
    uint16_t load(uint16_t w, uint16_t id, MediaLocator *source) override
    {
        log_ << QStringLiteral("load %1").arg(QString::fromUtf8(static_cast<const char *>(source->data),
                                                                 static_cast<int>(source->size)));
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
    const quint32 samples = static_cast<quint32>(milliseconds) * 8;
    QByteArray data;
    for (quint32 i = 0; i < samples; ++i) {
        const qint16 s = static_cast<qint16>((i % 16 < 8) ? 8000 : -8000);
        data.append(static_cast<char>(s & 0xff)).append(static_cast<char>((s >> 8) & 0xff));
    }
    auto le32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
        return b;
    };
    auto le16 = [](quint16 v) { return QByteArray{1, static_cast<char>(v & 0xff)} + QByteArray{1, static_cast<char>(v >> 8)}; };
    QByteArray file = "RIFF" + le32(36 + static_cast<quint32>(data.size())) + "WAVEfmt " + le32(16) + le16(1) +
                      le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16) + "data" +
                      le32(static_cast<quint32>(data.size())) + data;
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(file), file.size());
}

// Waits for the next modal dialog or message box and lets act answer it.
void when_modal(std::function<void(QWidget *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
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
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button %1").arg(text)));
}

QString box_text(QWidget *modal)
{
    auto *box = qobject_cast<QMessageBox *>(modal);
    return box ? box->windowTitle() + QStringLiteral(": ") + box->text() : QString();
}

}  // namespace

class RecorderGuiTest : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QStringList log_;
    WatchedRecorder *recorder_ = nullptr;
    std::unique_ptr<CHlrecApp> app_;
    uint32_t now_ = 0;

    CMainFrame &frame() { return app_->frame(); }
    CHlrecView &view() { return frame().view(); }
    CHlrecDoc &doc() { return app_->document(); }
    QString file(const QString &name) const { return home_.filePath(name); }

    void advance(uint32_t ms)
    {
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
        advance(200);
        QCOMPARE(view().state(), ViewState::Ready);
    }

    void open(const QString &path)
    {
        QVERIFY(frame().open_document(path));
        QCOMPARE(view().state(), ViewState::Ready);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        qputenv("XDG_RUNTIME_DIR", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toUtf8());
        hl::platform::use_manual_clock(0);
    }

    void init()
    {
        log_.clear();
        auto recorder = std::make_unique<WatchedRecorder>(log_);
        recorder_ = recorder.get();
        app_ = std::make_unique<CHlrecApp>(std::move(recorder));
        QVERIFY(app_->start(QString()));
        QCoreApplication::processEvents();  // the posted start-up commands
    }

    void cleanup()
    {
        if (app_)
            app_->document().new_document();  // nothing left to ask about on close
        app_.reset();
    }

    void starts_empty_with_20_seconds_and_low()
    {
        QVERIFY(!view().play_button().isEnabled());
        QVERIFY(!view().stop_button().isEnabled());
        QVERIFY(view().record_button().isEnabled());
        QVERIFY(view().open_button().isEnabled());
        QCOMPARE(frame().pane_text(0), QStringLiteral("Ready"));
        QVERIFY(frame().action(CMD_LIMIT_20)->isChecked());
        QVERIFY(frame().action(CMD_QUALITY_LOW)->isChecked());
        QVERIFY(!frame().action(CMD_LIMIT_30)->isChecked());
        QCOMPARE(frame().action(CMD_QUALITY_LOW)->text(), QStringLiteral("&Low (Small File)\t8.0 kbs"));
        QCOMPARE(frame().windowTitle(), QStringLiteral("The Harborlark Recorder - ZidIviz"));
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
        const QStringList expected = {QStringLiteral("set %1=3").arg(PARAM_QUALITY),
                                      QStringLiteral("set %1=45000").arg(PARAM_TIME_LIMIT),
                                      QStringLiteral("set %1=1026").arg(PARAM_NOTIFY_MESSAGE),
                                      QStringLiteral("record 1")};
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
        advance(21000);
        QCOMPARE(view().state(), ViewState::Ready);
        QCOMPARE(frame().pane_text(0), QStringLiteral("Ready"));
        QVERIFY(view().play_button().isEnabled());
        QCOMPARE(view().time_bar().position(), 0);
        QCOMPARE(doc().busy_state(), uint16_t{STATUS_IDLE});
        QVERIFY(doc().play_time_ms() > 19000);
    }

    void stop_ends_recording_and_playback_to_its_end()
    {
        record_for(2000);
        QVERIFY(log_.contains(QStringLiteral("record 0")));
        const int32_t play_time = doc().play_time_ms();
        QVERIFY(play_time > 1500 && play_time <= 2100);

        frame().command(CMD_PLAY);
        QCOMPARE(view().state(), ViewState::Playing);
        QCOMPARE(frame().pane_text(0), QStringLiteral("Playing..."));
        advance(1100);
        QCOMPARE(view().time_bar().position(), 1);
        advance(static_cast<uint32_t>(play_time) + 500);
        QCOMPARE(view().state(), ViewState::Ready);
        QCOMPARE(view().time_bar().position(), 0);
    }

    void the_bar_is_half_full_15_seconds_into_30()
    {
        frame().command(CMD_LIMIT_30);
        frame().command(CMD_RECORD);
        advance(15000);
        QCOMPARE(view().time_bar().percent(), 50);
        QCOMPARE(frame().pane_text(1), QStringLiteral("30.00 Seconds"));
        const QImage bar = view().time_bar().grab().toImage();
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
        QCOMPARE(view().time_bar().range(), 3);
        frame().command(CMD_PLAY);
        advance(3050);
        QCOMPARE(view().time_bar().percent(), 100);
        advance(300);
        QCOMPARE(view().time_bar().percent(), 100);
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
        when_modal([&asked](QWidget *dialog) {
            asked = dialog->findChild<QLabel *>()->text();
            click_button(dialog, QStringLiteral("No"));
        });
        QVERIFY(!frame().open_document(file(QStringLiteral("long.wav"))));
        QCOMPARE(asked, QStringLiteral("Do you wish to Stop Playing the currently playing sound"));
        QCOMPARE(view().state(), ViewState::Playing);
        QCOMPARE(doc().busy_state(), uint16_t{STATUS_PLAYING});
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
        recorder_->save_status = STATUS_WRITE_FAILED;
        QString said;
        when_modal([&said](QWidget *box) {
            said = box_text(box);
            click_button(box, QStringLiteral("OK"));
        });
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
        QCOMPARE(b.readAll(), a.readAll());
        QCOMPARE(log_, QStringList{QStringLiteral("load %1").arg(copy)});

        // Under its own name, spelled another way too: nothing to save, then the path.
        for (const QString &same : {original, home_.path() + QStringLiteral("/./voice.wav")}) {
            QStringList said;
            when_modal([&said](QWidget *box) {
                said << box_text(box);
                when_modal([&said](QWidget *second) {
                    said << box_text(second);
                    click_button(second, QStringLiteral("OK"));
                });
                click_button(box, QStringLiteral("OK"));
            });
            open(original);
            QVERIFY(doc().save(same));
            QCOMPARE(said, (QStringList{QStringLiteral("The Harborlark Recorder: Sorry! Nothing to Save!"),
                                        QStringLiteral(": ") + same}));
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
                if (!expected)
                    when_modal([&said](QWidget *box) {
                        said = box_text(box);
                        click_button(box, QStringLiteral("OK"));
                    });
                const bool saved = doc().save(QString::fromStdString(target));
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
        SendMessage(window, WM_RECORDER_START_AT, 0, MAKELPARAM(2, 1));
        QCOMPARE(log_, QStringList{QStringLiteral("set %1=5000").arg(PARAM_START_POSITION)});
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
        QVERIFY(!frame().open_document(file(QStringLiteral("other.wav"))));
        QCOMPARE(asked, QStringLiteral("The Harborlark Recorder: Save changes to ZidIviz?"));
        QVERIFY(doc().recorded());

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
        QCOMPARE(said, QStringLiteral("The Harborlark Recorder: Sorry! This file cannot be played."));
        QCOMPARE(view().state(), ViewState::Empty);
    }

    void help_hit_test_names_the_child()
    {
        QCOMPARE(view().help_hit_test(view().record_button().geometry().center()), 73536);
        QCOMPARE(view().help_hit_test(view().time_bar().geometry().center()), 65536 + 30);
        QCOMPARE(view().help_hit_test(QPoint(2, 2)), 131074);
    }
};

QTEST_MAIN(RecorderGuiTest)
#include "recorder_gui_test.moc"
