#include "FileDialogs.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "ProjectSession.h"
#include "SplashWindow.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

using namespace korvane;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvane"));
    const QString programDir = QApplication::applicationDirPath();

    store::ProjectSession session;
    widgets::WidgetMessageBoxes messages;
    widgets::WidgetFileDialogs dialogs;
    shell::MainWindow mainWindow(session, messages, dialogs, programDir);

    shell::SplashWindow splash(QDir(programDir).filePath(QStringLiteral("bin/logo.gif")));
    QObject::connect(&splash, &shell::SplashWindow::proceed, &mainWindow, [&mainWindow] {
        // Sized to the screen as well, for desktops whose window manager does not maximise.
        if (const QScreen* screen = mainWindow.screen())
            mainWindow.setGeometry(screen->availableGeometry());
        mainWindow.showMaximized();
    });
    splash.show();
    splash.activateWindow();
    splash.setFocus();
    return app.exec();
}
