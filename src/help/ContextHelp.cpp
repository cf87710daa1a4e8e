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

QString ContextHelp::windowNameOf(QWidget* target, QWidget** window)
{
    QWidget* w = target ? target->window() : nullptr;
    if (window)
        *window = w;
    if (!w)
        return {};
    // Inside the main window, the child window that holds the key (or the active one) is in question.
    for (QWidget* p = target; p && p != w; p = p->parentWidget()) {
        if (auto* child = qobject_cast<QMdiSubWindow*>(p))
            return child->widget() ? child->widget()->objectName() : QString();
    }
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
    // The key goes to the widget with the focus, in the window that has the input.
    QWidget* window = nullptr;
    const QString name = windowNameOf(qobject_cast<QWidget*>(watched), &window);
    if (!window)
        return QObject::eventFilter(watched, event);
    Q_EMIT helpRequested(window, HelpTopics::pageFor(name));
    return true;
}

} // namespace korvane::help
