#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace korvane::help
{

// F1 in any window of the program asks for the guide's page on that window. Installed on the
// application, it takes the key in the window that has the input: the modal window when there is
// one, else the active window (for the main window, the help viewer when it is the active child).
class ContextHelp : public QObject
{
    Q_OBJECT
public:
    explicit ContextHelp(QObject* parent = nullptr);

    // The objectName by which the guide knows the window that F1 pressed now would concern.
    static QString currentWindowName(QWidget** window);

Q_SIGNALS:
    // window: the window F1 was pressed in; page: its page of the guide (with an anchor).
    void helpRequested(QWidget* window, const QString& page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace korvane::help
