#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "ProjectSession.h"
#include "Workbench.h"

#include <QApplication>

using namespace korvane;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    shell::Workbench::nameApplication();

    store::ProjectSession session;
    widgets::WidgetMessageBoxes messages;
    widgets::WidgetFileDialogs dialogs;
    shell::Workbench workbench(session, messages, dialogs, QApplication::applicationDirPath());
    workbench.start();
    return app.exec();
}
