// Reports from the templates the program ships: the whole road from the saved project file to a PDF
// or a workbook, and the time to a preview's first page.
#include "BenchSupport.h"

#include "DatabasePassword.h"
#include "ReportDocument.h"
#include "ReportRunner.h"
#include "SheetWriter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <map>
#include <memory>

using namespace korvane;
using namespace korvane::reports;

namespace
{

QString reportTemplate(const char* name)
{
    return QDir(QStringLiteral(KORVANE_PROGRAM_DIR)).filePath(QStringLiteral("bin/%1.cat").arg(QLatin1String(name)));
}

// One project per register size, made once: creating 10,000 rows is not what is measured. As in a
// real register, each asset has several threats: ten rows per asset name.
bench::BenchProject& projectWith(int rows)
{
    static std::map<int, std::unique_ptr<bench::BenchProject>> projects;
    auto& p = projects[rows];
    if (!p) {
        p = std::make_unique<bench::BenchProject>(rows, QStringLiteral("A.5.1:Policies for information security"));
        store::StoreError error;
        const bool named = p->db()->write(
            [&p](store::StoreError* e) {
                sqlite3_stmt* stmt = p->db()->statement(
                    QStringLiteral("UPDATE master SET asset_name = 'Asset number ' || ((ID - 1) / 10)"), e);
                return stmt && sqlite3_step(stmt) == SQLITE_DONE;
            },
            &error);
        if (!named)
            qFatal("cannot name the assets: %s", qPrintable(error.message));
    }
    return *p;
}

// The run of a report; sheetOnly as korvane-cli runs it for a workbook or CSV file.
ReportOutput run(const char* name, bench::BenchProject& project, benchmark::State& state, bool sheetOnly = false)
{
    ReportRunner::Options options;
    options.sheetOnly = sheetOnly;
    options.logoPath = QDir(QStringLiteral(KORVANE_PROGRAM_DIR)).filePath(QStringLiteral("bin/logo.gif"));
    ReportError error;
    auto out = ReportRunner::runFile(reportTemplate(name), project.path, store::DatabasePassword::current(), options,
                                     &error);
    if (!out) {
        state.SkipWithError(qPrintable(error.message()));
        return {};
    }
    return *out;
}

void toPdf(benchmark::State& state, const char* name)
{
    bench::BenchProject& project = projectWith(static_cast<int>(state.range(0)));
    const QString pdf = project.dir.filePath(QStringLiteral("out.pdf"));
    int pages = 0;
    for (auto _ : state) {
        const ReportOutput out = run(name, project, state);
        const ReportDocument document(
            out, PageSetup::forLocale(QLocale(QLocale::English, QLocale::UnitedKingdom), out.orientation));
        QString problem;
        if (!document.writePdf(pdf, &problem))
            state.SkipWithError(qPrintable(problem));
        pages = document.pageCount();
    }
    state.counters["pages"] = pages;
    // KORVANE_BENCH_KEEP names a folder to keep the last PDF in, for a look at what was measured.
    const QString keep = qEnvironmentVariable("KORVANE_BENCH_KEEP");
    if (!keep.isEmpty()) {
        const QString kept
            = QDir(keep).filePath(QStringLiteral("%1-%2.pdf").arg(QLatin1String(name)).arg(state.range(0)));
        QFile::remove(kept);
        if (!QFile::copy(pdf, kept))
            state.SkipWithError("cannot keep the PDF");
    }
}

void BM_SoaToPdf(benchmark::State& state)
{
    toPdf(state, "soa");
}
BENCHMARK(BM_SoaToPdf)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RegisterByAssetToPdf(benchmark::State& state)
{
    toPdf(state, "nea");
}
BENCHMARK(BM_RegisterByAssetToPdf)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RegisterByTypeToPdf(benchmark::State& state)
{
    toPdf(state, "neatype");
}
BENCHMARK(BM_RegisterByTypeToPdf)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// What a preview waits for before it shows page 1: the run, the leading part of the report laid
// out, and the page painted.
void BM_RegisterFirstPage(benchmark::State& state)
{
    bench::BenchProject& project = projectWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ReportOutput out = run("nea", project, state);
        out.html = ReportDocument::leadingPart(out.html, 120000);
        const ReportDocument document(
            out, PageSetup::forLocale(QLocale(QLocale::English, QLocale::UnitedKingdom), out.orientation));
        QImage page(842, 595, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        document.paintPage(&painter, 0, 0);
    }
}
BENCHMARK(BM_RegisterFirstPage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The register as a workbook: the run and the file.
void BM_RegisterToXlsx(benchmark::State& state)
{
    bench::BenchProject& project = projectWith(static_cast<int>(state.range(0)));
    const QString xlsx = project.dir.filePath(QStringLiteral("out.xlsx"));
    for (auto _ : state) {
        const ReportOutput out = run("nea", project, state, true);
        QString problem;
        if (!SheetWriter::writeXlsx(out.sheet, xlsx, &problem))
            state.SkipWithError(qPrintable(problem));
    }
}
BENCHMARK(BM_RegisterToXlsx)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The register as a CSV file: the run and the file.
void BM_RegisterToCsv(benchmark::State& state)
{
    bench::BenchProject& project = projectWith(static_cast<int>(state.range(0)));
    const QString csv = project.dir.filePath(QStringLiteral("out.csv"));
    for (auto _ : state) {
        const ReportOutput out = run("nea", project, state, true);
        QString problem;
        if (!SheetWriter::writeCsv(out.sheet, csv, &problem))
            state.SkipWithError(qPrintable(problem));
    }
}
BENCHMARK(BM_RegisterToCsv)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
