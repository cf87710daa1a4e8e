/*
 * Runs QtTest checks on ProjectSession and ProjectDatabase. The tests cover how chosen file names
 * become project paths, how a project is created from the template, and how opening takes the lock
 * file before reading. They also check that bad, special, oversized or crafted files are refused
 * while the project already open stays open. The helpers in the anonymous namespace build raw
 * files, altered template images and sealed images, so each test hands the session exactly the
 * bytes it needs. Each test builds its own test::ProjectFixture, and cleanup resets
 * DatabasePassword so a password set by one test cannot reach the next.
 */
#include "DatabasePassword.h"
#include "ProjectSession.h"
#include "Recordset.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QTest>
#include <sys/stat.h>

using namespace korvane;
using namespace korvane::store;

namespace
{

// Replaces the file at path with exactly bytes; a failed open is recorded as a test failure.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as an empty array, so a missing file and an empty file
// compare equal here.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The template's image changed by sql, as a crafted file would hold it.
QByteArray alteredTemplateImage(const char* sql)
{
    // The template is decrypted with the built-in password into a plain SQLite image; if that
    // fails the helper returns an empty array, which the caller checks with isEmpty.
    QByteArray image;
    StoreError error;
    if (!ProjectDatabase::readImage(test::templatePath(), DatabasePassword::builtIn(), &image, &error))
        return {};
    sqlite3* raw = nullptr;
    sqlite3_open(":memory:", &raw);
    SqliteHandle db(raw);
    // The copy must come from sqlite3_malloc64 because SQLITE_DESERIALIZE_FREEONCLOSE hands the
    // buffer to SQLite, which frees it when SqliteHandle closes the connection; RESIZEABLE lets
    // the altering SQL grow the image.
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(image.size())));
    memcpy(buffer, image.constData(), static_cast<size_t>(image.size()));
    sqlite3_deserialize(raw, "main", buffer, image.size(), image.size(),
                        SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    // An alteration that does not apply stops the whole run, since a data row whose SQL failed
    // would test nothing.
    if (sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("cannot alter the image: %s", sqlite3_errmsg(raw));
    sqlite3_int64 size = 0;
    // With flags 0, sqlite3_serialize returns a fresh copy that the caller owns, so it is copied
    // into the QByteArray and then released with sqlite3_free.
    unsigned char* data = sqlite3_serialize(raw, "main", &size, 0);
    QByteArray altered(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    sqlite3_free(data);
    return altered;
}

// The key is derived from the current password with the fastest KDF parameters, so the session's
// open gets past the password and judges the content inside.
QByteArray sealedWithCurrentPassword(const QByteArray& image)
{
    StoreError error;
    auto key = SealingKey::derive(DatabasePassword::current(), KdfParams::fastest(), &error);
    return SealedImage::seal(image, *key);
}

// Fills column 0 of a new asset row; the result is the Update result, and the tests read the file
// back to see the save.
bool addAssetName(ProjectDatabase* db, const QString& name)
{
    Recordset rs(db, QStringLiteral("select * from asset"));
    rs.AddNew();
    rs.setField(0, name);
    return rs.Update();
}

// The name is passed as a bound parameter, so any text can be counted without quoting.
int assetsNamed(ProjectDatabase* db, const QString& name)
{
    return Recordset(db, QStringLiteral("select * from asset where asset_name = ?"), { name }).RecordCount();
}

} // namespace

// Each private slot is one test; QtTest calls initTestCase once and cleanup after every test,
// including data-driven rows.
class TestProjectSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    // Resets the password after every test, so setCurrent in the settings tests cannot change how
    // later tests seal or open.
    void cleanup() { DatabasePassword::reset(); }

    // Accepted names get ".qrm" appended unless they already end in lower-case ".qrm":
    // "/p/plan.txt" becomes "/p/plan.txt.qrm" and "/p/plan.QRM" becomes "/p/plan.QRM.qrm". A name
    // is refused when its last component has no extension, starts with a dot, or ends in a dot,
    // even if a folder such as "v1.2" has one.
    void chosenNamesMapToProjectPaths_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("projectPath");
        QTest::newRow("cancelled") << QString() << false << QString();
        QTest::newRow("no extension") << "/p/plan" << false << QString();
        QTest::newRow("dot in the folder only") << "/p/v1.2/plan" << false << QString();
        QTest::newRow("hidden name") << "/p/.plan" << false << QString();
        QTest::newRow("trailing dot") << "/p/plan." << false << QString();
        QTest::newRow("qrm") << "/p/plan.qrm" << true << "/p/plan.qrm";
        QTest::newRow("txt") << "/p/plan.txt" << true << "/p/plan.txt.qrm";
        QTest::newRow("upper case QRM") << "/p/plan.QRM" << true << "/p/plan.QRM.qrm";
    }
    // The path is compared only for accepted names, because refused rows carry no meaningful
    // projectPath.
    void chosenNamesMapToProjectPaths()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, accepted);
        QFETCH(QString, projectPath);
        QCOMPARE(ProjectSession::isAcceptedName(chosen), accepted);
        if (accepted)
            QCOMPARE(ProjectSession::projectPathFor(chosen), projectPath);
    }

    // Checks that the session now points at path, that the lock file exists, that control holds
    // rows and that master, trace and org_add are empty.
    void newProjectIsACopyOfTheTemplate()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject(QStringLiteral("plan.qrm"));
        QCOMPARE(fx.session().projectPath(), path);
        QVERIFY(QFile::exists(ProjectDatabase::lockPathFor(path)));
        auto back = test::readBack(path);
        QVERIFY(back);
        QVERIFY(test::countRows(back.get(), QStringLiteral("control")) > 0);
        for (const char* empty : { "master", "trace", "org_add" })
            QCOMPARE(test::countRows(back.get(), QLatin1String(empty)), 0);
        // Only the sealed file and its lock: no plain copy, no temporary left behind.
        QCOMPARE(QDir(fx.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // A file that is not the open project is overwritten without asking: the "from before" row is
    // gone after createFromTemplate.
    void anExistingFileNotInUseIsReplacedByAFreshCopy()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject(QStringLiteral("old.qrm"));
        Recordset rs(fx.db(), QStringLiteral("select * from asset"));
        rs.AddNew();
        rs.setField(0, QStringLiteral("from before"));
        QVERIFY(rs.Update());
        // Switching to other.qrm closes old.qrm, so the session no longer holds it when it is
        // recreated.
        fx.newProject(QStringLiteral("other.qrm")); // old.qrm is no longer open
        StoreError error;
        QVERIFY(fx.session().createFromTemplate(test::templatePath(), path, &error));
        Recordset fresh(fx.db(), QStringLiteral("select * from asset where asset_name = ?"),
                        { QStringLiteral("from before") });
        QCOMPARE(fresh.RecordCount(), 0);
        // Taking the new project also drops the lock of the one held before.
        QVERIFY(!QFile::exists(ProjectDatabase::lockPathFor(fx.path(QStringLiteral("other.qrm")))));
    }

    // createFromTemplate refuses the file the session has open with FileInUse and leaves its bytes
    // unchanged; only recreateOpenProject replaces it.
    void theOpenProjectIsNotReplacedWithoutAsking()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        Recordset rs(fx.db(), QStringLiteral("select * from asset"));
        rs.AddNew();
        rs.setField(0, QStringLiteral("kept"));
        QVERIFY(rs.Update());
        // A byte snapshot of the saved file, compared after the refused call to show nothing was
        // written.
        const QByteArray before = readFile(path);
        StoreError error;
        QVERIFY(!fx.session().createFromTemplate(test::templatePath(), path, &error));
        QCOMPARE(error.code, int(FileInUse));
        QCOMPARE(readFile(path), before);
        QVERIFY(fx.session().recreateOpenProject(test::templatePath(), path, &error));
        Recordset fresh(fx.db(), QStringLiteral("select * from asset where asset_name = ?"),
                        { QStringLiteral("kept") });
        QCOMPARE(fresh.RecordCount(), 0);
    }

    // A separate ProjectSession is refused with LockedElsewhere while the first one holds the
    // lock. It keeps no project after the refusal and can open the file once release drops the
    // lock.
    void aSecondProcessCannotTakeTheProject()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ProjectSession other;
        StoreError error;
        QVERIFY(!other.open(path, &error));
        QCOMPARE(error.code, int(LockedElsewhere));
        QVERIFY(!other.hasProject());
        QVERIFY(ProjectDatabase::isLocked(path));
        fx.session().release();
        QVERIFY(!ProjectDatabase::isLocked(path));
        QVERIFY(other.open(path, &error));
    }

    // A template path that cannot be read fails with that path in the message. Neither the target
    // nor its lock file is created, and the session stays on first.
    void missingTemplateLeavesThePreviousProject()
    {
        test::ProjectFixture fx;
        const QString first = fx.newProject(QStringLiteral("first.qrm"));
        StoreError error;
        const QString target = fx.path(QStringLiteral("second.qrm"));
        QVERIFY(!fx.session().createFromTemplate(fx.path(QStringLiteral("nowhere/plenk.vat")), target, &error));
        QVERIFY(error.message.contains(QLatin1String("plenk.vat")));
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QFile::exists(ProjectDatabase::lockPathFor(target)));
        QCOMPARE(fx.session().projectPath(), first);
        QVERIFY(fx.session().hasProject());
    }

    // Each row names a kind of bad file built in the test and the error code its open must give.
    void badFilesAreRefusedAndThePreviousProjectStays_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("missing") << "missing" << int(FileNotFound);
        QTest::newRow("plain text") << "text" << int(NotAProject);
        QTest::newRow("plain SQLite database") << "sqlite" << int(NotAProject);
        QTest::newRow("truncated") << "truncated" << int(DamagedFile);
        QTest::newRow("damaged") << "damaged" << int(DamagedFile);
        QTest::newRow("wrong password") << "password" << int(WrongPassword);
        QTest::newRow("sealed, but no project inside") << "notproject" << int(NotAProject);
        QTest::newRow("a folder") << "folder" << int(NotAProject);
    }
    // The bad file sits beside a good open project, so each refusal can be checked against a
    // session that must stay on good.
    void badFilesAreRefusedAndThePreviousProjectStays()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        test::ProjectFixture fx;
        const QString good = fx.newProject(QStringLiteral("good.qrm"));
        const QString bad = fx.path(QStringLiteral("bad.qrm"));
        const QByteArray sealedGood = readFile(good);
        // Plain text and a bare SQLite header (16 bytes plus 4080 zeros, 4096 in all) are not
        // sealed images. Half of a real sealed file, or a copy with one bit flipped, is
        // DamagedFile. A folder is not a file.
        if (kind == QLatin1String("text"))
            writeFile(bad, "just some notes\n");
        else if (kind == QLatin1String("sqlite"))
            writeFile(bad, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
        else if (kind == QLatin1String("truncated"))
            writeFile(bad, sealedGood.left(sealedGood.size() / 2));
        else if (kind == QLatin1String("damaged")) {
            QByteArray b = sealedGood;
            // Flips bit 0x20 of the middle byte; for a 10000-byte file that is byte 5000.
            b[b.size() / 2] = char(b[b.size() / 2] ^ 0x20);
            writeFile(bad, b);
        } else if (kind == QLatin1String("password") || kind == QLatin1String("notproject")) {
            StoreError e;
            // The password row seals under "other", so decryption with the current password fails.
            // The notproject row seals correctly, but 8192 bytes of 'q' are not a SQLite image.
            auto key = SealingKey::derive(kind == QLatin1String("password") ? QStringLiteral("other")
                                                                            : DatabasePassword::current(),
                                          KdfParams::fastest(), &e);
            writeFile(bad,
                      SealedImage::seal(
                          kind == QLatin1String("password") ? QByteArray(8192, 'z') : QByteArray(8192, 'q'), *key));
        } else if (kind == QLatin1String("folder"))
            QDir().mkpath(bad);

        // After each refusal the message is not empty, the session still holds good, and no lock
        // file is left for bad, so a failed open takes nothing over.
        StoreError error;
        QVERIFY(!fx.session().open(bad, &error));
        QCOMPARE(error.code, code);
        QVERIFY(!error.message.isEmpty());
        QCOMPARE(fx.session().projectPath(), good);
        QVERIFY(fx.session().hasProject());
        QVERIFY(!QFile::exists(ProjectDatabase::lockPathFor(bad)));
    }

    // A named pipe would block a reader, /dev/zero never ends, and the third row is a regular file
    // past the size limit.
    void specialAndOversizedFilesAreRefusedWithoutReadingThem_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("endless device") << "device";
        QTest::newRow("3 GiB") << "huge";
    }
    // readImage must refuse each one from its type or size alone: non-regular files with "not a
    // regular file" and the huge file with a message naming 1 GiB.
    void specialAndOversizedFilesAreRefusedWithoutReadingThem()
    {
        QFETCH(QString, kind);
        test::ProjectFixture fx;
        QString path = fx.path(QStringLiteral("odd.qrm"));
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            path = QStringLiteral("/dev/zero");
        } else {
            // Sparse: a sealed header, then nothing, up to 3 GiB.
            writeFile(path, sealedWithCurrentPassword(QByteArray(4096, 'x')).left(SealedImage::HeaderSize));
            QFile f(path);
            QVERIFY(f.resize(3ll << 30));
        }
        QByteArray image;
        StoreError error;
        QVERIFY(!ProjectDatabase::readImage(path, DatabasePassword::current(), &image, &error));
        QCOMPARE(error.code, int(NotAProject));
        QVERIFY2(error.message.contains(kind == QLatin1String("huge") ? QLatin1String("1 GiB")
                                                                      : QLatin1String("not a regular file")),
                 qPrintable(error.message));
        // The session open is checked only for files inside the fixture folder; /dev/zero is
        // checked through readImage alone.
        if (kind != QLatin1String("device")) {
            QVERIFY(!fx.session().open(path, &error));
            QCOMPARE(error.code, int(NotAProject));
            QVERIFY(!QFile::exists(ProjectDatabase::lockPathFor(path)));
        }
    }

    // A crafted image is refused before anything in it can run: the schema holds the project's
    // tables and their indexes, nothing else.
    void imagesWithForeignSchemaObjectsAreRefused_data()
    {
        // The named column is the object kind and name that the refusal message must contain.
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("named");
        // The recursive view would yield rows without end if it were queried, so refusing it must
        // not depend on reading it.
        QTest::newRow("a view in place of a table")
            << QByteArray("DROP TABLE asset; CREATE VIEW asset AS WITH RECURSIVE c(asset_name) AS (SELECT 1 UNION ALL "
                          "SELECT asset_name + 1 FROM c) SELECT asset_name FROM c;")
            << "view asset";
        // The trigger would empty master on any update of control.
        QTest::newRow("a trigger") << QByteArray(
            "CREATE TRIGGER wipe AFTER UPDATE ON control BEGIN DELETE FROM master; END;")
                                   << "trigger wipe";
        QTest::newRow("a table of its own") << QByteArray("CREATE TABLE extra (x);") << "table extra";
        QTest::newRow("an index of its own")
            << QByteArray("CREATE INDEX by_name ON master(asset_name);") << "index by_name";
        // The schema check compares whole table definitions, so a hidden generated column or a
        // changed column type is refused as a foreign table.
        QTest::newRow("a hidden generated column")
            << QByteArray("DROP TABLE asset; CREATE TABLE asset (asset_name TEXT, g TEXT AS (asset_name) VIRTUAL);")
            << "table asset";
        QTest::newRow("a column of another kind")
            << QByteArray("DROP TABLE asset; CREATE TABLE asset (asset_name BLOB);") << "table asset";
        QTest::newRow("write-ahead log") << QByteArray("PRAGMA journal_mode=WAL;") << "write-ahead-log";
    }
    // Each altered image is refused by fromImage with NotAProject and names the object. Sealed
    // with the current password, it is also refused through the whole session open.
    void imagesWithForeignSchemaObjectsAreRefused()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, named);
        QByteArray image = alteredTemplateImage(sql.constData());
        QVERIFY(!image.isEmpty());
        // Offsets 18 and 19 of the SQLite header are the write and read format versions, and 2 in
        // both marks WAL.
        if (named == QLatin1String("write-ahead-log")) {
            // An in-memory image cannot switch its journal; a file written in WAL mode carries these.
            image[18] = 2;
            image[19] = 2;
        }
        StoreError error;
        QVERIFY(!ProjectDatabase::fromImage(image, &error));
        QCOMPARE(error.code, int(NotAProject));
        QVERIFY2(error.message.contains(named), qPrintable(error.message));

        // The same bytes go through the full path: seal, write to disk, open.
        test::ProjectFixture fx;
        const QString path = fx.path(QStringLiteral("crafted.qrm"));
        writeFile(path, sealedWithCurrentPassword(image));
        QVERIFY(!fx.session().open(path, &error));
        QCOMPARE(error.code, int(NotAProject));
    }

    // Both an empty image and a correctly sealed empty image are NotAProject rather than a damage
    // or password error.
    void emptyImageIsRefused()
    {
        StoreError error;
        QVERIFY(!ProjectDatabase::fromImage(QByteArray(), &error));
        QCOMPARE(error.code, int(NotAProject));
        test::ProjectFixture fx;
        const QString path = fx.path(QStringLiteral("empty.qrm"));
        writeFile(path, sealedWithCurrentPassword(QByteArray()));
        QVERIFY(!fx.session().open(path, &error));
        QCOMPARE(error.code, int(NotAProject));
    }

    // integrityCheck takes a time limit in milliseconds: 60000 lets it finish, and 0 makes it
    // return false with "did not finish", so false can mean time ran out rather than damage.
    void theIntegrityCheckIsBoundInTime()
    {
        test::ProjectFixture fx;
        fx.newProject();
        QString problem;
        QVERIFY(fx.db()->integrityCheck(60000, &problem));
        QVERIFY(!fx.db()->integrityCheck(0, &problem));
        QVERIFY2(problem.contains(QLatin1String("did not finish")), qPrintable(problem));
    }

    // A process that opens the project while another still holds it must not read it first.
    void theLockIsTakenBeforeTheFileIsRead()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        // Another lock holder is simulated with QLockFile; tryLock(0) takes the lock without
        // waiting.
        fx.session().release();
        QLockFile other(ProjectDatabase::lockPathFor(path));
        QVERIFY(other.tryLock(0));
        // What the holder is writing cannot be read yet: a reader that read first would judge it.
        writeFile(path, "half written");
        // The open must fail with LockedElsewhere, not with a damage code from the half-written
        // bytes, which shows the lock is tried before the file is read.
        ProjectSession second;
        StoreError error;
        QVERIFY(!second.open(path, &error));
        QCOMPARE(error.code, int(LockedElsewhere));
    }

    // The lock follows the link to its target. Opening through the link is refused while real is
    // held. Once reopened through the link, projectPath reports the link while isOpenProject(real)
    // is true. Another session then cannot take real directly.
    void aLinkedProjectIsLockedAndSavedAsItsFile()
    {
        test::ProjectFixture fx;
        const QString real = fx.newProject(QStringLiteral("real.qrm"));
        const QString link = fx.path(QStringLiteral("link.qrm"));
        QVERIFY(QFile::link(real, link));

        ProjectSession other;
        StoreError error;
        QVERIFY(!other.open(link, &error));
        QCOMPARE(error.code, int(LockedElsewhere));

        fx.session().release();
        QVERIFY(fx.session().open(link, &error));
        QCOMPARE(fx.session().projectPath(), link);
        QVERIFY(fx.session().isOpenProject(real));
        QVERIFY(addAssetName(fx.db(), QStringLiteral("through the link")));
        // A save replaces the target's contents and leaves link a symbolic link, so the change is
        // read back from real.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(assetsNamed(test::readBack(real).get(), QStringLiteral("through the link")), 1);
        QVERIFY(!other.open(real, &error));
        QCOMPARE(error.code, int(LockedElsewhere));
    }

    // ReadUser and WriteUser are masked out because Qt reports them for the current user, who here
    // is the owner. New files are owner read and write only, and a save keeps the group bits added
    // by hand.
    void savesKeepTheFileModeAndNewFilesAreTheOwners()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
        const auto shared = ownerOnly | QFile::ReadGroup | QFile::WriteGroup;
        QVERIFY(QFile::setPermissions(path, shared));
        QVERIFY(addAssetName(fx.db(), QStringLiteral("kept mode")));
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), shared);
    }

    // Only names of the form ".<project file name>.<six characters>" are removed on open. An
    // eight-character suffix, another project's name, a name without the leading dot and unrelated
    // files all stay.
    void staleTemporariesOfOursAreRemovedOnOpen()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject(QStringLiteral("plan.qrm"));
        fx.session().release();
        const QStringList ours = { QStringLiteral(".plan.qrm.Ab12Cd"), QStringLiteral(".plan.qrm.zzzzzz") };
        const QStringList others = { QStringLiteral(".plan.qrm.toolong1"), QStringLiteral(".other.qrm.Ab12Cd"),
                                     QStringLiteral("plan.qrm.Ab12Cd"), QStringLiteral("notes.txt") };
        for (const QString& name : ours + others)
            writeFile(fx.path(name), "left by a killed save");
        StoreError error;
        QVERIFY(fx.session().open(path, &error));
        for (const QString& name : ours)
            QVERIFY2(!QFile::exists(fx.path(name)), qPrintable(name));
        for (const QString& name : others)
            QVERIFY2(QFile::exists(fx.path(name)), qPrintable(name));
    }

    // A target in a missing folder must say the folder does not exist and must not blame write
    // permission.
    void aMissingFolderIsNamedAsSuch()
    {
        test::ProjectFixture fx;
        StoreError error;
        QVERIFY(!fx.session().createFromTemplate(test::templatePath(), fx.path(QStringLiteral("no/such/plan.qrm")),
                                                 &error));
        QVERIFY2(error.message.contains(QLatin1String("does not exist")), qPrintable(error.message));
        QVERIFY(!error.message.contains(QLatin1String("read-only")));
    }

    // When recreateOpenProject fails, the old project stays open, writable and locked: "before"
    // and "after" are both saved, and another session is still refused.
    void replacingTheOpenProjectThatFailsKeepsItOpen()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        QVERIFY(addAssetName(fx.db(), QStringLiteral("before")));
        StoreError error;
        QVERIFY(!fx.session().recreateOpenProject(fx.path(QStringLiteral("nowhere/plenk.vat")), path, &error));
        QVERIFY(error.message.contains(QLatin1String("plenk.vat")));
        QVERIFY(fx.session().hasProject());
        QCOMPARE(fx.session().projectPath(), path);
        QVERIFY(addAssetName(fx.db(), QStringLiteral("after")));
        auto back = test::readBack(path);
        QCOMPARE(assetsNamed(back.get(), QStringLiteral("before")), 1);
        QCOMPARE(assetsNamed(back.get(), QStringLiteral("after")), 1);
        ProjectSession other;
        QVERIFY(!other.open(path, &error));
        QCOMPARE(error.code, int(LockedElsewhere));
    }

    // A sort that outgrows the cache, as a report over a large register makes, stays in memory: no
    // temporary file of the engine's (it unlinks its own at once, so they are looked for among the
    // files the process holds open).
    void largeSortsLeaveNoTemporaryFile()
    {
        test::ProjectFixture fx;
        fx.newProject();
        // The raw handle is used to write directly and to prepare the sort outside Recordset.
        sqlite3* db = fx.db()->handle();
        // With a cache of 8 pages, 4000 rows of 600 repeated characters (about 2.4 MB) make the
        // sort outgrow the cache. i % 26 + 65 picks 'A' to 'Z', so for i = 1 the remarks are 600
        // 'B's.
        QCOMPARE(sqlite3_exec(db,
                              "PRAGMA cache_size = 8;"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                              "INSERT INTO master (asset_id, remarks) SELECT 'A' || i, printf('%.600c', i % 26 + 65) "
                              "FROM n",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // The serialized image is opened through fromImage, as a report run does, so the second
        // connection's temporary storage settings are checked as well.
        auto image = std::make_unique<QByteArray>(fx.db()->serialize());
        store::StoreError error;
        auto report = store::ProjectDatabase::fromImage(*image, &error); // as a report run opens it
        QVERIFY2(report, qPrintable(error.message));
        QCOMPARE(sqlite3_exec(report->handle(), "PRAGMA cache_size = 8", nullptr, nullptr, nullptr), SQLITE_OK);
        // Both the project connection and the report connection must sort without a temporary
        // file.
        for (sqlite3* connection : { db, report->handle() }) {
            sqlite3_stmt* raw = nullptr;
            QCOMPARE(sqlite3_prepare_v2(connection, "SELECT asset_id FROM master ORDER BY remarks DESC, asset_id", -1,
                                        &raw, nullptr),
                     SQLITE_OK);
            store::StatementHandle sort(raw);
            // One step makes the sorter run and keeps the statement open, so any temporary file it
            // made is still held while the descriptors are listed.
            QCOMPARE(sqlite3_step(raw), SQLITE_ROW); // sorted, and still open
            QStringList temporaries;
            // /proc/self/fd lists this process's open descriptors, and their link targets name
            // files that are already unlinked.
            const QDir fds(QStringLiteral("/proc/self/fd"));
            for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
                const QString target = QFile::symLinkTarget(fds.filePath(fd));
                if (target.contains(QLatin1String("etilqs_"))) // the engine's temporary files
                    temporaries << target;
            }
            QVERIFY2(temporaries.isEmpty(), qPrintable(temporaries.join(QLatin1Char(' '))));
        }
    }

    // setCurrent stores the password in the settings file, which must give no group or other
    // access after that write, after another setting is synced, and after a hand-made chmod once
    // current() reads it again.
    void theSettingsHoldingAPasswordAreTheOwnersAlone()
    {
        DatabasePassword::setCurrent(QStringLiteral("our own"));
        const QString file = QSettings().fileName();
        const auto others = QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther;
        QCOMPARE(QFile::permissions(file) & others, QFile::Permissions());
        // Also after another setting is written, and after the file was opened up by hand.
        QSettings().setValue(QStringLiteral("window/size"), 3);
        QSettings().sync();
        QCOMPARE(QFile::permissions(file) & others, QFile::Permissions());
        // Opens the file up by hand with ReadOther, which the next read of current() must close
        // again.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        QCOMPARE(DatabasePassword::current(), QStringLiteral("our own"));
        QCOMPARE(QFile::permissions(file) & others, QFile::Permissions());
    }

    // A password set in settings, quotes included, seals new projects: readBack succeeds with it
    // and fails with the built-in one, and the session reopens the file with it.
    void theSettingsPasswordSealsNewProjects()
    {
        DatabasePassword::setCurrent(QStringLiteral("our own 'secret'"));
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        QVERIFY(test::readBack(path, QStringLiteral("our own 'secret'")));
        QVERIFY(!test::readBack(path, DatabasePassword::builtIn()));
        fx.session().release();
        StoreError error;
        QVERIFY(fx.session().open(path, &error));
    }
};

// Runs the tests without a GUI application object; the moc include supplies the Q_OBJECT code for
// this class.
QTEST_GUILESS_MAIN(TestProjectSession)
#include "TestProjectSession.moc"
