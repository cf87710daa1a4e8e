#pragma once

#include "ReportOutput.h"
#include "ReportTemplate.h"

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;

namespace korvane::store
{
class SealingKey;
}

namespace korvane::reports
{

// Stops a run from any thread, whatever step it is in: a statement under way is interrupted at
// once, and reading rows and filling in the body stop at their next check.
class ReportCancel
{
public:
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

private:
    friend class ReportRunner;
    // The connection of the run under way, which cancel() interrupts; null when none runs. The
    // connection is let go before it is closed.
    void attach(sqlite3* db);
    void detach();

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    std::atomic<bool> m_cancelled{ false };
};

// Takes the body of a report a piece at a time as a run makes it (ReportRunner::Options::bodyTaker),
// so that the run never holds the whole of it.
class BodyTaker
{
public:
    virtual ~BodyTaker() = default;
    // The body is about to be made: the output as it stands, without its html.
    virtual void begin(const ReportOutput& head) = 0;
    // The next piece of the body; lines: which template lines made the body so far. False stops the
    // run: the body is at fault (fault() says why) or the taker was cancelled (fault() has no reason).
    virtual bool add(const QString& piece, const BodyLines& lines) = 0;
    virtual ReportError fault() const = 0;
};

// Runs a report template against a project. The project file is read as it is saved, decrypted in
// memory into a database of the run's own that no statement can change; the lock of the program
// that has the project open is neither needed nor taken, and nothing decrypted touches the disk.
class ReportRunner
{
public:
    // What one run may hold in memory. A run past a bound stops and fails, saying which; the bounds
    // keep a template that reads or repeats without end from taking the machine's memory.
    struct Limits {
        qint64 dataBytes = qint64(1) << 30; // the rows read, as the body and the sheet keep them
        qint64 htmlBytes = qint64(256) << 20; // the filled-in body, in UTF-8
        // The rows the run takes from its queries, a row counted each time it is read or made again:
        // a query without end, or a section of rows inside itself, takes more than any report needs.
        qint64 rows = 2000000;
        // The steps of filling in the body (a value looked up, a section entered): a section that
        // repeats a list inside itself makes no new rows, and may still go on for ever.
        qint64 bodySteps = 200000000;
    };
    // Bounds of the run's connection: the longest text or blob a statement may make, the longest
    // statement and the deepest expression.
    static constexpr int MaxValueBytes = 64 * 1024 * 1024;
    static constexpr int MaxStatementBytes = 1024 * 1024;
    static constexpr int MaxExpressionDepth = 256;
    // The longest value the pages print whole. Laying out text takes a time that grows with it, so a
    // longer value (a remark pasted from a whole document) prints its first MaxPrintedValueChars
    // characters and leftOutNote. The spreadsheet and the HTML file hold it whole. A cell the template
    // composes of many values is never cut: each of its values is.
    static constexpr qsizetype MaxPrintedValueChars = 100000;
    // What follows the printed part of a longer value, as HTML: more is how many characters are left out.
    static QString leftOutNote(qsizetype more);

    struct Options {
        QString logoPath; // the default logo, bin/logo.gif, for a project without its own; may not exist
        // Asked while the run works (between rows, inside a statement, while the body is filled
        // in); true stops it.
        std::function<bool()> cancelled;
        ReportCancel* cancel = nullptr; // stops the run from another thread; may be null
        // The key the project file is sealed with, when the program has the project open: the run
        // then reads the file without deriving the key from the password again. May be null.
        std::shared_ptr<const store::SealingKey> key;
        Limits limits;
        // Only the spreadsheet is wanted (a workbook or CSV file): the sheet query alone runs, and
        // nothing the body needs is read or made; the output has no HTML. A template without a sheet
        // then fails.
        bool sheetOnly = false;
        // Only the pages are wanted (a PDF or HTML file): the sheet's rows are not kept for a file;
        // the output's sheet has its columns and no rows.
        bool bodyOnly = false;
        // The body is for an HTML file, not for pages: every value goes into it whole, however long.
        bool wholeValues = false;
        // The one asset or owner the report is limited to: the run removes every other register row
        // (and, for an owner, every other document and traceability record) from its own copy of the
        // project before any query runs. One that matches nothing fails the run.
        ReportLimit limit;
        // Whether the output lists the assets and owners the report could be limited to.
        bool collectChoices = false;
        // Called once, in the run's thread, as soon as the body made so far is longer than
        // leadingChars: with the output as it will be, its HTML cut to its leading part (see
        // ReportDocument::leadingPart) and no sheet, so that the first pages can be laid out while the
        // run goes on. Not called for a shorter body.
        int leadingChars = 0;
        std::function<void(const ReportOutput& leading)> leading;
        // Takes the body in place of the output, whose html is then empty. The body is handed on as
        // it is made when the template's style sheets all come before its first section, table and
        // running header; otherwise whole, once it is made. The leading part is handed on as well.
        BodyTaker* bodyTaker = nullptr;
        // The pieces a body is handed on in, in characters, about: a few tables of a register.
        qsizetype bodyPieceChars = 64 * 1024;
    };

    // Reads the project file at projectPath with password, then runs the template on a connection
    // of the run's own, opened over the file's contents.
    static std::optional<ReportOutput> run(const ReportTemplate& report, const QString& projectPath,
                                           const QString& password, const Options& options, ReportError* error);

    // Loads the template file and runs it: the one call the program and korvane-cli make.
    static std::optional<ReportOutput> runFile(const QString& templatePath, const QString& projectPath,
                                               const QString& password, const Options& options, ReportError* error);
};

} // namespace korvane::reports
