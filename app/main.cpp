#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "ProjectSession.h"
#include "ReportEngine.h"
#include "Workbench.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace korvane;

int main(int argc, char** argv)
{
    // --version is answered before any window is made, so that it needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("korvane %s\n", KORVANE_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QApplication app(argc, argv);
    shell::Workbench::nameApplication();
    // korvane [PROJECT.qrm]: the project is opened once the splash gives way to the main window.
    const QStringList args = QApplication::arguments();
    if (args.size() > 2) {
        std::fprintf(stderr, "usage: korvane [--version | PROJECT.qrm]\n");
        return 2;
    }
    const QString project = args.size() == 2 ? args.at(1) : QString();

    int code = 0;
    {
        store::ProjectSession session;
        widgets::WidgetMessageBoxes messages;
        widgets::WidgetFileDialogs dialogs;
        shell::Workbench workbench(session, messages, dialogs, QApplication::applicationDirPath());
        workbench.start(project);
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
