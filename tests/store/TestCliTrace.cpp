#include "ProjectSession.h"
#include "Recordset.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace korvane;

namespace
{

const QString Passphrase = QStringLiteral("amber falcon 7731");

// A template that sorts the register's long remarks: with enough rows the engine sorts them in
// pieces, which it keeps in temporary files unless told to keep them in memory.
const QByteArray SortingTemplate = "[report]\ntitle = Sorted remarks\nsheet = sorted\n\n"
                                   "[query sorted]\nSELECT asset_id, remarks FROM master ORDER BY remarks DESC\n\n"
                                   "[body]\n<p>{{#sorted}}{{asset_id}} {{/sorted}}</p>\n";

bool addLongRemarks(store::ProjectDatabase* db, int rows)
{
    store::Transaction tx(db);
    store::Recordset rs(db, QStringLiteral("select * from master"));
    for (int i = 0; i < rows; ++i) {
        rs.AddNew();
        rs.setField(1, QStringLiteral("Information"));
        rs.setField(2, QStringLiteral("A-%1").arg(i));
        rs.setField(3, QStringLiteral("Asset %1").arg(i));
        // Distinct from the first characters on, so that the sort has to compare them.
        rs.setField(21, QStringLiteral("%1 ").arg((i * 7919) % rows, 6, 10, QLatin1Char('0')).repeated(300));
        if (!rs.Update())
            return false;
    }
    return tx.commit();
}

struct Traced {
    bool ran = false;
    QString skip; // why the trace could not be taken
    int code = -1;
    QString err;
    QStringList log;
};

} // namespace

class TestCliTrace : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

    // Runs korvane-cli with args under strace (its calls to open and to execute files), with the
    // variables of environment and input on its stdin.
    Traced traced(const QStringList& args, const QStringList& environment, const QByteArray& input)
    {
        Traced t;
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty()) {
            t.skip = QStringLiteral("strace is not installed");
            return t;
        }
        QTemporaryDir logDir;
        const QString log = logDir.filePath(QStringLiteral("trace.log"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        // The leak checker of a sanitized build cannot run under a tracer.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        for (const QString& variable : environment)
            env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(env);
        p.start(strace,
                QStringList{ QStringLiteral("-f"), QStringLiteral("-e"), QStringLiteral("trace=openat,execve"),
                             QStringLiteral("-o"), log,
                             QDir(test::programDir()).filePath(QStringLiteral("korvane-cli")) }
                    + args);
        if (!p.waitForStarted(60000)) {
            t.skip = QStringLiteral("strace does not start");
            return t;
        }
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(240000);
        t.code = p.exitCode();
        t.err = QString::fromUtf8(p.readAllStandardError());
        const QByteArray text = test::fileBytes(log);
        // strace says why it could not trace (ptrace refused in a container) and leaves no calls.
        if (!text.contains("execve(") || t.err.startsWith(QLatin1String("strace: "))) {
            t.skip = QStringLiteral("strace cannot trace here: %1").arg(t.err.trimmed());
            return t;
        }
        t.ran = true;
        t.log = QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return t;
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }

    // Checked and reported with the passphrase from the environment or a descriptor, korvane-cli
    // puts the passphrase in no program's arguments and no path, and writes no file but its output:
    // no temporary file of the database engine, no decrypted copy of the project.
    void thePassphraseGoesNowhereAndNothingButTheOutputIsWritten_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("descriptor");
        for (const char* command : { "check", "report" }) {
            QTest::addRow("%s, environment", command) << command << false;
            QTest::addRow("%s, descriptor", command) << command << true;
        }
    }
    void thePassphraseGoesNowhereAndNothingButTheOutputIsWritten()
    {
        QFETCH(QString, command);
        QFETCH(bool, descriptor);
        test::ProjectFixture fx;
        const QString project = fx.path(QStringLiteral("sealed.qrm"));
        store::StoreError error;
        QVERIFY(fx.session().createFromTemplate(test::templatePath(), project, store::Secret::fromText(Passphrase),
                                                &error));
        QVERIFY(addLongRemarks(fx.db(), 50));
        fx.session().release();
        QVERIFY(QDir(fx.dir.path()).mkdir(QStringLiteral("out")));
        QVERIFY(QDir(fx.dir.path()).mkdir(QStringLiteral("tmp")));
        const QString out = fx.path(QStringLiteral("out/report.pdf"));

        QStringList args = command == QLatin1String("check")
            ? QStringList{ command, project }
            : QStringList{ command, QStringLiteral("nea"), project, QStringLiteral("--pdf"), out };
        QTemporaryDir runtime;
        QStringList environment{ QStringLiteral("TMPDIR=") + fx.path(QStringLiteral("tmp")),
                                 QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path() };
        QByteArray input;
        if (descriptor) {
            args << QStringLiteral("--passphrase-fd") << QStringLiteral("0");
            input = Passphrase.toUtf8() + '\n';
        } else {
            environment << QStringLiteral("KORVANE_PASSPHRASE=") + Passphrase;
        }
        const Traced t = traced(args, environment, input);
        if (!t.ran)
            QSKIP(qPrintable(t.skip));
        QVERIFY2(t.code == 0, qPrintable(t.err));

        // Where a file may be opened for writing: the output's folder (the output and its temporary
        // file), the program's folder, the system's pseudo-files, and the font cache.
        const QStringList allowed{ QFileInfo(out).absolutePath() + QLatin1Char('/'),
                                   QDir(test::programDir()).absolutePath() + QLatin1Char('/'), QStringLiteral("/proc/"),
                                   QStringLiteral("/sys/"), QStringLiteral("/dev/") };
        static const QRegularExpression openat(QStringLiteral("openat\\([^,]+, \"([^\"]*)\", ([A-Z_|]+)"));
        QStringList written;
        int execs = 0;
        for (const QString& line : t.log) {
            QVERIFY2(!line.contains(Passphrase), qPrintable(line));
            if (line.contains(QLatin1String("execve(")))
                ++execs;
            const QRegularExpressionMatch m = openat.match(line);
            if (!m.hasMatch())
                continue;
            const QString path = m.captured(1);
            const QString flags = m.captured(2);
            QVERIFY2(!path.contains(QLatin1String("etilqs_")), qPrintable(line));
            if (!flags.contains(QLatin1String("O_WRONLY")) && !flags.contains(QLatin1String("O_RDWR"))
                && !flags.contains(QLatin1String("O_CREAT")))
                continue;
            const bool fonts = path.contains(QLatin1String("fontconfig")) || path.contains(QLatin1String("/fonts/"));
            const bool ok = fonts || std::any_of(allowed.cbegin(), allowed.cend(), [&path](const QString& prefix) {
                                return path.startsWith(prefix);
                            });
            // An unnamed file made in the output's folder becomes the output (O_TMPFILE). One made in
            // the temporary folder holds the pages of a long report, sealed; having no name, it is
            // gone with the process.
            const bool unnamed = flags.contains(QLatin1String("O_TMPFILE"));
            const bool output = path == QFileInfo(out).absolutePath() && unnamed;
            const bool pages = path == fx.path(QStringLiteral("tmp")) && unnamed;
            if ((!ok && !output && !pages) || path == project)
                written << line;
        }
        QVERIFY(execs >= 1); // korvane-cli itself was traced
        QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1Char('\n'))));
        QVERIFY(QDir(fx.path(QStringLiteral("tmp"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        if (command == QLatin1String("report"))
            QVERIFY(test::fileBytes(out).startsWith("%PDF-"));
    }

    // A report that sorts a large register leaves nothing in the temporary folder, and opens
    // nothing there on the way (the engine's temporary files are unlinked as soon as they are
    // opened, so only the trace sees them): the engine sorts in memory.
    void aLargeSortLeavesTheTemporaryFolderEmpty()
    {
        test::ProjectFixture fx;
        const QString project = fx.newProject(QStringLiteral("large.qrm"));
        // About 10 MB of remarks to sort: far more than the engine's cache holds.
        QVERIFY(addLongRemarks(fx.db(), 5000));
        fx.session().release();
        const QString templateFile = fx.path(QStringLiteral("sorted.cat"));
        QFile t(templateFile);
        QVERIFY(t.open(QIODevice::WriteOnly));
        QCOMPARE(t.write(SortingTemplate), SortingTemplate.size());
        t.close();
        QVERIFY(QDir(fx.dir.path()).mkdir(QStringLiteral("tmp")));
        const QString tmp = fx.path(QStringLiteral("tmp"));
        const QString out = fx.path(QStringLiteral("sorted.csv"));
        // The platform's runtime folder, which a desktop session names, is kept apart: only the
        // engine's own temporary files are in question.
        QTemporaryDir runtime;
        const QStringList args{ QStringLiteral("report"), templateFile, project, QStringLiteral("--csv"), out };
        const QStringList environment{ QStringLiteral("TMPDIR=") + tmp,
                                       QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path() };
        const Traced traced = this->traced(args, environment, {});
        if (traced.ran) {
            QVERIFY2(traced.code == 0, qPrintable(traced.err));
            const QStringList inTmp = traced.log.filter(QStringLiteral("\"") + tmp);
            QVERIFY2(inTmp.isEmpty(), qPrintable(inTmp.join(QLatin1Char('\n'))));
        } else {
            qInfo("%s; the folder alone is checked", qPrintable(traced.skip));
            const test::CliRun r = test::runCli(args, m_config.path(), environment, {});
            QVERIFY2(r.code == 0, qPrintable(r.err));
        }
        QVERIFY(test::fileBytes(out).contains("A-0"));
        QVERIFY(QDir(tmp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
};

QTEST_GUILESS_MAIN(TestCliTrace)
#include "TestCliTrace.moc"
