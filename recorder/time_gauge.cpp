#include "recorder/time_gauge.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace hlrec {

namespace {
constexpr int BORDER_HEIGHT = 1;
}

TimeGauge::TimeGauge(QWidget *parent) : QWidget(parent) { setAccessibleName(QStringLiteral("Time bar")); }

bool TimeGauge::set_range(int32_t range)
{
    if (range < 1)
        return false;
    range_ = range;
    return true;
}

void TimeGauge::set_position(int32_t position)
{
    if (position != position_ && QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, position);
        QAccessible::updateAccessibility(&changed);
    }
    position_ = position;
    update();
}

void TimeGauge::set_seekable(bool seekable)
{
    seekable_ = seekable;
    dragging_ = dragging_ && seekable;
    setCursor(seekable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

double TimeGauge::fraction_at(const QMouseEvent *event) const
{
    return std::clamp(event->position().x() / std::max(width(), 1), 0.0, 1.0);
}

void TimeGauge::mousePressEvent(QMouseEvent *event)
{
    if (!seekable_ || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragging_ = true;
    mouseMoveEvent(event);
}

void TimeGauge::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging_)
        return QWidget::mouseMoveEvent(event);
    set_position(static_cast<int32_t>(fraction_at(event) * range_ + 0.5));
}

void TimeGauge::mouseReleaseEvent(QMouseEvent *event)
{
    if (!dragging_ || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    emit seek_requested(fraction_at(event));
}

int TimeGauge::percent() const
{
    const int64_t p = int64_t{position_} * 100 / range_;
    return static_cast<int>(std::clamp<int64_t>(p, 0, 100));
}

QString TimeGauge::text() const { return caption_.isEmpty() ? QString::asprintf("%d%%", percent()) : caption_; }

void TimeGauge::set_caption(const QString &caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
}

int TimeGauge::inset() const { return (std::abs(border_width_) + 1) * BORDER_HEIGHT; }

int TimeGauge::fill_end() const { return std::max(width() * percent() / 100 - inset(), inset()); }

namespace {
const QString WIDEST = QStringLiteral("100%");
}

// Sized from the bar, not from the desktop's font: the bar is only a few pixels high, and text
// one pixel too tall is clipped at the top.
QFont TimeGauge::text_font() const
{
    // One clear row above and below the digits.
    const int room = std::max(height() - BORDER_HEIGHT - 1 - inset() - 2, 1);
    QFont face = font();
    for (int pixels = std::max(room + 2, 4); pixels > 4; --pixels) {
        face.setPixelSize(pixels);
        if (QFontMetrics(face).tightBoundingRect(WIDEST).height() <= room)
            break;
    }
    return face;
}

QRect TimeGauge::text_rect() const
{
    const QFontMetrics metrics(text_font());
    const QRect tight = metrics.tightBoundingRect(text());
    const int in = inset();
    const int bottom = height() - BORDER_HEIGHT - 1;
    const int top = in + (bottom - in - tight.height() + 1) / 2;
    return QRect((width() - tight.width()) / 2, top, tight.width(), tight.height());
}

void TimeGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const int in = inset();
    const int end = caption_.isEmpty() ? fill_end() : in;
    const int bottom = h - BORDER_HEIGHT - 1;
    const QString label = text();
    const QFont face = text_font();
    const QRect box = text_rect();
    // The tight box is relative to the baseline; draw so that it lands on box.
    const QRect tight = QFontMetrics(face).tightBoundingRect(label);
    const QPoint baseline(box.left() - tight.left(), box.top() - tight.top());

    // Both parts draw the same centred text, each clipped to its own rectangle.
    auto part = [&](QRect area, const QColor &back, const QColor &ink) {
        painter.save();
        painter.setClipRect(area);
        painter.fillRect(area, back);
        painter.setPen(ink);
        painter.setFont(face);
        painter.drawText(baseline, label);
        painter.restore();
    };
    part(QRect(QPoint(in, in), QPoint(end - 1, bottom - 1)), fill_, fill_text_);
    part(QRect(QPoint(end, in), QPoint(std::max(end, w - in) - 1, bottom - 1)), background_, background_text_);

    // Bevel just inside the outline: dark top-left when sunken. Edges are filled pixel rows, not
    // pen lines, so that they stay on their own rows at any screen scale.
    auto edges = [&](int o, const QColor &top_left, const QColor &bottom_right) {
        painter.fillRect(QRect(o, o, w - 2 * o, 1), top_left);
        painter.fillRect(QRect(o, o, 1, h - 2 * o), top_left);
        painter.fillRect(QRect(o, h - 1 - o, w - 2 * o, 1), bottom_right);
        painter.fillRect(QRect(w - 1 - o, o, 1, h - 2 * o), bottom_right);
    };
    for (int i = 0; i < std::abs(border_width_); ++i) {
        const QColor dark = Qt::black, light = Qt::white;
        if (border_width_ < 0)
            edges((outline_ ? 1 : 0) + i, dark, light);
        else
            edges((outline_ ? 1 : 0) + i, light, dark);
    }
    if (outline_)
        edges(0, Qt::black, Qt::black);
}

}  // namespace hlrec
