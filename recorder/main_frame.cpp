#include "recorder/main_frame.h"

#include "recorder/dialogs.h"
#include "recorder/document.h"
#include "recorder/file_dialogs.h"
#include "recorder/program_settings.h"
#include "recorder/resources.h"
#include "recorder/view.h"

#include "engine/recording_store.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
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
constexpr std::array<Choice, 4> TIME_LIMITS{
    {{CMD_LIMIT_20, 20}, {CMD_LIMIT_30, 30}, {CMD_LIMIT_45, 45}, {CMD_LIMIT_60, 60}}};
constexpr std::array<Choice, 4> QUALITIES{
    {{CMD_QUALITY_LOW, 1}, {CMD_QUALITY_GOOD, 2}, {CMD_QUALITY_VERY_GOOD, 3}, {CMD_QUALITY_RADIO, 4}}};

const Choice *find_choice(const std::array<Choice, 4> &choices, int command)
{
    for (const Choice &choice : choices)
        if (choice.command == command)
            return &choice;
    return nullptr;
}

constexpr int RECENT_FIRST = CMD_RECENT_FILE;

const QString LIMIT_KEY = QStringLiteral("Recording-Options/time-limit");
const QString QUALITY_KEY = QStringLiteral("Recording-Options/quality");
const QString CLEAN_UP_VOICE_KEY = QStringLiteral("Recording-Options/clean-up-voice");
const QString EXPORT_CLEAN_UP_VOICE_KEY = QStringLiteral("Export/clean-up-voice");
const QString EXPORT_EVEN_LOUDNESS_KEY = QStringLiteral("Export/even-loudness");

// The command of the remembered choice, or the first run's.
int remembered(const QString &key, const std::array<Choice, 4> &choices, int first_run)
{
    const int command = program_settings().value(key, first_run).toInt();
    return find_choice(choices, command) ? command : first_run;
}

// The first local file among dropped URLs.
QString dropped_file(const QMimeData *data)
{
    if (data == nullptr)
        return {};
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
    setCentralWidget(view_);
    connect(view_, &CHlrecView::status_changed, this,
            [this](const QString &pane0, const QString &pane1, bool prompts_allowed) {
                prompts_allowed_ = prompts_allowed;
                pane0_->setText(pane0);
                pane1_->setText(pane1);
            });
    connect(view_, &CHlrecView::open_requested, this, [this] { post_command(CMD_FILE_OPEN); });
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
    auto group = [this](QMenu *menu, const std::array<Choice, 4> &choices, const QStringList &texts) {
        auto *actions = new QActionGroup(this);
        for (std::size_t i = 0; i < choices.size(); ++i) {
            QAction *action = add_action(menu, texts[static_cast<int>(i)], choices[i].command);
            action->setCheckable(true);
            actions->addAction(action);
        }
    };
    group(limit, TIME_LIMITS,
          {QStringLiteral("&20 Seconds"), QStringLiteral("&30 Seconds"), QStringLiteral("&45 Seconds"),
           QStringLiteral("&60 Seconds")});
    group(quality, QUALITIES,
          {QStringLiteral("&Low (Small File)\t8.0 kbs"), QStringLiteral("&Good\t9.0 kbs"),
           QStringLiteral("&Very Good\t12.0 kbs"), QStringLiteral("&Radio\t16.0 kbs")});
    options->addSeparator();
    add_action(options, QStringLiteral("Clean &Up Voice"), CMD_CLEAN_UP_VOICE)->setCheckable(true);
    QMenu *export_options = options->addMenu(QStringLiteral("&Export"));
    add_action(export_options, QStringLiteral("Clean Up &Voice"), CMD_EXPORT_CLEAN_UP_VOICE)->setCheckable(true);
    add_action(export_options, QStringLiteral("Even &Loudness"), CMD_EXPORT_EVEN_LOUDNESS)->setCheckable(true);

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
        if (QAction *old = actions_.take(RECENT_FIRST + i)) {
            recent_menu_->removeAction(old);
            old->deleteLater();
        }
    }
    QAction *exit_separator = nullptr;
    const QList<QAction *> items = recent_menu_->actions();
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
        if (items[i]->isSeparator()) {
            exit_separator = items[i];
            break;
        }
    }
    const QStringList &paths = recent_.paths();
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
        recent_menu_->insertAction(exit_separator, action);
        actions_.insert(id, action);
    }
}

void CMainFrame::build_status_bar()
{
    pane0_ = new QLabel(IDLE_TEXT, this);
    pane0_->setMinimumWidth(100);
    pane0_->setAccessibleName(QStringLiteral("Status"));
    pane0_->setWhatsThis(
        QStringLiteral("Status: what the recorder is doing, or what the menu item under the "
                       "mouse does."));
    pane1_ = new QLabel(this);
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
        if (const QString path = ask_open_path(this); !path.isEmpty())
            open_document(path);
        break;
    case CMD_FILE_NEW: new_document(); break;
    case CMD_FILE_SAVE: save(); break;
    case CMD_FILE_SAVE_AS: save_as(); break;
    case CMD_FILE_EXPORT: export_sound(); break;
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
    if (QAction *chosen = action(command); chosen && !chosen->isChecked())
        chosen->setChecked(true);  // the exclusive group unchecks the others
}

void CMainFrame::set_time_limit(int command)
{
    check_in_group(command);
    const int seconds = find_choice(TIME_LIMITS, command)->value;
    document_.set_time_limit(seconds * 1000);
    view_->set_time_range(seconds);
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
    return answer == QMessageBox::No || save();
}

bool CMainFrame::save()
{
    if (document_.path_name().isEmpty())
        return save_as();
    return document_.save(document_.path_name());
}

bool CMainFrame::save_as()
{
    // Asked before the name, so that the recording is whole when it is saved.
    if (!document_.stop_recording_first())
        return false;
    const QString path = ask_save_path(this, document_.title(), document_.file_type());
    if (path.isEmpty() || !document_.save(path))
        return false;
    if (document_.wrote_file()) {
        recent_.add(path);
        fill_recent_menu();
    }
    return true;
}

bool CMainFrame::export_sound()
{
    if (!document_.stop_recording_first())
        return false;
    const std::optional<ExportChoice> choice = ask_export_path(this, document_.title());
    return choice && document_.export_to(choice->path, choice->format);
}

bool CMainFrame::offer_recovery()
{
    const std::vector<hl::engine::LeftRecording> left = hl::engine::left_recordings();
    if (left.empty())
        return false;
    const auto answer =
        QMessageBox::question(this, APP_TITLE, QStringLiteral("A recording was interrupted. Recover it?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return answer == QMessageBox::Yes && document_.open_recovered(left.front());
}

void CMainFrame::dragEnterEvent(QDragEnterEvent *event)
{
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
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (!path.isEmpty() && open_document(path))
        post_command(CMD_PLAY);
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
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
                       "Stop: ends the recording or playback.\nFile Open: opens an LBR, MPEG or WAV "
                       "file to play.\nSave keeps the recording as an LBR file."));
}

void CMainFrame::update_title() { setWindowTitle(APP_TITLE + QStringLiteral(" - ") + document_.title()); }

}  // namespace hlrec
