#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

class QWidget;

namespace korvane::widgets
{

// Every message of the system goes through this seam: the title is always the application's, and
// the window decides text, icon and buttons. Tests put the scripted one in place.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    virtual QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                             QMessageBox::StandardButtons buttons)
        = 0;

    static QString title() { return QStringLiteral("Korvane"); }
};

// A failure as one sentence: what could not be done, and the cause as the store or system gave it.
// "The record could not be deleted" and "disk full" give "The record could not be deleted: disk full."
QString failureMessage(const QString& what, const QString& cause);

class WidgetMessageBoxes : public MessageBoxes
{
public:
    QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                     QMessageBox::StandardButtons buttons) override;
};

// Records each message and answers with the next primed answer, or with the first of the message's
// buttons when none is primed.
class ScriptedMessageBoxes : public MessageBoxes
{
public:
    struct Shown {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton answer;
    };

    QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                     QMessageBox::StandardButtons buttons) override;

    void setNextAnswer(QMessageBox::StandardButton answer) { m_answers.append(answer); }
    const QList<Shown>& shown() const { return m_shown; }
    void clear()
    {
        m_shown.clear();
        m_answers.clear();
    }

private:
    QList<QMessageBox::StandardButton> m_answers;
    QList<Shown> m_shown;
};

} // namespace korvane::widgets
