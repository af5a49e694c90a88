// The time bar: a percentage gauge whose text changes colour where the fill ends. While it is
// seekable, a click or a drag chooses a point of the sound.
#pragma once

#include <QColor>
#include <QWidget>

namespace hlrec {

class TimeGauge : public QWidget {
    Q_OBJECT
public:
    explicit TimeGauge(QWidget *parent = nullptr);

    // Units that make 100 %; values below 1 are refused and keep the range.
    bool set_range(int32_t range);
    int32_t range() const { return range_; }

    // Units reached; repaints.
    void set_position(int32_t position);
    int32_t position() const { return position_; }

    int percent() const;
    // The percentage, or the caption where one is set.
    QString text() const;

    // Shown in place of the percentage over an empty bar, for an elapsed time without a total;
    // empty brings the percentage back.
    void set_caption(const QString &caption);

    // Clicks and drags are taken only while there is a sound to seek in.
    void set_seekable(bool seekable);
    bool seekable() const { return seekable_; }

    // Right edge of the fill (exclusive), in the bar's coordinates.
    int fill_end() const;

    // The face of the text, sized to the bar's height, and where its digits sit: the whole
    // of "100%" fits between the bevels.
    QFont text_font() const;
    QRect text_rect() const;

signals:
    // Where the button was let go, 0..1 of the bar's width; a drag moves the fill meanwhile.
    void seek_requested(double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int inset() const;
    double fraction_at(const QMouseEvent *event) const;

    int32_t range_ = 20;
    int32_t position_ = 0;
    QString caption_;
    bool seekable_ = false;
    bool dragging_ = false;
    int16_t border_width_ = -1;  // negative: sunken
    bool outline_ = true;
    QColor background_{192, 192, 192};
    QColor fill_{0, 0, 255};
    QColor fill_text_{255, 255, 255};
    QColor background_text_{0, 0, 0};
};

}  // namespace hlrec
