// The About box (100) and the two confirm-stop questions (107, 108).
#pragma once

#include <QDialog>

namespace hlrec {

// Dialog results: the ids of the buttons that end them.
enum DialogResult : int { ANSWER_OK = 1, ANSWER_YES = 6, ANSWER_NO = 7 };

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent);
};

class StopRecordingDialog : public QDialog {
    Q_OBJECT
public:
    explicit StopRecordingDialog(QWidget *parent);
    void reject() override;
};

class StopPlayingDialog : public QDialog {
    Q_OBJECT
public:
    explicit StopPlayingDialog(QWidget *parent);
    void reject() override;
};

}  // namespace hlrec
