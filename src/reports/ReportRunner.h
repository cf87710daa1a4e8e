#pragma once

#include "ReportOutput.h"
#include "ReportTemplate.h"

#include <functional>
#include <optional>

struct sqlite3;

namespace korvane::reports
{

// Runs a report template against a project. The project file is read as it is saved, decrypted in
// memory into a database of the run's own that no statement can change; the lock of the program
// that has the project open is neither needed nor taken, and nothing decrypted touches the disk.
class ReportRunner
{
public:
    struct Options {
        QString logoPath; // the organisation's logo, bin/logo.gif; may not exist
        std::function<bool()> cancelled; // polled while rows are read; true stops the run
    };

    // Reads the project file at projectPath with password, then runs the template.
    static std::optional<ReportOutput> run(const ReportTemplate& report, const QString& projectPath,
                                           const QString& password, const Options& options, ReportError* error);

    // Runs the template over an open project database. The connection is made read-only for the
    // run and stays so.
    static std::optional<ReportOutput> run(const ReportTemplate& report, sqlite3* db, const Options& options,
                                           ReportError* error);

    // Loads the template file and runs it: the one call the program and korvane-cli make.
    static std::optional<ReportOutput> runFile(const QString& templatePath, const QString& projectPath,
                                               const QString& password, const Options& options, ReportError* error);
};

} // namespace korvane::reports
