#include "BenchSupport.h"
#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "ProjectTree.h"
#include "RiskEditor.h"
#include "RiskGrid.h"
#include "Workbench.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <malloc.h>

using namespace korvane;

namespace
{

// Heap in use, in MiB.
double heapMiB()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// Opening the editor: every list, and the grid over the whole register.
void BM_OpenRiskEditor(benchmark::State& state)
{
    bench::BenchProject project(static_cast<int>(state.range(0)));
    widgets::ScriptedMessageBoxes messages;
    const double before = heapMiB();
    double grown = 0;
    for (auto _ : state) {
        risk::RiskEditor editor(project.session, messages);
        benchmark::DoNotOptimize(editor.grid());
        state.PauseTiming();
        grown = std::max(grown, heapMiB() - before);
        state.ResumeTiming();
    }
    state.counters["heap_MiB"] = grown;
}
BENCHMARK(BM_OpenRiskEditor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Picking a cell: the row is read and loaded into every field.
void BM_LoadPickedRow(benchmark::State& state)
{
    bench::BenchProject project(static_cast<int>(state.range(0)));
    widgets::ScriptedMessageBoxes messages;
    risk::RiskEditor editor(project.session, messages);
    int row = 2;
    for (auto _ : state) {
        editor.grid()->enterCell(row, 3);
        row = row == 2 ? 3 : 2;
    }
}
BENCHMARK(BM_LoadPickedRow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// "&Confirm" from the click to the end: the checks, the row and its control mark stored and saved,
// the grid rebuilt, the tree reloaded with the control selection check.
void BM_ConfirmEndToEnd(benchmark::State& state)
{
    bench::BenchProject project(static_cast<int>(state.range(0)));
    widgets::ScriptedMessageBoxes messages;
    widgets::ScriptedFileDialogs dialogs;
    shell::Workbench workbench(project.session, messages, dialogs, QStringLiteral(KORVANE_PROGRAM_DIR));
    Q_EMIT workbench.projectTree().riskEditorRequested();
    risk::RiskEditor* editor = workbench.riskEditor();
    editor->grid()->enterCell(2, 1); // a stored row as the starting point, with a control
    auto* controls = editor->findChild<QComboBox*>(QStringLiteral("Combo8"));
    controls->setCurrentText(controls->itemText(0));
    auto* assetId = editor->findChild<QLineEdit*>(QStringLiteral("Text1"));
    auto* confirm = editor->findChild<QPushButton*>(QStringLiteral("Command3"));
    int n = 0;
    for (auto _ : state) {
        assetId->setText(QStringLiteral("bench-%1").arg(++n));
        confirm->click();
    }
    if (!messages.shown().isEmpty())
        state.SkipWithError(qPrintable(messages.shown().first().text));
}
BENCHMARK(BM_ConfirmEndToEnd)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
