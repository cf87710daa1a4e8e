#include "FormControls.h"

#include <QComboBox>
#include <QPushButton>
#include <QTextDocument>

namespace korvane::widgets
{

QPushButton* pictureButton(QWidget* parent, const char* objectName, const QString& caption,
                           QStyle::StandardPixmap picture)
{
    auto* button = new QPushButton(parent->style()->standardIcon(picture), caption, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setAutoDefault(false);
    return button;
}

QComboBox* listBox(QWidget* parent, const char* objectName, bool typing, const QString& tooltip)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(objectName));
    box->setEditable(typing);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxVisibleItems(20);
    if (!tooltip.isEmpty())
        box->setToolTip(tooltip);
    return box;
}

QString plainToolTip(const QString& text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace korvane::widgets
