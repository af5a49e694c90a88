/*
 * Checks the gauge's arithmetic and its painting. Range and position go in through the setters,
 * percent(), text() and fill_end() give the derived numbers, and grab() renders the widget to an
 * image whose pixels are compared with them.
 */
#include "recorder/time_gauge.h"

#include <QImage>
#include <QTest>

using hlrec::TimeGauge;

class TimeGaugeTest : public QObject {
    Q_OBJECT
private slots:
    // 15 s into a 30 s limit: the blue fill covers the left half and the text
    // is white on it and black on the grey rest.
    void half_way_fills_the_left_half()
    {
        TimeGauge bar;
        bar.resize(255, 11);
        QVERIFY(bar.set_range(30));
        bar.set_position(15);
        QCOMPARE(bar.percent(), 50);
        QCOMPARE(bar.text(), QStringLiteral("50%"));
        // 255 * 50 / 100 is 127 in whole numbers, less 2 gives 125; the samples at x = 20 and x =
        // 240 below lie well to either side.
        QCOMPARE(bar.fill_end(), 255 * 50 / 100 - 2);

        const QImage image = bar.grab().toImage();
        QCOMPARE(image.pixelColor(20, 3), QColor(0, 0, 255));
        QCOMPARE(image.pixelColor(240, 3), QColor(192, 192, 192));
        QCOMPARE(image.pixelColor(0, 5), QColor(Qt::black));    // outline
        QCOMPARE(image.pixelColor(1, 5), QColor(Qt::black));    // sunken bevel, left
        QCOMPARE(image.pixelColor(253, 5), QColor(Qt::white));  // and right
    }

    void text_changes_colour_where_the_fill_ends()
    {
        TimeGauge bar;
        bar.resize(120, 16);
        bar.set_range(2);
        bar.set_position(1);
        const QImage image = bar.grab().toImage();
        bool white_on_fill = false, black_on_rest = false;
        // Starts two pixels in on every side, so the black outline and the bevel cannot pass for
        // text.
        for (int y = 2; y < 14; ++y) {
            for (int x = 2; x < 118; ++x) {
                const QColor c = image.pixelColor(x, y);
                // The thresholds leave out both backgrounds: the fill has no red, and the grey of
                // 192 is neither above 200 nor below 60.
                white_on_fill |= x < bar.fill_end() && c.red() > 200 && c.blue() > 200 && c.green() > 200;
                black_on_rest |= x >= bar.fill_end() && c.red() < 60 && c.green() < 60 && c.blue() < 60;
            }
        }
        QVERIFY(white_on_fill);
        QVERIFY(black_on_rest);
    }

    void percent_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("percent");
        QTest::newRow("start") << 20 << 0 << 0;
        // 1 * 100 / 3 is 33.3, cut to 33.
        QTest::newRow("truncates") << 3 << 1 << 33;
        QTest::newRow("full") << 3 << 3 << 100;
        // 4 of 3 would be 133 per cent without the cap.
        QTest::newRow("stays at 100 past the end") << 3 << 4 << 100;
    }

    void percent()
    {
        QFETCH(int, range);
        QFETCH(int, position);
        QFETCH(int, percent);
        TimeGauge bar;
        bar.set_range(range);
        bar.set_position(position);
        QCOMPARE(bar.percent(), percent);
    }

    void ranges_below_one_are_refused()
    {
        TimeGauge bar;
        QCOMPARE(bar.range(), 20);
        QVERIFY(!bar.set_range(0));
        QVERIFY(!bar.set_range(-5));
        // A refused call leaves the earlier range, here the initial 20, in place.
        QCOMPARE(bar.range(), 20);
    }

    void empty_fill_keeps_the_inset()
    {
        TimeGauge bar;
        bar.resize(255, 11);
        // At 0 per cent the half-way formula would give -2; the result is held at the left inset
        // instead.
        QCOMPARE(bar.fill_end(), 2);
    }
};

QTEST_MAIN(TimeGaugeTest)
#include "time_gauge_test.moc"
