/*
 * WidgetFileDialogs passes each call to QFileDialog's static functions. ScriptedFileDialogs
 * records every call and answers from a queue of primed names.
 */
#include "FileDialogs.h"

#include <QFileDialog>

namespace korvane::widgets
{

QString WidgetFileDialogs::saveFileName(QWidget* parent, const QString& title, const QString& folder,
                                        const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, title, folder, filter);
}

QString WidgetFileDialogs::openFileName(QWidget* parent, const QString& title, const QString& folder,
                                        const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString ScriptedFileDialogs::next(const Call& call)
{
    m_calls.append(call);
    // Names come out in the order they were primed. Once the queue is empty, every answer is an
    // empty name, read as cancelled, and the call is still recorded.
    return m_names.isEmpty() ? QString() : m_names.takeFirst();
}

QString ScriptedFileDialogs::saveFileName(QWidget*, const QString& title, const QString& folder, const QString& filter)
{
    // The save flag is the only thing that tells a save call from an open call in calls().
    return next({ true, title, folder, filter });
}

QString ScriptedFileDialogs::openFileName(QWidget*, const QString& title, const QString& folder, const QString& filter)
{
    return next({ false, title, folder, filter });
}

} // namespace korvane::widgets
