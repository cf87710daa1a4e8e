#include "BenchSupport.h"
#include "DatabasePassword.h"

#include <QCoreApplication>

using namespace korvane;
using namespace korvane::store;

namespace
{

void BM_OpenProject(benchmark::State& state)
{
    bench::BenchProject project(0);
    const QString path = project.path;
    project.session.release();
    for (auto _ : state) {
        StoreError error;
        auto db = ProjectDatabase::open(path, DatabasePassword::current(), &error);
        if (!db)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(db.get());
    }
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Insert1000RowsOneSaveEach(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        bench::BenchProject project(0);
        state.ResumeTiming();
        Recordset rs(project.db(), QStringLiteral("select * from master"));
        for (int i = 0; i < 1000; ++i)
            bench::addRegisterRow(rs, i);
    }
}
BENCHMARK(BM_Insert1000RowsOneSaveEach)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Insert10000RowsInOneTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        bench::BenchProject project(0);
        state.ResumeTiming();
        Transaction tx(project.db());
        Recordset rs(project.db(), QStringLiteral("select * from master"));
        for (int i = 0; i < 10000; ++i)
            bench::addRegisterRow(rs, i);
        tx.commit();
    }
}
BENCHMARK(BM_Insert10000RowsInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OneCommittedChangeAt10000Rows(benchmark::State& state)
{
    bench::BenchProject project(10000);
    Recordset rs(project.db(), QStringLiteral("select * from master"));
    rs.MoveLast();
    int n = 0;
    for (auto _ : state) {
        rs.Edit();
        rs.setField(21, QStringLiteral("change %1").arg(++n));
        if (!rs.Update())
            state.SkipWithError("update failed");
    }
    state.counters["image_kB"] = double(project.db()->serialize().size()) / 1024.0;
}
BENCHMARK(BM_OneCommittedChangeAt10000Rows)->Unit(benchmark::kMillisecond);

void BM_WalkMaster10000(benchmark::State& state)
{
    bench::BenchProject project(10000);
    for (auto _ : state) {
        Recordset rs(project.db(), QStringLiteral("select * from master"));
        qint64 sum = 0;
        while (!rs.Eof()) {
            for (int i = 0; i < rs.fieldCount(); ++i)
                sum += rs.text(i).size();
            rs.MoveNext();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WalkMaster10000)->Unit(benchmark::kMillisecond);

void BM_FindFirstByIdOver10000(benchmark::State& state)
{
    bench::BenchProject project(10000);
    Recordset rs(project.db(), QStringLiteral("select * from master"));
    for (auto _ : state) {
        if (!rs.FindFirst(QStringLiteral("ID"), QStringLiteral("9999")))
            state.SkipWithError("not found");
    }
}
BENCHMARK(BM_FindFirstByIdOver10000)->Unit(benchmark::kMicrosecond);

void BM_ResetControlStatus(benchmark::State& state)
{
    bench::BenchProject project(0);
    for (auto _ : state) {
        Transaction tx(project.db());
        Recordset rs(project.db(), QStringLiteral("select * from control "));
        while (!rs.Eof()) {
            rs.Edit();
            rs.setField(4, false);
            rs.Update();
            rs.MoveNext();
        }
        if (!tx.commit())
            state.SkipWithError("commit failed");
    }
}
BENCHMARK(BM_ResetControlStatus)->Unit(benchmark::kMillisecond);

// The cost of refusing a file whose header claims the most work the reader accepts: a wrong key
// check is only found after the key has been derived with the header's factors.
void BM_RefuseCraftedHeaderAtTheBound(benchmark::State& state)
{
    const KdfParams claimed{ static_cast<quint64>(state.range(0)), static_cast<quint64>(state.range(1)) << 20 };
    StoreError error;
    auto key = SealingKey::derive(QStringLiteral("not the password"), claimed, &error);
    if (!key) {
        state.SkipWithError("factors refused");
        return;
    }
    const QByteArray file = SealedImage::seal(QByteArray(4096, 'x'), *key);
    for (auto _ : state) {
        QByteArray image;
        if (SealedImage::unseal(file, DatabasePassword::current(), &image, nullptr, &error))
            state.SkipWithError("a wrong password was accepted");
    }
}
BENCHMARK(BM_RefuseCraftedHeaderAtTheBound)
    ->Args({ 4, 256 })
    ->Args({ 16, 64 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
