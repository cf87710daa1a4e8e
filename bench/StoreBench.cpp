/*
 * Benchmarks of the project store. They time opening a sealed project with the password or a
 * passphrase, adding register rows with and without one transaction, one saved change, walking and
 * searching the register, and resetting every control's flag. Others open or migrate a schema-1
 * project, or time refusing a wrong password. Each benchmark builds its own project, so none
 * depends on another's state. alteredImage runs SQL on an in-memory copy of a plain image;
 * schema1ImageAt10000Rows uses it to make the old layout that the migration benchmarks seal, write
 * or read.
 */
#include "AtomicFile.h"
#include "BenchSupport.h"
#include "DatabasePassword.h"
#include "SqliteHandles.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstring>

using namespace korvane;
using namespace korvane::store;

namespace
{

void BM_OpenProject(benchmark::State& state)
{
    bench::BenchProject project(0);
    const QString path = project.path;
    project.session.release();
    // Each iteration opens the file anew; the database it returns is dropped at the iteration's
    // end, before the next open.
    for (auto _ : state) {
        StoreError error;
        auto db = ProjectDatabase::open(path, DatabasePassword::current(), &error);
        if (!db)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(db.get());
    }
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening a project with a passphrase: the dearer factors a new passphrase is sealed with.
void BM_OpenPassphraseProject(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("passphrase.qrm"));
    const Secret passphrase = Secret::fromText(QStringLiteral("correct horse battery staple"));
    {
        ProjectSession session;
        StoreError error;
        if (!session.createFromTemplate(bench::templatePath(), path, passphrase, &error))
            state.SkipWithError("create failed");
    }
    for (auto _ : state) {
        StoreError error;
        auto db = ProjectDatabase::open(path, passphrase, &error);
        if (!db)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(db.get());
    }
    // The factors are recorded beside the time; memlimit is in bytes, so shifting by 20 gives MiB,
    // e.g. 268435456 >> 20 = 256.
    state.counters["opslimit"] = double(KdfParams::passphrase().opslimit);
    state.counters["memlimit_MiB"] = double(KdfParams::passphrase().memlimit >> 20);
}
BENCHMARK(BM_OpenPassphraseProject)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Insert1000RowsOneSaveEach(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh empty project is made for each iteration, out of the time; its destruction at
        // the end of the loop body is timed.
        state.PauseTiming();
        bench::BenchProject project(0);
        state.ResumeTiming();
        // No transaction surrounds these adds, unlike the next benchmark's.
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
        // All 10,000 adds fall inside one transaction, committed once at the end.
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
    // The same last row is edited each iteration. Its text carries a new number each time, 'change
    // 1' then 'change 2', so every Update stores a real change.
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
        // Every field of every row is read as text; the summed lengths go to DoNotOptimize so the
        // reads are not dropped.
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
    // One recordset serves every search; the ID sought is among the last of the 10,000 rows.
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
        // Field 4 of every control row is set to false, in one transaction that each iteration
        // commits.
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

// A plain image changed by sql; empty when that fails.
QByteArray alteredImage(const QByteArray& image, const char* sql)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open(":memory:", &raw);
    SqliteHandle db(raw);
    // The copy is made in memory from sqlite3_malloc64 because SQLITE_DESERIALIZE_FREEONCLOSE has
    // SQLite free the buffer itself when the database closes.
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(image.size())));
    if (opened != SQLITE_OK || !buffer)
        return {};
    std::memcpy(buffer, image.constData(), static_cast<size_t>(image.size()));
    // The buffer is exactly the image's size; SQLITE_DESERIALIZE_RESIZEABLE lets the SQL grow the
    // database past it. sqlite3_exec runs each statement of sql in turn and stops at the first
    // that fails.
    if (sqlite3_deserialize(raw, "main", buffer, image.size(), image.size(),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE)
            != SQLITE_OK
        || sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return {};
    sqlite3_int64 size = 0;
    // With flags 0, SQLite returns a fresh copy, which is copied into the QByteArray and then
    // freed with sqlite3_free.
    unsigned char* data = sqlite3_serialize(raw, "main", &size, 0);
    if (!data)
        return {};
    QByteArray altered(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    sqlite3_free(data);
    return altered;
}

// A project as schema 1 held it: 10,000 register rows, half of them recommending a control and all
// with one of 50 owners, and remarks on every control of the full catalogue, a third of them owner
// names.
QByteArray schema1ImageAt10000Rows()
{
    bench::BenchProject project(10000);
    // Dropping the two soa tables and the schema key makes the file read as schema 1. Even rows
    // take control 1 + ID % 93, so row 10 gets control 11 and row 186 control 1. VACUUM compacts
    // the image after the drops.
    return alteredImage(
        project.db()->serialize(),
        "DROP TABLE soa_control; DROP TABLE soa_document; DELETE FROM korvane_meta WHERE key = 'schema';"
        "UPDATE master SET recommended_control = (SELECT control_ref || ':' || control_name "
        "FROM control WHERE control.ID = 1 + master.ID % 93) WHERE ID % 2 = 0;"
        "UPDATE master SET owner = 'Owner ' || (ID % 50);"
        "UPDATE control SET remarks = CASE WHEN ID % 3 = 0 THEN 'Owner ' || (ID % 50) "
        "ELSE 'Reason typed for control ' || ID END;"
        "VACUUM;");
}

// Opening a schema-1 project of 10,000 register rows: reading and unsealing it, the migration in
// one transaction, and the one save of the migrated file.
void BM_OpenAndMigrateSchema1At10000Rows(benchmark::State& state)
{
    const QByteArray image = schema1ImageAt10000Rows();
    StoreError error;
    // The image is sealed once with the standard factors. A failed derivation, an empty image or a
    // failed seal leaves sealed empty, and the benchmark stops before timing.
    auto key = SealingKey::derive(DatabasePassword::current(), KdfParams::standard(), &error);
    const QByteArray sealed = key && !image.isEmpty() ? SealedImage::seal(image, *key, &error) : QByteArray();
    if (sealed.isEmpty()) {
        state.SkipWithError("no schema-1 project");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.qrm"));
    for (auto _ : state) {
        // The timed open migrates and saves the file, so the schema-1 file is written back before
        // each open, out of the time.
        state.PauseTiming();
        if (!AtomicFile::write(path, sealed, &error))
            state.SkipWithError("cannot write the project");
        state.ResumeTiming();
        auto db = ProjectDatabase::open(path, DatabasePassword::current(), &error);
        if (!db || !db->migratedOnOpen())
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(db.get());
    }
    state.counters["image_kB"] = double(image.size()) / 1024.0;
}
BENCHMARK(BM_OpenAndMigrateSchema1At10000Rows)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same open of the file once it is at schema 2, for comparison: what migrating adds.
void BM_OpenSchema2At10000Rows(benchmark::State& state)
{
    bench::BenchProject project(10000);
    const QString path = project.path;
    project.session.release();
    for (auto _ : state) {
        StoreError error;
        auto db = ProjectDatabase::open(path, DatabasePassword::current(), &error);
        // Here an open that migrated counts as a failure.
        if (!db || db->migratedOnOpen())
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(db.get());
    }
}
BENCHMARK(BM_OpenSchema2At10000Rows)->Unit(benchmark::kMillisecond)->Iterations(5);

// The migration alone, in memory, as the check and the reports read an old file.
void BM_MigrateSchema1InMemoryAt10000Rows(benchmark::State& state)
{
    const QByteArray image = schema1ImageAt10000Rows();
    for (auto _ : state) {
        StoreError error;
        auto db = ProjectDatabase::fromImage(image, &error);
        if (!db || !db->migratedOnOpen())
            state.SkipWithError("migration failed");
        benchmark::DoNotOptimize(db.get());
    }
}
BENCHMARK(BM_MigrateSchema1InMemoryAt10000Rows)->Unit(benchmark::kMillisecond);

// The cost of refusing a file whose header claims the most work the reader accepts: a wrong key
// check is only found after the key has been derived with the header's factors.
void BM_RefuseCraftedHeaderAtTheBound(benchmark::State& state)
{
    // range(0) is the ops limit and range(1) the memory limit in MiB: { 4, 256 } gives 4 and 256
    // << 20 = 268435456 bytes.
    const KdfParams claimed{ static_cast<quint64>(state.range(0)), static_cast<quint64>(state.range(1)) << 20 };
    StoreError error;
    // The file is sealed with a key from another password. Opening it with the current password
    // must fail the key check, and only after a key is derived with the claimed factors.
    auto key = SealingKey::derive(QStringLiteral("not the password"), claimed, &error);
    if (!key) {
        state.SkipWithError("factors refused");
        return;
    }
    const QByteArray file = SealedImage::seal(QByteArray(4096, 'x'), *key);
    for (auto _ : state) {
        QByteArray image;
        // Success here means a wrong password was accepted, which is reported as an error.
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
    // Only a QCoreApplication is made; no benchmark here creates a widget.
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
