#pragma once

#include <QFont>
#include <QString>
#include <QStyle>

class QComboBox;
class QPushButton;
class QWidget;

namespace korvane::widgets
{

// The controls the working windows are built from, named as the system names them.

// A push button with a picture. Return in a box that accepts typing does not press it.
QPushButton* pictureButton(QWidget* parent, const char* objectName, const QString& caption,
                           QStyle::StandardPixmap picture);

// A list: with typing (a combo box) or without (a drop-down list that takes only its items). A typed
// text is never added to the items; long lists drop down twenty entries at a time.
QComboBox* listBox(QWidget* parent, const char* objectName, bool typing, const QString& tooltip = {});

// A font of the named family at that size; where the system lacks the family, its own sans-serif
// font of the same size and weight.
QFont namedFont(const QString& family, qreal pointSize, bool bold);

// A project's text as a tooltip shows it: as plain text, whatever markup it holds, its line breaks
// kept and long lines wrapped. (A tooltip takes text that looks like markup for markup.)
QString plainToolTip(const QString& text);

} // namespace korvane::widgets
