#include "recorder/bitmap_button.h"

#include <QPainter>

namespace hlrec {

QPixmap resource_bitmap(int id)
{
    QPixmap pixmap(QStringLiteral(":/hlrec/%1.xpm").arg(id));
    Q_ASSERT(!pixmap.isNull());
    return pixmap;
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
    normal_ = resource_bitmap(ids.normal);
    pressed_ = resource_bitmap(ids.pressed);
    focused_ = resource_bitmap(ids.focused);
    disabled_ = resource_bitmap(ids.disabled);
    resize(normal_.size());
    update();
}

const QPixmap &BitmapButton::current_bitmap() const
{
    if (!isEnabled())
        return disabled_;
    if (isDown())
        return pressed_;
    if (hasFocus())
        return focused_;
    return normal_;
}

QSize BitmapButton::sizeHint() const { return normal_.isNull() ? QSize(25, 25) : normal_.size(); }

void BitmapButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, current_bitmap());
}

}  // namespace hlrec
