// An owner-drawn button showing one bitmap per state (normal, pressed,
// focused, disabled), sized to its bitmap.
#pragma once

#include <QAbstractButton>
#include <QIcon>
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

    // The bitmap for the button's present state at a screen's pixel density; twice the density
    // draws from bitmaps of twice the size, not from scaled ones.
    QPixmap current_bitmap(qreal device_pixel_ratio = 1.0) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int command_;
    QIcon normal_, pressed_, focused_, disabled_;
    QSize size_{25, 25};
};

// A bitmap of the program's resources by its number.
QPixmap resource_bitmap(int id);
// The same with its double-size form for dense screens.
QIcon resource_icon(int id);

}  // namespace hlrec
