#pragma once

#include "RiskRegister.h"
#include "SheetTable.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <vector>

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::import
{

// An import of risk register rows from a sheet into a project: every row checked against the
// project first, then all of them stored as one change, or none.
//
// A row comes in as the risk assessment editor's "&Confirm" stores one: its asset value, estimated
// and modified risk worked out by the risk model from its levels (never taken from the sheet), its
// recommended control marked through RiskRegister, and the control selection check run over the
// whole register afterwards, so that the marks and the omission walk follow. Texts are stored as the
// sheet holds them; a text that a spreadsheet would take for a formula stays text.
class RegisterImport
{
public:
    // A problem or a warning, with the sheet line and column it concerns (column -1: none).
    struct Note {
        int row = 0;
        int column = -1;
        QString header;
        QString text;
        // "row 5, column B (Asset ID): the asset ID is missing"
        QString line() const;
    };

    struct Plan {
        int rowsRead = 0;
        std::vector<risk::RiskRegister::Addition> additions; // in sheet order
        std::vector<int> lines; // the sheet line of each addition
        QList<Note> problems; // any one of them stops the import
        QList<Note> warnings; // said, but they stop nothing
        QStringList newAssets; // asset names the project's asset list lacks
        QStringList newThreats; // threats none of the project's pairs holds
        QStringList newVulnerabilities;
        QList<QPair<QString, QString>> newPairs; // the threat and vulnerability pairs added for them

        bool ready() const { return problems.isEmpty() && !additions.empty(); }
    };

    // Checks every row of table, whose columns hold the fields given (RegisterColumns; one per
    // column, None for a column left out), against the project db.
    static Plan check(store::ProjectDatabase* db, const SheetTable& table, const QList<int>& fields);

    struct Result {
        bool stored = false;
        int imported = 0;
        QString error; // why nothing was imported
    };
    // Stores a ready plan as one change: the rows with their control marks, the new entries of the
    // master lists and the control selection check. When any part of it fails, the save to disk
    // included, the project stays as it was.
    static Result apply(store::ProjectDatabase* db, const Plan& plan);

    // What came in, in a few lines: the row count and what the master lists gained.
    static QStringList summary(const Plan& plan, int imported);
};

} // namespace korvane::import
