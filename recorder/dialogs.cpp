#include "recorder/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace hlrec {

namespace {

// Dialog units follow the font: 4 per average character width, 8 per line height.
QSize dialog_units(const QWidget *dialog, int w, int h)
{
    const QFontMetrics metrics(dialog->font());
    return {w * metrics.averageCharWidth() / 4, h * metrics.height() / 8};
}

// What a title bar needs for the whole title beside its icon and buttons, in a bold face a
// little larger than the dialog's, as title bars use.
int title_width(const QDialog *dialog)
{
    QFont title = dialog->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.2);
    return QFontMetrics(title).horizontalAdvance(dialog->windowTitle()) + 120;
}

void prepare(QDialog *dialog, const QString &title, int w, int h)
{
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setMinimumSize(dialog_units(dialog, w, h).expandedTo(QSize(title_width(dialog), 0)));
}

// Dialogs do not resize: their size is the larger of their own and what the contents need.
void fix_size(QDialog *dialog) { dialog->setFixedSize(dialog->sizeHint().expandedTo(dialog->minimumSize())); }

QPushButton *answer_button(QDialog *dialog, const QString &text, int result)
{
    auto *button = new QPushButton(text, dialog);
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(result); });
    return button;
}

QLabel *centred(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent)
{
    prepare(this, QStringLiteral("About The Harborlark Recorder"), 166, 58);
    auto *icon = new QLabel(this);
    icon->setPixmap(QPixmap(QStringLiteral(":/hlrec/icon104.xpm")));
    auto *texts = new QVBoxLayout;
    texts->addWidget(centred(QStringLiteral("LBR Voice Recorder"), this));
    texts->addWidget(centred(QStringLiteral("Version 1.0"), this));
    auto *ok = answer_button(this, QStringLiteral("OK"), ANSWER_OK);
    ok->setDefault(true);
    auto *row = new QHBoxLayout(this);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(ok, 0, Qt::AlignTop);
    fix_size(this);
}

StopRecordingDialog::StopRecordingDialog(QWidget *parent) : QDialog(parent)
{
    prepare(this, QStringLiteral("Harborlark Recorder"), 137, 47);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Do You Wish To Stop Recording?"), this));
    auto *buttons = new QHBoxLayout;
    auto *yes = answer_button(this, QStringLiteral("Yes"), ANSWER_YES);
    yes->setDefault(true);
    buttons->addWidget(yes);
    buttons->addWidget(answer_button(this, QStringLiteral("No"), ANSWER_NO));
    layout->addLayout(buttons);
    fix_size(this);
}

// Escape and closing the window answer No, which stops nothing.
void StopRecordingDialog::reject() { done(ANSWER_NO); }

StopPlayingDialog::StopPlayingDialog(QWidget *parent) : QDialog(parent)
{
    prepare(this, QStringLiteral("Harborlark Recorder"), 154, 71);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(centred(QStringLiteral("Do you wish to Stop Playing the currently playing sound"), this));
    auto *buttons = new QHBoxLayout;
    auto *yes = answer_button(this, QStringLiteral("&Yes"), ANSWER_YES);
    yes->setDefault(true);
    buttons->addWidget(yes);
    buttons->addWidget(answer_button(this, QStringLiteral("&No"), ANSWER_NO));
    auto *queue = new QPushButton(QStringLiteral("&Queue It"), this);
    queue->setEnabled(false);
    buttons->addWidget(queue);
    layout->addLayout(buttons);
    fix_size(this);
}

void StopPlayingDialog::reject() { done(ANSWER_NO); }

}  // namespace hlrec
