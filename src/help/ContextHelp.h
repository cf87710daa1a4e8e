#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace korvane::help
{

// F1 in any window of the program asks for the guide's page on that window. Installed on the
// application, it takes the key where it is sent: the widget with the focus, in the window that has
// the input. In the main window the window in question is the child window that holds the key, or
// the active one.
class ContextHelp : public QObject
{
    Q_OBJECT
public:
    explicit ContextHelp(QObject* parent = nullptr);

    // The objectName by which the guide knows the window of target (a child window of the main window
    // counts as a window); window is set to target's top-level window.
    static QString windowNameOf(QWidget* target, QWidget** window);

Q_SIGNALS:
    // window: the window F1 was pressed in; page: its page of the guide (with an anchor).
    void helpRequested(QWidget* window, const QString& page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace korvane::help
