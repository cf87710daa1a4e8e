#pragma once

class QWidget;

namespace korvane::widgets
{

// Where the program's windows open. A window's owner is its parent widget: the main window for
// every working window.
class WindowPlacement
{
public:
    // Centres the window on its owner, or on its screen when it has none.
    static void centreOnOwner(QWidget* window);
    // Gives the window the available area of its owner's screen (its own screen when it has no
    // owner): for windows that open maximised, so that they fill the screen even on desktops whose
    // window manager does not maximise.
    static void fillOwnerScreen(QWidget* window);
};

} // namespace korvane::widgets
