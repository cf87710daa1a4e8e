#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace korvane::widgets
{

namespace
{

QWidget* ownerOf(QWidget* window)
{
    return window->parentWidget() ? window->parentWidget()->window() : nullptr;
}

QScreen* screenOf(QWidget* window)
{
    const QWidget* owner = ownerOf(window);
    QScreen* screen = owner ? owner->screen() : window->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

void WindowPlacement::centreOnOwner(QWidget* window)
{
    // By the inner areas: the frame of a window not yet shown is not known, and frames are alike.
    const QWidget* owner = ownerOf(window);
    QRect area;
    if (owner && owner->isVisible())
        area = owner->geometry();
    else if (const QScreen* screen = screenOf(window))
        area = screen->availableGeometry();
    else
        return;
    QRect placed(QPoint(), window->size());
    placed.moveCenter(area.center());
    window->setGeometry(placed);
}

void WindowPlacement::fillOwnerScreen(QWidget* window)
{
    if (const QScreen* screen = screenOf(window))
        window->setGeometry(screen->availableGeometry());
}

} // namespace korvane::widgets
