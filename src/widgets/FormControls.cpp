/*
 * Helpers that build form widgets with their object names set, and build fonts and tooltip text.
 */
#include "FormControls.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QTextDocument>

namespace korvane::widgets
{

QPushButton* pictureButton(QWidget* parent, const char* objectName, const QString& caption,
                           QStyle::StandardPixmap picture)
{
    auto* button = new QPushButton(parent->style()->standardIcon(picture), caption, parent);
    button->setObjectName(QLatin1String(objectName));
    // Keeps the button from becoming a dialog's default when it has focus, so Enter does not press
    // it.
    button->setAutoDefault(false);
    return button;
}

QComboBox* listBox(QWidget* parent, const char* objectName, bool typing, const QString& tooltip)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(objectName));
    box->setEditable(typing);
    // Typed text is never added to the list as a new item.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxVisibleItems(20);
    if (!tooltip.isEmpty())
        box->setToolTip(tooltip);
    return box;
}

QFont namedFont(const QString& family, qreal pointSize, bool bold)
{
    // A family that is not installed falls back to the system's general font; the size and
    // boldness still apply.
    QFont font
        = QFontDatabase::hasFamily(family) ? QFont(family) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QString plainToolTip(const QString& text)
{
    // Turns the text into escaped rich text, so characters such as "<" show as written and long
    // tooltips can wrap.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace korvane::widgets
