/*
 * Shows a peak value as a bar on a decibel scale, with green, yellow and red zones. set_level()
 * stores the peak and requests a repaint, and paintEvent() derives the lit width from it through
 * fraction(). The accessible description follows the same value in words.
 */
#include "recorder/level_meter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace hlrec {

namespace {
constexpr double FLOOR_DB = -60.0;
constexpr double YELLOW_DB = -12.0;
constexpr double RED_DB = -3.0;

// Maps -60 dB to 0 and 0 dB to 1 in a straight line: -12 dB lies at 48/60 = 0.8 and -3 dB at 57/60
// = 0.95. Values below the floor come out negative, so fraction() clamps.
double position_of(double db) { return (db - FLOOR_DB) / -FLOOR_DB; }
}  // namespace

LevelMeter::LevelMeter(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Level"));
    setAccessibleDescription(QStringLiteral("Silence"));
}

void LevelMeter::set_level(int32_t peak)
{
    peak = std::clamp(peak, 0, 32767);
    // An unchanged peak costs no repaint and no new accessible description.
    if (peak == peak_)
        return;
    peak_ = peak;
    // Zero has no logarithm, so it is given the floor value. A peak of 16384 is about -6.02 dB and
    // is announced as "-6 dB".
    const double db = peak_ > 0 ? 20.0 * std::log10(peak_ / 32767.0) : FLOOR_DB;
    setAccessibleDescription(db <= FLOOR_DB ? QStringLiteral("Silence") : QStringLiteral("%1 dB").arg(std::lround(db)));
    update();
}

double LevelMeter::fraction() const
{
    if (peak_ <= 0)
        return 0.0;
    // A peak of 16384 lights about 0.90 of the bar; a peak of 32 is about -60.2 dB and clamps to
    // 0.
    return std::clamp(position_of(20.0 * std::log10(peak_ / 32767.0)), 0.0, 1.0);
}

void LevelMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(rect(), Qt::black);
    const int lit = static_cast<int>(std::lround(inside.width() * fraction()));
    const int yellow = inside.left() + static_cast<int>(inside.width() * position_of(YELLOW_DB));
    const int red = inside.left() + static_cast<int>(inside.width() * position_of(RED_DB));
    const int end = inside.left() + lit;
    // Empty or reversed ranges draw nothing, so a zone the bar does not reach needs no test of its
    // own. With 100 pixels inside and 90 lit, green covers 80, yellow the next 10, and red is
    // skipped.
    auto zone = [&](int from, int to, const QColor &colour) {
        if (to > from)
            painter.fillRect(QRect(from, inside.top(), to - from, inside.height()), colour);
    };
    zone(inside.left(), std::min(end, yellow), QColor(0, 192, 0));
    zone(yellow, std::min(end, red), QColor(224, 224, 0));
    zone(red, end, QColor(255, 0, 0));
    painter.setPen(QColor(128, 128, 128));
    // One pixel is taken off because a one-pixel pen draws the right and bottom edges just outside
    // the given rectangle.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace hlrec
