#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace korvane::widgets {

// The file open and save dialogs, behind a seam so that tests choose the file. An empty name means
// the dialog was cancelled. The save dialog asks before replacing an existing file.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual QString saveFileName(QWidget* parent, const QString& folder, const QString& filter) = 0;
    virtual QString openFileName(QWidget* parent, const QString& folder, const QString& filter) = 0;
};

class WidgetFileDialogs : public FileDialogs {
public:
    QString saveFileName(QWidget* parent, const QString& folder, const QString& filter) override;
    QString openFileName(QWidget* parent, const QString& folder, const QString& filter) override;
};

// Answers with primed names (empty: cancelled) and records the folder and filter each call got.
class ScriptedFileDialogs : public FileDialogs {
public:
    struct Call {
        bool save;
        QString folder;
        QString filter;
    };

    void setNextFileName(const QString& name) { m_names.append(name); }
    const QList<Call>& calls() const { return m_calls; }

    QString saveFileName(QWidget* parent, const QString& folder, const QString& filter) override;
    QString openFileName(QWidget* parent, const QString& folder, const QString& filter) override;

private:
    QString next(bool save, const QString& folder, const QString& filter);
    QList<QString> m_names;
    QList<Call> m_calls;
};

} // namespace korvane::widgets
