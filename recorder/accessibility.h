// What assistive technology reads where Qt's own faces fall short: the text of the readout and
// the status panes, the time bar's position as a value, and menu items named without the
// shortcut that their text carries after a tab.
#pragma once

class QAction;
class QLabel;
class QWidget;

namespace hlrec {

// Once, before the first window is shown.
void install_accessibility();

// A label whose text is offered through the Text interface. Made here, since Qt fixes a
// widget's accessible face the first time it is asked, which can be while it is built.
QLabel *readable_label(QWidget *parent);

// "&Open\tCtrl+O" with the shortcut Ctrl+O becomes "&Open": the menu draws the shortcut from
// the action, and the item's name no longer ends in it. Other text after a tab stays.
void keep_shortcut_out_of_name(QAction *action);

}  // namespace hlrec
