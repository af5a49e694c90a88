#include "recorder/time_gauge.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace hlrec {

namespace {
constexpr int BORDER_HEIGHT = 1;
}

TimeGauge::TimeGauge(QWidget *parent) : QWidget(parent)
{
    // The bar is only a few pixels high; a small face keeps its text legible.
    QFont small = font();
    small.setPixelSize(9);
    setFont(small);
}

bool TimeGauge::set_range(int32_t range)
{
    if (range < 1)
        return false;
    range_ = range;
    return true;
}

void TimeGauge::set_position(int32_t position)
{
    position_ = position;
    update();
}

int TimeGauge::percent() const
{
    const int64_t p = int64_t{position_} * 100 / range_;
    return static_cast<int>(std::clamp<int64_t>(p, 0, 100));
}

QString TimeGauge::text() const { return QString::asprintf("%d%%", percent()); }

int TimeGauge::inset() const { return (std::abs(border_width_) + 1) * BORDER_HEIGHT; }

int TimeGauge::fill_end() const { return std::max(width() * percent() / 100 - inset(), inset()); }

void TimeGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const int in = inset();
    const int end = fill_end();
    const int bottom = h - BORDER_HEIGHT - 1;
    const QString label = text();
    const QFontMetrics metrics(font());
    const int text_top = (bottom - metrics.height()) / 2;
    const QRect text_box(0, text_top, w, metrics.height());

    // Both parts draw the same centred text, each clipped to its own rectangle.
    auto part = [&](QRect area, const QColor &back, const QColor &ink) {
        painter.save();
        painter.setClipRect(area);
        painter.fillRect(area, back);
        painter.setPen(ink);
        painter.drawText(text_box, Qt::AlignHCenter | Qt::AlignTop, label);
        painter.restore();
    };
    part(QRect(QPoint(in, in), QPoint(end - 1, bottom - 1)), fill_, fill_text_);
    part(QRect(QPoint(end, in), QPoint(std::max(end, w - in) - 1, bottom - 1)), background_, background_text_);

    // Bevel just inside the outline: dark top-left when sunken.
    for (int i = 0; i < std::abs(border_width_); ++i) {
        const int o = (outline_ ? 1 : 0) + i;
        const QColor top_left = border_width_ < 0 ? Qt::black : Qt::white;
        const QColor bottom_right = border_width_ < 0 ? Qt::white : Qt::black;
        painter.setPen(top_left);
        painter.drawLine(o, o, w - 1 - o, o);
        painter.drawLine(o, o, o, h - 1 - o);
        painter.setPen(bottom_right);
        painter.drawLine(o, h - 1 - o, w - 1 - o, h - 1 - o);
        painter.drawLine(w - 1 - o, o, w - 1 - o, h - 1 - o);
    }
    if (outline_) {
        painter.setPen(Qt::black);
        painter.drawRect(0, 0, w - 1, h - 1);
    }
}

}  // namespace hlrec
