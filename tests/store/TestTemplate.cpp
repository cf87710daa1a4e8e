/*
 * Checks the template project that ships with the program and the builder that makes it from the
 * ISO/IEC 27001:2022 catalogue sources. The template database is opened once with the built-in
 * password. Through Recordset, the tests then check its tree of domains, objectives and controls,
 * its documents, lists and procedures, and the edition it records. The refusal cases copy every
 * catalogue source file into a temporary directory and break one of them. CatalogueBuilder::build
 * must then fail, leave the image empty and report a problem containing a given phrase.
 */
#include "CatalogueBuilder.h"
#include "DatabasePassword.h"
#include "Recordset.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

using namespace korvane;
using namespace korvane::store;

namespace
{

// Collects the text of one column, by ordinal, from every row of a query, in the order the
// Recordset walks them; params bind to the ? placeholders.
QStringList column(ProjectDatabase* db, const QString& selection, int ordinal, const QVariantList& params = {})
{
    QStringList values;
    Recordset rs(db, selection, params);
    while (!rs.Eof()) {
        values << rs.text(ordinal);
        rs.MoveNext();
    }
    return values;
}

// True when no value repeats, because the set drops duplicates: {"a", "b", "a"} gives 2 against 3
// and fails, and an empty list passes.
bool allUnique(const QStringList& values)
{
    return QSet<QString>(values.cbegin(), values.cend()).size() == values.size();
}

} // namespace

class TestTemplate : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectDatabase> db;

    // The catalogue sources under the test source tree; each refusal test copies them first, so
    // the originals are never edited.
    QString catalogue() const { return QDir(test::sourceDir()).filePath(QStringLiteral("catalogue/iso27001-2022")); }

private Q_SLOTS:
    void initTestCase()
    {
        test::initTestEnvironment();
        // Opened once for every test in the class, which only read from it.
        db = test::readBack(test::templatePath(), DatabasePassword::builtIn());
        QVERIFY(db);
    }

    void catalogueFitsTheTreeAndTheCheck()
    {
        // Column 1 holds the reference; taken from all three levels together, the references must
        // be unique across domains, objectives and controls, not only within each table.
        const QStringList refs = column(db.get(), QStringLiteral("select * from domain "), 1)
            + column(db.get(), QStringLiteral("select * from subdomain"), 1)
            + column(db.get(), QStringLiteral("select * from control"), 1);
        QVERIFY(allUnique(refs));

        const QStringList domainIds = column(db.get(), QStringLiteral("select * from domain "), 0);
        Recordset objectives(db.get(), QStringLiteral("select * from subdomain"));
        QCOMPARE(objectives.RecordCount(), 4);
        QStringList objectiveIds;
        while (!objectives.Eof()) {
            // Column 3 of an objective is its domain's ID, so each of the four objectives must
            // hang under an existing domain.
            QVERIFY(domainIds.contains(objectives.text(3)));
            objectiveIds << objectives.text(0);
            objectives.MoveNext();
        }

        Recordset controls(db.get(), QStringLiteral("select * from control"));
        QCOMPARE(controls.RecordCount(), 93);
        QVERIFY(controls.RecordCount() <= CatalogueBuilder::MaxControls);
        // Controls must be numbered 1 to 93 without a gap in the order read. Each must name an
        // existing objective in column 3, start with column 4 false and have column 6 null.
        for (int n = 1; !controls.Eof(); ++n, controls.MoveNext()) {
            QCOMPARE(controls.Fields(0).toLongLong(), qint64(n));
            QVERIFY(objectiveIds.contains(controls.text(3)));
            QCOMPARE(controls.Fields(4), QVariant(false));
            QVERIFY(controls.Fields(6).isNull());
        }
        // MoveFirst and MoveLast report whether a row was reached; the first and last controls pin
        // the catalogue's ends, A.5.1 and A.8.34.
        QVERIFY(controls.MoveFirst());
        QCOMPARE(controls.text(1) + QLatin1Char(':') + controls.text(2),
                 QStringLiteral("A.5.1:Policies for information security"));
        QVERIFY(controls.MoveLast());
        QCOMPARE(controls.text(1), QStringLiteral("A.8.34"));
    }

    void documentsListsAndProceduresAreConsistent()
    {
        // Document type "4" must exist and hold at least ten documents; document names, column 1
        // of docu_details, must be unique.
        QVERIFY(column(db.get(), QStringLiteral("select * from docu"), 0).contains(QStringLiteral("4")));
        const QStringList names = column(db.get(), QStringLiteral("select * from docu_details "), 1);
        QVERIFY(allUnique(names));
        QVERIFY(
            column(db.get(), QStringLiteral("select * from docu_details where docu_ID=? "), 1, { QStringLiteral("4") })
                .size()
            >= 10);
        // status OR compliance selects any document with either flag set, and the template must
        // have none.
        Recordset flags(db.get(), QStringLiteral("select * from docu_details where status OR compliance"));
        QCOMPARE(flags.RecordCount(), 0);

        // Each of the six procedures must name an existing document; the name is shown on failure.
        const QStringList procedures = column(db.get(), QStringLiteral("select * from procedures1"), 1);
        QCOMPARE(procedures.size(), 6);
        for (const QString& p : procedures)
            QVERIFY2(names.contains(p), qPrintable(p));

        QStringList pairs;
        Recordset ra(db.get(), QStringLiteral("select * from RA"));
        while (!ra.Eof()) {
            // A risk pair is column 0 and column 1 joined by a tab, so uniqueness is checked on
            // the pair, not on either half.
            pairs << ra.text(0) + QLatin1Char('\t') + ra.text(1);
            ra.MoveNext();
        }
        QVERIFY(pairs.size() >= 80);
        QVERIFY(allUnique(pairs));
        QVERIFY(allUnique(column(db.get(), QStringLiteral("select * from asset "), 0)));

        const QStringList clauses = column(db.get(), QStringLiteral("select * from clause "), 1);
        for (const char* ref : { "4.1", "6.1.3", "6.3", "9.2.2", "10.2" })
            QVERIFY2(clauses.contains(QLatin1String(ref)), ref);
        // These tables must ship with no rows.
        for (const char* empty : { "master", "trace", "org_add" })
            QCOMPARE(test::countRows(db.get(), QLatin1String(empty)), 0);
    }

    void recordsTheEdition()
    {
        sqlite3_stmt* raw = nullptr;
        QCOMPARE(
            sqlite3_prepare_v2(db->handle(), "SELECT value FROM korvane_meta WHERE key='edition'", -1, &raw, nullptr),
            SQLITE_OK);
        // Wrapped straight after preparing, before any further check can leave the test.
        StatementHandle stmt(raw);
        QCOMPARE(sqlite3_step(raw), SQLITE_ROW);
        // sqlite3_column_text gives UTF-8 bytes, hence fromUtf8.
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0))),
                 QStringLiteral("ISO/IEC 27001:2022"));
    }

    void brokenSourcesAreRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("from"); // text replaced (first occurrence); empty: append `to`
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("problem");
        // Each row names one source file, the change to make to it and a phrase the builder's
        // problems must contain. For example, the gap row turns the line with ID 2 into ID 3, so
        // the IDs run 1, 3, 3 and the builder must say the IDs must run.
        QTest::newRow("reference twice") << "control.tsv"
                                         << "\tA.5.2\t"
                                         << "\tA.5.1\t"
                                         << "appears twice";
        QTest::newRow("objective ref equals a control ref") << "subdomain.tsv"
                                                            << "\tA.5\t"
                                                            << "\tA.5.1\t"
                                                            << "appears twice";
        QTest::newRow("gap in control IDs") << "control.tsv"
                                            << "\n2\tA.5.2"
                                            << "\n3\tA.5.2"
                                            << "IDs must run";
        QTest::newRow("control under no objective") << "control.tsv"
                                                    << "Segregation of duties\t1"
                                                    << "Segregation of duties\t9"
                                                    << "does not exist";
        QTest::newRow("objective under no domain") << "subdomain.tsv"
                                                   << "People controls\t1"
                                                   << "People controls\t7"
                                                   << "does not exist";
        QTest::newRow("no records type") << "docu.tsv"
                                         << "\n4\t"
                                         << "\n44\t"
                                         << "type 4";
        QTest::newRow("document name twice") << "docu_details.tsv"
                                             << ""
                                             << "2\tScope of the ISMS\n"
                                             << "appears twice";
        QTest::newRow("pair twice") << "ra.tsv"
                                    << ""
                                    << "Fire\tAbsence of fire detection and suppression\n"
                                    << "appears twice";
        QTest::newRow("procedure without document") << "procedures.txt"
                                                    << "@@ Backup procedure"
                                                    << "@@ Backup routine"
                                                    << "not the name of a document";
        QTest::newRow("wrong header") << "asset.tsv"
                                      << "asset_name"
                                      << "name"
                                      << "header";
        QTest::newRow("edition naming the schema") << "edition.tsv"
                                                   << ""
                                                   << "schema\t3\n"
                                                   << "names schema, which the build records itself";
        QTest::newRow("missing column") << "ra.tsv"
                                        << ""
                                        << "Flood\n"
                                        << "columns";
    }
    void brokenSourcesAreRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        // Every source file is copied, so only the one edited file differs from the shipped
        // catalogue.
        for (const QString& name : QDir(catalogue()).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(catalogue()).filePath(name), dir.filePath(name)));
        QFile f(dir.filePath(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        if (from.isEmpty()) {
            text += to;
        } else {
            // Only the first occurrence is replaced, and an absent from text fails here rather
            // than letting the unchanged catalogue be built.
            const qsizetype at = text.indexOf(from);
            QVERIFY2(at >= 0, qPrintable(from));
            text.replace(at, from.size(), to);
        }
        // Truncate makes the edited text replace the whole file, even when it is shorter than
        // before.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();

        QByteArray image;
        QStringList problems;
        QVERIFY(!CatalogueBuilder::build(dir.path(), &image, &problems));
        // A refused build must leave the image empty; the joined problems must contain the row's
        // phrase and are printed on failure.
        QVERIFY(image.isEmpty());
        QVERIFY2(problems.join(QLatin1Char('\n')).contains(problem), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void moreThan140ControlsAreRefused()
    {
        QTemporaryDir dir;
        for (const QString& name : QDir(catalogue()).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(catalogue()).filePath(name), dir.filePath(name)));
        QFile f(dir.filePath(QStringLiteral("control.tsv")));
        QVERIFY(f.open(QIODevice::Append));
        // IDs 94 to 141 append 48 controls to the 93, making 141, one past the limit of 140; each
        // has an X. reference and names objective 4.
        for (int id = 94; id <= 141; ++id)
            f.write(QStringLiteral("%1\tX.%1\tExtra control %1\t4\n").arg(id).toUtf8());
        f.close();
        QByteArray image;
        QStringList problems;
        QVERIFY(!CatalogueBuilder::build(dir.path(), &image, &problems));
        QVERIFY(problems.join(QLatin1Char('\n')).contains(QLatin1String("at most 140")));
    }
};

QTEST_GUILESS_MAIN(TestTemplate)
#include "TestTemplate.moc"
