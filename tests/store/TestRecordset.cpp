/*
 * Runs QtTest checks on Recordset, a cursor over one "select * from table" selection with Bof and
 * Eof, moves, FindFirst, AddNew, Edit, setField, Update and Delete, reporting failures through
 * lastError codes. Each test gets a new project from init, and cleanup drops it. test::readBack
 * opens the saved file separately, so tests can tell what reached the disk from what is only in
 * memory. Transactions show that the file is written once at the outermost commit, that inner ones
 * nest as savepoints, and that failures undo only their own work. The tests also cover record sets
 * that outlive their database, literal-free selections, the statement cache and a failed save.
 */
#include "ControlSelectionCheck.h"
#include "Recordset.h"
#include "TestSupport.h"

#include <QDir>
#include <QTest>

using namespace korvane;
using namespace korvane::store;

class TestRecordset : public QObject
{
    Q_OBJECT

private:
    // Created in init and reset in cleanup, so every test starts from a fresh template copy and
    // drops the project lock afterwards.
    std::unique_ptr<test::ProjectFixture> fx;
    // The saved file of the current project, read back to see what actually reached the disk.
    QString projectPath;

    // Adds a register row with the given asset id and type; returns the Update result.
    bool addAsset(const QString& id, const QString& type = QStringLiteral("Information"), StoreError* err = nullptr)
    {
        Recordset rs(fx->db(), QStringLiteral("select * from master"));
        rs.AddNew();
        rs.setField(1, type);
        rs.setField(2, id);
        rs.setField(3, QStringLiteral("name of ") + id);
        const bool ok = rs.Update();
        if (err)
            *err = rs.lastError();
        return ok;
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    void init()
    {
        fx = std::make_unique<test::ProjectFixture>();
        projectPath = fx->newProject();
    }
    void cleanup() { fx.reset(); }

    // On an empty selection Bof and Eof are both true, and every move, edit, delete and field read
    // fails with NoCurrentRecord. A row added with AddNew then Update becomes current, so Edit
    // works at once.
    void emptyTableHasNoCurrentRow()
    {
        Recordset rs(fx->db(), QStringLiteral("select * from master "));
        QVERIFY(rs.isOpen());
        QVERIFY(rs.Bof());
        QVERIFY(rs.Eof());
        QCOMPARE(rs.RecordCount(), 0);
        QVERIFY(!rs.MoveFirst());
        QCOMPARE(rs.lastError().code, int(NoCurrentRecord));
        QVERIFY(!rs.MoveNext());
        QVERIFY(!rs.MoveLast());
        QVERIFY(!rs.Edit());
        QVERIFY(!rs.Delete());
        QVERIFY(!rs.Fields(2).isValid());
        QCOMPARE(rs.lastError().code, int(NoCurrentRecord));
        QVERIFY(!rs.FindFirst(QStringLiteral("ID"), 1));
        QCOMPARE(test::countRows(fx->db(), QStringLiteral("master")), 0);

        // The row added to the empty set becomes its current row.
        QVERIFY(rs.AddNew());
        rs.setField(2, QStringLiteral("FIRST"));
        QVERIFY(rs.Update());
        QVERIFY(!rs.Bof());
        QVERIFY(!rs.Eof());
        QCOMPARE(rs.text(2), QStringLiteral("FIRST"));
        QVERIFY(rs.Edit());
    }

    // Rows come back in insertion order, W2 before A1, not sorted by id. MoveNext past the end
    // fails and stays at Eof, while MoveLast and MoveFirst still work.
    void walksRowsInTableOrder()
    {
        for (const char* id : { "W2", "A1", "M3" })
            QVERIFY(addAsset(QLatin1String(id)));
        Recordset rs(fx->db(), QStringLiteral("select * from master"));
        QCOMPARE(rs.RecordCount(), 3);
        QVERIFY(!rs.Bof());
        QStringList seen;
        while (!rs.Eof()) {
            seen << rs.text(2);
            rs.MoveNext();
        }
        QCOMPARE(seen, QStringList({ QStringLiteral("W2"), QStringLiteral("A1"), QStringLiteral("M3") }));
        QVERIFY(!rs.MoveNext()); // past EOF: fails, stays at EOF
        QVERIFY(rs.Eof());
        QVERIFY(rs.MoveLast());
        QCOMPARE(rs.text(2), QStringLiteral("M3"));
        QVERIFY(rs.MoveFirst());
        QCOMPARE(rs.text(2), QStringLiteral("W2"));
    }

    // FindFirst compares exactly, so "b2" misses "B2". A miss sets NoMatch and keeps the current
    // row, and a number passed as text still finds the row by ID.
    void findFirstMissKeepsCurrentRow()
    {
        QVERIFY(addAsset(QStringLiteral("A1")));
        QVERIFY(addAsset(QStringLiteral("B2")));
        Recordset rs(fx->db(), QStringLiteral("select * from master"));
        QVERIFY(rs.FindFirst(QStringLiteral("asset_id"), QStringLiteral("B2")));
        QCOMPARE(rs.text(2), QStringLiteral("B2"));
        QVERIFY(!rs.FindFirst(QStringLiteral("asset_id"), QStringLiteral("b2"))); // exact case
        QVERIFY(rs.NoMatch());
        QCOMPARE(rs.text(2), QStringLiteral("B2"));
        const qint64 id = rs.Fields(0).toLongLong();
        QVERIFY(rs.MoveFirst());
        QVERIFY(rs.FindFirst(QStringLiteral("ID"), QString::number(id))); // "ID=" + number
        QCOMPARE(rs.text(2), QStringLiteral("B2"));
    }

    // The master row repeats asset_id "A1". The RA row repeats the first template RA row's first
    // two columns, taken from the data in the test itself.
    void duplicateKeyWritesNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("values"); // ordinals 1.. of master, or 0.. of RA
        QTest::newRow("master asset_id") << "master" << QStringList{ QStringLiteral("Physical"), QStringLiteral("A1") };
        QTest::newRow("RA pair") << "RA" << QStringList{};
    }
    // A duplicate Update is refused with DuplicateKey. The row count is unchanged and the file's
    // bytes are identical, so no save followed the failure.
    void duplicateKeyWritesNothing()
    {
        QFETCH(QString, table);
        QVERIFY(addAsset(QStringLiteral("A1")));
        Recordset first(fx->db(), QStringLiteral("select * from RA"));
        QVERIFY(first.RecordCount() > 0);
        const QString threat = first.text(0), vulnerability = first.text(1);
        const int before = test::countRows(fx->db(), table);
        // Captures the file bytes before the attempt, for the byte-for-byte comparison after it.
        const QByteArray fileBefore = [&] {
            QFile f(projectPath);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();

        Recordset rs(fx->db(), QStringLiteral("select * from ") + table);
        QVERIFY(rs.AddNew());
        if (table == QLatin1String("master")) {
            rs.setField(1, QStringLiteral("Physical"));
            rs.setField(2, QStringLiteral("A1"));
        } else {
            rs.setField(0, threat);
            rs.setField(1, vulnerability);
        }
        QVERIFY(!rs.Update());
        QCOMPARE(rs.lastError().code, int(DuplicateKey));
        QCOMPARE(test::countRows(fx->db(), table), before);
        QFile f(projectPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), fileBefore); // not even saved again
    }

    // The rows give a column, the assigned value, the value read back and whether setField accepts
    // it. Text "3" becomes 3.0, " 12 " becomes 12.0 and 7 becomes "7" in a text column. "high" and
    // an empty string are refused for a number, null is accepted, and the key at ordinal 0 cannot
    // be assigned.
    void assignedValuesTakeTheColumnKind_data()
    {
        QTest::addColumn<int>("ordinal");
        QTest::addColumn<QVariant>("assigned");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("text 3 into number") << 4 << QVariant(QStringLiteral("3")) << QVariant(3.0) << true;
        QTest::newRow("padded 12 into number") << 15 << QVariant(QStringLiteral(" 12 ")) << QVariant(12.0) << true;
        QTest::newRow("number into text") << 19 << QVariant(7) << QVariant(QStringLiteral("7")) << true;
        QTest::newRow("word into number") << 9 << QVariant(QStringLiteral("high")) << QVariant() << false;
        QTest::newRow("empty into number") << 9 << QVariant(QString()) << QVariant() << false;
        QTest::newRow("null into number") << 9 << QVariant() << QVariant() << true;
        QTest::newRow("into the key") << 0 << QVariant(5) << QVariant() << false;
    }
    // Refused values end the row before Update; accepted ones are compared after reading the saved
    // file back.
    void assignedValuesTakeTheColumnKind()
    {
        QFETCH(int, ordinal);
        QFETCH(QVariant, assigned);
        QFETCH(QVariant, stored);
        QFETCH(bool, accepted);
        Recordset rs(fx->db(), QStringLiteral("select * from master"));
        QVERIFY(rs.AddNew());
        rs.setField(2, QStringLiteral("K1"));
        QCOMPARE(rs.setField(ordinal, assigned), accepted);
        if (!accepted)
            return;
        QVERIFY(rs.Update());
        auto back = test::readBack(projectPath);
        Recordset check(back.get(), QStringLiteral("select * from master"));
        QCOMPARE(check.Fields(ordinal), stored);
    }

    // The first control row is edited without a move, since the current row starts at the first.
    // "True" is stored as a yes/no value, so a bound true finds exactly that row and Fields
    // returns QVariant(true), while the rest compare equal to FALSE.
    void yesNoColumnsReadAsBooleans()
    {
        Recordset rs(fx->db(), QStringLiteral("select * from control"));
        QVERIFY(rs.Edit());
        QVERIFY(rs.setField(4, QStringLiteral("True")));
        QVERIFY(rs.Update());
        Recordset again(fx->db(), QStringLiteral("select * from control where status = ?"), { true });
        QCOMPARE(again.RecordCount(), 1);
        QCOMPARE(again.Fields(4), QVariant(true));
        Recordset falseOnes(fx->db(), QStringLiteral("select * from control where status=FALSE"));
        QCOMPARE(falseOnes.RecordCount(), test::countRows(fx->db(), QStringLiteral("control")) - 1);
    }

    void valuesRoundTripExactly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("single quote") << QStringLiteral("O'Brien's laptop");
        QTest::newRow("double quote and semicolon") << QStringLiteral("x\"; DROP TABLE master; --");
        QTest::newRow("non-Latin") << QStringLiteral("Сервер №1 – 東京 ✓");
        QTest::newRow("several lines") << QStringLiteral("line one\nline two\n");
    }
    // The same text is stored as both type and id, then found through a bound condition and
    // through FindFirst in the saved file, with exactly one row.
    void valuesRoundTripExactly()
    {
        QFETCH(QString, value);
        QVERIFY(addAsset(value, value));
        auto back = test::readBack(projectPath);
        Recordset byType(back.get(), QStringLiteral("select * from master where asset_type = ?"), { value });
        QCOMPARE(byType.RecordCount(), 1);
        QCOMPARE(byType.text(2), value);
        Recordset all(back.get(), QStringLiteral("select * from master"));
        QVERIFY(all.FindFirst(QStringLiteral("asset_id"), value));
        QCOMPARE(all.text(1), value);
        QCOMPARE(test::countRows(back.get(), QStringLiteral("master")), 1);
    }

    // Keys keep rising: after ID 2 is deleted the next row gets 3. After sqlite_sequence is set to
    // 40000 the next gets 40001, beyond 32767, and that row can still be edited and saved.
    void keysAreNeverReusedAndGoPast16Bits()
    {
        QVERIFY(addAsset(QStringLiteral("A1")));
        QVERIFY(addAsset(QStringLiteral("A2")));
        {
            Recordset rs(fx->db(), QStringLiteral("select * from master"));
            QVERIFY(rs.MoveLast());
            QCOMPARE(rs.Fields(0).toLongLong(), 2);
            QVERIFY(rs.Delete());
        }
        QVERIFY(addAsset(QStringLiteral("A3")));
        Recordset rs(fx->db(), QStringLiteral("select * from master"));
        QVERIFY(rs.MoveLast());
        QCOMPARE(rs.Fields(0).toLongLong(), 3);

        // sqlite_sequence holds the last key handed out for each AUTOINCREMENT table, so setting
        // it to 40000 makes the next key 40001.
        QCOMPARE(sqlite3_exec(fx->db()->handle(), "UPDATE sqlite_sequence SET seq=40000 WHERE name='master'", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        QVERIFY(addAsset(QStringLiteral("A4")));
        Recordset big(fx->db(), QStringLiteral("select * from master where ID=?"), { 40001 });
        QCOMPARE(big.RecordCount(), 1);
        QCOMPARE(big.text(2), QStringLiteral("A4"));
        QVERIFY(big.Edit());
        QVERIFY(big.setField(21, QStringLiteral("edited")));
        QVERIFY(big.Update());
        auto back = test::readBack(projectPath);
        Recordset check(back.get(), QStringLiteral("select * from master where ID=?"), { 40001 });
        QCOMPARE(check.text(21), QStringLiteral("edited"));
    }

    // After Delete there is no current row: Fields fails with RecordDeleted and Edit fails.
    // RecordCount drops to 2, and MoveNext goes to the row after the deleted one, A3.
    void deleteLeavesNoCurrentRowUntilTheNextMove()
    {
        for (const char* id : { "A1", "A2", "A3" })
            QVERIFY(addAsset(QLatin1String(id)));
        Recordset rs(fx->db(), QStringLiteral("select * from master"));
        QVERIFY(rs.MoveNext());
        QVERIFY(rs.Delete());
        QVERIFY(!rs.Fields(2).isValid());
        QCOMPARE(rs.lastError().code, int(RecordDeleted));
        QVERIFY(!rs.Edit());
        QCOMPARE(rs.RecordCount(), 2);
        QVERIFY(rs.MoveNext());
        QCOMPARE(rs.text(2), QStringLiteral("A3"));
        auto back = test::readBack(projectPath);
        QCOMPARE(test::countRows(back.get(), QStringLiteral("master")), 2);
    }

    // Inside a transaction the file stays empty until commit writes both rows. A Transaction
    // destroyed without commit rolls back memory and leaves the file unchanged.
    void transactionSavesOnceAtCommit()
    {
        {
            Transaction tx(fx->db());
            QVERIFY(tx.isActive());
            QVERIFY(addAsset(QStringLiteral("T1")));
            QVERIFY(addAsset(QStringLiteral("T2")));
            QCOMPARE(test::countRows(test::readBack(projectPath).get(), QStringLiteral("master")), 0);
            QVERIFY(tx.commit());
        }
        QCOMPARE(test::countRows(test::readBack(projectPath).get(), QStringLiteral("master")), 2);
        {
            Transaction tx(fx->db());
            QVERIFY(addAsset(QStringLiteral("T3")));
        } // rolled back
        QCOMPARE(test::countRows(fx->db(), QStringLiteral("master")), 2);
        QCOMPARE(test::countRows(test::readBack(projectPath).get(), QStringLiteral("master")), 2);
    }

    // Only the outermost commit writes the file; an inner transaction is a savepoint of the outer.
    void transactionsNest_data()
    {
        QTest::addColumn<QString>("inner"); // commit, rollback, untouched (left uncommitted, nothing written)
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("inner commit") << "commit" << QStringList{ "O1", "I1", "O2" };
        QTest::newRow("inner rollback") << "rollback" << QStringList{ "O1", "O2" };
        QTest::newRow("inner left uncommitted, nothing written") << "untouched" << QStringList{ "O1", "O2" };
    }
    // The depth rises to 2 inside the nested transaction and falls back to 1 after it. The file
    // stays empty until the outer commit. The result is read after release and reopen, so it comes
    // from the file.
    void transactionsNest()
    {
        QFETCH(QString, inner);
        QFETCH(QStringList, saved);
        {
            Transaction outer(fx->db());
            QVERIFY(addAsset(QStringLiteral("O1")));
            {
                Transaction nested(fx->db());
                QVERIFY(nested.isActive());
                QCOMPARE(fx->db()->transactionDepth(), 2);
                if (inner != QLatin1String("untouched"))
                    QVERIFY(addAsset(QStringLiteral("I1")));
                if (inner == QLatin1String("commit"))
                    QVERIFY(nested.commit());
            }
            QCOMPARE(fx->db()->transactionDepth(), 1);
            QCOMPARE(test::countRows(test::readBack(projectPath).get(), QStringLiteral("master")), 0);
            QVERIFY(addAsset(QStringLiteral("O2")));
            StoreError error;
            QVERIFY2(outer.commit(&error), qPrintable(error.message));
        }
        QVERIFY(!fx->db()->inTransaction());
        fx->session().release();
        QVERIFY(fx->session().open(projectPath, nullptr));
        QStringList ids;
        for (Recordset rs(fx->db(), QStringLiteral("select * from master")); !rs.Eof(); rs.MoveNext())
            ids << rs.text(2);
        QCOMPARE(ids, saved);
    }

    // The control selection check runs inside the editor's transaction and usually writes nothing.
    void theCheckInsideATransactionKeepsTheOuterWork()
    {
        // The check reports that it ran and that it wrote no rows, and the outer commit still
        // saves A1.
        Transaction outer(fx->db());
        QVERIFY(addAsset(QStringLiteral("A1")));
        const auto result = soa::ControlSelectionCheck::run(fx->db());
        QVERIFY(result.ran);
        QCOMPARE(result.written, 0);
        QVERIFY(outer.commit());
        QCOMPARE(test::countRows(test::readBack(projectPath).get(), QStringLiteral("master")), 1);
    }

    // A write that fails halfway inside a transaction takes back what it did, and only that.
    void aHalfFailedWriteLeavesNothingInTheOuterTransaction()
    {
        Transaction outer(fx->db());
        QVERIFY(addAsset(QStringLiteral("O1")));
        StoreError error;
        // write runs the callback; when it returns false, the "half" row the callback inserted is
        // undone, while O1 from the outer transaction stays and the depth is back to 1.
        const bool written = fx->db()->write(
            [this](StoreError* e) {
                // The row goes in; what follows it fails.
                const bool inserted
                    = sqlite3_exec(fx->db()->handle(), "INSERT INTO master (asset_id, asset_type) VALUES ('half', 'x')",
                                   nullptr, nullptr, nullptr)
                    == SQLITE_OK;
                e->set(DatabaseError,
                       inserted ? QStringLiteral("the read-back failed") : QStringLiteral("the insert failed"));
                return false;
            },
            &error);
        QVERIFY(!written);
        QCOMPARE(error.message, QStringLiteral("the read-back failed"));
        QCOMPARE(fx->db()->transactionDepth(), 1);
        QVERIFY(addAsset(QStringLiteral("O2")));
        QVERIFY(outer.commit(&error));
        QStringList ids;
        auto back = test::readBack(projectPath);
        for (Recordset rs(back.get(), QStringLiteral("select * from master")); !rs.Eof(); rs.MoveNext())
            ids << rs.text(2);
        QCOMPARE(ids, (QStringList{ QStringLiteral("O1"), QStringLiteral("O2") }));
    }

    // A BEGIN sent straight to the handle makes beginTransaction fail. The Transaction is inactive
    // and its commit returns false without an error pointer; the raw ROLLBACK then ends that
    // outside transaction.
    void aFailedBeginNeedsNoErrorOut()
    {
        // A transaction opened behind the store's back makes its BEGIN fail.
        QCOMPARE(sqlite3_exec(fx->db()->handle(), "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(!fx->db()->beginTransaction());
        Transaction tx(fx->db());
        QVERIFY(!tx.isActive());
        QVERIFY(!tx.commit());
        sqlite3_exec(fx->db()->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }

    // New and Open replace the database while windows that are not modal still hold record sets.
    void aRecordSetOutlivingItsDatabaseFailsEveryCall()
    {
        QVERIFY(addAsset(QStringLiteral("A1")));
        QVERIFY(addAsset(QStringLiteral("A2")));
        Recordset rs(fx->db(), QStringLiteral("select * from master"));
        Recordset editing(fx->db(), QStringLiteral("select * from master"));
        QVERIFY(editing.Edit());
        QVERIFY(editing.setField(3, QStringLiteral("changed")));
        Transaction tx(fx->db());
        // After newProject both record sets and the transaction still refer to the old database.
        // Every call then fails with ObjectInvalid, Bof and Eof read true, RecordCount is 0, the
        // pending edit and the commit fail, and the old file still holds its two rows.
        fx->newProject(QStringLiteral("other.qrm")); // the first project's database is gone

        const auto gone = [](const Recordset& set) { return set.lastError().code == int(ObjectInvalid); };
        QVERIFY(!rs.isOpen());
        QVERIFY(rs.Bof() && rs.Eof() && gone(rs));
        QCOMPARE(rs.RecordCount(), 0);
        QVERIFY(!rs.MoveFirst() && gone(rs));
        QVERIFY(!rs.MoveNext() && gone(rs));
        QVERIFY(!rs.MoveLast() && gone(rs));
        QVERIFY(!rs.FindFirst(QStringLiteral("asset_id"), QStringLiteral("A2")) && gone(rs));
        QVERIFY(!rs.Fields(2).isValid() && gone(rs));
        QVERIFY(rs.text(2).isEmpty() && gone(rs));
        QVERIFY(!rs.Edit() && gone(rs));
        QVERIFY(!rs.AddNew() && gone(rs));
        QVERIFY(!rs.setField(2, QStringLiteral("x")) && gone(rs));
        QVERIFY(!rs.Update() && gone(rs));
        QVERIFY(!rs.Delete() && gone(rs));
        QVERIFY(!editing.Update() && gone(editing));
        QVERIFY(!tx.commit());
        QCOMPARE(test::countRows(test::readBack(projectPath).get(), QStringLiteral("master")), 2);
    }

    // Values reach SQL as bound parameters only.
    void conditionsWithQuotedValuesAreRefused_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::newRow("quoted text") << "select * from master where asset_id = 'A1'";
        QTest::newRow("quote inside a value") << "select * from master where asset_id = 'O''Brien'";
        QTest::newRow("double-quoted text") << "select * from master where asset_id = \"A1\"";
        QTest::newRow("blob literal") << "select * from master where asset_id = x'41'";
        QTest::newRow("a second statement") << "select * from master where 1; DELETE FROM master";
    }
    // Each literal or second statement makes the selection fail to open with InvalidSelection, and
    // master still has its one row, so nothing in it ran; the bound form of the same condition
    // opens.
    void conditionsWithQuotedValuesAreRefused()
    {
        QFETCH(QString, selection);
        QVERIFY(addAsset(QStringLiteral("A1")));
        Recordset rs(fx->db(), selection);
        QVERIFY(!rs.isOpen());
        QCOMPARE(rs.lastError().code, int(InvalidSelection));
        QCOMPARE(test::countRows(fx->db(), QStringLiteral("master")), 1);
        Recordset bound(fx->db(), QStringLiteral("select * from master where asset_id = ?"), { QStringLiteral("A1") });
        QCOMPARE(bound.RecordCount(), 1);
    }

    // Each selection "ID > -i" is distinct and matches the one row; the count of cached statements
    // must stay within StatementCacheSize.
    void theStatementCacheIsBounded()
    {
        QVERIFY(addAsset(QStringLiteral("A1")));
        // Distinct selections, as windows build them over a long session.
        for (int i = 0; i < 300; ++i) {
            Recordset rs(fx->db(), QStringLiteral("select * from master where ID > %1").arg(-i));
            QCOMPARE(rs.RecordCount(), 1);
        }
        QVERIFY(fx->db()->cachedStatements() <= ProjectDatabase::StatementCacheSize);
        // Statements that fell out of the cache are prepared again when used again.
        Recordset first(fx->db(), QStringLiteral("select * from master where ID > 0"));
        QCOMPARE(first.RecordCount(), 1);
        QVERIFY(first.Edit());
        QVERIFY(first.setField(3, QStringLiteral("renamed")));
        QVERIFY(first.Update());
    }

    void failedSaveLeavesMemoryAsTheFile()
    {
        QVERIFY(addAsset(QStringLiteral("A1")));
        // Take the folder away: the next save cannot write its temporary file.
        QVERIFY(QDir(fx->dir.path()).removeRecursively());
        StoreError err;
        // The save fails with an error code, and memory is rolled back to match the file: master
        // still holds only A1.
        QVERIFY(!addAsset(QStringLiteral("A2"), QStringLiteral("Information"), &err));
        QVERIFY(err.code != NoError);
        QCOMPARE(test::countRows(fx->db(), QStringLiteral("master")), 1);
        Recordset rs(fx->db(), QStringLiteral("select * from master"));
        QCOMPARE(rs.text(2), QStringLiteral("A1"));
    }

    // Only "select *" over an existing table opens, and the bound values must match the
    // placeholders: one "?" with no value is refused.
    void selectionsOutsideTheFormAreRefused()
    {
        Recordset bad(fx->db(), QStringLiteral("select asset_id from master"));
        QVERIFY(!bad.isOpen());
        QCOMPARE(bad.lastError().code, int(InvalidSelection));
        Recordset noTable(fx->db(), QStringLiteral("select * from nosuch"));
        QVERIFY(!noTable.isOpen());
        QVERIFY(!noTable.AddNew());
        Recordset wrongCount(fx->db(), QStringLiteral("select * from master where asset_id = ?"));
        QVERIFY(!wrongCount.isOpen());
    }
};

// Runs the tests without a GUI application object; the moc include supplies the Q_OBJECT code for
// this class.
QTEST_GUILESS_MAIN(TestRecordset)
#include "TestRecordset.moc"
