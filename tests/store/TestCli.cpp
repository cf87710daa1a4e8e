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

    // Neither a report nor a plain copy is written over the project it is made from, however its
    // path is spelt, nor over a project open in Korvane or the lock that keeps one open. An earlier
    // output is replaced as before.
    void anOutputNeverReplacesAProjectOrItsLock_data()
    {
        QTest::addColumn<QString>("command"); // report or export-sqlite
        QTest::addColumn<QString>("out"); // relative to the fixture's folder
        QTest::addColumn<QString>("refusal"); // empty: written
        const QString itself = QStringLiteral("must not replace the project file itself");
        const QString open = QStringLiteral("is a project open in Korvane; the %1 must not replace it");
        const QString lock = QStringLiteral("is the lock file of a project; the %1 must not replace it");
        for (const QString& command : { QStringLiteral("report"), QStringLiteral("export-sqlite") }) {
            const QString what = command == QLatin1String("report") ? QStringLiteral("report") : QStringLiteral("copy");
            const auto row = [&command](const char* name) -> QTestData& {
                return QTest::addRow("%s, %s", qPrintable(command), name) << command;
            };
            row("the project") << "a/plan.qrm" << itself;
            row("through a folder link and ..") << "sub/../plan.qrm" << itself;
            row("through a link to the project") << "link.qrm" << itself;
            row("a project open in Korvane") << "other.qrm" << open.arg(what);
            row("a link to a project open in Korvane") << "other-link.qrm" << open.arg(what);
            row("the lock of a project open in Korvane") << "other.qrm.lock" << lock.arg(what);
            row("the lock of a project not open") << "a/plan.qrm.lock" << lock.arg(what);
            row("a new file") << "out/new.bin" << QString();
            row("an earlier output") << "out/old.bin" << QString();
        }
    }
    void anOutputNeverReplacesAProjectOrItsLock()
    {
        QFETCH(QString, command);
        QFETCH(QString, out);
        QFETCH(QString, refusal);
        test::ProjectFixture fx;
        QDir dir(fx.dir.path());
        for (const char* folder : { "a/inner", "out" })
            QVERIFY(dir.mkpath(QLatin1String(folder)));
        const QString project = fx.newProject(QStringLiteral("a/plan.qrm"));
        // Opening the other project closes the first: only the other one is locked.
        const QString other = fx.newProject(QStringLiteral("other.qrm"));
        QVERIFY(QFile::exists(other + QStringLiteral(".lock")));
        QVERIFY(!QFile::exists(project + QStringLiteral(".lock")));
        QVERIFY(QFile::link(fx.path(QStringLiteral("a/inner")), fx.path(QStringLiteral("sub"))));
        QVERIFY(QFile::link(project, fx.path(QStringLiteral("link.qrm"))));
        QVERIFY(QFile::link(other, fx.path(QStringLiteral("other-link.qrm"))));
        QFile earlier(fx.path(QStringLiteral("out/old.bin")));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier output\n");
        earlier.close();
        const QString report = fx.path(QStringLiteral("t.cat"));
        QFile t(report);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("[report]\ntitle = T\n[body]\n<p>x</p>\n");
        t.close();

        // What each file holds before: none of them may change when the output is refused.
        QHash<QString, QByteArray> before;
        for (const QString& name : { QStringLiteral("a/plan.qrm"), QStringLiteral("other.qrm"),
                                     QStringLiteral("other.qrm.lock"), QStringLiteral("out/old.bin") }) {
            QFile f(fx.path(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            before.insert(name, f.readAll());
        }

        const QString target = fx.path(out);
        const QStringList args = command == QLatin1String("report")
            ? QStringList{ command, report, project, QStringLiteral("--pdf"), target }
            : QStringList{ command, project, target };
        const Run r = cli(args);
        if (refusal.isEmpty()) {
            QCOMPARE(r.code, 0);
            QFile written(target);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY(written.read(5) == (command == QLatin1String("report") ? "%PDF-" : "SQLit"));
            return;
        }
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QStringLiteral("korvane-cli: ")) && r.err.contains(refusal), qPrintable(r.err));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QFile f(fx.path(it.key()));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(f.readAll() == it.value(), qPrintable(it.key()));
        }
        QVERIFY(!QFile::exists(project + QStringLiteral(".lock")));
        QVERIFY(QFileInfo(fx.path(QStringLiteral("link.qrm"))).isSymLink());
        QVERIFY(fx.db());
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
