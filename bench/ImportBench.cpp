/*
 * Benchmarks of importing a register workbook. registerWorkbook writes an xlsx from a bench
 * project's master table. One benchmark reads, checks and stores that workbook into an empty
 * project; the other loads it into the import window up to its plan. Both take the row count from
 * the benchmark argument and write into their own temporary folder, so neither sees the other's
 * file. The offscreen platform must be set before the QApplication exists, and the application
 * before the benchmarks run.
 */
#include "BenchSupport.h"
#include "FileDialogs.h"
#include "ImportWindow.h"
#include "MessageBoxes.h"
#include "RegisterColumns.h"
#include "RegisterImport.h"
#include "SheetReader.h"
#include "SheetWriter.h"

#include <QApplication>

using namespace korvane;

namespace
{

// The register of a project of rows rows, saved as korvane-cli report nea --xlsx saves it: the same
// headers, numbers as numbers, every control given by its reference alone.
QString registerWorkbook(const QTemporaryDir& dir, int rows)
{
    const QString path = dir.filePath(QStringLiteral("register-%1.xlsx").arg(rows));
    // Called again with the same folder and count, the workbook already written is reused rather
    // than rebuilt.
    if (QFile::exists(path))
        return path;
    bench::BenchProject source(rows);
    reports::ReportSheet sheet;
    sheet.name = QStringLiteral("Register");
    sheet.headers = { "Asset type",
                      "Asset ID",
                      "Asset name",
                      "C",
                      "I",
                      "A",
                      "Asset value",
                      "Threat",
                      "Threat value",
                      "Vulnerability",
                      "Vulnerability value",
                      "Existing control",
                      "Estimated risk",
                      "Recommended control",
                      "Recommended practice",
                      "Modified threat value",
                      "Modified vulnerability value",
                      "Modified risk",
                      "Schedule status",
                      "Responsibility",
                      "Owner",
                      "Remarks" };
    // Header k takes field order[k] of the master row. Field 0 is never written; 'Estimated risk'
    // takes field 15, 'Recommended practice' 13, 'Owner' 22 and 'Remarks' 21.
    const int order[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 14, 13, 16, 17, 18, 19, 20, 22, 21 };
    for (store::Recordset rs(source.db(), QStringLiteral("select * from master")); !rs.Eof(); rs.MoveNext()) {
        std::vector<QVariant> row;
        for (const int field : order)
            row.push_back(field == 14 ? QVariant(QStringLiteral("A.5.15")) : rs.Fields(field));
        sheet.rows.push_back(std::move(row));
    }
    QString error;
    // A workbook that cannot be written ends the whole run, since every benchmark here needs it.
    if (!reports::SheetWriter::writeXlsx(sheet, path, &error))
        qFatal("cannot write the workbook: %s", qPrintable(error));
    return path;
}

// A workbook of 10,000 rows read, checked and imported into an empty project, saved included.
void BM_ImportWorkbook(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = registerWorkbook(dir, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Making the empty target project stays out of the time, so each iteration times the read,
        // the check and the store alone.
        state.PauseTiming();
        auto target = std::make_unique<bench::BenchProject>(0);
        state.ResumeTiming();
        QString error;
        const auto table = import::SheetReader::read(path, &error);
        const auto plan
            = import::RegisterImport::check(target->db(), *table, import::RegisterColumns::match(table->headers));
        const auto result = import::RegisterImport::apply(target->db(), plan);
        if (!result.stored)
            state.SkipWithError(qPrintable(result.error));
        // Destroying the target is kept out of the time too; the next iteration starts from a new
        // empty project.
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportWorkbook)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The import window from the file chosen to its preview, columns and problems shown.
void BM_ImportWindowPreview(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = registerWorkbook(dir, static_cast<int>(state.range(0)));
    bench::BenchProject project(0);
    widgets::ScriptedMessageBoxes messages;
    widgets::ScriptedFileDialogs dialogs;
    for (auto _ : state) {
        import::ImportWindow window(project.session, messages, dialogs);
        if (!window.loadFile(path))
            state.SkipWithError("the workbook was not read");
        benchmark::DoNotOptimize(window.plan().rowsRead);
    }
}
BENCHMARK(BM_ImportWindowPreview)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, since the platform is chosen then; it lets the
    // widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
