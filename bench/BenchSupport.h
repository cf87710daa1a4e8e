/*
 * Shared setup for the benchmarks. BenchProject creates a project from the program's template in a
 * temporary folder and fills its master table, inside one transaction, with rows from
 * addRegisterRow. runBenchmarks sets QStandardPaths test mode and a separate organization name
 * before handing control to Google Benchmark.
 */
#pragma once

#include "ProjectSession.h"
#include "Recordset.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace korvane::bench
{

inline QString templatePath()
{
    return QDir(QStringLiteral(KORVANE_PROGRAM_DIR)).filePath(QStringLiteral("bin/plenk.vat"));
}

// Adds a register row with every column filled, as the risk editor writes it.
inline bool addRegisterRow(store::Recordset& rs, int n, const QString& recommended = QString())
{
    rs.AddNew();
    static const char* types[] = { "Information", "Physical", "Software", "Services", "Others" };
    // Columns 1 and 2 cycle through five types by n % 5: n = 7 gives "Software" and "S7".
    rs.setField(1, QString::fromLatin1(types[n % 5]));
    rs.setField(2, QStringLiteral("%1%2").arg(QLatin1Char(types[n % 5][0])).arg(n));
    rs.setField(3, QStringLiteral("Asset number %1").arg(n));
    // These columns get values from 1 to 5: n = 7 gives 3.
    for (int i : { 4, 5, 6, 9, 11, 16, 17 })
        rs.setField(i, QString::number(1 + n % 5));
    rs.setField(7, QStringLiteral("3"));
    rs.setField(8, QStringLiteral("Theft of equipment"));
    rs.setField(10, QStringLiteral("Unprotected storage of portable devices"));
    rs.setField(12, QStringLiteral("None"));
    rs.setField(13, QStringLiteral("Lock portable devices away when unattended and encrypt their disks."));
    rs.setField(14, recommended);
    rs.setField(15, QStringLiteral("9"));
    rs.setField(18, QStringLiteral("6"));
    rs.setField(19, QStringLiteral("Q3: in progress"));
    rs.setField(20, QStringLiteral("IT manager"));
    rs.setField(21, QStringLiteral("Reviewed at the quarterly risk meeting."));
    rs.setField(22, QStringLiteral("Head of operations"));
    // Returns the result of Update; BenchProject ignores it.
    return rs.Update();
}

// A project with rows register rows, created in a temporary folder.
class BenchProject
{
public:
    explicit BenchProject(int rows, const QString& recommended = QString())
    {
        store::StoreError error;
        path = dir.filePath(QStringLiteral("bench.qrm"));
        if (!session.createFromTemplate(templatePath(), path, &error))
            qFatal("cannot create a project: %s", qPrintable(error.message));
        // All rows go in under one transaction and are committed together after the loop.
        store::Transaction tx(session.database());
        store::Recordset rs(session.database(), QStringLiteral("select * from master"));
        for (int i = 0; i < rows; ++i)
            addRegisterRow(rs, i, recommended);
        tx.commit();
    }
    store::ProjectDatabase* db() { return session.database(); }
    static QString firstControl(store::ProjectDatabase* db)
    {
        store::Recordset rs(db, QStringLiteral("select * from control"));
        // Joins columns 1 and 2 of the control query's current row with a colon.
        return rs.text(1) + QLatin1Char(':') + rs.text(2);
    }

    // Declared before session, so the session is destroyed, and its project closed, before the
    // temporary folder is removed.
    QTemporaryDir dir;
    QString path;
    store::ProjectSession session;
};

// Runs the registered benchmarks with settings kept apart from the user's.
inline int runBenchmarks(int argc, char** argv)
{
    // Test mode keeps settings written during the benchmarks apart from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("KorvaneBench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace korvane::bench
