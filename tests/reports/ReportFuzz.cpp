// korvane-report-fuzz: a mutation fuzzer of report templates. It mutates the installed templates and
// has each mutant read, run against a small project and laid out in a process of its own, with the
// run's own time limit; a process that dies on a signal or a sanitizer's report, outlives its limit
// by more than 15 s (20 s in all) or grows past 1 GiB is a finding, kept with its output in the
// findings folder. Qt's reading of the HTML and its layout of one table cannot be cut short; a run
// that outlives its limit by less than that is only noted as slow.
//
//   korvane-report-fuzz fuzz TEMPLATE_DIR PROGRAM_DIR FINDINGS_DIR SECONDS [SEED]
//   korvane-report-fuzz project PROGRAM_DIR OUT     (the project the fuzzer runs against)
//   korvane-report-fuzz run TEMPLATE PROJECT        (one input; the child process of fuzz)
//
// Built on request only (cmake --build ... --target korvane-report-fuzz), not by CI: the inputs
// that once failed are kept as test cases in tests/reports/fuzz-cases, which test_reportcore runs.
#include "DatabasePassword.h"
#include "ProjectSession.h"
#include "Recordset.h"
#include "ReportDocument.h"
#include "ReportRunner.h"
#include "TestProjectData.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

using namespace korvane;
using namespace korvane::reports;

namespace
{

// What a run ends in, as the exit code of the child.
enum Outcome { Made = 10, Refused = 11, Stopped = 12 };

constexpr int RunLimitMs = 5000; // the run's own limit, as korvane-cli --timeout sets one
constexpr int GraceMs = 15000; // beyond its limit a run that has not ended hangs
constexpr int SlowMs = 5000; // beyond its limit a run is noted as slow
constexpr qint64 MemoryBoundKiB = 1024 * 1024;
constexpr int FixtureRows = 45;

int runOne(const QString& templatePath, const QString& project)
{
    QDeadlineTimer deadline(RunLimitMs);
    ReportRunner::Options options;
    options.cancelled = [&deadline] { return deadline.hasExpired(); };
    ReportError error;
    const std::optional<ReportOutput> output
        = ReportRunner::runFile(templatePath, project, store::DatabasePassword::current(), options, &error);
    if (!output) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return error.cancelled ? Stopped : Refused;
    }
    const ReportDocument document(*output, PageSetup::forLocale(QLocale(), output->orientation), options.cancelled);
    if (!document.isLaidOut()) {
        std::fprintf(stderr, "%s\n", qPrintable(document.layoutError()));
        return document.layoutError().isEmpty() ? Stopped : Refused;
    }
    QTemporaryDir dir;
    QString problem;
    if (!document.writePdf(dir.filePath(QStringLiteral("out.pdf")), &problem,
                           [&deadline](int, int) { return !deadline.hasExpired(); }))
        return deadline.hasExpired() ? Stopped : Refused;
    return Made;
}

// The project of the kept cases (see addVariedRegister).
bool makeProject(const QString& programDir, const QString& path)
{
    store::ProjectSession session;
    session.setKdfParams(store::KdfParams::fastest());
    store::StoreError error;
    if (!session.createFromTemplate(QDir(programDir).filePath(QStringLiteral("bin/plenk.vat")), path, &error)) {
        std::fprintf(stderr, "korvane-report-fuzz: %s\n", qPrintable(error.message));
        return false;
    }
    return test::addVariedRegister(session.database(), FixtureRows);
}

// Changes text in one of a few ways that reach the parser's and the run's corners.
QByteArray mutate(QByteArray text, QRandomGenerator& random, const QList<QByteArray>& seeds)
{
    static const QList<QByteArray> tokens = {
        "{{#",
        "{{/",
        "{{^",
        "{{",
        "}}",
        "{{{",
        "}}}",
        "{{=<% %>=}}",
        "{{! x }}",
        "{{> p}}",
        "[body]\n",
        "[report]\n",
        "[query q]\n",
        "[query q in organisation]\n",
        " in ",
        " on ",
        ":org_name",
        "\n",
        ";",
        "--",
        "'",
        "\"",
        "UNION ALL ",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n",
        " LIMIT -1",
        " 4294967296 ",
        "-9223372036854775808",
        "1e308",
        "printf('%.*c', 60000000, 'x')",
        "zeroblob(100000000)",
        "randomblob(100000000)",
        "fts3_tokenizer('simple')",
        "load_extension('x')",
        "sqlite_compileoption_get(0)",
        "<table><tr><td>",
        "</td></tr></table>",
        "<table>",
        "</table>",
        "{{#x}}",
        "<thead>",
        "<ul><li>",
        "page-break-before: always",
        "sheet = q\n",
        "risk-columns = x\n",
        "\xef\xbb\xbf",
        "\r\n",
        "\0",
    };
    const int rounds = 1 + int(random.bounded(6));
    for (int r = 0; r < rounds; ++r) {
        const qsizetype size = text.size();
        const qsizetype at = size ? qsizetype(random.bounded(quint32(size))) : 0;
        const qsizetype span = size ? qsizetype(random.bounded(quint32(std::min<qsizetype>(size - at, 400) + 1))) : 0;
        switch (random.bounded(9)) {
        case 0:
            if (size)
                text[at] = char(random.bounded(256));
            break;
        case 1:
            text.remove(at, span);
            break;
        case 2:
            text.insert(qsizetype(random.bounded(quint32(size + 1))), text.mid(at, span));
            break;
        case 3:
        case 4:
            text.insert(at, tokens.at(qsizetype(random.bounded(quint32(tokens.size())))));
            break;
        case 5: {
            // A line repeated, as a section or a row pattern copied many times.
            const qsizetype start = text.lastIndexOf('\n', at) + 1;
            const qsizetype end = text.indexOf('\n', at);
            const QByteArray line = text.mid(start, (end < 0 ? size : end + 1) - start);
            text.insert(start, line.repeated(1 + int(random.bounded(random.bounded(4) ? 200u : 30000u))));
            break;
        }
        case 6: {
            // A part of another template spliced in.
            const QByteArray& other = seeds.at(qsizetype(random.bounded(quint32(seeds.size()))));
            const qsizetype from = qsizetype(random.bounded(quint32(other.size())));
            text.insert(at, other.mid(from, qsizetype(random.bounded(2000u))));
            break;
        }
        case 7: {
            // Two lines swapped, as a closing tag moved above its opening one.
            QList<QByteArray> lines = text.split('\n');
            if (lines.size() > 1) {
                const auto a = qsizetype(random.bounded(quint32(lines.size())));
                const auto b = qsizetype(random.bounded(quint32(lines.size())));
                lines.swapItemsAt(a, b);
                text = lines.join('\n');
            }
            break;
        }
        default:
            text.replace(at, span, QByteArray::number(qint64(random.generate64())));
        }
    }
    return text;
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

int fuzz(const QStringList& args)
{
    const QDir seedsDir(args.at(2));
    const QString programDir = args.at(3);
    QDir findings(args.at(4));
    const qint64 seconds = args.at(5).toLongLong();
    QRandomGenerator random(args.size() > 6 ? args.at(6).toUInt() : QRandomGenerator::global()->generate());
    if (!findings.mkpath(QStringLiteral(".")))
        return 2;
    QList<QByteArray> seeds;
    for (const QString& name : seedsDir.entryList({ QStringLiteral("*.cat") }, QDir::Files)) {
        QFile f(seedsDir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            seeds << f.readAll();
    }
    QTemporaryDir work;
    const QString project = work.filePath(QStringLiteral("fixture.qrm"));
    if (seeds.isEmpty() || !makeProject(programDir, project))
        return 2;
    const QString input = work.filePath(QStringLiteral("input.cat"));

    QElapsedTimer clock;
    clock.start();
    int runs = 0;
    int found = 0;
    int slow = 0;
    QMap<int, int> outcomes;
    while (clock.elapsed() < seconds * 1000) {
        const QByteArray text = mutate(seeds.at(qsizetype(random.bounded(quint32(seeds.size())))), random, seeds);
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return 2;
        file.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1:exitcode=86"));
        env.insert(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("print_stacktrace=1:exitcode=87"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("run"), input, project });
        QString kind;
        QElapsedTimer runClock;
        runClock.start();
        while (!child.waitForFinished(50)) {
            if (residentKiB(child.processId()) > MemoryBoundKiB) {
                kind = QStringLiteral("memory");
            } else if (runClock.elapsed() > RunLimitMs + GraceMs) {
                kind = QStringLiteral("hang");
            }
            if (!kind.isEmpty()) {
                child.kill();
                child.waitForFinished(-1);
                break;
            }
        }
        ++runs;
        if (kind.isEmpty() && runClock.elapsed() > RunLimitMs + SlowMs) {
            ++slow;
            std::printf("slow: %lld ms at run %d\n", runClock.elapsed(), runs);
        }
        const int code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        if (kind.isEmpty() && code != Made && code != Refused && code != Stopped)
            kind = QStringLiteral("crash");
        ++outcomes[kind.isEmpty() ? code : 0];
        if (!kind.isEmpty()) {
            ++found;
            const QString name = QStringLiteral("%1-%2").arg(kind).arg(found);
            QFile keep(findings.filePath(name + QStringLiteral(".cat")));
            QFile log(findings.filePath(name + QStringLiteral(".log")));
            if (!keep.open(QIODevice::WriteOnly) || keep.write(text) != text.size() || !log.open(QIODevice::WriteOnly))
                return 2;
            log.write(child.readAllStandardError());
            std::printf("%s after %d runs\n", qPrintable(name), runs);
            std::fflush(stdout);
        }
    }
    std::printf("%d runs: %d made, %d refused, %d stopped at their limit (%d slow), %d findings\n", runs,
                outcomes.value(Made), outcomes.value(Refused), outcomes.value(Stopped), slow, found);
    return found ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("run"))
        return runOne(args.at(2), args.at(3));
    if (args.size() >= 6 && args.at(1) == QLatin1String("fuzz"))
        return fuzz(args);
    if (args.size() == 4 && args.at(1) == QLatin1String("project"))
        return makeProject(args.at(2), args.at(3)) ? 0 : 1;
    std::fprintf(stderr,
                 "usage: korvane-report-fuzz fuzz TEMPLATE_DIR PROGRAM_DIR FINDINGS_DIR SECONDS [SEED]\n"
                 "       korvane-report-fuzz project PROGRAM_DIR OUT\n"
                 "       korvane-report-fuzz run TEMPLATE PROJECT\n");
    return 2;
}
