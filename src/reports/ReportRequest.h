#pragma once

#include "ReportOutput.h"

#include <QMetaType>
#include <QString>
#include <optional>

namespace korvane::reports
{

// The two options of the preview window that a report command may set.
struct PreviewOptions {
    bool outline = true; // the outline pane shows
    bool wholePage = true; // the pages are fitted whole; false: to their width
};

// What a report command asks of the report engine: the template to run against the project, with
// the database password, and how the preview that shows the result opens. A run always goes to a
// preview window.
//
// The password is the project's secret: it is handed to the run and is never logged or shown.
struct ReportRequest {
    enum class WindowState { Normal, Minimised, Maximised };

    QString templatePath; // absolute, with Qt's separators
    QString projectPath;
    QString password;
    // None: the preview opens with the options the last request gave, or with the engine's initial
    // ones when no request has given any.
    std::optional<PreviewOptions> previewOptions;
    WindowState windowState = WindowState::Maximised;
    // The one asset or owner the report is limited to; none: the whole project.
    ReportLimit limit;
};

} // namespace korvane::reports

Q_DECLARE_METATYPE(korvane::reports::ReportRequest)
