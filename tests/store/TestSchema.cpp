/*
 * Tests how the project store deals with schema versions: a schema 1 file is migrated to schema 2
 * when opened and saved once, a newer or malformed version is refused with a set message, and a
 * file must hold exactly the tables and indexes of its version. The helpers in the anonymous
 * namespace read plain SQLite images apart from the store, so a migrated database can be compared
 * row by row with the untouched original. initTestCase decrypts the fixture and the template once.
 * Each test then builds its own variant with test::alteredImage or from a copy of the fixture in a
 * temporary folder. Command-line runs all share m_config as their config folder.
 */
#include "DatabasePassword.h"
#include "ProjectDatabase.h"
#include "ProjectSchema.h"
#include "SqliteHandles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

using namespace korvane;
using namespace korvane::store;

namespace
{

// The fixture's file name; the folder checks expect it alone, or with a ".lock" companion while a
// database holds it open.
const QString Fixture = QStringLiteral("schema1.qrm");

// The reasons kept for the Statement of Applicability, as "ID=reason", by control ID.
QStringList soaReasons(ProjectDatabase* db)
{
    QStringList rows;
    sqlite3_stmt* raw = nullptr;
    // Rows are ordered by control_id so the result can be compared with a fixed list. When the
    // prepare fails, for example on an image that has no soa_control yet, a single marker row is
    // returned, and the comparison then fails with a readable value.
    if (sqlite3_prepare_v2(db->handle(), "SELECT control_id, exclusion_reason FROM soa_control ORDER BY control_id", -1,
                           &raw, nullptr)
        != SQLITE_OK)
        return { QStringLiteral("no soa_control") };
    StatementHandle stmt(raw);
    // Control 7 with its reason becomes "7=<reason>". A NULL reason yields a null pointer from
    // sqlite3_column_text, which QString::fromUtf8 turns into an empty string, so the row reads
    // "7=".
    while (sqlite3_step(raw) == SQLITE_ROW)
        rows << QStringLiteral("%1=%2")
                    .arg(sqlite3_column_int64(raw, 0))
                    .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 1))));
    return rows;
}

// A plain image as it is, opened apart from the store: nothing migrated.
SqliteHandle openImage(const QByteArray& image)
{
    sqlite3* raw = nullptr;
    // The image is deserialized into a fresh in-memory connection, so the store's own opening and
    // migration code is never involved.
    const int opened = sqlite3_open(":memory:", &raw);
    // The handle is wrapped before the result is checked, because sqlite3_open can return a
    // connection even when it fails.
    SqliteHandle db(raw);
    // An empty handle reaches tableContents as null, which then reports "no table" rather than
    // dereferencing it.
    if (opened != SQLITE_OK)
        return SqliteHandle();
    // With SQLITE_DESERIALIZE_FREEONCLOSE, SQLite requires a buffer from its own allocator and
    // takes ownership of it. This is why the bytes are copied rather than passed from the
    // QByteArray.
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(image.size())));
    if (!buffer)
        return SqliteHandle();
    memcpy(buffer, image.constData(), static_cast<size_t>(image.size()));
    // The image is opened read-only and with no room to grow, so any comparison reads exactly the
    // bytes that were given.
    if (sqlite3_deserialize(raw, "main", buffer, image.size(), image.size(),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY)
        != SQLITE_OK)
        return SqliteHandle();
    return db;
}

// Every row of a table in row order, each value with its storage class.
QStringList tableContents(sqlite3* db, const QString& table)
{
    QStringList rows;
    sqlite3_stmt* raw = nullptr;
    // The name is quoted as an identifier. Ordering by rowid means a migration must also keep each
    // row's position, not only its values.
    const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table).toUtf8();
    // A null connection from a failed openImage is checked first and yields the same marker row as
    // a missing table.
    if (!db || sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
        return { QStringLiteral("no table %1").arg(table) };
    StatementHandle stmt(raw);
    while (sqlite3_step(raw) == SQLITE_ROW) {
        QStringList values;
        // Each value is written as "storage class:text". The integer 2 gives "1:2" and the text
        // '2' gives "3:2", so a change of type shows up as a difference. The class is read before
        // the text, because reading a column as text can convert it.
        for (int i = 0; i < sqlite3_column_count(raw); ++i)
            values << QStringLiteral("%1:%2")
                          .arg(sqlite3_column_type(raw, i))
                          .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, i))));
        // The columns of one row are joined with '|', so each row is one list entry.
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// Reads the value stored under key in korvane_meta. It returns "unreadable" when the table cannot
// be queried and an empty string when no row has that key. Only the first matching row is used.
QString metaValue(ProjectDatabase* db, const char* key)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db->handle(), "SELECT value FROM korvane_meta WHERE key = ?", -1, &raw, nullptr)
        != SQLITE_OK)
        return QStringLiteral("unreadable");
    StatementHandle stmt(raw);
    // SQLITE_STATIC is enough here, because the caller's string outlives the statement's single
    // step.
    sqlite3_bind_text(raw, 1, key, -1, SQLITE_STATIC);
    return sqlite3_step(raw) == SQLITE_ROW
        ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)))
        : QString();
}

// Decrypts the sealed file at path into a plain SQLite image, using the built-in password unless
// told otherwise. On failure it logs a warning and returns an empty array, which the callers
// check.
QByteArray plainImage(const QString& path, const QString& password = DatabasePassword::builtIn())
{
    QByteArray image;
    StoreError error;
    if (!ProjectDatabase::readImage(path, password, &image, &error))
        qWarning("cannot read %s: %s", qPrintable(path), qPrintable(error.message));
    return image;
}

// The files of a folder: a save leaves no temporary behind, and nothing else writes there.
QStringList folderEntries(const QString& folder)
{
    // Hidden and system files are listed too, so a leftover dot-file would show. Sorting by name
    // lets the result be compared with literal lists.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    QByteArray m_schema1; // the fixture's plain image
    QByteArray m_schema2; // the template's

    // Every CLI run gets the same temporary config folder, which also receives the CSV report in
    // aReportOfASchema1ProjectRuns.
    test::CliRun cli(const QStringList& args) { return test::runCli(args, m_config.path()); }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once, before any test. Both plain images are kept for all tests, which only ever
        // alter copies of them.
        test::initTestEnvironment();
        m_schema1 = plainImage(QDir(test::sourceDir()).filePath(QStringLiteral("tests/fixtures/") + Fixture));
        m_schema2 = plainImage(test::templatePath());
        // plainImage returns an empty array on failure, so this check stops the suite before any
        // test can use a missing image.
        QVERIFY(!m_schema1.isEmpty() && !m_schema2.isEmpty());
    }

    // Opening an old project moves its typed reasons into the new tables, leaves its twelve tables
    // as they were, and saves it; the next open finds it current and writes nothing.
    void aSchema1ProjectIsMigratedOnceWhenOpened()
    {
        QTemporaryDir dir;
        const QString path = test::copyFixture(Fixture, dir.path());
        QVERIFY(!path.isEmpty());
        const QByteArray before = test::fileBytes(path);
        // The untouched schema 1 image is opened apart from the store, to serve as the reference
        // for every old table.
        const SqliteHandle old = openImage(m_schema1);
        StoreError error;
        auto db = ProjectDatabase::open(path, DatabasePassword::current(), &error);
        QVERIFY2(db, qPrintable(error.message));
        // originalSchemaVersion reports the version the file held, and schemaVersion the version
        // after migration: 1 and 2 here.
        QCOMPARE(db->originalSchemaVersion(), 1);
        QCOMPARE(db->schemaVersion(), 2);
        QVERIFY(db->migratedOnOpen());
        // The fixture's two typed reasons, for controls 7 and 87, must survive word for word,
        // quotes included.
        const QStringList kept = { QStringLiteral("7=Covered by the group's \"SOC\"; excluded here."),
                                   QStringLiteral("87=No software is developed in house.") };
        QCOMPARE(soaReasons(db.get()), kept);
        // soa_document is created by the migration, but is left empty.
        QCOMPARE(test::countRows(db.get(), QStringLiteral("soa_document")), 0);
        QCOMPARE(metaValue(db.get(), "schema"), QStringLiteral("2"));
        // Each schema 1 table must match the original in every row, value and storage class.
        for (const QString& table : ProjectSchema::tableNames())
            QCOMPARE(tableContents(db->handle(), table), tableContents(old.get(), table));

        // Saved at once: the file holds schema 2, and nothing else was left in the folder.
        const QByteArray saved = test::fileBytes(path);
        // The file changed during open alone, so the migration was saved without any explicit save
        // call.
        QVERIFY(saved != before);
        // Only the project and its lock remain, so the save left no temporary file behind.
        QCOMPARE(folderEntries(dir.path()), QStringList({ Fixture, Fixture + QStringLiteral(".lock") }));
        // readBack reads the file independently. An original version of 2 shows that schema 2 is
        // what was written.
        auto onDisk = test::readBack(path);
        QVERIFY(onDisk);
        QCOMPARE(onDisk->originalSchemaVersion(), 2);
        QCOMPARE(soaReasons(onDisk.get()), kept);
        // The first database is closed before the second open.
        db.reset();

        db = ProjectDatabase::open(path, DatabasePassword::current(), &error);
        QVERIFY2(db, qPrintable(error.message));
        // The second open finds the file current, so it neither migrates nor writes: the bytes
        // stay equal to the saved ones.
        QVERIFY(!db->migratedOnOpen());
        QCOMPARE(db->schemaVersion(), 2);
        QCOMPARE(soaReasons(db.get()), kept);
        db.reset();
        QCOMPARE(test::fileBytes(path), saved);
    }

    // The rule that tells a typed reason from what the control selection check left behind, on the
    // fixture changed by sql.
    void reasonsAreToldFromOwnerNames_data()
    {
        // Each row's SQL alters the fixture's schema 1 image before it is migrated in memory.
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QStringList>("reasons"); // control IDs of soa_control, in order
        QTest::addColumn<QString>("changed"); // the reason of that control, when sql changed it
        // The unaltered fixture keeps exactly the reasons of controls 7 and 87.
        QTest::newRow("as made") << QByteArray() << QStringList{ "7", "87" } << QString();
        QTest::newRow("naming schema 1 itself")
            << QByteArray("INSERT INTO korvane_meta VALUES ('schema', '1')") << QStringList{ "7", "87" } << QString();
        // Owner names match with case kept: 'head of it' differs from the owner name 'Head of IT',
        // so it stays a reason.
        QTest::newRow("an owner name of other case is a reason")
            << QByteArray("UPDATE control SET remarks = 'head of it' WHERE ID = 2") << QStringList{ "2", "7", "87" }
            << QStringLiteral("2=head of it");
        // Remarks are trimmed before they are compared, so an owner name wrapped in these
        // characters is still left over from the check.
        QTest::newRow("an owner name within every blank is not")
            << QByteArray("UPDATE control SET remarks = char(9, 32, 10) || 'Head of IT' || char(13, 10) WHERE ID = 2")
            << QStringList{ "7", "87" } << QString();
        // char(160) is not removed by the trim, so the remark stays a reason and is kept
        // unchanged, that character included.
        QTest::newRow("another space is no blank")
            << QByteArray("UPDATE control SET remarks = char(160) || 'Head of IT' WHERE ID = 2")
            << QStringList{ "2", "7", "87" } << QStringLiteral("2=\u00a0Head of IT");
        // Owners are trimmed too: the padded owner equals control 87's remark, so 87 loses its
        // reason.
        QTest::newRow("an owner with blanks around matches trimmed")
            << QByteArray("UPDATE master SET owner = ' No software is developed in house.' || char(9) "
                          "WHERE asset_id = 'I1'")
            << QStringList{ "7" } << QString();
        // A remark made only of trimmed characters is empty after the trim and counts as no
        // reason, so only 87 is left.
        QTest::newRow("blanks alone are no reason")
            << QByteArray("UPDATE control SET remarks = char(9, 10, 13, 32) WHERE ID = 7") << QStringList{ "87" }
            << QString();
        // A master row recommending A.8.28, which is control 87, means 87's remark is not carried
        // over as an exclusion reason.
        QTest::newRow("a recommended control keeps its remarks to itself")
            << QByteArray("INSERT INTO master (asset_id, recommended_control, owner) VALUES ('S1', 'A.8.28:Secure "
                          "coding', 'Developer')")
            << QStringList{ "7" } << QString();
        // The recommendation must match "ref:name" with case kept, so the lower-case one
        // recommends nothing and 87 keeps its reason.
        QTest::newRow("a recommendation of other case recommends nothing")
            << QByteArray("INSERT INTO master (asset_id, recommended_control, owner) VALUES ('S1', 'a.8.28:secure "
                          "coding', 'Developer')")
            << QStringList{ "7", "87" } << QString();
        // Recommendations are not trimmed: the trailing character stops the match.
        QTest::newRow("a recommendation with a blank recommends nothing")
            << QByteArray("INSERT INTO master (asset_id, recommended_control, owner) VALUES ('S1', 'A.8.28:Secure "
                          "coding ', 'Developer')")
            << QStringList{ "7", "87" } << QString();
        // Control 87 has its reference set to NULL and is matched by ':Secure coding', so a NULL
        // reference joins as empty text.
        QTest::newRow("a control without a reference is matched as the check joins it")
            << QByteArray("UPDATE control SET control_ref = NULL WHERE ID = 87; "
                          "INSERT INTO master (asset_id, recommended_control, owner) VALUES ('S1', ':Secure coding', "
                          "'Developer')")
            << QStringList{ "7" } << QString();
        // The second row with ID 87 comes later by rowid, and the first row's reason is the one
        // kept.
        QTest::newRow("an ID two rows share keeps the first reason")
            << QByteArray("INSERT INTO control (ID, control_ref, control_name, subdomain_id, status, remarks) "
                          "VALUES (87, 'X.1', 'Custom control', '4', 0, 'A later reason')")
            << QStringList{ "7", "87" } << QStringLiteral("87=No software is developed in house.");
        // A NULL or text ID gives no soa_control row, so nothing is kept.
        QTest::newRow("a row without a whole-number ID has no control")
            << QByteArray("UPDATE control SET ID = NULL WHERE ID = 7; UPDATE control SET ID = 'x' WHERE ID = 87")
            << QStringList{} << QString();
    }
    void reasonsAreToldFromOwnerNames()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QStringList, reasons);
        QFETCH(QString, changed);
        // An empty sql means the fixture's image is used as it is.
        const QByteArray image = sql.isEmpty() ? m_schema1 : test::alteredImage(m_schema1, sql);
        QVERIFY(!image.isEmpty());
        StoreError error;
        // fromImage migrates in memory, which is why migratedOnOpen is expected to be true.
        auto db = ProjectDatabase::fromImage(image, &error);
        QVERIFY2(db, qPrintable(error.message));
        QVERIFY(db->migratedOnOpen());
        QCOMPARE(metaValue(db.get(), "schema"), QStringLiteral("2"));
        const QStringList rows = soaReasons(db.get());
        QStringList ids;
        // Only the ID part of each "ID=reason" row is kept, so the order and set of controls can
        // be compared.
        for (const QString& row : rows)
            ids << row.section(QLatin1Char('='), 0, 0);
        QCOMPARE(ids, reasons);
        if (!changed.isEmpty())
            QVERIFY2(rows.contains(changed), qPrintable(rows.join(QLatin1Char('\n'))));
        // The remarks themselves stay as they were.
        const SqliteHandle old = openImage(image);
        QCOMPARE(tableContents(db->handle(), QStringLiteral("control")),
                 tableContents(old.get(), QStringLiteral("control")));
    }

    // A file of a newer schema is refused, whatever tables it holds, with one sentence naming both
    // versions; neither the file nor its lock stays touched.
    void aNewerSchemaIsRefused_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("reason");
        // The expected refusal. %1 is the version found and 2 the newest version this build reads.
        const QString newer
            = QStringLiteral("it was made by a newer Korvane (schema %1); this one reads up to schema 2");
        QTest::newRow("schema 3") << QByteArray("UPDATE korvane_meta SET value = '3' WHERE key = 'schema'")
                                  << newer.arg(3);
        // A table unknown to schema 2 still gives NewerSchema rather than NotAProject, because the
        // version is checked before the tables.
        QTest::newRow("schema 3 with a table of its own")
            << QByteArray("UPDATE korvane_meta SET value = '3' WHERE key = 'schema'; CREATE TABLE soa_review (x TEXT);")
            << newer.arg(3);
        // 12 must count as newer than 2. Compared as text, '12' would sort before '2', so this row
        // needs a numeric comparison.
        QTest::newRow("schema 12") << QByteArray("UPDATE korvane_meta SET value = '12' WHERE key = 'schema'")
                                   << newer.arg(12);
    }
    void aNewerSchemaIsRefused()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("future.qrm"));
        // The altered template is sealed with the current password, so it is read the way a real
        // file would be.
        QVERIFY(test::writeSealed(path, test::alteredImage(m_schema2, sql)));
        const QByteArray before = test::fileBytes(path);

        StoreError error;
        QVERIFY(!ProjectDatabase::open(path, DatabasePassword::current(), &error));
        QCOMPARE(error.code, int(NewerSchema));
        QCOMPARE(error.message, reason);
        // A refused open leaves no lock, no changed bytes and nothing else in the folder.
        QVERIFY(!ProjectDatabase::isLocked(path));
        QCOMPARE(test::fileBytes(path), before);
        QCOMPARE(folderEntries(dir.path()), QStringList{ QStringLiteral("future.qrm") });

        error.clear();
        // The in-memory path refuses with the same code.
        QVERIFY(!ProjectDatabase::fromImage(plainImage(path, DatabasePassword::current()), &error));
        QCOMPARE(error.code, int(NewerSchema));

        // The check command exits with 1, prints nothing on stdout, and writes on stderr the
        // program prefix, the path and the same reason.
        const test::CliRun r = cli({ QStringLiteral("check"), path });
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, QStringLiteral("korvane-cli: %1: %2\n").arg(path, reason));
    }

    // The version is read before anything else: a version that is not a whole number, or a metadata
    // table that cannot say it, is not a project.
    void aMalformedVersionIsNotAProject_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("named");
        const QString number = QStringLiteral("its schema version is not a whole number");
        const QString table = QStringLiteral("table korvane_meta is missing or has other columns");
        // Builds an UPDATE that sets the schema value to the given SQL literal, so rows can vary
        // its type as well as its text.
        const auto version = [](const char* value) {
            return QByteArray("UPDATE korvane_meta SET value = ") + value + " WHERE key = 'schema'";
        };
        QTest::newRow("a word") << version("'two'") << number;
        // Only plain positive decimals are accepted: a leading zero, a blank, a fraction, a sign,
        // zero, empty text, NULL and a blob are all refused with the same message.
        QTest::newRow("a leading zero") << version("'02'") << number;
        QTest::newRow("a blank") << version("' 2'") << number;
        QTest::newRow("a fraction") << version("'2.0'") << number;
        QTest::newRow("a sign") << version("'+2'") << number;
        QTest::newRow("zero") << version("'0'") << number;
        QTest::newRow("empty") << version("''") << number;
        QTest::newRow("null") << version("NULL") << number;
        QTest::newRow("bytes") << version("x'32'") << number;
        // Two schema rows each naming 2 are still refused, with their own message.
        QTest::newRow("named twice") << QByteArray("DROP TABLE korvane_meta; CREATE TABLE korvane_meta (key TEXT, "
                                                   "value TEXT); INSERT INTO korvane_meta VALUES ('schema', '2'), "
                                                   "('schema', '2');")
                                     << QStringLiteral("it names its schema version more than once");
        // A missing table, a view in its place and a value column of another type all give the
        // same message about the table.
        QTest::newRow("no metadata") << QByteArray("DROP TABLE korvane_meta;") << table;
        QTest::newRow("metadata as a view")
            << QByteArray("DROP TABLE korvane_meta; CREATE VIEW korvane_meta AS SELECT 'schema' AS key, '2' AS value;")
            << table;
        QTest::newRow("metadata of other columns")
            << QByteArray("DROP TABLE korvane_meta; CREATE TABLE korvane_meta (key TEXT, value BLOB);") << table;
    }
    void aMalformedVersionIsNotAProject()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, named);
        const QByteArray image = test::alteredImage(m_schema2, sql);
        QVERIFY(!image.isEmpty());
        StoreError error;
        QVERIFY(!ProjectDatabase::fromImage(image, &error));
        QCOMPARE(error.code, int(NotAProject));
        // The detail of each case is wrapped in one fixed sentence.
        QCOMPARE(error.message, QStringLiteral("it does not hold a project database (%1)").arg(named));
    }

    // A file holds exactly the tables and indexes of its own version: none of a newer one, and all
    // of its own.
    void eachVersionHoldsExactlyItsTables_data()
    {
        QTest::addColumn<int>("version"); // of the image changed
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("named");
        QTest::newRow("1 with a table of its own")
            << 1 << QByteArray("CREATE TABLE extra (x TEXT);") << "it holds the table extra";
        QTest::newRow("1 with soa_document")
            << 1 << ProjectSchema::addedSql(2).section(QLatin1Char('\n'), 2, 2).toUtf8()
            << "it holds the table soa_document";
        // The first two lines of the additions create soa_control.
        QTest::newRow("1 with soa_control") << 1 << ProjectSchema::addedSql(2).section(QLatin1Char('\n'), 0, 1).toUtf8()
                                            << "it holds the table soa_control";
        // Writing '2' into a schema 1 image makes it checked as schema 2, where soa_control is
        // missing.
        QTest::newRow("1 naming itself 2")
            << 1 << QByteArray("INSERT INTO korvane_meta VALUES ('schema', '2');") << "table soa_control is missing";
        QTest::newRow("1 without an index")
            << 1 << QByteArray("DROP INDEX ra_pair;") << "index ra_pair is missing or not as a project has it";
        // Deleting the schema row makes a schema 2 image read as schema 1, so soa_control is then
        // an extra table.
        QTest::newRow("2 naming itself 1")
            << 2 << QByteArray("DELETE FROM korvane_meta WHERE key = 'schema';") << "it holds the table soa_control";
        QTest::newRow("2 without soa_document")
            << 2 << QByteArray("DROP TABLE soa_document;") << "table soa_document is missing";
        // A table with one column fewer is reported as missing, so tables are matched by their
        // full definition, not only by name.
        QTest::newRow("2 with a column less")
            << 2 << QByteArray("ALTER TABLE soa_control DROP COLUMN evidence;") << "table soa_control is missing";
        QTest::newRow("2 with a table of its own")
            << 2 << QByteArray("CREATE TABLE soa_review (x TEXT);") << "it holds the table soa_review";
        // The index must be present, unique and cover the whole table. Each of these three changes
        // is refused with the same message.
        QTest::newRow("2 without its unique index") << 2 << QByteArray("DROP INDEX soa_control_id;")
                                                    << "index soa_control_id is missing or not as a project has it";
        QTest::newRow("2 with an index that is not unique")
            << 2 << QByteArray("DROP INDEX soa_control_id; CREATE INDEX soa_control_id ON soa_control(control_id);")
            << "index soa_control_id is missing or not as a project has it";
        QTest::newRow("2 with an index over part of the table")
            << 2
            << QByteArray("DROP INDEX soa_control_id; "
                          "CREATE UNIQUE INDEX soa_control_id ON soa_control(control_id) WHERE legal;")
            << "index soa_control_id is missing or not as a project has it";
    }
    void eachVersionHoldsExactlyItsTables()
    {
        QFETCH(int, version);
        QFETCH(QByteArray, sql);
        QFETCH(QString, named);
        // The version column chooses which plain image is altered.
        const QByteArray image = test::alteredImage(version == 1 ? m_schema1 : m_schema2, sql);
        QVERIFY(!image.isEmpty());
        StoreError error;
        QVERIFY(!ProjectDatabase::fromImage(image, &error));
        QCOMPARE(error.code, int(NotAProject));
        // Only part of the message is checked, since the full sentence wraps the detail.
        QVERIFY2(error.message.contains(named), qPrintable(error.message));
    }

    // A migrated project that cannot be saved is not opened, and its file stays as it was.
    void aMigrationThatCannotBeSavedLeavesTheFile()
    {
        QTemporaryDir dir;
        const QString path = test::copyFixture(Fixture, dir.path());
        QVERIFY(!path.isEmpty());
        const QByteArray before = test::fileBytes(path);
        // The system refuses to let any file of this process grow past half the project's size.
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // With the limit set at half the file's size, writing the migrated file fails partway
        // through.
        small.rlim_cur = static_cast<rlim_t>(before.size() / 2);
        // SIGXFSZ is ignored, so going past the limit makes the write fail with an error instead
        // of ending the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        StoreError error;
        auto db = ProjectDatabase::open(path, DatabasePassword::current(), &error);
        // The limit and the handler are restored before any check. A failing QCOMPARE returns at
        // once, which would otherwise leave them in force for later tests.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!db);
        QCOMPARE(error.code, int(IoError));
        QVERIFY2(error.message.startsWith(
                     QStringLiteral("it is of schema 1 and could not be brought up to schema 2: the file could not "
                                    "be written: ")),
                 qPrintable(error.message));
        // The failed save left the original bytes, and no lock or temporary file.
        QCOMPARE(test::fileBytes(path), before);
        QCOMPARE(folderEntries(dir.path()), QStringList{ Fixture });

        // Once the limit is lifted, the file is still schema 1 and migrates on open, so the failed
        // attempt changed nothing.
        db = ProjectDatabase::open(path, DatabasePassword::current(), &error);
        QVERIFY2(db, qPrintable(error.message));
        QVERIFY(db->migratedOnOpen());
    }

    void theTemplateAndNewProjectsAreOfSchema2()
    {
        StoreError error;
        auto templ = ProjectDatabase::fromImage(m_schema2, &error);
        QVERIFY2(templ, qPrintable(error.message));
        // The template is already at the current version, so it is opened without migration, and
        // both schema 2 tables are empty.
        QCOMPARE(templ->originalSchemaVersion(), ProjectSchema::CurrentVersion);
        QVERIFY(!templ->migratedOnOpen());
        QCOMPARE(metaValue(templ.get(), "schema"), QStringLiteral("2"));
        for (const char* table : { "soa_control", "soa_document" })
            QCOMPARE(test::countRows(templ.get(), QLatin1String(table)), 0);

        test::ProjectFixture fx;
        const QString path = fx.newProject();
        // A new project is at schema 2 both in memory and as written to disk.
        QCOMPARE(fx.db()->schemaVersion(), 2);
        auto onDisk = test::readBack(path);
        QVERIFY(onDisk);
        QCOMPARE(onDisk->originalSchemaVersion(), 2);
    }

    // A project made from an image of schema 1 is written as the database holds it, migrated.
    void aProjectMadeFromAnOldImageIsWrittenMigrated()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("made.qrm"));
        StoreError error;
        // Creating a project from the schema 1 image migrates it before it is written.
        auto db = ProjectDatabase::create(path, m_schema1, DatabasePassword::current(), KdfParams::fastest(), &error);
        QVERIFY2(db, qPrintable(error.message));
        QCOMPARE(db->schemaVersion(), 2);
        db.reset();
        auto onDisk = test::readBack(path);
        QVERIFY(onDisk);
        QCOMPARE(onDisk->originalSchemaVersion(), 2);
        // Both of the fixture's reasons reach the written file.
        QCOMPARE(soaReasons(onDisk.get()).size(), 2);
    }

    // The check names the version of the file as it is, and writes nothing, not even to an old one.
    void theCheckNamesTheSchemaAndWritesNothing_data()
    {
        QTest::addColumn<bool>("old");
        QTest::addColumn<QString>("schema");
        QTest::newRow("schema 1") << true << "1";
        QTest::newRow("schema 2") << false << "2";
    }
    void theCheckNamesTheSchemaAndWritesNothing()
    {
        QFETCH(bool, old);
        QFETCH(QString, schema);
        test::ProjectFixture fx;
        QString path;
        if (old) {
            // The old case copies the fixture into the fixture's folder. The new case writes a
            // project with newProject.
            path = test::copyFixture(Fixture, fx.dir.path());
        } else {
            path = fx.newProject();
            fx.session().release();
        }
        QVERIFY(!path.isEmpty());
        const QByteArray before = test::fileBytes(path);
        // The folder listing and the bytes are taken before the run, so any lock or temporary file
        // left by the check would show.
        const QStringList entries = folderEntries(fx.dir.path());
        const test::CliRun r = cli({ QStringLiteral("check"), path });
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'));
        // The first line reports the file as ok, the second names the schema the file holds as
        // stored, not as migrated, and the third begins the domain listing.
        QCOMPARE(lines.value(0), QStringLiteral("%1: ok (catalogue ISO/IEC 27001:2022)").arg(path));
        QCOMPARE(lines.value(1), QStringLiteral("schema: ") + schema);
        QVERIFY(lines.value(2).startsWith(QLatin1String("domain ")));
        QCOMPARE(test::fileBytes(path), before);
        QCOMPARE(folderEntries(fx.dir.path()), entries);
    }

    // The reports read an old file through a migration in memory, and leave the file as it was.
    void aReportOfASchema1ProjectRuns()
    {
        QTemporaryDir dir;
        const QString path = test::copyFixture(Fixture, dir.path());
        QVERIFY(!path.isEmpty());
        const QByteArray before = test::fileBytes(path);
        // The CSV goes to the config folder, so the project folder should still hold only the
        // fixture after the run.
        const QString out = QDir(m_config.path()).filePath(QStringLiteral("soa.csv"));
        const test::CliRun r
            = cli({ QStringLiteral("report"), QStringLiteral("soa"), path, QStringLiteral("--csv"), out });
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString csv = QString::fromUtf8(test::fileBytes(out));
        // Control A.8.28's row carries the migrated reason in its last column and ends with CRLF,
        // so the report read the reason through the in-memory migration.
        QVERIFY2(csv.contains(QLatin1String("A.8.28,Secure coding,No,,,,,,,No software is developed in house.\r\n")),
                 qPrintable(csv));
        QCOMPARE(test::fileBytes(path), before);
        // The report neither saved the migration nor left a lock or temporary file.
        QCOMPARE(folderEntries(dir.path()), QStringList{ Fixture });
    }
};

// Builds a main without a GUI. The .moc include is needed because this Q_OBJECT class is declared
// in a .cpp file.
QTEST_GUILESS_MAIN(TestSchema)
#include "TestSchema.moc"
