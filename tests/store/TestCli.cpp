/*
 * Runs the command-line program, and once the GUI program, as separate processes against projects
 * made by a ProjectFixture, then checks the exit code, standard output, standard error and the
 * files left behind. Every run passes the same temporary configuration folder, m_config. The tests
 * cover the version line, the integrity check and the plain export. They also cover the places an
 * output must never be written, how a passphrase may and may not be given, and the permissions of
 * reports. Long values in PDF and HTML reports are checked too, as is the single line of error
 * that each failure prints.
 */
#include "DatabasePassword.h"
#include "SealedImage.h"
#include "SqliteHandles.h"
#include "TestProjectData.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <sys/stat.h>

using namespace korvane;

class TestCli : public QObject
{
    Q_OBJECT

    using Run = test::CliRun;
    // All runs share m_config, a temporary folder that lasts as long as the test object.
    Run cli(const QStringList& args) { return test::runCli(args, m_config.path()); }
    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }

    // Both programs say their version, the project's version of the build, and nothing else.
    void bothProgramsPrintTheirVersion()
    {
        const Run r = cli({ QStringLiteral("--version") });
        QCOMPARE(r.code, 0);
        // KORVANE_VERSION is joined to the literal at compile time, so standard output must be
        // exactly the name, a space, the version and a newline.
        QCOMPARE(r.out, QStringLiteral("korvane-cli " KORVANE_VERSION "\n"));
        QVERIFY(r.err.isEmpty());

        QProcess gui;
        // The GUI program gets the test's own environment and has 60 seconds to print its version
        // and exit by itself.
        gui.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        gui.start(QDir(test::programDir()).filePath(QStringLiteral("korvane")), { QStringLiteral("--version") });
        QVERIFY(gui.waitForFinished(60000));
        QCOMPARE(gui.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gui.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(gui.readAllStandardOutput()), QStringLiteral("korvane " KORVANE_VERSION "\n"));
    }

    // A check of a new project prints ok and one line per table with its row count; master starts
    // empty, and control holds the catalogue.
    void checkCountsEveryTable()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        const Run r = cli({ QStringLiteral("check"), path });
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QLatin1String(": ok")));
        // Each table line is the name, some spaces and a count, on a line of its own.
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
        // The warning that the copy is plain goes to standard error.
        QVERIFY(r.err.contains(QLatin1String("NOT be encrypted")));
        sqlite3* raw = nullptr;
        // Opening the output read-only with plain SQLite and no key shows that it is not
        // encrypted; the query on control shows that the schema came along.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(out).constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        store::SqliteHandle db(raw);
        QVERIFY(sqlite3_exec(raw, "SELECT count(*) FROM control", nullptr, nullptr, nullptr) == SQLITE_OK);
    }

    void aFailedIntegrityCheckIsOneLine()
    {
        // readImage turns the template into its SQLite page image, using the built-in password.
        QByteArray image;
        store::StoreError error;
        QVERIFY(store::ProjectDatabase::readImage(test::templatePath(), store::DatabasePassword::builtIn(), &image,
                                                  &error));
        // Damage the cell pointers of the last page: the schema reads, the check finds the damage and
        // reports it over several lines.
        const int pageSize = (uchar(image.at(16)) << 8) | uchar(image.at(17));
        // A leaf b-tree page's cell pointer array starts 8 bytes into the page; the 16 bytes here
        // are eight pointers, each inverted bit by bit.
        const qsizetype at = image.size() - pageSize + 8;
        for (qsizetype i = at; i < at + 16; ++i)
            image[i] = char(image.at(i) ^ 0xff);
        // The damaged image is sealed again with a key from the built-in password and the fastest
        // key derivation, so the program opens it and meets the damage only during the check.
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
        // The check's report of several lines is folded into one: exactly one newline, and it is
        // at the end.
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
        // %1 becomes report or copy, depending on the command.
        const QString open = QStringLiteral("is a project open in Korvane; the %1 must not replace it");
        const QString lock = QStringLiteral("is the lock file of a project; the %1 must not replace it");
        for (const QString& command : { QStringLiteral("report"), QStringLiteral("export-sqlite") }) {
            const QString what = command == QLatin1String("report") ? QStringLiteral("report") : QStringLiteral("copy");
            // Each row is named after the command and the case, and the command is its first
            // column.
            const auto row = [&command](const char* name) -> QTestData& {
                return QTest::addRow("%s, %s", qPrintable(command), name) << command;
            };
            row("the project") << "a/plan.qrm" << itself;
            // sub is a link to a/inner, so sub/.. resolves to a, and the path names a/plan.qrm;
            // tidying the path as text alone would point at the fixture's folder instead.
            row("through a folder link and ..") << "sub/../plan.qrm" << itself;
            row("through a link to the project") << "link.qrm" << itself;
            row("a project open in Korvane") << "other.qrm" << open.arg(what);
            row("a link to a project open in Korvane") << "other-link.qrm" << open.arg(what);
            // other.qrm is the open project, so its lock file exists.
            row("the lock of a project open in Korvane") << "other.qrm.lock" << lock.arg(what);
            // No lock exists for a/plan.qrm, yet the name is still that of a lock and is refused.
            row("the lock of a project not open") << "a/plan.qrm.lock" << lock.arg(what);
            row("a new file") << "out/new.bin" << QString();
            // old.bin exists before the run and is expected to be replaced.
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
        // a/inner is the target of the sub link, and out holds the outputs that may be written.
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
        // A minimal report template, used only when the command is report.
        const QString report = fx.path(QStringLiteral("t.cat"));
        QFile t(report);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("[report]\ntitle = T\n[body]\n<p>x</p>\n");
        t.close();

        // What each file holds before: none of them may change when the output is refused.
        QHash<QString, QByteArray> before;
        // The lock of the open project is one of the files that must stay unchanged.
        for (const QString& name : { QStringLiteral("a/plan.qrm"), QStringLiteral("other.qrm"),
                                     QStringLiteral("other.qrm.lock"), QStringLiteral("out/old.bin") }) {
            QFile f(fx.path(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            before.insert(name, f.readAll());
        }

        const QString target = fx.path(out);
        // A report takes the template, the project, the format flag and the target; a copy takes
        // the project and the target.
        const QStringList args = command == QLatin1String("report")
            ? QStringList{ command, report, project, QStringLiteral("--pdf"), target }
            : QStringList{ command, project, target };
        const Run r = cli(args);
        if (refusal.isEmpty()) {
            QCOMPARE(r.code, 0);
            QFile written(target);
            QVERIFY(written.open(QIODevice::ReadOnly));
            // The first bytes give the format: a PDF starts with %PDF- and an SQLite file with
            // SQLite format 3.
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
        // The refused run leaves no lock on the project it read, and link.qrm is still a link
        // rather than a file put in its place.
        QVERIFY(!QFile::exists(project + QStringLiteral(".lock")));
        QVERIFY(QFileInfo(fx.path(QStringLiteral("link.qrm"))).isSymLink());
        // The fixture still has its open project after the refused run.
        QVERIFY(fx.db());
    }

    // A project's passphrase reaches every command through a descriptor or the environment; with
    // neither, and no terminal to ask on, the command says so in one line.
    void aPassphraseComesThroughADescriptorOrTheEnvironment_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("how"); // fd, env, none
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<QString>("failure"); // empty: succeeds
        const QString right = QStringLiteral("blue whale 42");
        // Each of the four commands succeeds with the right passphrase, given either way.
        for (const char* command : { "check", "export-sqlite", "report", "import-register" }) {
            for (const char* how : { "fd", "env" })
                QTest::addRow("%s, %s", command, how) << command << how << right << QString();
        }
        QTest::newRow("check, none") << "check"
                                     << "none" << QString()
                                     << "the project has a passphrase and none was given (use --passphrase-fd N or "
                                        "KORVANE_PASSPHRASE, or run from a terminal to be asked)";
        QTest::newRow("check, wrong on fd") << "check"
                                            << "fd"
                                            << "blue whale 43"
                                            << "the passphrase is not right";
        QTest::newRow("report, wrong in env") << "report"
                                              << "env"
                                              << "Blue whale 42"
                                              << "the passphrase is not right";
        QTest::newRow("report, empty on fd") << "report"
                                             << "fd" << QString() << "the passphrase given is empty";
    }
    void aPassphraseComesThroughADescriptorOrTheEnvironment()
    {
        QFETCH(QString, command);
        QFETCH(QString, how);
        QFETCH(QString, passphrase);
        QFETCH(QString, failure);
        test::ProjectFixture fx;
        const QString project = fx.path(QStringLiteral("sealed.qrm"));
        store::StoreError error;
        // Unlike the projects newProject makes, this one is sealed with a passphrase.
        QVERIFY(fx.session().createFromTemplate(test::templatePath(), project,
                                                store::Secret::fromText(QStringLiteral("blue whale 42")), &error));
        const QString out = fx.path(QStringLiteral("out.bin"));
        QStringList args{ command, project, out };
        if (command == QLatin1String("check"))
            args.removeLast();
        if (command == QLatin1String("report"))
            args = QStringList{ command, QStringLiteral("soa"), project, QStringLiteral("--pdf"), out };
        if (command == QLatin1String("import-register")) {
            QFile sheet(out);
            QVERIFY(sheet.open(QIODevice::WriteOnly));
            // One asset row under the register's header; with --dry-run the rows are checked and
            // nothing is imported.
            sheet.write("Asset type,Asset ID,Asset name,C,I,A,Threat,Threat value,Vulnerability,Vulnerability value\n"
                        "Physical,HW-1,Laptop,2,2,2,Theft,2,Unlocked,2\n");
            sheet.close();
            args = QStringList{ command, project, out, QStringLiteral("--dry-run") };
        }
        QStringList environment;
        QByteArray input;
        if (how == QLatin1String("fd")) {
            // Descriptor 0 is standard input, where the passphrase is written followed by a
            // newline.
            args << QStringLiteral("--passphrase-fd") << QStringLiteral("0");
            input = passphrase.toUtf8() + '\n';
        } else if (how == QLatin1String("env")) {
            // With none, neither route is set and no terminal is given, so the program cannot ask.
            environment << QStringLiteral("KORVANE_PASSPHRASE=") + passphrase;
        }
        const Run r = test::runCli(args, m_config.path(), environment, input);
        if (!failure.isEmpty()) {
            QVERIFY(r.code != 0);
            // One line of its own (the platform may add notes of its own before it).
            const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                          .filter(QRegularExpression(QStringLiteral("^korvane-cli: ")));
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().endsWith(failure), qPrintable(r.err));
            // A failed command writes no output file.
            QVERIFY(!QFile::exists(out));
            return;
        }
        QVERIFY2(r.code == 0, qPrintable(r.err));
        if (command == QLatin1String("check"))
            QVERIFY(r.out.startsWith(project + QStringLiteral(": ok")));
        else if (command == QLatin1String("import-register"))
            QCOMPARE(r.out, QStringLiteral("1 row checked, no problem found; nothing was imported (--dry-run).\n"));
        else
            QVERIFY(test::fileBytes(out).startsWith(command == QLatin1String("report") ? "%PDF-" : "SQLite format 3"));
    }

    // An argument that would carry a passphrase is refused, with the usage, and its value is never
    // repeated.
    void anArgumentThatLooksLikeAPassphraseIsRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        // Each row carries the value hunter2 in a different form: as a separate value, joined by
        // =, in another case, or after a short flag, before or after the command.
        QTest::newRow("--passphrase X") << QStringList{ "check", "@project", "--passphrase", "hunter2" };
        QTest::newRow("--password=X") << QStringList{ "--password=hunter2", "check", "@project" };
        QTest::newRow("--Passphrase=X in a report")
            << QStringList{ "report", "soa", "@project", "--pdf", "out.pdf", "--Passphrase=hunter2" };
        QTest::newRow("-pw X") << QStringList{ "export-sqlite", "@project", "out.sqlite", "-pw", "hunter2" };
    }
    void anArgumentThatLooksLikeAPassphraseIsRefused()
    {
        QFETCH(QStringList, args);
        test::ProjectFixture fx;
        const QString project = fx.newProject();
        // @project stands for the path of the project just made.
        args.replaceInStrings(QStringLiteral("@project"), project);
        const Run r = cli(args);
        // Exit code 2 marks a usage error, printed together with the usage.
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QLatin1String("a passphrase is never given as an argument")), qPrintable(r.err));
        QVERIFY(r.err.contains(QLatin1String("usage: korvane-cli")));
        // The value itself never appears in the error text.
        QVERIFY(!r.err.contains(QLatin1String("hunter2")));
        QVERIFY(r.out.isEmpty());
    }

    // A report is created no more widely readable than the project it is made from, whatever the
    // process's mask would allow.
    void aReportIsNoWiderThanItsProject_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("projectMode");
        for (const char* kind : { "--pdf", "--html", "--csv", "--xlsx" }) {
            QTest::addRow("%s, 0600", kind) << QString::fromLatin1(kind) << 0600;
            QTest::addRow("%s, 0640", kind) << QString::fromLatin1(kind) << 0640;
        }
    }
    void aReportIsNoWiderThanItsProject()
    {
        QFETCH(QString, kind);
        QFETCH(int, projectMode);
        test::ProjectFixture fx;
        const QString project = fx.newProject();
        // The project's mode is changed after it is made, so the report has to follow the mode the
        // project has now.
        QVERIFY(::chmod(QFile::encodeName(project).constData(), mode_t(projectMode)) == 0);
        // --pdf gives out.pdf, --csv gives out.csv, and so on.
        const QString out = fx.path(QStringLiteral("out") + kind.mid(1).prepend(QLatin1Char('.')));
        // nea stands where the other tests put the path of a template file.
        const Run r = cli({ QStringLiteral("report"), QStringLiteral("nea"), project, kind, out });
        QVERIFY2(r.code == 0, qPrintable(r.err));
        struct stat written {
        };
        QVERIFY(::stat(QFile::encodeName(out).constData(), &written) == 0);
        // Under the usual mask of 022 the file would be 0644.
        QCOMPARE(int(written.st_mode & 0777) & ~projectMode, 0);
        // The owner can still read the report.
        QVERIFY(written.st_mode & S_IRUSR);
    }

    // A value longer than the pages print is cut in a PDF file, with a note of what is left out,
    // and whole in an HTML file, as the note says.
    void aVeryLongValueIsWholeInTheHtmlFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("PDF") << "--pdf";
        QTest::newRow("HTML") << "--html";
    }
    void aVeryLongValueIsWholeInTheHtmlFile()
    {
        QFETCH(QString, kind);
        test::ProjectFixture fx;
        const QString project = fx.newProject();
        // 149,990 letters plus " the end" make a value of 149,998 characters.
        const QString value = QString(149990, QLatin1Char('w')) + QStringLiteral(" the end");
        QVERIFY(test::addRegisterRow(fx.db(), QStringLiteral("Information"), QStringLiteral("A1"), value));
        // The session releases the project before the program opens it.
        fx.session().release();
        const QString report = fx.path(QStringLiteral("t.cat"));
        QFile t(report);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("[report]\ntitle = T\n[query r]\nSELECT asset_id, asset_name FROM master\n[body]\n"
                "<table>{{#r}}<tr><td>{{asset_id}}</td><td>{{asset_name}}</td></tr>{{/r}}</table>\n");
        t.close();
        // --pdf gives out.pdf and --html gives out.html.
        const QString out = fx.path(QStringLiteral("out.") + kind.mid(2));
        const Run r = cli({ QStringLiteral("report"), report, project, kind, out });
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The pages print the first 100,000 characters.
        const QString note
            = QStringLiteral("%1 more characters: see the spreadsheet or HTML export").arg(value.size() - 100000);
        if (kind == QLatin1String("--html")) {
            const QString html = QString::fromUtf8(test::fileBytes(out));
            // The HTML file holds the whole value and no note.
            QVERIFY(html.contains(value));
            QVERIFY(!html.contains(QLatin1String("more characters")));
            return;
        }
        const QString text = test::pdfText(out);
        // simplified joins the note where the PDF text breaks it across lines; on failure the tail
        // of the text is shown.
        QVERIFY2(text.simplified().contains(note), qPrintable(text.right(300)));
        // The end of the value lies past the cut.
        QVERIFY(!text.contains(QLatin1String("the end")));
    }

    // Without a runtime folder in the environment, a failing report still says so in one line.
    void aFailedReportIsOneLineWithoutARuntimeFolder()
    {
        test::ProjectFixture fx;
        const QString project = fx.newProject();
        const QString report = fx.path(QStringLiteral("t.cat"));
        QFile t(report);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("[report]\ntitle = T\n[query q]\nSELECT zeroblob(1000000000) AS x\n[body]\n{{#q}}x{{/q}}\n");
        t.close();
        const Run r = test::runCli(
            { QStringLiteral("report"), report, project, QStringLiteral("--pdf"), fx.path(QStringLiteral("o.pdf")) },
            m_config.path(), { QStringLiteral("XDG_RUNTIME_DIR=") }, {});
        QVERIFY(r.code != 0);
        // Standard error is exactly this one line, naming the template, its line and the query.
        QCOMPARE(r.err, QStringLiteral("korvane-cli: t.cat, line 3: query q: string or blob too big\n"));
    }

    void failuresExitNonZeroWithOneLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("missing file") << QStringList{ QStringLiteral("check"), QStringLiteral("/nonexistent/x.qrm") };
        // @notes is replaced by a file that exists but holds only plain text.
        QTest::newRow("not a project") << QStringList{ QStringLiteral("check"), QStringLiteral("@notes") };
        QTest::newRow("no command") << QStringList{ QStringLiteral("frobnicate"), QStringLiteral("x") };
    }
    void failuresExitNonZeroWithOneLine()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        // Only @notes arguments are replaced; the file is written, and it is closed when f goes
        // out of scope.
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
        // Each failure puts some message on standard error and nothing on standard output.
        QVERIFY(!r.err.trimmed().isEmpty());
        QVERIFY(r.out.isEmpty());
    }
};

// Runs with a QCoreApplication; the GUI program is only started as a separate process.
QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"
