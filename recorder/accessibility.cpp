#include "recorder/accessibility.h"

#include "recorder/time_gauge.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QLabel>

namespace hlrec {

namespace {

const char *const READABLE = "hlrec_readable";

// A static text whose characters a screen reader can walk; nothing in it can be selected.
class ReadableLabel : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadableLabel(QLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return shown();
        return QAccessibleWidget::text(kind);
    }

    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    QString shown() const { return static_cast<QLabel *>(widget())->text(); }
};

// The bar's position in whole seconds of its range.
class GaugeValue : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeValue(TimeGauge *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return bar()->text();
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return bar()->position(); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return bar()->range(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    TimeGauge *bar() const { return static_cast<TimeGauge *>(widget()); }
};

QAccessibleInterface *factory(const QString &class_name, QObject *object)
{
    if (class_name == QLatin1String("QLabel") && object->property(READABLE).toBool())
        return new ReadableLabel(static_cast<QLabel *>(object));
    if (class_name == QLatin1String("hlrec::TimeGauge"))
        return new GaugeValue(static_cast<TimeGauge *>(object));
    return nullptr;
}

}  // namespace

void install_accessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

QLabel *readable_label(QWidget *parent)
{
    auto *label = new QLabel;
    label->setProperty(READABLE, true);
    label->setParent(parent);
    return label;
}

void keep_shortcut_out_of_name(QAction *action)
{
    const QString text = action->text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0 || action->shortcut().isEmpty())
        return;
    if (QKeySequence(text.mid(tab + 1)) == action->shortcut())
        action->setText(text.left(tab));
}

}  // namespace hlrec
