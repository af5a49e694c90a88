#include "recorder/main_frame.h"

#include "recorder/accessibility.h"
#include "recorder/dialogs.h"
#include "recorder/document.h"
#include "recorder/file_dialogs.h"
#include "recorder/input_monitor.h"
#include "recorder/program_settings.h"
#include "recorder/resources.h"
#include "recorder/takes.h"
#include "recorder/view.h"

#include "common/play_time_text.h"
#include "common/records.h"
#include "engine/hlsound.h"
#include "engine/recording_store.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QMimeData>
#include <QScreen>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QWhatsThis>

#include <array>

namespace hlrec {

namespace {

struct Choice {
    int command;
    int value;
};
// Seconds; No Limit is the engine's own value.
constexpr std::array<Choice, 5> TIME_LIMITS{{{CMD_LIMIT_20, 20},
                                             {CMD_LIMIT_30, 30},
                                             {CMD_LIMIT_45, 45},
                                             {CMD_LIMIT_60, 60},
                                             {CMD_LIMIT_NONE, TIME_LIMIT_NONE}}};
constexpr std::array<Choice, 4> QUALITIES{
    {{CMD_QUALITY_LOW, 1}, {CMD_QUALITY_GOOD, 2}, {CMD_QUALITY_VERY_GOOD, 3}, {CMD_QUALITY_RADIO, 4}}};

template <std::size_t N>
const Choice *find_choice(const std::array<Choice, N> &choices, int command)
{
    for (const Choice &choice : choices)
        if (choice.command == command)
            return &choice;
    return nullptr;
}

constexpr int RECENT_FIRST = CMD_RECENT_FILE;
constexpr int HINT_MS = 10000;

const QString LIMIT_KEY = QStringLiteral("Recording-Options/time-limit");
const QString QUALITY_KEY = QStringLiteral("Recording-Options/quality");
const QString KEEP_KEY = QStringLiteral("Recording-Options/keep-every-recording");
const QString INPUT_KEY = QStringLiteral("Recording-Options/input-device");
const QString CLEAN_UP_VOICE_KEY = QStringLiteral("Recording-Options/clean-up-voice");
const QString EXPORT_CLEAN_UP_VOICE_KEY = QStringLiteral("Export/clean-up-voice");
const QString EXPORT_EVEN_LOUDNESS_KEY = QStringLiteral("Export/even-loudness");

// The command of the remembered choice, or the first run's.
template <std::size_t N>
int remembered(const QString &key, const std::array<Choice, N> &choices, int first_run)
{
    const int command = program_settings().value(key, first_run).toInt();
    return find_choice(choices, command) ? command : first_run;
}

// The first local file among dropped URLs.
QString dropped_file(const QMimeData *data)
{
    if (data == nullptr)
        return {};
    // Folders and remote addresses are skipped. If several files are dropped, only the first is
    // used.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            return url.toLocalFile();
    return {};
}

}  // namespace

CMainFrame::CMainFrame(CHlrecDoc &document) : document_(document)
{
    setWindowIcon(QIcon(QStringLiteral(":/hlrec/hlrec.svg")));
    setAcceptDrops(true);
    document_.set_dialog_parent(this);
    build_menus();
    build_status_bar();

    view_ = new CHlrecView(document_, this);
    view_->new_document = [this] { return new_document(); };
    view_->before_recording = [this] { document_.set_input_device(input_device()); };
    setCentralWidget(view_);
    connect(view_, &CHlrecView::status_changed, this,
            [this](const QString &pane0, const QString &pane1, bool prompts_allowed) {
                prompts_allowed_ = prompts_allowed;
                statusBar()->clearMessage();  // a hint gives way to what the recorder does now
                action(CMD_PAUSE)->setEnabled(view_->state() == ViewState::Recording);
                action(CMD_PAUSE)->setChecked(view_->paused());
                pane0_->setText(pane0);
                pane1_->setText(pane1);
            });
    connect(view_, &CHlrecView::open_requested, this, [this] { post_command(CMD_FILE_OPEN); });
    connect(view_, &CHlrecView::recording_finished, this, &CMainFrame::keep_take);
    connect(&document_, &CHlrecDoc::title_changed, this, &CMainFrame::update_title);
    connect(&document_, &CHlrecDoc::updated, view_, &CHlrecView::on_update);

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The top left corner of the screen, below any panel there, so the title bar is on screen.
    move(screen()->availableGeometry().topLeft());

    // A first run starts with 20 seconds and quality Low; later runs where the last one ended.
    post_command(remembered(LIMIT_KEY, TIME_LIMITS, CMD_LIMIT_20));
    post_command(remembered(QUALITY_KEY, QUALITIES, CMD_QUALITY_LOW));
    set_voice_cleanup(program_settings().value(CLEAN_UP_VOICE_KEY, false).toBool());
    set_export_voice({program_settings().value(EXPORT_CLEAN_UP_VOICE_KEY, false).toBool(),
                      program_settings().value(EXPORT_EVEN_LOUDNESS_KEY, false).toBool()});
    document_.new_document();
    view_->on_update(HINT_NONE);
    update_title();
}

QAction *CMainFrame::add_action(QMenu *menu, const QString &text, int command, const QKeySequence &key)
{
    QAction *action = menu->addAction(text);
    action->setShortcut(key);
    keep_shortcut_out_of_name(action);
    action->setStatusTip(command_prompt(command));
    action->setWhatsThis(command_prompt(command));
    connect(action, &QAction::triggered, this, [this, command] { this->command(command); });
    actions_.insert(command, action);
    return action;
}

void CMainFrame::build_menus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    add_action(file, QStringLiteral("&Open\tCtrl+O"), CMD_FILE_OPEN, QKeySequence(Qt::CTRL | Qt::Key_O));
    add_action(file, QStringLiteral("&Save\tCtrl+S"), CMD_FILE_SAVE, QKeySequence(Qt::CTRL | Qt::Key_S));
    add_action(file, QStringLiteral("Save &As"), CMD_FILE_SAVE_AS);
    add_action(file, QStringLiteral("&Export\u2026"), CMD_FILE_EXPORT);
    add_action(file, QStringLiteral("Open Recordings &Folder"), CMD_OPEN_TAKES_FOLDER);
    file->addSeparator();
    recent_menu_ = file;
    file->addSeparator();
    add_action(file, QStringLiteral("E&xit"), CMD_APP_EXIT);
    fill_recent_menu();

    // Ctrl+N makes a new, empty document although the menu has no such item.
    auto *new_document = new QAction(this);
    new_document->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(new_document, &QAction::triggered, this, [this] { command(CMD_FILE_NEW); });
    addAction(new_document);

    QMenu *options = menuBar()->addMenu(QStringLiteral("&Recording-Options"));
    QMenu *limit = options->addMenu(QStringLiteral("&Time-Limit"));
    QMenu *quality = options->addMenu(QStringLiteral("&Quality"));
    auto group = [this](QMenu *menu, const auto &choices, const QStringList &texts) {
        auto *actions = new QActionGroup(this);
        for (std::size_t i = 0; i < choices.size(); ++i) {
            QAction *action = add_action(menu, texts[static_cast<int>(i)], choices[i].command);
            action->setCheckable(true);
            actions->addAction(action);
        }
    };
    group(limit, TIME_LIMITS,
          {QStringLiteral("&20 Seconds"), QStringLiteral("&30 Seconds"), QStringLiteral("&45 Seconds"),
           QStringLiteral("&60 Seconds"), QStringLiteral("&No Limit")});
    group(quality, QUALITIES,
          {QStringLiteral("&Low (Small File)\t8.0 kbs"), QStringLiteral("&Good\t9.0 kbs"),
           QStringLiteral("&Very Good\t12.0 kbs"), QStringLiteral("&Radio\t16.0 kbs")});
    options->addSeparator();
    add_action(options, QStringLiteral("Clean &Up Voice"), CMD_CLEAN_UP_VOICE)->setCheckable(true);
    QMenu *export_options = options->addMenu(QStringLiteral("&Export"));
    add_action(export_options, QStringLiteral("Clean Up &Voice"), CMD_EXPORT_CLEAN_UP_VOICE)->setCheckable(true);
    add_action(export_options, QStringLiteral("Even &Loudness"), CMD_EXPORT_EVEN_LOUDNESS)->setCheckable(true);

    options->addSeparator();
    // No accelerator of the classic window uses Ctrl+Shift+P.
    QAction *pause = add_action(options, QStringLiteral("&Pause Recording"), CMD_PAUSE,
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    pause->setCheckable(true);
    pause->setEnabled(false);
    add_action(options, QStringLiteral("&Input Device\u2026"), CMD_INPUT_DEVICE);
    add_action(options, QStringLiteral("Show Input &Level"), CMD_SHOW_INPUT_LEVEL)->setCheckable(true);
    QAction *keep = add_action(options, QStringLiteral("&Keep Every Recording"), CMD_KEEP_EVERY_RECORDING);
    keep->setCheckable(true);
    keep->setChecked(program_settings().value(KEEP_KEY, false).toBool());

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    add_action(help, QStringLiteral("Available &Help Topics"), CMD_HELP_INDEX, QKeySequence(Qt::Key_F1));
    add_action(help, QStringLiteral("Help On What You &Click!"), CMD_HELP_CONTEXT,
               QKeySequence(Qt::SHIFT | Qt::Key_F1));
    add_action(help, QStringLiteral("What Dose This Program Do?"), CMD_WHAT_DOES_IT_DO)->setEnabled(false);
    add_action(help, QStringLiteral("&About Hlrec..."), CMD_APP_ABOUT);
}

// The recent files sit between the two separators after "Save As".
void CMainFrame::fill_recent_menu()
{
    for (int i = 0; i < RecentFiles::CAPACITY; ++i) {
        // The old items are found by id, so the other File items are left alone. Deletion is
        // deferred because this can run from inside the triggered signal of one of these very
        // actions, when a recent file is opened.
        if (QAction *old = actions_.take(RECENT_FIRST + i)) {
            recent_menu_->removeAction(old);
            old->deleteLater();
        }
    }
    QAction *exit_separator = nullptr;
    const QList<QAction *> items = recent_menu_->actions();
    // Searching from the end finds the separator before Exit rather than the one after Export.
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
        if (items[i]->isSeparator()) {
            exit_separator = items[i];
            break;
        }
    }
    const QStringList &paths = recent_.paths();
    // Runs at least once, so an empty list still shows one disabled "Recent File" item.
    for (int i = 0; i < std::max<int>(1, static_cast<int>(paths.size())); ++i) {
        const int id = RECENT_FIRST + i;
        const QString text =
            paths.isEmpty() ? QStringLiteral("Recent File") : recent_.menu_text(i, recent_menu_->fontMetrics());
        auto *action = new QAction(text, recent_menu_);
        action->setStatusTip(command_prompt(CMD_RECENT_FILE));
        action->setWhatsThis(command_prompt(CMD_RECENT_FILE));
        if (!paths.isEmpty())
            action->setToolTip(paths[i]);
        action->setEnabled(!paths.isEmpty());
        connect(action, &QAction::triggered, this, [this, id] { command(id); });
        // Inserting each item before the same separator keeps them in list order.
        recent_menu_->insertAction(exit_separator, action);
        actions_.insert(id, action);
    }
}

void CMainFrame::build_status_bar()
{
    pane0_ = readable_label(this);
    pane0_->setText(IDLE_TEXT);
    pane0_->setMinimumWidth(100);
    pane0_->setAccessibleName(QStringLiteral("Status"));
    pane0_->setWhatsThis(
        QStringLiteral("Status: what the recorder is doing, or what the menu item under the "
                       "mouse does."));
    pane1_ = readable_label(this);
    pane1_->setAccessibleName(QStringLiteral("Time limit or play time"));
    pane1_->setWhatsThis(QStringLiteral("The time limit while recording, else the length of the sound."));
    pane1_->setFixedWidth(QFontMetrics(pane1_->font()).horizontalAdvance(QStringLiteral("XXX.XX Seconds")));
    statusBar()->addWidget(pane0_, 1);
    statusBar()->addWidget(pane1_);
    statusBar()->setSizeGripEnabled(false);
}

QString CMainFrame::pane_text(int pane) const { return pane == 0 ? pane0_->text() : pane1_->text(); }

// Menu prompts fill pane 0 only while nothing runs; otherwise it keeps
// "Recording..." or "Playing...".
bool CMainFrame::event(QEvent *event)
{
    // Status tips are consumed here, because QMainWindow would show them as a temporary status bar
    // message that hides pane 0. An empty tip arrives when the mouse leaves an item and brings the
    // idle text back.
    if (event->type() == QEvent::StatusTip) {
        if (prompts_allowed_) {
            const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
            pane0_->setText(tip.isEmpty() ? IDLE_TEXT : tip);
        }
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::post_command(int id)
{
    // Runs the command after the current handler has returned to the event loop. With this window
    // as context, the call is dropped if the window is gone by then.
    QTimer::singleShot(0, this, [this, id] { command(id); });
}

void CMainFrame::command(int id)
{
    if (id >= RECENT_FIRST && id < RECENT_FIRST + RecentFiles::CAPACITY) {
        const int index = id - RECENT_FIRST;
        if (index >= recent_.paths().size())
            return;
        // An entry that no longer opens goes; one the user only cancelled stays.
        const QString path = recent_.paths()[index];
        if (!open_document(path) && document_.file_refused()) {
            recent_.remove(path);
            fill_recent_menu();
        }
        return;
    }
    if (find_choice(TIME_LIMITS, id)) {
        set_time_limit(id);
        return;
    }
    if (find_choice(QUALITIES, id)) {
        set_quality(id);
        return;
    }
    switch (id) {
    case CMD_RECORD: view_->on_record(); break;
    case CMD_PLAY: view_->on_play(); break;
    case CMD_STOP: view_->on_stop(); break;
    case CMD_OPEN_BUTTON: post_command(CMD_FILE_OPEN); break;
    case CMD_FILE_OPEN:
        if (const QString path = ask_open_path(this, dialog_folder(document_.path_name())); !path.isEmpty())
            open_document(path);
        break;
    case CMD_FILE_NEW: new_document(); break;
    case CMD_FILE_SAVE: save(); break;
    case CMD_FILE_SAVE_AS: save_as(); break;
    case CMD_FILE_EXPORT: export_sound(); break;
    case CMD_KEEP_EVERY_RECORDING: program_settings().setValue(KEEP_KEY, action(id)->isChecked()); break;
    case CMD_OPEN_TAKES_FOLDER: open_takes_folder(); break;
    case CMD_INPUT_DEVICE: choose_input_device(); break;
    case CMD_PAUSE: view_->toggle_pause(); break;
    case CMD_SHOW_INPUT_LEVEL: show_input_level(); break;
    case CMD_CLEAN_UP_VOICE: set_voice_cleanup(!document_.voice_cleanup()); break;
    case CMD_EXPORT_CLEAN_UP_VOICE:
        set_export_voice({!document_.export_voice().clean, document_.export_voice().loudness});
        break;
    case CMD_EXPORT_EVEN_LOUDNESS:
        set_export_voice({document_.export_voice().clean, !document_.export_voice().loudness});
        break;
    case CMD_APP_EXIT: close(); break;
    case CMD_APP_ABOUT: AboutDialog(this).exec(); break;
    case CMD_HELP_INDEX: show_help_topics(); break;
    case CMD_HELP_CONTEXT: QWhatsThis::enterWhatsThisMode(); break;
    default: break;
    }
}

void CMainFrame::check_in_group(int command)
{
    // Needed when the command was posted rather than clicked, as at start-up. setChecked() does
    // not emit triggered, so the command is not run a second time.
    if (QAction *chosen = action(command); chosen && !chosen->isChecked())
        chosen->setChecked(true);  // the exclusive group unchecks the others
}

void CMainFrame::set_time_limit(int command)
{
    check_in_group(command);
    const int seconds = find_choice(TIME_LIMITS, command)->value;
    if (seconds == TIME_LIMIT_NONE) {
        document_.set_time_limit(TIME_LIMIT_NONE);
    } else {
        document_.set_time_limit(seconds * 1000);
        view_->set_time_range(seconds);
    }
    program_settings().setValue(LIMIT_KEY, command);
}

void CMainFrame::set_voice_cleanup(bool on)
{
    document_.set_voice_cleanup(on);
    action(CMD_CLEAN_UP_VOICE)->setChecked(on);
    program_settings().setValue(CLEAN_UP_VOICE_KEY, on);
}

void CMainFrame::set_export_voice(const ExportVoice &voice)
{
    document_.set_export_voice(voice);
    action(CMD_EXPORT_CLEAN_UP_VOICE)->setChecked(voice.clean);
    action(CMD_EXPORT_EVEN_LOUDNESS)->setChecked(voice.loudness);
    program_settings().setValue(EXPORT_CLEAN_UP_VOICE_KEY, voice.clean);
    program_settings().setValue(EXPORT_EVEN_LOUDNESS_KEY, voice.loudness);
}

void CMainFrame::set_quality(int command)
{
    check_in_group(command);
    // Takes effect at the next recording, when the document passes its quality to the recorder. As
    // with the time limit, the command has to be one from the table.
    document_.set_quality(find_choice(QUALITIES, command)->value);
    program_settings().setValue(QUALITY_KEY, command);
}

bool CMainFrame::new_document()
{
    if (!save_modified())
        return false;
    document_.new_document();
    return true;
}

// Asks before an unsaved recording is lost; false when the user cancels.
bool CMainFrame::save_modified()
{
    if (!document_.is_modified())
        return true;
    const auto answer =
        QMessageBox::question(this, APP_TITLE, QStringLiteral("Save changes to %1?").arg(document_.title()),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    // No goes on without saving. Yes depends on the save, so cancelling the file dialog or a
    // failed write also stops whatever was about to replace the document.
    return answer == QMessageBox::No || save();
}

bool CMainFrame::save()
{
    // A new recording in an untitled document, or a recovered one, has no name yet and has to ask
    // for it.
    if (document_.path_name().isEmpty())
        return save_as();
    return document_.save(document_.path_name());
}

bool CMainFrame::save_as()
{
    // Asked before the name, so that the recording is whole when it is saved.
    if (!document_.stop_recording_first())
        return false;
    const QString asked =
        ask_save_path(this, dialog_folder(document_.path_name()), document_.title(), document_.file_type());
    if (asked.isEmpty())
        return false;
    const bool lbr = document_.file_type() == FILE_LBR;
    const QString path = lbr ? recording_save_path(asked) : asked;
    if (!may_replace(this, asked, path) || !document_.save(path))
        return false;
    if (document_.wrote_file()) {
        recent_.add(path);
        fill_recent_menu();
        // Over the whole bar for a while: the panes are too narrow for it.
        if (path != asked)
            statusBar()->showMessage(QStringLiteral("Saved as LBR. Other formats: File > Export\u2026"), HINT_MS);
    }
    return true;
}

bool CMainFrame::export_sound()
{
    if (!document_.stop_recording_first())
        return false;
    const std::optional<ExportChoice> choice =
        ask_export_path(this, dialog_folder(document_.path_name()), document_.title());
    return choice && document_.export_to(choice->path, choice->format);
}

// With "Keep Every Recording", a finished take is saved at once under a name of its time, and
// the document is that file.
void CMainFrame::keep_take()
{
    if (!action(CMD_KEEP_EVERY_RECORDING)->isChecked())
        return;
    const QString folder = takes_folder();
    if (!QDir().mkpath(folder)) {
        show_message(this, QStringLiteral("Sorry! Could not Save the File\n%1 cannot be made.").arg(folder), APP_TITLE);
        return;
    }
    const QString path = take_path(folder, QDateTime::currentDateTime());
    if (!document_.save(path) || !document_.wrote_file())
        return;
    recent_.add(path);
    fill_recent_menu();
    statusBar()->showMessage(QStringLiteral("Kept in the Recordings folder"), HINT_MS);
}

// The desktop's file manager, through its portal inside a sandbox, else through xdg-open.
void CMainFrame::open_takes_folder()
{
    const QString folder = takes_folder();
    if (!QDir().mkpath(folder) || !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        show_message(this, QStringLiteral("Sorry! Could not open %1").arg(folder), APP_TITLE);
}

// The remembered input by its name, since numbers change as devices come and go. One that has
// gone away gives way to the default, which is said once and then remembered.
uint16_t CMainFrame::input_device()
{
    const QString name = program_settings().value(INPUT_KEY).toString();
    if (name.isEmpty())
        return WAVE_MAPPER;
    const qsizetype device = input_device_names().indexOf(name);
    if (device >= 0)
        return static_cast<uint16_t>(device);
    program_settings().remove(INPUT_KEY);
    show_message(this,
                 QStringLiteral("The input device \"%1\" is not there any more.\nThe default input is used.").arg(name),
                 APP_TITLE);
    return WAVE_MAPPER;
}

void CMainFrame::choose_input_device()
{
    const QStringList names = input_device_names();
    if (names.isEmpty()) {
        show_message(this, QStringLiteral("There is no input device to record from."), APP_TITLE);
        return;
    }
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Input Device"));
    dialog.setLabelText(QStringLiteral("Record from:"));
    dialog.setComboBoxItems(names);
    const qsizetype current = names.indexOf(program_settings().value(INPUT_KEY).toString());
    dialog.setTextValue(names.value(std::max<qsizetype>(current, 0)));
    if (dialog.exec() != QDialog::Accepted)
        return;
    program_settings().setValue(INPUT_KEY, dialog.textValue());
    show_input_level();  // a meter that listens moves to the new input
}

// Not remembered between runs: the microphone opens only when the user asks for it.
void CMainFrame::show_input_level()
{
    QAction *item = action(CMD_SHOW_INPUT_LEVEL);
    const bool on = item->isChecked();
    if (!view_->set_input_monitoring(on, on ? input_device() : WAVE_MAPPER)) {
        item->setChecked(false);
        view_->set_input_monitoring(false, WAVE_MAPPER);
        show_message(this, QStringLiteral("Sorry! The input device cannot be opened to show its level."), APP_TITLE);
    }
}

bool CMainFrame::offer_recovery()
{
    const std::vector<hl::engine::LeftRecording> left = hl::engine::left_recordings();
    if (left.empty())
        return false;
    const hl::engine::LeftRecording &newest = left.front();
    QMessageBox question(QMessageBox::Question, APP_TITLE, QStringLiteral("A recording was interrupted. Recover it?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::Yes);
    question.setInformativeText(
        QStringLiteral("Recorded %1, %2 long (%3).")
            .arg(QDateTime::fromSecsSinceEpoch(newest.written).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 QString::fromStdString(play_time_text(newest.play_ms)),
                 QString::fromStdString(hl::engine::describe_format(newest))));
    return question.exec() == QMessageBox::Yes && document_.open_recovered(newest);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent *event)
{
    // Uses the same test as the drop itself, so the cursor shows acceptance only when a file would
    // really be opened.
    if (!dropped_file(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent *event)
{
    const QString path = dropped_file(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // After the drop has finished: opening may ask questions.
    QTimer::singleShot(0, this, [this, path] { open_document(path); });
}

bool CMainFrame::open_document(const QString &path)
{
    // The save question comes before the open, which discards the unsaved recording. A failure
    // leaves the recent list alone; command() decides whether an entry is removed.
    if (!save_modified())
        return false;
    if (!document_.open(path))
        return false;
    recent_.add(path);
    fill_recent_menu();
    return true;
}

void CMainFrame::open_handed_over(const QString &path)
{
    // The window is brought forward even without a path. Playback is requested only after a
    // successful open and is posted, so it starts once this call has returned.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (!path.isEmpty() && open_document(path))
        post_command(CMD_PLAY);
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // The Exit command ends up here through close(), so the menu and the window's close button ask
    // the same question.
    if (save_modified())
        event->accept();
    else
        event->ignore();
}

void CMainFrame::show_help_topics()
{
    QMessageBox::information(
        this, APP_TITLE,
        QStringLiteral("Record: records a voice message up to the time limit chosen under "
                       "Recording-Options.\nPlay: plays the recording or the opened file.\n"
                       "Stop: ends the recording or playback.\nRecording-Options / Pause Recording (Ctrl+Shift+P) "
                       "pauses a recording; Record or Pause again goes on with it.\nTime bar: click or drag to play "
                       "from that point; Left "
                       "and Right go 5 seconds back or on, Home and End to the start or the end.\nFile Open: opens an "
                       "LBR, MPEG or WAV "
                       "file to play.\nSave keeps the recording as an LBR file."));
}

// Connected to title_changed, which the document emits whenever its path name is set, even to the
// same value.
void CMainFrame::update_title() { setWindowTitle(APP_TITLE + QStringLiteral(" - ") + document_.title()); }

}  // namespace hlrec
