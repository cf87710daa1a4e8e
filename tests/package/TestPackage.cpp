/*
 * Builds the Debian package of the current build with CPack in a temporary folder, unpacks it with
 * dpkg-deb, and checks what the package holds and how its programs behave. initTestCase makes and
 * unpacks the package once and sets m_deb and m_root. Every later test reads through these, so
 * initTestCase must succeed first, and when a required tool is missing it skips the whole class.
 * The run helper starts each outside program with extra environment and a timeout, and its Ran
 * result carries the exit code and both output streams. Tests that need an optional checker skip
 * on their own when it is not installed.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane;

namespace
{

// Outcome of one process run; code stays -1 when the process timed out or did not exit normally,
// and a failing check then prints err.
struct Ran {
    int code = -1;
    QString out;
    QString err;
};

// Each entry is NAME=value and is added to a copy of this process's environment, replacing any
// variable of that name. The call waits at most seconds, 240 by default; a process still running
// then is killed and waited for, its output is dropped, and only the reason is returned.
Ran run(const QString& program, const QStringList& args, const QStringList& environment = {}, int seconds = 240)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The name ends at the first '='; the value keeps everything after it, so A=b=c sets A to b=c.
    for (const QString& entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.start(program, args);
    Ran r;
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        r.err = QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
        return r;
    }
    // A crash gives -1 even if an exit code is available.
    r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Both streams are read only after the process has ended, and are decoded as UTF-8.
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

} // namespace

// The Debian package of the current build: made with CPack, unpacked with dpkg-deb, and run from
// where it was unpacked, the commands through their links on the PATH.
class TestPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root; // the unpacked package
    // Path of the single .deb CPack made, set by initTestCase.
    QString m_deb;

    // Maps a path as it appears in the package, such as usr/bin/korvane-cli, onto the unpacked
    // tree.
    QString unpacked(const QString& path) const { return QDir(m_root).filePath(path); }
    // Runs the command line program through its usr/bin link, with XDG_CONFIG_HOME pointed into
    // the temporary folder, so configuration looked up under that variable stays there.
    Ran cli(const QStringList& args)
    {
        return run(unpacked(QStringLiteral("usr/bin/korvane-cli")), args,
                   { QStringLiteral("XDG_CONFIG_HOME=") + m_dir.filePath(QStringLiteral("config")) });
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::initTestEnvironment();
        // A skip in initTestCase skips every test of the class, since none can run without the
        // unpacked package.
        for (const char* tool : { "dpkg-deb", "dpkg-shlibdeps" })
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed: no Debian package can be made here")
                                     .arg(QLatin1String(tool))));
        if (!QFileInfo(QStringLiteral(KORVANE_CPACK)).isExecutable())
            QSKIP("cpack is not installed: no package can be made here");
        QVERIFY(m_dir.isValid());

        // Uncompressed: the test makes the package to look inside, not to ship it.
        const Ran made = run(QStringLiteral(KORVANE_CPACK),
                             { QStringLiteral("--config"), QStringLiteral(KORVANE_BINARY_DIR "/CPackConfig.cmake"),
                               QStringLiteral("-B"), m_dir.filePath(QStringLiteral("out")) },
                             { QStringLiteral("KORVANE_PACKAGE_COMPRESSION=none") });
        QVERIFY2(made.code == 0, qPrintable(made.out + made.err));
        const QStringList debs = QDir(m_dir.filePath(QStringLiteral("out"))).entryList({ QStringLiteral("*.deb") });
        // Exactly one package is expected, and its name must be korvane_, then KORVANE_VERSION,
        // then an architecture of lower-case letters and digits, such as amd64, and .deb.
        QCOMPARE(debs.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^korvane_" KORVANE_VERSION "_[a-z0-9]+\\.deb$"))
                     .match(debs.first())
                     .hasMatch(),
                 qPrintable(debs.first()));
        m_deb = m_dir.filePath(QStringLiteral("out/") + debs.first());
        m_root = m_dir.filePath(QStringLiteral("root"));
        // dpkg-deb -x only extracts the file tree into m_root; nothing is installed on the system.
        const Ran x = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-x"), m_deb, m_root });
        QVERIFY2(x.code == 0, qPrintable(x.err));
    }

    void holdsTheProgramAndTheDesktopFiles_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* path :
             { "usr/lib/korvane/korvane", "usr/lib/korvane/korvane-cli", "usr/lib/korvane/bin/plenk.vat",
               "usr/lib/korvane/bin/logo.gif", "usr/lib/korvane/bin/soa.cat", "usr/lib/korvane/help/index.html",
               "usr/share/applications/org.korvane.Korvane.desktop",
               "usr/share/metainfo/org.korvane.Korvane.metainfo.xml", "usr/share/mime/packages/org.korvane.Korvane.xml",
               "usr/share/icons/hicolor/scalable/apps/org.korvane.Korvane.svg",
               "usr/share/icons/hicolor/16x16/apps/org.korvane.Korvane.png",
               "usr/share/icons/hicolor/256x256/apps/org.korvane.Korvane.png", "usr/share/man/man1/korvane.1.gz",
               "usr/share/man/man1/korvane-cli.1.gz", "usr/share/doc/korvane/copyright",
               "usr/share/lintian/overrides/korvane" })
            QTest::newRow(path) << QString::fromLatin1(path);
    }
    void holdsTheProgramAndTheDesktopFiles()
    {
        QFETCH(QString, path);
        // Each path must be a regular file in the unpacked tree; a folder or a missing entry fails
        // with the path as its message.
        QVERIFY2(QFileInfo(unpacked(path)).isFile(), qPrintable(path));
    }

    // What the libraries do not name: the platform plugins, and the fonts the reports are set in.
    void itDependsOnWhatTheProgramLoads()
    {
        const Ran field = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), m_deb, QStringLiteral("Depends") });
        QVERIFY2(field.code == 0, qPrintable(field.err));
        QStringList packages;
        // Entries are separated by commas and may carry a version constraint in brackets; only the
        // first word is kept, so an entry counts under its bare package name, and of alternatives
        // a | b only a is kept.
        for (const QString& entry : field.out.split(QLatin1Char(','), Qt::SkipEmptyParts))
            packages << entry.trimmed().section(QLatin1Char(' '), 0, 0);
        for (const QString& needed :
             { QStringLiteral("qt6-qpa-plugins"), QStringLiteral("fonts-dejavu-core"),
               QStringLiteral("fonts-dejavu-extra"), QStringLiteral("libsodium23"), QStringLiteral("libsqlite3-0") })
            QVERIFY2(packages.contains(needed), qPrintable(needed + QStringLiteral(" in ") + field.out));
    }

    void theCommandsOnThePathAreLinksIntoTheProgramFolder()
    {
        for (const QString& program : { QStringLiteral("korvane"), QStringLiteral("korvane-cli") }) {
            const QFileInfo link(unpacked(QStringLiteral("usr/bin/") + program));
            // isSymLink rules out a copy of the program; comparing the resolved paths shows where
            // the link leads.
            QVERIFY(link.isSymLink());
            QCOMPARE(link.canonicalFilePath(),
                     QFileInfo(unpacked(QStringLiteral("usr/lib/korvane/") + program)).canonicalFilePath());
        }
    }

    void theIconsAreOfTheirSize_data()
    {
        QTest::addColumn<int>("size");
        // Each size is its own data row named by the number, so a failure names the size.
        for (int size : { 16, 32, 48, 64, 128, 256 })
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void theIconsAreOfTheirSize()
    {
        QFETCH(int, size);
        const QImage icon(
            unpacked(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/org.korvane.Korvane.png").arg(size)));
        QCOMPARE(icon.size(), QSize(size, size));
        // A missing or unreadable PNG gives a null image whose size fails the comparison; the
        // middle pixel, (8, 8) for size 16, must not be fully transparent.
        QVERIFY(icon.pixelColor(size / 2, size / 2).alpha() > 0); // drawn, not blank
    }

    void theUnpackedCliRuns()
    {
        Ran r = cli({ QStringLiteral("--version") });
        QCOMPARE(r.code, 0);
        // The version line must match the build's exactly, trailing newline included.
        QCOMPARE(r.out, QStringLiteral("korvane-cli " KORVANE_VERSION "\n"));

        const QString fixture = test::copyFixture(QStringLiteral("schema1.qrm"), m_dir.path());
        QVERIFY(!fixture.isEmpty());
        // check must exit with 0 and print the fixture's path followed by ': ok'.
        r = cli({ QStringLiteral("check"), fixture });
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(fixture + QStringLiteral(": ok")), qPrintable(r.out));

        // The report template is found in bin/ beside the real executable, behind the link.
        const QString pdf = m_dir.filePath(QStringLiteral("soa.pdf"));
        // The report runs through the link as well; the PDF is recognised by its first five bytes.
        r = cli({ QStringLiteral("report"), QStringLiteral("soa"), fixture, QStringLiteral("--pdf"), pdf });
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
    }

    void theUnpackedProgramSaysItsVersion()
    {
        // The graphical program is started through its link too and must print only its version
        // line.
        const Ran r = run(unpacked(QStringLiteral("usr/bin/korvane")), { QStringLiteral("--version") });
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("korvane " KORVANE_VERSION "\n"));
    }

    // The desktop's own checkers accept the entry and the metainfo, where they are installed.
    void theDesktopCheckersAcceptTheFiles_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("desktop entry") << "desktop-file-validate"
                                       << QStringList{ "usr/share/applications/org.korvane.Korvane.desktop" };
        QTest::newRow("metainfo") << "appstreamcli"
                                  << QStringList{ "validate", "--no-net",
                                                  "usr/share/metainfo/org.korvane.Korvane.metainfo.xml" };
        QTest::newRow("mime type") << "xmllint"
                                   << QStringList{ "--noout", "usr/share/mime/packages/org.korvane.Korvane.xml" };
    }
    void theDesktopCheckersAcceptTheFiles()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        // A missing tool skips this row rather than failing it.
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
        // The last argument of every row is the file, given as a package path and replaced here by
        // its unpacked path.
        args.last() = unpacked(args.last());
        const Ran r = run(tool, args);
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        // Besides exit code 0, the standard output must not contain the word error.
        QVERIFY2(!r.out.contains(QLatin1String("error")), qPrintable(r.out));
    }

    // The executables carry no .comment section, the compilers' names and versions, as Debian's
    // programs do not.
    void theProgramsCarryNoCommentSection_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("korvane") << QStringLiteral("usr/lib/korvane/korvane");
        QTest::newRow("korvane-cli") << QStringLiteral("usr/lib/korvane/korvane-cli");
    }
    void theProgramsCarryNoCommentSection()
    {
        QFETCH(QString, program);
        if (QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty())
            QSKIP("readelf is not installed: the sections cannot be listed here");
        // -W keeps each section's line whole so names are not cut short; finding .text shows that
        // the listing worked, so the absence of .comment means something.
        const Ran sections
            = run(QStringLiteral("readelf"), { QStringLiteral("-S"), QStringLiteral("-W"), unpacked(program) });
        QVERIFY2(sections.code == 0, qPrintable(sections.err));
        QVERIFY2(sections.out.contains(QLatin1String(" .text ")), qPrintable(sections.out));
        QVERIFY2(!sections.out.contains(QLatin1String(" .comment ")), qPrintable(sections.out));
    }

    // CPack's Debian generator asks file(1) what each file of the package is and reads the answers
    // as a CMake list. file(1) quotes bytes of the project template's sealed contents, which differ
    // from build to build; whatever they are, the answer for the template is one item of the list
    // and opens no group, or the generator hands dpkg-shlibdeps those bytes as a program's name.
    void whatFileSaysOfTheTemplateIsOneItem()
    {
        // The program the generator asks, as the project's CPack options name it; file(1) when none.
        QFile script(m_dir.filePath(QStringLiteral("which.cmake")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // message() without a mode writes to standard error, which is why the answer is read from
        // err below.
        script.write("include(\"${OPTIONS}\")\nmessage(\"${FILE_EXECUTABLE}\")\n");
        script.close();
        // cmake is taken from the folder that holds cpack.
        const QString cmake = QFileInfo(QStringLiteral(KORVANE_CPACK)).dir().filePath(QStringLiteral("cmake"));
        const Ran which = run(cmake,
                              { QStringLiteral("-DOPTIONS=") + QString::fromLocal8Bit(qgetenv("KORVANE_SOURCE_DIR"))
                                    + QStringLiteral("/packaging/CPackOptions.cmake"),
                                QStringLiteral("-P"), script.fileName() });
        QVERIFY2(which.code == 0, qPrintable(which.err));
        // An empty answer means the options set no FILE_EXECUTABLE.
        QString program = which.err.trimmed();
        if (program.isEmpty())
            program = QStringLiteral("file");
        // The template's header, and sealed bytes that hold what a CMake list reads as markup.
        QFile templ(unpacked(QStringLiteral("usr/lib/korvane/bin/plenk.vat")));
        QVERIFY(templ.open(QIODevice::ReadOnly));
        // The first 512 bytes of the real template, so file(1) sees a genuine header; the template
        // must be at least that long or the comparison fails.
        QByteArray bytes = templ.read(512);
        QCOMPARE(bytes.size(), 512);
        // The appended text holds a CMake list separator and square brackets, followed by 64 zero
        // bytes.
        bytes += QByteArray("a;b[c]d") + QByteArray(64, '\0');
        QFile crafted(m_dir.filePath(QStringLiteral("plenk.vat")));
        QVERIFY(crafted.open(QIODevice::WriteOnly) && crafted.write(bytes) == bytes.size());
        crafted.close();
        // LC_ALL=C keeps file(1)'s answer in the C locale whatever the local language is.
        const Ran answer = run(program, { crafted.fileName() }, { QStringLiteral("LC_ALL=C") });
        QVERIFY2(answer.code == 0, qPrintable(answer.err));
        // The answer must name the crafted file, so an error message cannot pass for an answer,
        // and must contain neither ';' nor '['.
        QVERIFY2(answer.out.startsWith(crafted.fileName() + QLatin1Char(':')), qPrintable(answer.out));
        QVERIFY2(!answer.out.contains(QLatin1Char(';')) && !answer.out.contains(QLatin1Char('[')),
                 qPrintable(answer.out));
    }

    // The MIME type knows a project file by its first bytes, whatever its name.
    void theMimeTypeKnowsAProjectByItsMagic()
    {
        QFile mime(unpacked(QStringLiteral("usr/share/mime/packages/org.korvane.Korvane.xml")));
        QVERIFY(mime.open(QIODevice::ReadOnly));
        const QByteArray xml = mime.readAll();
        // The package's MIME description must declare the project type and the .qrm pattern.
        QVERIFY(xml.contains("type=\"application/x-korvane-project\""));
        QVERIFY(xml.contains("<glob pattern=\"*.qrm\"/>"));
        QFile project(test::copyFixture(QStringLiteral("schema1.qrm"), m_dir.path(), QStringLiteral("magic.qrm")));
        QVERIFY(project.open(QIODevice::ReadOnly));
        const QByteArray magic = project.read(8);
        QCOMPARE(magic, QByteArray("KORVANE\x1a"));
        // The first eight bytes of a real project must equal the magic, and the XML must hold the
        // same bytes, its last written as a backslash escape.
        QVERIFY(xml.contains("value=\"KORVANE\\x1a\""));
    }
};

// Defines main, so this file builds into its own test program.
QTEST_MAIN(TestPackage)
#include "TestPackage.moc"
