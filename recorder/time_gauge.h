// The time bar: a percentage gauge whose text changes colour where the fill ends.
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
    QString text() const;

    // Right edge of the fill (exclusive), in the bar's coordinates.
    int fill_end() const;

    // The face of the text, sized to the bar's height, and where its digits sit: the whole
    // of "100%" fits between the bevels.
    QFont text_font() const;
    QRect text_rect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int inset() const;

    int32_t range_ = 20;
    int32_t position_ = 0;
    int16_t border_width_ = -1;  // negative: sunken
    bool outline_ = true;
    QColor background_{192, 192, 192};
    QColor fill_{0, 0, 255};
    QColor fill_text_{255, 255, 255};
    QColor background_text_{0, 0, 0};
};

}  // namespace hlrec
