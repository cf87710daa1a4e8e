#pragma once

#include <QByteArrayView>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace korvane::reports
{

// Why a report could not be made: the template file, the line of it at fault (0 when the fault is
// not in one line) and the reason, in words a user can act on.
struct ReportError {
    QString file;
    int line = 0;
    QString reason;
    bool cancelled = false; // the user stopped the run; nothing to report

    // "soa.cat, line 12: reason", or "soa.cat: reason" without a line; the file name only, not its
    // folder.
    QString message() const;
};

// A report template file (bin/<name>.cat): named read-only queries over the project tables and a
// Mustache body that lays out their rows as HTML. docs/report-templates.md describes the format.
// Whether sql, what follows a query's first statement, holds nothing more to run: blanks, semicolons
// and comments (-- to the end of a line, /* */, one left open running to the end).
bool isOnlySqlComments(QByteArrayView sql);

struct ReportTemplate {
    struct Query {
        QString name;
        QString parent; // empty: runs once; otherwise its rows go to the rows of the query of that name
        QString key; // empty: runs once per parent row, bound from it; otherwise runs once and
                     // each row goes to the parent rows whose column of this name holds the same
        QString sql;
        int line = 0; // the line of the [query] header
        QStringList parameters; // the :names the statement binds, each a column of the parent query
    };

    QString path;
    QString title;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QString sheet; // the query whose rows make the spreadsheet; empty: not tabular
    QString sheetName = DefaultSheetName; // the name of the workbook's sheet
    QStringList riskColumns; // sheet columns of estimated risk: red above the threshold, green otherwise
    QStringList treatedColumns; // sheet columns of modified risk: the register's dark green
    std::vector<Query> queries; // in file order; a parent comes before its children
    QString body;
    int bodyLine = 0; // the line the body starts on
    // The most text the body adds to its output between two of its tags that look up a value: what
    // one step of filling it in can add to an output line still being made.
    int bodyTextRun = 0;
    // The body as it is filled in: at the start of each of its lines, a tag that names LineMark and
    // the line's number. Nothing has that name, so the tag adds nothing to the output; looking it up
    // tells the filling in which line of the template it is at (see BodyLines). Empty: the body as
    // it stands.
    std::string markedBody;
    static constexpr char LineMark = '\x01';

    // How deep the body's sections may nest. Each level keeps its own copy of the text it encloses
    // while the body is filled in, so the bound also bounds that copy.
    static constexpr int MaxSectionDepth = 64;
    // The text all the body's sections enclose, added up.
    static constexpr qsizetype MaxSectionText = 64 * 1024 * 1024;

    // The workbook's sheet of a template that names none.
    static inline const QString DefaultSheetName = QStringLiteral("Report");

    const Query* query(const QString& name) const;
    // Why name cannot name a workbook's sheet (too long, a character a sheet name may not hold, the
    // name a spreadsheet keeps for itself); empty when it can.
    static QString sheetNameProblem(const QString& name);

    // Reads and checks a template file. A missing or unreadable file, or one that breaks the format,
    // gives no template and an error naming the line.
    static std::optional<ReportTemplate> load(const QString& path, ReportError* error);
    static std::optional<ReportTemplate> parse(const QString& path, const QByteArray& text, ReportError* error);
};

} // namespace korvane::reports
