// An owner-drawn button showing one bitmap per state (normal, pressed,
// focused, disabled), sized to its bitmap.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace hlrec {

struct ButtonBitmaps {
    int normal, pressed, focused, disabled;
};

class BitmapButton : public QAbstractButton {
    Q_OBJECT
public:
    BitmapButton(const QString &title, int command, QWidget *parent);

    void load_bitmaps(const ButtonBitmaps &ids);
    int command() const { return command_; }

    // The bitmap for the button's present state.
    const QPixmap &current_bitmap() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int command_;
    QPixmap normal_, pressed_, focused_, disabled_;
};

// A bitmap of the program's resources by its number.
QPixmap resource_bitmap(int id);

}  // namespace hlrec
