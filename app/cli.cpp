// korvane-cli: checks a project file, writes a plain SQLite copy of it for inspection, makes one of
// the program's reports from it, or imports risk register rows into it from a spreadsheet. Only the
// import writes the project file: the others read a project of an older schema through a migration
// in memory, and the plain copy is the image as the file holds it.
#include "AtomicFile.h"
#include "CliPassphrase.h"
#include "OutputGuard.h"
#include "ProjectDatabase.h"
#include "ProjectSchema.h"
#include "RegisterColumns.h"
#include "RegisterImport.h"
#include "ReportDocument.h"
#include "ReportRunner.h"
#include "ReportTemplate.h"
#include "SheetReader.h"
#include "SheetWriter.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

using namespace korvane::store;
using namespace korvane::reports;
using korvane::cli::PassphraseSource;

namespace
{

// A project of the largest size the store accepts is checked in well under this.
constexpr int IntegrityCheckTimeLimitMs = 120 * 1000;
// A report that takes longer than this fails, unless --timeout says otherwise.
constexpr int DefaultReportTimeoutSeconds = 300;

int failWith(const QString& reason)
{
    // One line, whatever the reason holds.
    QString line = reason;
    line.replace(QLatin1Char('\n'), QLatin1String("; "));
    std::fprintf(stderr, "korvane-cli: %s\n", qPrintable(line));
    return 1;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: korvane-cli check FILE\n"
                 "       korvane-cli export-sqlite FILE OUT\n"
                 "       korvane-cli report NAME FILE (--pdf OUT | --html OUT | --xlsx OUT | --csv OUT)\n"
                 "                          [--asset ID | --owner NAME] [--timeout SECONDS]\n"
                 "       korvane-cli import-register FILE SHEET [--dry-run] [--map COLUMN=FIELD ...]\n"
                 "       korvane-cli --version\n"
                 "       each command also takes [--passphrase-fd N]\n"
                 "NAME is a report of the program (soa, nea, neatype, check, docu, policy, scope,\n"
                 "procedur) or the path of a .cat template. --asset limits the report to the register's\n"
                 "rows of asset ID, --owner to the rows, documents and traceability records of owner\n"
                 "NAME; every page then says so. A report that is not made within SECONDS (300 unless\n"
                 "given) fails.\n"
                 "import-register adds the rows of SHEET (an .xlsx workbook's first sheet, or CSV) to the risk\n"
                 "register of FILE, matching columns by their headers; --map says which register field\n"
                 "(or none) a column holds, COLUMN being its header or letter. Every problem is listed\n"
                 "with its row; nothing is imported unless every row passes, and nothing with --dry-run.\n"
                 "A project with a passphrase is opened with the passphrase read from descriptor N\n"
                 "(--passphrase-fd N, one line), else from the environment variable KORVANE_PASSPHRASE\n"
                 "(weaker: other programs of the same user may read it), else asked for on the\n"
                 "terminal. A passphrase is never taken as an argument.\n");
    return 2;
}

// NAME as the program names its reports (bin/NAME.cat beside the program), or a template file.
QString templateFor(const QString& name)
{
    if (name.contains(QLatin1Char('/')) || name.endsWith(QLatin1String(".cat")))
        return name;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bin/%1.cat").arg(name));
}

// The key of the project file, from the passphrase or password that opens it: the report run reads
// the file with it, and never sees the secret itself.
std::shared_ptr<const SealingKey> keyFor(const QString& file, const PassphraseSource& source, QString* problem)
{
    Secret secret;
    if (!korvane::cli::secretFor(file, source, &secret, problem))
        return nullptr;
    StoreError error;
    std::shared_ptr<const SealingKey> key = ProjectDatabase::keyFor(file, secret, &error);
    if (!key)
        *problem = error.message;
    return key;
}

int report(QStringList args, const PassphraseSource& source)
{
    int timeoutSeconds = DefaultReportTimeoutSeconds;
    if (const qsizetype at = args.indexOf(QStringLiteral("--timeout")); at > 1) {
        bool number = false;
        timeoutSeconds = at + 1 < args.size() ? args.at(at + 1).toInt(&number) : 0;
        if (!number || timeoutSeconds <= 0)
            return usage();
        args.remove(at, 2);
    }
    // One asset or one owner, never both; the value as the project holds it.
    ReportLimit limit;
    for (const auto& [option, kind] : { std::pair{ QStringLiteral("--asset"), ReportLimit::Kind::Asset },
                                        std::pair{ QStringLiteral("--owner"), ReportLimit::Kind::Owner } }) {
        const qsizetype at = args.indexOf(option);
        if (at <= 1)
            continue;
        if (limit.isSet() || at + 1 >= args.size() || args.at(at + 1).isEmpty())
            return usage();
        limit = ReportLimit{ kind, args.at(at + 1) };
        args.remove(at, 2);
    }
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    const auto timedOut = [&] {
        return failWith(QStringLiteral("%1: the report was not made within %2 s (--timeout)")
                            .arg(QFileInfo(templateFor(args.at(2))).fileName())
                            .arg(timeoutSeconds));
    };
    if (args.size() != 6)
        return usage();
    const QString kind = args.at(4);
    const QString out = args.at(5);
    if (kind != QLatin1String("--pdf") && kind != QLatin1String("--html") && kind != QLatin1String("--xlsx")
        && kind != QLatin1String("--csv"))
        return usage();
    const QString file = args.at(3);
    if (const QString refusal = refusalToOverwrite(out, file, QStringLiteral("report")); !refusal.isEmpty())
        return failWith(refusal);

    ReportError error;
    const std::optional<ReportTemplate> reportTemplate = ReportTemplate::load(templateFor(args.at(2)), &error);
    if (!reportTemplate)
        return failWith(error.message());
    // A spreadsheet is the sheet query's rows alone: nothing that only the pages need is read or made.
    const bool exporting = kind == QLatin1String("--xlsx") || kind == QLatin1String("--csv");
    if (exporting && reportTemplate->sheet.isEmpty())
        return failWith(QStringLiteral("%1: the report \"%2\" has no table to export; use --pdf or --html")
                            .arg(QFileInfo(reportTemplate->path).fileName(), reportTemplate->title));

    QString problem;
    ReportRunner::Options options;
    options.key = keyFor(file, source, &problem);
    if (!options.key)
        return failWith(QStringLiteral("%1: the project file %2 could not be read: %3")
                            .arg(QFileInfo(reportTemplate->path).fileName(), QFileInfo(file).fileName(), problem));
    options.logoPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bin/logo.gif"));
    options.cancelled = [&deadline] { return deadline.hasExpired(); };
    options.sheetOnly = exporting;
    options.bodyOnly = !exporting;
    options.wholeValues = kind == QLatin1String("--html");
    options.limit = limit;
    // The pages are laid out as the run makes the body: neither holds the whole of its HTML.
    std::optional<ReportDocument::Reader> reader;
    if (kind == QLatin1String("--pdf")) {
        reader.emplace(PageSetup::forLocale(QLocale(), reportTemplate->orientation), options.cancelled);
        options.bodyTaker = &*reader;
    }
    std::optional<ReportOutput> output = ReportRunner::run(*reportTemplate, file, QString(), options, &error);
    if (!output)
        return error.cancelled ? timedOut() : failWith(error.message());

    // The report holds what the project does: it is created no more widely readable than the project
    // file, from its first byte (the files are created under this mask, the temporary ones too).
    const OutputMask mask(file);
    // Again: a project may have been opened there while the report was read.
    if (const QString refusal = refusalToOverwrite(out, file, QStringLiteral("report")); !refusal.isEmpty())
        return failWith(refusal);
    QStringList cutCells;
    bool written = false;
    if (kind == QLatin1String("--pdf")) {
        const ReportDocument document(*output, std::move(*reader));
        if (!document.isLaidOut())
            return document.layoutError().isEmpty() ? timedOut() : failWith(document.layoutFault().message());
        written = document.writePdf(out, &problem, [&deadline](int, int) { return !deadline.hasExpired(); });
        if (!written && deadline.hasExpired())
            return timedOut();
    } else if (kind == QLatin1String("--html")) {
        written = ReportDocument::writeHtml(*output, out, &problem);
    } else if (kind == QLatin1String("--xlsx")) {
        written = SheetWriter::writeXlsx(output->sheet, out, &problem, &cutCells);
    } else {
        written = SheetWriter::writeCsv(output->sheet, out, &problem);
    }
    if (!written)
        return failWith(QStringLiteral("%1: %2").arg(out, problem));
    // The file is there, with the cells cut short: a warning, not a failure.
    if (!cutCells.isEmpty())
        std::fprintf(stderr, "korvane-cli: warning: %s: %s\n", qPrintable(out),
                     qPrintable(SheetWriter::cutCellsWarning(cutCells)));
    return 0;
}

// The project file as check, export-sqlite and import-register open it, with its passphrase or the
// database password: read as a plain image, or (forWriting) opened with its lock to be changed and
// saved.
std::unique_ptr<ProjectDatabase> openProject(const QString& file, const PassphraseSource& source, bool forWriting,
                                             QByteArray* image, StoreError* error)
{
    Secret secret;
    if (QString problem; !korvane::cli::secretFor(file, source, &secret, &problem)) {
        error->message = problem;
        return nullptr;
    }
    if (forWriting)
        return ProjectDatabase::open(file, secret, error);
    if (!ProjectDatabase::readImage(file, secret, image, error))
        return nullptr;
    return ProjectDatabase::fromImage(*image, error);
}

// "1 row", "2 rows".
QString counted(qsizetype n, const char* noun)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(noun), n == 1 ? QString() : QStringLiteral("s"));
}

// import-register FILE SHEET [--dry-run] [--map COLUMN=FIELD ...]
int importRegister(const QStringList& args, const PassphraseSource& source)
{
    using namespace korvane::import;
    if (args.size() < 4)
        return usage();
    const QString file = args.at(2);
    const QString sheetPath = args.at(3);
    bool dryRun = false;
    QStringList maps;
    for (qsizetype i = 4; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--dry-run")) {
            dryRun = true;
        } else if (args.at(i) == QLatin1String("--map")) {
            // One or more COLUMN=FIELD after it.
            const qsizetype first = i + 1;
            while (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--"))
                   && args.at(i + 1).contains(QLatin1Char('=')))
                maps << args.at(++i);
            if (i < first)
                return usage();
        } else {
            return usage();
        }
    }

    QString problem;
    const std::optional<SheetTable> table = SheetReader::read(sheetPath, &problem);
    if (!table)
        return failWith(QStringLiteral("%1: %2").arg(sheetPath, problem));
    QList<int> fields = RegisterColumns::match(table->headers);
    while (fields.size() < table->columnCount())
        fields << RegisterColumns::None;
    for (const QString& map : std::as_const(maps)) {
        const qsizetype at = map.lastIndexOf(QLatin1Char('='));
        const QString column = map.left(at);
        const int field = RegisterColumns::fieldNamed(map.mid(at + 1));
        if (field == RegisterColumns::Unknown)
            return failWith(QStringLiteral("--map %1: %2 is no field of the register").arg(map, map.mid(at + 1)));
        // The header as written, then as compared (case and blanks aside), then a column's letters.
        qsizetype index = table->headers.indexOf(column);
        for (qsizetype c = 0; index < 0 && c < table->headers.size(); ++c) {
            if (table->headers.at(c).simplified().compare(column.simplified(), Qt::CaseInsensitive) == 0)
                index = c;
        }
        if (index < 0) {
            const int letters = SheetTable::columnOf(column.trimmed());
            index = letters >= 0 && letters < table->columnCount() ? letters : -1;
        }
        if (index < 0)
            return failWith(QStringLiteral("--map %1: %2 has no column %3").arg(map, sheetPath, column));
        fields[index] = field;
    }

    StoreError error;
    QByteArray image;
    const std::unique_ptr<ProjectDatabase> db = openProject(file, source, !dryRun, &image, &error);
    if (!db)
        return failWith(QStringLiteral("%1: %2").arg(file, error.message));
    const RegisterImport::Plan plan = RegisterImport::check(db.get(), *table, fields);
    for (const RegisterImport::Note& note : plan.warnings)
        std::printf("%s: warning: %s\n", qPrintable(sheetPath), qPrintable(note.line()));
    for (const RegisterImport::Note& note : plan.problems)
        std::printf("%s: %s\n", qPrintable(sheetPath), qPrintable(note.line()));
    std::fflush(stdout);
    if (!plan.problems.isEmpty())
        return failWith(QStringLiteral("%1: %2 in %3; nothing was imported")
                            .arg(sheetPath, counted(plan.problems.size(), "problem"), counted(plan.rowsRead, "row")));
    if (dryRun) {
        std::printf("%s checked, no problem found; nothing was imported (--dry-run).\n",
                    qPrintable(counted(plan.rowsRead, "row")));
        return 0;
    }
    const RegisterImport::Result result = RegisterImport::apply(db.get(), plan);
    if (!result.stored)
        return failWith(QStringLiteral("%1: nothing was imported: %2").arg(file, result.error));
    for (const QString& line : RegisterImport::summary(plan, result.imported))
        std::printf("%s\n", qPrintable(line));
    return 0;
}

QString singleValue(sqlite3* db, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return {};
    StatementHandle stmt(raw);
    if (sqlite3_step(raw) != SQLITE_ROW)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
}

// Every failure of korvane-cli is one line. Qt warns on its own when the desktop session names no
// runtime folder, which does not matter to a command: that warning is left out, every other message
// goes on to Qt's own handler.
QtMessageHandler qtHandler = nullptr;
void withoutRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    qtHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    qtHandler = qInstallMessageHandler(withoutRuntimeFolderWarning);
    // Reports lay out text, which takes a GUI application; it needs no screen.
    const bool reporting = argc > 1 && std::strcmp(argv[1], "report") == 0;
    if (reporting && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application;
    if (reporting)
        application = std::make_unique<QGuiApplication>(argc, argv);
    else
        application = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    QStringList args = app.arguments();
    if (args.size() == 2 && args.at(1) == QLatin1String("--version")) {
        std::printf("korvane-cli %s\n", KORVANE_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    PassphraseSource source;
    if (QString refusal; !korvane::cli::takePassphraseOptions(&args, &source, &refusal)) {
        failWith(refusal);
        return usage();
    }
    if (args.size() < 3)
        return usage();
    if (reporting) {
        try {
            return report(args, source);
        } catch (const std::exception& e) {
            return failWith(QStringLiteral("the report could not be made (%1)").arg(QString::fromLocal8Bit(e.what())));
        }
    }
    const QString command = args.at(1);
    const QString file = args.at(2);
    if (command == QLatin1String("import-register"))
        return importRegister(args, source);
    if (!((command == QLatin1String("check") && args.size() == 3)
          || (command == QLatin1String("export-sqlite") && args.size() == 4)))
        return usage();

    QByteArray image;
    StoreError error;
    auto db = openProject(file, source, false, &image, &error);
    if (!db)
        return failWith(QStringLiteral("%1: %2").arg(file, error.message));

    if (command == QLatin1String("check")) {
        QString problem;
        if (!db->integrityCheck(IntegrityCheckTimeLimitMs, &problem))
            return failWith(QStringLiteral("%1: the database fails its integrity check: %2").arg(file, problem));
        const QString edition = singleValue(db->handle(), "SELECT value FROM korvane_meta WHERE key='edition'");
        std::printf("%s: ok%s\n", qPrintable(file),
                    edition.isEmpty() ? "" : qPrintable(QStringLiteral(" (catalogue %1)").arg(edition)));
        // The version of the file as it is: an older one is read through a migration in memory only.
        std::printf("schema: %d\n", db->originalSchemaVersion());
        for (const QString& table : ProjectSchema::tableNames()) {
            const QString count
                = singleValue(db->handle(), QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table).toUtf8());
            std::printf("%-14s %s\n", qPrintable(table), qPrintable(count));
        }
        return 0;
    }

    const QString out = args.at(3);
    if (const QString refusal = refusalToOverwrite(out, file, QStringLiteral("copy")); !refusal.isEmpty())
        return failWith(refusal);
    std::fprintf(stderr, "korvane-cli: note: %s will NOT be encrypted; anyone who can read it can read the project.\n",
                 qPrintable(out));
    if (!AtomicFile::write(out, image, &error))
        return failWith(QStringLiteral("%1: %2").arg(out, error.message));
    return 0;
}
