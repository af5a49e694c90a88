/*
 * Draws a button from numbered resource bitmaps. load_bitmaps fills one icon per state and sizes
 * the button; until it runs, painting finds only empty icons. Each paint then picks the icon
 * afresh from the widget's live state, so no state is stored here.
 */
#include "recorder/bitmap_button.h"

#include <QPainter>

namespace hlrec {

QPixmap resource_bitmap(int id)
{
    QPixmap pixmap(QStringLiteral(":/hlrec/%1.xpm").arg(id));
    Q_ASSERT(!pixmap.isNull());
    return pixmap;
}

QIcon resource_icon(int id)
{
    // Both sizes, whatever the density of the screen the program starts on.
    QIcon icon;
    icon.addFile(QStringLiteral(":/hlrec/%1.xpm").arg(id));
    icon.addFile(QStringLiteral(":/hlrec/%1@2x.xpm").arg(id));
    return icon;
}

BitmapButton::BitmapButton(const QString &title, int command, QWidget *parent)
    : QAbstractButton(parent), command_(command)
{
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
}

void BitmapButton::load_bitmaps(const ButtonBitmaps &ids)
{
    normal_ = resource_icon(ids.normal);
    pressed_ = resource_icon(ids.pressed);
    focused_ = resource_icon(ids.focused);
    disabled_ = resource_icon(ids.disabled);
    // The normal bitmap alone sets the size; the other states are requested at that size too.
    size_ = resource_bitmap(ids.normal).size();
    resize(size_);
    update();
}

QPixmap BitmapButton::current_bitmap(qreal device_pixel_ratio) const
{
    const QIcon *icon = &normal_;
    // Order matters: disabled beats pressed, and pressed beats focused.
    if (!isEnabled())
        icon = &disabled_;
    else if (isDown())
        icon = &pressed_;
    else if (hasFocus())
        icon = &focused_;
    return icon->pixmap(size_, device_pixel_ratio);
}

QSize BitmapButton::sizeHint() const { return size_; }

void BitmapButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, current_bitmap(devicePixelRatioF()));
    // The focused bitmap is the normal one: a dotted frame shows where the keyboard is.
    if (hasFocus()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // A 1-wide outline reaches one past the rectangle's width, hence -4 against 3: at 25x25 it
        // covers 3 to 21, leaving 3 on each side.
        painter.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}

}  // namespace hlrec
