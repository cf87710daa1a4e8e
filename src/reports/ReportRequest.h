#pragma once

#include "ReportOutput.h"

#include <QMetaType>
#include <QString>
#include <memory>
#include <optional>

namespace korvane::store
{
class SealingKey;
}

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
// The password and the key are the project's secrets: they are handed to the run and are never
// logged or shown.
struct ReportRequest {
    enum class WindowState { Normal, Minimised, Maximised };

    QString templatePath; // absolute, with Qt's separators
    QString projectPath;
    QString password;
    // The key the open project is sealed with, which spares the run deriving it again; null for a
    // project that is not open. A secret as the password is, handed on in memory only.
    std::shared_ptr<const store::SealingKey> key;
    // None: the preview opens with the options the last request gave, or with the engine's initial
    // ones when no request has given any.
    std::optional<PreviewOptions> previewOptions;
    WindowState windowState = WindowState::Maximised;
    // The one asset or owner the report is limited to; none: the whole project.
    ReportLimit limit;
};

} // namespace korvane::reports

Q_DECLARE_METATYPE(korvane::reports::ReportRequest)
