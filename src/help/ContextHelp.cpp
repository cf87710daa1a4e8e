#include "ContextHelp.h"

#include "HelpTopics.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace korvane::help
{

namespace
{

bool isHelpKey(const QEvent* event)
{
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

ContextHelp::ContextHelp(QObject* parent) : QObject(parent) { }

QString ContextHelp::currentWindowName(QWidget** window)
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    if (window)
        *window = w;
    if (!w)
        return {};
    // Inside the main window, the active child window is the one in question.
    if (auto* main = qobject_cast<QMainWindow*>(w)) {
        if (auto* area = qobject_cast<QMdiArea*>(main->centralWidget())) {
            if (QMdiSubWindow* child = area->activeSubWindow(); child && child->widget())
                return child->widget()->objectName();
        }
    }
    return w->objectName();
}

bool ContextHelp::eventFilter(QObject* watched, QEvent* event)
{
    // A shortcut of F1 elsewhere must not take the key first.
    if (event->type() == QEvent::ShortcutOverride && isHelpKey(event)) {
        event->accept();
        return false;
    }
    if (event->type() != QEvent::KeyPress || !isHelpKey(event))
        return QObject::eventFilter(watched, event);
    // The key reaches the focus widget and then its parents: answer it once, at the first.
    if (static_cast<QKeyEvent*>(event)->isAutoRepeat())
        return true;
    QWidget* window = nullptr;
    const QString name = currentWindowName(&window);
    if (!window)
        return QObject::eventFilter(watched, event);
    Q_EMIT helpRequested(window, HelpTopics::pageFor(name));
    return true;
}

} // namespace korvane::help
