#include "BenchSupport.h"
#include "ControlSelectionCheck.h"
#include "MessageBoxes.h"
#include "SoaWindow.h"

#include <QApplication>
#include <QCheckBox>

using namespace korvane;

namespace
{

// A project of rows register rows, each recommending one of the first controls of the catalogue.
class SoaProject : public bench::BenchProject
{
public:
    explicit SoaProject(int rows) : bench::BenchProject(rows, QStringLiteral("A.5.1:Policies for information security"))
    {
        soa::ControlSelectionCheck::run(db());
    }
};

// Opening the window: the applicability of every control from the whole register, the list and the
// counts.
void BM_OpenSoaWindow(benchmark::State& state)
{
    SoaProject project(static_cast<int>(state.range(0)));
    widgets::ScriptedMessageBoxes messages;
    for (auto _ : state) {
        soa::SoaWindow window(project.session, messages);
        window.show();
        benchmark::DoNotOptimize(window.statusText());
    }
}
BENCHMARK(BM_OpenSoaWindow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A tick from the click to the end: stored as one change and saved to the file, the control's mark
// set, its row and the counts shown anew.
void BM_StoreAChange(benchmark::State& state)
{
    SoaProject project(static_cast<int>(state.range(0)));
    widgets::ScriptedMessageBoxes messages;
    soa::SoaWindow window(project.session, messages);
    window.show();
    window.showControl(QStringLiteral("A.5.30"));
    auto* legal = window.findChild<QCheckBox*>(QStringLiteral("legal"));
    for (auto _ : state)
        legal->click();
    if (!messages.shown().isEmpty())
        state.SkipWithError(qPrintable(messages.shown().first().text));
}
BENCHMARK(BM_StoreAChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
