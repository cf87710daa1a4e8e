#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace korvane::widgets
{

// The file open and save dialogs, behind a seam so that tests choose the file. The caller gives the
// dialog's title, the folder it opens in and its filter in Qt's form ("Image File (*.gif)"). An
// empty name means the dialog was cancelled. The save dialog asks before replacing an existing file.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
        = 0;
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
        = 0;
};

class WidgetFileDialogs : public FileDialogs
{
public:
    QString saveFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter) override;
};

// Answers with primed names (empty: cancelled) and records the title, folder and filter each call got.
class ScriptedFileDialogs : public FileDialogs
{
public:
    struct Call {
        bool save;
        QString title;
        QString folder;
        QString filter;
    };

    void setNextFileName(const QString& name) { m_names.append(name); }
    const QList<Call>& calls() const { return m_calls; }

    QString saveFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter) override;

private:
    QString next(const Call& call);
    QList<QString> m_names;
    QList<Call> m_calls;
};

} // namespace korvane::widgets
