#include "FileDialogs.h"

#include <QFileDialog>

namespace korvane::widgets {

QString WidgetFileDialogs::saveFileName(QWidget* parent, const QString& folder, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("New Project"), folder, filter);
}

QString WidgetFileDialogs::openFileName(QWidget* parent, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open Project"), folder, filter);
}

QString ScriptedFileDialogs::next(bool save, const QString& folder, const QString& filter)
{
    m_calls.append({save, folder, filter});
    return m_names.isEmpty() ? QString() : m_names.takeFirst();
}

QString ScriptedFileDialogs::saveFileName(QWidget*, const QString& folder, const QString& filter)
{
    return next(true, folder, filter);
}

QString ScriptedFileDialogs::openFileName(QWidget*, const QString& folder, const QString& filter)
{
    return next(false, folder, filter);
}

} // namespace korvane::widgets
