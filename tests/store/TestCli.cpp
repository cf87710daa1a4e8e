#include "DatabasePassword.h"
#include "SealedImage.h"
#include "SqliteHandles.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace korvane;

class TestCli : public QObject
{
    Q_OBJECT

    using Run = test::CliRun;
    Run cli(const QStringList& args) { return test::runCli(args, m_config.path()); }
    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }

    void checkCountsEveryTable()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        const Run r = cli({ QStringLiteral("check"), path });
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QLatin1String(": ok")));
        QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("\\nmaster +0\\n"))));
        QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("\\ncontrol +\\d+\\n"))));
    }

    void exportWritesAPlainCopyAfterSayingSo()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        const QString out = fx.path(QStringLiteral("plain.sqlite"));
        const Run r = cli({ QStringLiteral("export-sqlite"), path, out });
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.contains(QLatin1String("NOT be encrypted")));
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(out).constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        store::SqliteHandle db(raw);
        QVERIFY(sqlite3_exec(raw, "SELECT count(*) FROM control", nullptr, nullptr, nullptr) == SQLITE_OK);
    }

    void aFailedIntegrityCheckIsOneLine()
    {
        QByteArray image;
        store::StoreError error;
        QVERIFY(store::ProjectDatabase::readImage(test::templatePath(), store::DatabasePassword::builtIn(), &image,
                                                  &error));
        // Damage the cell pointers of the last page: the schema reads, the check finds the damage and
        // reports it over several lines.
        const int pageSize = (uchar(image.at(16)) << 8) | uchar(image.at(17));
        const qsizetype at = image.size() - pageSize + 8;
        for (qsizetype i = at; i < at + 16; ++i)
            image[i] = char(image.at(i) ^ 0xff);
        auto key = store::SealingKey::derive(store::DatabasePassword::builtIn(), store::KdfParams::fastest(), &error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("damaged.qrm"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(store::SealedImage::seal(image, *key));
        f.close();
        const Run r = cli({ QStringLiteral("check"), path });
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QLatin1String("integrity check")), qPrintable(r.err));
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        QVERIFY(r.err.endsWith(QLatin1Char('\n')));
    }

    void failuresExitNonZeroWithOneLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("missing file") << QStringList{ QStringLiteral("check"), QStringLiteral("/nonexistent/x.qrm") };
        QTest::newRow("not a project") << QStringList{ QStringLiteral("check"), QStringLiteral("@notes") };
        QTest::newRow("no command") << QStringList{ QStringLiteral("frobnicate"), QStringLiteral("x") };
    }
    void failuresExitNonZeroWithOneLine()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        for (QString& a : args) {
            if (a == QLatin1String("@notes")) {
                a = dir.filePath(QStringLiteral("notes.qrm"));
                QFile f(a);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("meeting notes\n");
            }
        }
        const Run r = cli(args);
        QVERIFY(r.code != 0);
        QVERIFY(!r.err.trimmed().isEmpty());
        QVERIFY(r.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"
