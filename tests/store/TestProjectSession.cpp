#include "DatabasePassword.h"
#include "ProjectSession.h"
#include "Recordset.h"
#include "TestSupport.h"

#include <QFile>
#include <QTest>

using namespace korvane;
using namespace korvane::store;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestProjectSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    void cleanup() { DatabasePassword::reset(); }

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
    void chosenNamesMapToProjectPaths()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, accepted);
        QFETCH(QString, projectPath);
        QCOMPARE(ProjectSession::isAcceptedName(chosen), accepted);
        if (accepted)
            QCOMPARE(ProjectSession::projectPathFor(chosen), projectPath);
    }

    void newProjectIsACopyOfTheTemplate()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject(QStringLiteral("plan.qrm"));
        QCOMPARE(fx.session().projectPath(), path);
        QVERIFY(QFile::exists(ProjectDatabase::lockPathFor(path)));
        auto back = test::readBack(path);
        QVERIFY(back);
        QVERIFY(test::countRows(back.get(), QStringLiteral("control")) > 0);
        for (const char* empty : {"master", "trace", "org_add"})
            QCOMPARE(test::countRows(back.get(), QLatin1String(empty)), 0);
        // Only the sealed file and its lock: no plain copy, no temporary left behind.
        QCOMPARE(QDir(fx.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void anExistingFileNotInUseIsReplacedByAFreshCopy()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject(QStringLiteral("old.qrm"));
        Recordset rs(fx.db(), QStringLiteral("select * from asset"));
        rs.AddNew();
        rs.setField(0, QStringLiteral("from before"));
        QVERIFY(rs.Update());
        fx.newProject(QStringLiteral("other.qrm")); // old.qrm is no longer open
        StoreError error;
        QVERIFY(fx.session().createFromTemplate(test::templatePath(), path, &error));
        Recordset fresh(fx.db(), QStringLiteral("select * from asset where asset_name = ?"),
                        {QStringLiteral("from before")});
        QCOMPARE(fresh.RecordCount(), 0);
        QVERIFY(!QFile::exists(ProjectDatabase::lockPathFor(fx.path(QStringLiteral("other.qrm")))));
    }

    void theOpenProjectIsNotReplacedWithoutAsking()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        Recordset rs(fx.db(), QStringLiteral("select * from asset"));
        rs.AddNew();
        rs.setField(0, QStringLiteral("kept"));
        QVERIFY(rs.Update());
        const QByteArray before = readFile(path);
        StoreError error;
        QVERIFY(!fx.session().createFromTemplate(test::templatePath(), path, &error));
        QCOMPARE(error.code, int(FileInUse));
        QCOMPARE(readFile(path), before);
        QVERIFY(fx.session().recreateOpenProject(test::templatePath(), path, &error));
        Recordset fresh(fx.db(), QStringLiteral("select * from asset where asset_name = ?"), {QStringLiteral("kept")});
        QCOMPARE(fresh.RecordCount(), 0);
    }

    void aSecondProcessCannotTakeTheProject()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ProjectSession other;
        StoreError error;
        QVERIFY(!other.open(path, &error));
        QCOMPARE(error.code, int(LockedElsewhere));
        QVERIFY(!other.hasProject());
        QVERIFY(ProjectDatabase::isLockedElsewhere(path));
        fx.session().release();
        QVERIFY(other.open(path, &error));
    }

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
    void badFilesAreRefusedAndThePreviousProjectStays()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        test::ProjectFixture fx;
        const QString good = fx.newProject(QStringLiteral("good.qrm"));
        const QString bad = fx.path(QStringLiteral("bad.qrm"));
        const QByteArray sealedGood = readFile(good);
        if (kind == QLatin1String("text"))
            writeFile(bad, "just some notes\n");
        else if (kind == QLatin1String("sqlite"))
            writeFile(bad, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'));
        else if (kind == QLatin1String("truncated"))
            writeFile(bad, sealedGood.left(sealedGood.size() / 2));
        else if (kind == QLatin1String("damaged")) {
            QByteArray b = sealedGood;
            b[b.size() / 2] = char(b[b.size() / 2] ^ 0x20);
            writeFile(bad, b);
        } else if (kind == QLatin1String("password") || kind == QLatin1String("notproject")) {
            StoreError e;
            auto key = SealingKey::derive(kind == QLatin1String("password") ? QStringLiteral("other")
                                                                            : DatabasePassword::current(),
                                          KdfParams::fastest(), &e);
            writeFile(bad, SealedImage::seal(kind == QLatin1String("password") ? QByteArray(8192, 'z')
                                                                               : QByteArray(8192, 'q'),
                                             *key));
        } else if (kind == QLatin1String("folder"))
            QDir().mkpath(bad);

        StoreError error;
        QVERIFY(!fx.session().open(bad, &error));
        QCOMPARE(error.code, code);
        QVERIFY(!error.message.isEmpty());
        QCOMPARE(fx.session().projectPath(), good);
        QVERIFY(fx.session().hasProject());
        QVERIFY(!QFile::exists(ProjectDatabase::lockPathFor(bad)));
    }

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

QTEST_GUILESS_MAIN(TestProjectSession)
#include "TestProjectSession.moc"
