#include "DatabasePassword.h"
#include "ProjectSession.h"
#include "SealedImage.h"
#include "TestProjectData.h"
#include "TestSupport.h"

#include <QDir>
#include <QTest>
#include <QtEndian>
#include <unistd.h>

using namespace korvane;
using namespace korvane::store;

namespace
{

Secret secret(const char* text)
{
    return Secret::fromText(QString::fromUtf8(text));
}

// What the file holds now, read without the lock with password, or null.
std::unique_ptr<ProjectDatabase> readWith(const QString& path, const Secret& password, StoreError* error)
{
    QByteArray image;
    if (!ProjectDatabase::readImage(path, password, &image, error))
        return nullptr;
    return ProjectDatabase::fromImage(image, error);
}

int countAssets(ProjectDatabase* db)
{
    return db ? test::countRows(db, QStringLiteral("master")) : -1;
}

} // namespace

class TestPassphrase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }

    // The header says whether a file has a passphrase, before any key is derived; a file without
    // one (today's and older files) opens with the database password as before.
    void theHeaderSaysWhetherAPassphraseOpensTheFile_data()
    {
        QTest::addColumn<QString>("made"); // "new", "fixture" (schema 1), "passphrase"
        QTest::addColumn<bool>("passphrase");
        QTest::newRow("a project made today") << "new" << false;
        QTest::newRow("a file made by an older Korvane") << "fixture" << false;
        QTest::newRow("a project with a passphrase") << "passphrase" << true;
    }
    void theHeaderSaysWhetherAPassphraseOpensTheFile()
    {
        QFETCH(QString, made);
        QFETCH(bool, passphrase);
        test::ProjectFixture fx;
        QString path = fx.path(QStringLiteral("p.qrm"));
        StoreError error;
        if (made == QLatin1String("new")) {
            fx.newProject(QStringLiteral("p.qrm"));
        } else if (made == QLatin1String("fixture")) {
            path = test::copyFixture(QStringLiteral("schema1.qrm"), fx.dir.path());
            QVERIFY(!path.isEmpty());
        } else {
            QVERIFY2(fx.session().createFromTemplate(test::templatePath(), path, secret("correct horse"), &error),
                     qPrintable(error.message));
        }
        fx.session().release();

        bool flag = !passphrase;
        QVERIFY(ProjectDatabase::readPassphraseFlag(path, &flag, &error));
        QCOMPARE(flag, passphrase);
        const Secret right = passphrase ? secret("correct horse") : Secret::fromText(DatabasePassword::current());
        const Secret wrong = passphrase ? Secret::fromText(DatabasePassword::current()) : secret("correct horse");
        auto db = ProjectDatabase::open(path, right, &error);
        QVERIFY2(db, qPrintable(error.message));
        QCOMPARE(db->hasPassphrase(), passphrase);
        db.reset();
        QVERIFY(!ProjectDatabase::open(path, wrong, &error));
        QCOMPARE(error.code, int(WrongPassword));
        QCOMPARE(error.message,
                 passphrase ? QStringLiteral("the passphrase is not right")
                            : QStringLiteral("the database password does not match"));
    }

    // The flag is bound into the sealed file with the rest of the header: changed either way, the
    // file reads as damaged, even with the right secret.
    void aChangedPassphraseFlagIsDamage_data()
    {
        QTest::addColumn<bool>("passphrase");
        QTest::newRow("flag set on a file without one") << false;
        QTest::newRow("flag cleared on a file with one") << true;
    }
    void aChangedPassphraseFlagIsDamage()
    {
        QFETCH(bool, passphrase);
        const Secret password = passphrase ? secret("correct horse") : Secret::fromText(DatabasePassword::current());
        StoreError error;
        auto key = SealingKey::derive(password, KdfParams::fastest(), passphrase, &error);
        QVERIFY(key);
        QByteArray file = SealedImage::seal(QByteArray(4096, 'x'), *key, &error);
        QCOMPARE(SealedImage::needsPassphrase(file), passphrase);
        file[13] = char(file.at(13) ^ 0x01);
        QCOMPARE(SealedImage::needsPassphrase(file), !passphrase);
        QByteArray image;
        QVERIFY(!SealedImage::unseal(file, password, &image, nullptr, &error));
        QCOMPARE(error.code, int(DamagedFile));
    }

    // Change the passphrase: the old one no longer opens the file, the new one does, the saves that
    // follow use the new key, and a report handed the open project's key reads the file. Then back
    // to none: the database password opens it again.
    void changingThePassphraseRenewsTheKey()
    {
        test::ProjectFixture fx;
        const QString path = fx.path(QStringLiteral("p.qrm"));
        StoreError error;
        QVERIFY(fx.session().createFromTemplate(test::templatePath(), path, secret("first one"), &error));
        QVERIFY(fx.db()->hasPassphrase());
        QVERIFY(fx.db()->isSealedWith(secret("first one"), &error));
        QVERIFY(!fx.db()->isSealedWith(secret("second one"), &error));
        QCOMPARE(error.code, int(WrongPassword));
        const QByteArray before = test::fileBytes(path);

        QVERIFY2(fx.session().changePassphrase(secret("second one"), &error), qPrintable(error.message));
        // A fresh salt and key: the header differs from the salt on.
        QVERIFY(test::fileBytes(path).mid(32, 32) != before.mid(32, 32));
        QVERIFY(!readWith(path, secret("first one"), &error));
        QCOMPARE(error.code, int(WrongPassword));
        QVERIFY(fx.db()->isSealedWith(secret("second one"), &error));
        QVERIFY(test::addRegisterRow(fx.db(), QStringLiteral("Information"), QStringLiteral("A1"),
                                     QStringLiteral("Payroll")));
        QCOMPARE(countAssets(readWith(path, secret("second one"), &error).get()), 1);
        // The key a report is handed opens the file as saved, without any password.
        const std::shared_ptr<const SealingKey> key = fx.db()->sealingKeyCopy();
        QVERIFY(key && key->hasPassphrase());
        QByteArray image;
        QVERIFY2(ProjectDatabase::readImage(path, Secret(), &image, &error, key.get()), qPrintable(error.message));

        QVERIFY(fx.session().changePassphrase(Secret(), &error));
        QVERIFY(!fx.db()->hasPassphrase());
        bool flag = true;
        QVERIFY(ProjectDatabase::readPassphraseFlag(path, &flag, &error));
        QVERIFY(!flag);
        QVERIFY(!readWith(path, secret("second one"), &error));
        QCOMPARE(countAssets(readWith(path, Secret::fromText(DatabasePassword::current()), &error).get()), 1);
        fx.session().release();
        QVERIFY(fx.session().open(path, &error));
    }

    // A change whose new file cannot be written leaves the old file whole, and the project goes on
    // saving with its old key.
    void aChangeThatFailsLeavesTheOldFileWhole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only folder") << "folder";
        QTest::newRow("file size limit") << "limit";
    }
    void aChangeThatFailsLeavesTheOldFileWhole()
    {
        QFETCH(QString, how);
        if (how == QLatin1String("folder") && ::geteuid() == 0)
            QSKIP("running as root, a read-only folder is still written to");
        test::ProjectFixture fx;
        const QString path = fx.path(QStringLiteral("p.qrm"));
        StoreError error;
        QVERIFY(fx.session().createFromTemplate(test::templatePath(), path, secret("first one"), &error));
        const QByteArray before = test::fileBytes(path);
        const QFile::Permissions folderPermissions = QFile::permissions(fx.dir.path());

        bool changed = false;
        if (how == QLatin1String("folder")) {
            QVERIFY(QFile::setPermissions(fx.dir.path(), QFile::ReadOwner | QFile::ExeOwner));
            changed = fx.session().changePassphrase(secret("second one"), &error);
            QVERIFY(QFile::setPermissions(fx.dir.path(), folderPermissions));
        } else {
            test::FileSizeLimit limit(4096);
            QVERIFY(limit.isSet());
            changed = fx.session().changePassphrase(secret("second one"), &error);
        }

        QVERIFY(!changed);
        QVERIFY(!error.message.isEmpty());
        QVERIFY(test::fileBytes(path) == before);
        QVERIFY(QDir(fx.dir.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".p.qrm.")).isEmpty());
        QVERIFY(fx.db()->isSealedWith(secret("first one"), &error));
        QVERIFY(test::addRegisterRow(fx.db(), QStringLiteral("Information"), QStringLiteral("A1"),
                                     QStringLiteral("Payroll")));
        QCOMPARE(countAssets(readWith(path, secret("first one"), &error).get()), 1);
    }

    // A new passphrase gets the dearer factors and a project without one today's; both are written
    // in the header, and both stay within what a header may ask of a reader.
    void aNewPassphraseIsSealedWithDearerFactors_data()
    {
        QTest::addColumn<bool>("passphrase");
        QTest::newRow("no passphrase") << false;
        QTest::newRow("passphrase") << true;
    }
    void aNewPassphraseIsSealedWithDearerFactors()
    {
        QFETCH(bool, passphrase);
        QTemporaryDir dir;
        ProjectSession session; // the program's factors, not the fixtures' cheapest ones
        const QString path = dir.filePath(QStringLiteral("p.qrm"));
        StoreError error;
        QVERIFY(
            session.createFromTemplate(test::templatePath(), path, passphrase ? secret("x y z") : Secret(), &error));
        const KdfParams expected = passphrase ? KdfParams::passphrase() : KdfParams::standard();
        const QByteArray header = test::fileBytes(path).left(SealedImage::HeaderSize);
        QCOMPARE(qFromLittleEndian<quint64>(header.constData() + 16), expected.opslimit);
        QCOMPARE(qFromLittleEndian<quint64>(header.constData() + 24), expected.memlimit);
        QVERIFY(expected.acceptable());
        QVERIFY(KdfParams::passphrase().opslimit * KdfParams::passphrase().memlimit
                > KdfParams::standard().opslimit * KdfParams::standard().memlimit);
    }
};

QTEST_GUILESS_MAIN(TestPassphrase)
#include "TestPassphrase.moc"
