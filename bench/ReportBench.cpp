// Reports from the templates the program ships: the whole road from the saved project file to a PDF
// or a workbook, and the time to a preview's first page.
#include "BenchSupport.h"

#include "BodyPipe.h"
#include "DatabasePassword.h"
#include "ReportDocument.h"
#include "ReportRunner.h"
#include "SheetWriter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <malloc.h>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace korvane;
using namespace korvane::reports;

namespace
{

// A line "Name:   N kB" of /proc/self/status, in MiB; -1 when it cannot be read.
double statusMiB(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// How far the resident memory of the process rises above what it holds when the work starts, in
// MiB: the kernel's high-water mark (VmHWM), set back to the memory in use at the start, after the
// allocator has given back what it kept free. 0 when the kernel cannot tell.
class PeakMemory
{
public:
    PeakMemory()
    {
        malloc_trim(0);
        m_start = statusMiB("VmRSS:");
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        m_reset = m_start >= 0 && reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
    }
    double stop() const
    {
        const double peak = m_reset ? statusMiB("VmHWM:") : -1;
        return peak < 0 ? 0 : peak - m_start;
    }

private:
    double m_start = -1;
    bool m_reset = false;
};

QString reportTemplate(const char* name)
{
    return QDir(QStringLiteral(KORVANE_PROGRAM_DIR)).filePath(QStringLiteral("bin/%1.cat").arg(QLatin1String(name)));
}

// One project per register size, made once: creating 10,000 rows is not what is measured. As in a
// real register, each asset has several threats: ten rows per asset name.
bench::BenchProject& projectWith(int rows, bool variedControls = false)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<bench::BenchProject>> projects;
    auto& p = projects[{ rows, variedControls }];
    if (!p) {
        p = std::make_unique<bench::BenchProject>(rows, QStringLiteral("A.5.1:Policies for information security"));
        // Varied controls: each row recommends one of the catalogue's controls in turn, as a real
        // register does, so that the statement lists rows under every control.
        const QString sql = variedControls
            ? QStringLiteral("WITH numbered AS (SELECT row_number() OVER (ORDER BY ID) - 1 AS n, "
                             "control_ref || ':' || control_name AS joined FROM control) "
                             "UPDATE master SET asset_name = 'Asset number ' || ((ID - 1) / 10), "
                             "recommended_control = (SELECT joined FROM numbered "
                             "WHERE n = master.ID % (SELECT count(*) FROM control))")
            : QStringLiteral("UPDATE master SET asset_name = 'Asset number ' || ((ID - 1) / 10)");
        store::StoreError error;
        const bool named = p->db()->write(
            [&p, &sql](store::StoreError* e) {
                sqlite3_stmt* stmt = p->db()->statement(sql, e);
                return stmt && sqlite3_step(stmt) == SQLITE_DONE;
            },
            &error);
        if (!named)
            qFatal("cannot name the assets: %s", qPrintable(error.message));
    }
    return *p;
}

// The run of a report; sheetOnly as korvane-cli runs it for a workbook or CSV file.
// How a run reads the project: as the program does, which has it open and hands the run the key its
// file is sealed with and keeps the sheet for a spreadsheet from the preview, or as korvane-cli does
// for a PDF file, from the password, deriving the key each run, and without the sheet's rows; or, to
// measure what the report itself takes, with the key and without the sheet's rows.
enum class Reader { OpenProject, File, KeyedFile };

ReportOutput run(const char* name, bench::BenchProject& project, benchmark::State& state, bool sheetOnly = false,
                 Reader reader = Reader::OpenProject, BodyTaker* taker = nullptr)
{
    ReportRunner::Options options;
    options.bodyTaker = taker;
    options.sheetOnly = sheetOnly;
    if (reader != Reader::File)
        options.key = project.db()->sealingKeyCopy();
    if (reader != Reader::OpenProject)
        options.bodyOnly = !sheetOnly;
    options.logoPath = QDir(QStringLiteral(KORVANE_PROGRAM_DIR)).filePath(QStringLiteral("bin/logo.gif"));
    ReportError error;
    auto out = ReportRunner::runFile(reportTemplate(name), project.path, store::DatabasePassword::current(), options,
                                     &error);
    if (!out) {
        state.SkipWithError(qPrintable(error.message()));
        return {};
    }
    return std::move(*out);
}

void toPdf(benchmark::State& state, const char* name, bool variedControls = false, bool measureMemory = false,
           Reader reader = Reader::OpenProject)
{
    bench::BenchProject& project = projectWith(static_cast<int>(state.range(0)), variedControls);
    const QString pdf = project.dir.filePath(QStringLiteral("out.pdf"));
    int pages = 0;
    double rise = 0;
    ReportError error;
    const std::optional<ReportTemplate> loaded = ReportTemplate::load(reportTemplate(name), &error);
    if (!loaded) {
        state.SkipWithError(qPrintable(error.message()));
        return;
    }
    const QPageLayout::Orientation orientation = loaded->orientation;
    for (auto _ : state) {
        // Measuring memory hands the allocator's free memory back first, which costs time: only the
        // memory benchmark does.
        std::optional<PeakMemory> memory;
        if (measureMemory)
            memory.emplace();
        // Phases in the CPU time of this thread, which does all three: on a busy machine it moves far
        // less than the time on the clock.
        const auto threadSeconds = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
        };
        const double started = threadSeconds();
        // The pages are laid out as the run makes the body, as korvane-cli and the program lay them
        // out (the program in a second thread): the layout's time is in the run's.
        const PageSetup setup = PageSetup::forLocale(QLocale(QLocale::English, QLocale::UnitedKingdom), orientation);
        ReportDocument::Reader body(setup);
        ReportOutput out = run(name, project, state, false, reader, &body);
        const double ran = threadSeconds();
        const auto document = std::make_unique<ReportDocument>(out, std::move(body));
        const double laidOut = threadSeconds();
        if (!document->isLaidOut())
            state.SkipWithError(qPrintable(document->layoutFault().message()));
        QString problem;
        if (!document->writePdf(pdf, &problem))
            state.SkipWithError(qPrintable(problem));
        const double written = threadSeconds();
        // Where the time went: the run (queries, template and the layout as it goes), the rest of the
        // layout (the pages), and painting the PDF.
        state.counters["run_cpu_s"] = ran - started;
        state.counters["layout_cpu_s"] = laidOut - ran;
        state.counters["pdf_cpu_s"] = written - laidOut;
        pages = document->pageCount();
        if (memory)
            rise = std::max(rise, memory->stop());
    }
    state.counters["pages"] = pages;
    // The memory the run, the layout and the PDF took at their peak.
    if (measureMemory)
        state.counters["peak_MiB"] = rise;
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
    toPdf(state, "soa", true);
}
BENCHMARK(BM_SoaToPdf)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
// The statement of a large register: every control lists the register rows that recommend it.
BENCHMARK(BM_SoaToPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The statement of a register whose rows all recommend one control: that control's row lists them
// all, over hundreds of pages.
void BM_SoaOneControlToPdf(benchmark::State& state)
{
    toPdf(state, "soa");
}
BENCHMARK(BM_SoaOneControlToPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RegisterByAssetToPdf(benchmark::State& state)
{
    toPdf(state, "nea");
}
BENCHMARK(BM_RegisterByAssetToPdf)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The register as korvane-cli makes it: the key is derived from the password first.
void BM_RegisterByCliToPdf(benchmark::State& state)
{
    toPdf(state, "nea", false, false, Reader::File);
}
BENCHMARK(BM_RegisterByCliToPdf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The memory the register takes to PDF at its peak, as the register grows: in the program, and by
// korvane-cli.
void BM_RegisterToPdfMemory(benchmark::State& state)
{
    toPdf(state, "nea", false, true);
}
BENCHMARK(BM_RegisterToPdfMemory)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_RegisterByCliToPdfMemory(benchmark::State& state)
{
    toPdf(state, "nea", false, true, Reader::File);
}
BENCHMARK(BM_RegisterByCliToPdfMemory)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
// What the report itself takes, as the register grows: korvane-cli's run without the key's derivation,
// whose memory (64 MiB, the same for any project) is most of its peak below some 30,000 rows.
void BM_RegisterBodyToPdfMemory(benchmark::State& state)
{
    toPdf(state, "nea", false, true, Reader::KeyedFile);
}
BENCHMARK(BM_RegisterBodyToPdfMemory)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RegisterByTypeToPdf(benchmark::State& state)
{
    toPdf(state, "neatype");
}
BENCHMARK(BM_RegisterByTypeToPdf)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// What a preview waits for before it shows page 1: as the preview does it, the run reads the
// project in a thread of its own and hands on the start of the body as soon as it has made it; the
// start is laid out and its first page painted while the run goes on. The run is then stopped, out
// of the time measured.
void BM_RegisterFirstPage(benchmark::State& state)
{
    bench::BenchProject& project = projectWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::promise<ReportOutput> leading;
        std::atomic<bool> handed{ false };
        ReportCancel cancel;
        ReportRunner::Options options;
        options.key = project.db()->sealingKeyCopy();
        options.collectChoices = true;
        options.cancel = &cancel;
        options.leadingChars = 120000;
        options.leading = [&](const ReportOutput& start) {
            handed = true;
            leading.set_value(start);
        };
        // As in the program, the whole report is laid out in a thread of its own as the run hands it on.
        BodyPipe pipe;
        options.bodyTaker = &pipe;
        std::thread layout([&pipe] {
            ReportDocument::Reader reader(
                PageSetup::forLocale(QLocale(QLocale::English, QLocale::UnitedKingdom), QPageLayout::Landscape));
            BodyPipe::Item item;
            while (pipe.take(&item) && item.kind != BodyPipe::Item::End) {
                if (item.kind == BodyPipe::Item::Head)
                    reader.begin(*item.output);
                else
                    reader.add(item.piece, {});
            }
        });
        std::optional<ReportOutput> whole;
        std::thread run([&] {
            ReportError error;
            whole = ReportRunner::runFile(reportTemplate("nea"), project.path, store::DatabasePassword::current(),
                                          options, &error);
            pipe.close(whole);
            if (!handed)
                leading.set_value(whole ? *whole : ReportOutput());
        });
        const ReportOutput start = leading.get_future().get();
        {
            const ReportDocument document(
                start, PageSetup::forLocale(QLocale(QLocale::English, QLocale::UnitedKingdom), start.orientation));
            QImage page(842, 595, QImage::Format_RGB32);
            page.fill(Qt::white);
            QPainter painter(&page);
            document.paintPage(&painter, 0, 0);
            if (document.pageCount() == 0)
                state.SkipWithError("no page");
        }
        state.PauseTiming();
        cancel.cancel();
        pipe.cancel();
        run.join();
        layout.join();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RegisterFirstPage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The register as a workbook or a CSV file: the run and the file. korvane-cli derives the project's
// key from the password first (about 0.3 s, by design); the program has the key of the open project.
void toSheet(benchmark::State& state, Reader reader, bool xlsx)
{
    bench::BenchProject& project = projectWith(static_cast<int>(state.range(0)));
    const QString path = project.dir.filePath(xlsx ? QStringLiteral("out.xlsx") : QStringLiteral("out.csv"));
    for (auto _ : state) {
        const ReportOutput out = run("nea", project, state, true, reader);
        QString problem;
        const bool written = xlsx ? SheetWriter::writeXlsx(out.sheet, path, &problem)
                                  : SheetWriter::writeCsv(out.sheet, path, &problem);
        if (!written)
            state.SkipWithError(qPrintable(problem));
    }
}
void BM_RegisterToXlsx(benchmark::State& state)
{
    toSheet(state, Reader::File, true);
}
BENCHMARK(BM_RegisterToXlsx)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_RegisterToXlsxInProgram(benchmark::State& state)
{
    toSheet(state, Reader::OpenProject, true);
}
BENCHMARK(BM_RegisterToXlsxInProgram)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_RegisterToCsv(benchmark::State& state)
{
    toSheet(state, Reader::File, false);
}
BENCHMARK(BM_RegisterToCsv)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_RegisterToCsvInProgram(benchmark::State& state)
{
    toSheet(state, Reader::OpenProject, false);
}
BENCHMARK(BM_RegisterToCsvInProgram)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
