#include "BenchSupport.h"
#include "DatabasePassword.h"
#include "ReportDocument.h"
#include "ReportRunner.h"

#include <QGuiApplication>

using namespace korvane;
using namespace korvane::reports;

namespace {

QString installedTemplate(const char* name)
{
    return QDir(QStringLiteral(KORVANE_PROGRAM_DIR)).filePath(QStringLiteral("bin/%1.cat").arg(QLatin1String(name)));
}

// Running a register template: the project read and decrypted, every query, the body filled in.
void BM_RunRegisterReport(benchmark::State& state, const char* name)
{
    bench::BenchProject project(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ReportError error;
        const auto out = ReportRunner::runFile(installedTemplate(name), project.path,
                                               store::DatabasePassword::current(), {}, &error);
        if (!out) {
            state.SkipWithError(qPrintable(error.message()));
            break;
        }
        benchmark::DoNotOptimize(out->html.size());
    }
}
// Every asset of the bench register has a name of its own: by asset, one group per row; by type,
// five groups.
BENCHMARK_CAPTURE(BM_RunRegisterReport, by_asset, "nea")->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunRegisterReport, by_type, "neatype")->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Laying the filled-in register out on pages and writing the PDF.
void BM_PrintRegisterReport(benchmark::State& state, const char* name)
{
    bench::BenchProject project(static_cast<int>(state.range(0)));
    ReportError error;
    const auto out = ReportRunner::runFile(installedTemplate(name), project.path, store::DatabasePassword::current(),
                                           {}, &error);
    if (!out) {
        state.SkipWithError(qPrintable(error.message()));
        return;
    }
    const QString pdf = project.dir.filePath(QStringLiteral("register.pdf"));
    int pages = 0;
    for (auto _ : state) {
        const ReportDocument document(*out, PageSetup::forLocale(QLocale(), out->orientation));
        pages = document.pageCount();
        QString problem;
        if (!document.writePdf(pdf, &problem)) {
            state.SkipWithError(qPrintable(problem));
            break;
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK_CAPTURE(BM_PrintRegisterReport, by_asset, "nea")->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PrintRegisterReport, by_type, "neatype")->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
