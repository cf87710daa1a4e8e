#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "ProjectSession.h"
#include "ReportEngine.h"
#include "Workbench.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

using namespace korvane;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    shell::Workbench::nameApplication();

    int code = 0;
    {
        store::ProjectSession session;
        widgets::WidgetMessageBoxes messages;
        widgets::WidgetFileDialogs dialogs;
        shell::Workbench workbench(session, messages, dialogs, QApplication::applicationDirPath());
        workbench.start();
        code = app.exec();
    }
    // The project is closed. A report thread still inside Qt's reading of a long report's HTML was
    // let go rather than waited for; the application and the program's statics must not go from
    // under it, so the program ends here, at once.
    if (reports::ReportEngine::threadsLetGo() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
