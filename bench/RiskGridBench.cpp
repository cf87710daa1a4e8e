#include "BenchSupport.h"
#include "RiskGrid.h"
#include "RiskRegisterModel.h"

#include <QApplication>
#include <QScrollBar>
#include <malloc.h>

using namespace korvane;

namespace
{

// Bytes the process holds on its heap now.
double heapBytes()
{
    return static_cast<double>(mallinfo2().uordblks);
}

// A grid on screen, as the editor shows it, filled from db when one is given.
std::unique_ptr<risk::RiskGrid> shownGrid(store::ProjectDatabase* db)
{
    auto grid = std::make_unique<risk::RiskGrid>();
    grid->resize(1200, 700);
    grid->show();
    if (db)
        grid->addtogrid(db);
    return grid;
}

// Rebuilding a grid that shows the register already, as after an update: same number of rows.
void BM_Addtogrid(benchmark::State& state)
{
    bench::BenchProject project(static_cast<int>(state.range(0)));
    const auto grid = shownGrid(project.db());
    for (auto _ : state)
        grid->addtogrid(project.db());
    state.counters["rows"] = grid->rows();
}
BENCHMARK(BM_Addtogrid)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Filling a new grid, as when the editor opens; also what the filled grid keeps on the heap.
void BM_AddtogridNewGrid(benchmark::State& state)
{
    bench::BenchProject project(static_cast<int>(state.range(0)));
    double retained = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = shownGrid(nullptr);
        const double before = heapBytes();
        state.ResumeTiming();
        grid->addtogrid(project.db());
        state.PauseTiming();
        retained = heapBytes() - before;
        grid.reset();
        state.ResumeTiming();
    }
    state.counters["retained_MB"] = retained / (1024.0 * 1024.0);
}
BENCHMARK(BM_AddtogridNewGrid)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Rebuilding after the editor added a row: the grid grows by one row each time.
void BM_AddtogridAfterAdd(benchmark::State& state)
{
    bench::BenchProject project(static_cast<int>(state.range(0)));
    const auto grid = shownGrid(project.db());
    grid->enterCell(3, 8);
    store::Recordset rs(project.db(), QStringLiteral("select * from master"));
    int n = 1000000;
    for (auto _ : state) {
        state.PauseTiming();
        bench::addRegisterRow(rs, ++n);
        state.ResumeTiming();
        grid->addtogrid(project.db());
    }
}
BENCHMARK(BM_AddtogridAfterAdd)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Reading the table alone, the part of addtogrid that the view does not see.
void BM_ReadRegister(benchmark::State& state)
{
    bench::BenchProject project(static_cast<int>(state.range(0)));
    std::vector<risk::RiskRegisterModel::GridRow> rows;
    for (auto _ : state) {
        risk::RiskRegisterModel::readRegister(project.db(), &rows);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ReadRegister)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Painting the whole grid, headers included, after scrolling by a page: the cost of one frame while
// the user scrolls.
void BM_ScrollPage(benchmark::State& state)
{
    bench::BenchProject project(static_cast<int>(state.range(0)));
    const auto grid = shownGrid(project.db());
    QScrollBar* bar = grid->verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        benchmark::DoNotOptimize(grid->grab());
    }
}
BENCHMARK(BM_ScrollPage)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
