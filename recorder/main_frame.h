// CMainFrame: the main window with its menu, accelerators and two-pane status
// bar; it routes the commands to the view and the document.
#pragma once

#include <QHash>
#include <QMainWindow>

#include "recorder/export_voice.h"
#include "recorder/recent_files.h"

class QAction;
class QLabel;
class QMenu;

namespace hlrec {

class CHlrecDoc;
class CHlrecView;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CHlrecDoc &document);

    void command(int id);
    // Queues the command, as posting it to the window would.
    void post_command(int id);

    // Opens the file as the document, asking first about an unsaved recording.
    bool open_document(const QString &path);
    // A path handed over by a second instance: come to the top, open and play it.
    void open_handed_over(const QString &path);
    // At start: asks whether to recover the newest recording an ended program left behind.
    bool offer_recovery();

    CHlrecView &view() const { return *view_; }
    QAction *action(int command) const { return actions_.value(command); }
    QString pane_text(int pane) const;
    const RecentFiles &recent_files() const { return recent_; }

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QAction *add_action(QMenu *menu, const QString &text, int command, const QKeySequence &key = {});
    void build_menus();
    void build_status_bar();
    void fill_recent_menu();
    void check_in_group(int command);
    void set_time_limit(int command);
    void set_quality(int command);
    void set_voice_cleanup(bool on);
    void set_export_voice(const ExportVoice &voice);
    bool new_document();
    bool save_modified();
    bool save();
    bool save_as();
    bool export_sound();
    void keep_take();
    uint16_t input_device();
    void choose_input_device();
    void show_input_level();
    void open_takes_folder();
    void show_help_topics();
    void update_title();

    CHlrecDoc &document_;
    CHlrecView *view_;
    QLabel *pane0_;
    QLabel *pane1_;
    QMenu *recent_menu_ = nullptr;
    QHash<int, QAction *> actions_;
    RecentFiles recent_;
    bool prompts_allowed_ = true;
};

}  // namespace hlrec
