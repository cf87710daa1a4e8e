/*
 * Benchmarks the project tree and the control selection check against a project whose master
 * register holds a chosen number of rows, each row recommending one control of the catalogue in
 * turn. It times building the tree window, reloading the tree after one added row, and running the
 * check both with a changed recommendation and with nothing changed. All setup and every change to
 * the data happen with the timing paused.
 */
#include "BenchSupport.h"
#include "ControlSelectionCheck.h"
#include "ProjectTree.h"
#include "ProjectTreeWindow.h"

#include <QApplication>

using namespace korvane;

namespace
{

// A project whose register rows each recommend one of the catalogue's controls.
class RecommendingProject : public bench::BenchProject
{
public:
    explicit RecommendingProject(int rows) : BenchProject(0)
    {
        QStringList joined;
        store::Recordset controls(db(), QStringLiteral("select * from control"));
        for (; !controls.Eof(); controls.MoveNext())
            joined << controls.text(1) + QLatin1Char(':') + controls.text(2);
        store::Transaction tx(db());
        store::Recordset rs(db(), QStringLiteral("select * from master"));
        for (int i = 0; i < rows; ++i)
            bench::addRegisterRow(rs, i, joined.at(i % joined.size()));
        tx.commit();
    }
};

void BM_CreateTreeWindow(benchmark::State& state)
{
    RecommendingProject project(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The tree is given a callback that runs the control selection check on this project's
        // database.
        tree::ProjectTree tree(project.session, [&] { soa::ControlSelectionCheck::run(project.db()); });
        benchmark::DoNotOptimize(tree.window());
    }
}
BENCHMARK(BM_CreateTreeWindow)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_EditorReload(benchmark::State& state)
{
    RecommendingProject project(static_cast<int>(state.range(0)));
    tree::ProjectTree tree(project.session, [&] { soa::ControlSelectionCheck::run(project.db()); });
    // The window is built once, before timing, so the loop measures only the reload.
    tree.window();
    store::Recordset rs(project.db(), QStringLiteral("select * from master"));
    // Added rows are numbered from 1000001 upward, apart from the seeded rows 0 to rows-1.
    int n = 1000000;
    for (auto _ : state) {
        state.PauseTiming();
        // The row is added with the timing paused, so the register grows by one row in each
        // iteration.
        bench::addRegisterRow(rs, ++n); // the change the editor just saved
        state.ResumeTiming();
        tree.reloadAfterChange();
    }
}
BENCHMARK(BM_EditorReload)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Checking123(benchmark::State& state)
{
    RecommendingProject project(static_cast<int>(state.range(0)));
    bool flip = false;
    for (auto _ : state) {
        // Alternate one recommendation so that every run has a mark to write and a save to make.
        state.PauseTiming();
        store::Recordset rs(project.db(), QStringLiteral("select * from master"));
        rs.Edit();
        // flip toggles each run: the first run clears field 14 of the current row, and the next
        // run sets it to the first control, so every run has a change to check.
        rs.setField(14, (flip = !flip) ? QString() : bench::BenchProject::firstControl(project.db()));
        rs.Update();
        state.ResumeTiming();
        benchmark::DoNotOptimize(soa::ControlSelectionCheck::run(project.db()));
    }
}
BENCHMARK(BM_Checking123)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Checking123NothingChanged(benchmark::State& state)
{
    RecommendingProject project(static_cast<int>(state.range(0)));
    // One run before timing settles the data, so every timed run finds nothing changed since the
    // last one.
    soa::ControlSelectionCheck::run(project.db());
    for (auto _ : state)
        benchmark::DoNotOptimize(soa::ControlSelectionCheck::run(project.db()));
}
BENCHMARK(BM_Checking123NothingChanged)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
