// The live level meter: the peak of the sound just recorded or played, on a decibel scale.
#pragma once

#include <QWidget>

namespace hlrec {

class LevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit LevelMeter(QWidget *parent = nullptr);

    // Peak on the 16-bit scale, 0..32767.
    void set_level(int32_t peak);
    int32_t level() const { return peak_; }
    // Share of the bar lit, 0..1: -60 dBFS and below dark, 0 dBFS full.
    double fraction() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int32_t peak_ = 0;
};

}  // namespace hlrec
