/*
 * Helpers shared by the test programs: they give each test program its own settings, find the
 * built program and the source tree through environment variables, and make projects either from
 * the template through a session with the cheapest key derivation or by copying fixture files. A
 * raw project image can be changed through an in-memory SQLite database, sealed back to disk with
 * the current database password, or read back from disk without a session. Other helpers run the
 * command-line program, pdftotext and unzip as child processes with time limits, answer modal
 * windows by polling on a timer, and lower the process's file size limit to act like a full disk.
 */
#include "TestSupport.h"

#include "DatabasePassword.h"
#include "SealedImage.h"
#include "SqliteHandles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace korvane::test
{

void initTestEnvironment()
{
    // Test mode sends QStandardPaths to test locations, so the user's own settings and data are
    // not touched.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("KorvaneTests"));
    // Each test program keeps its own settings: suites run in parallel, and one of them changes the
    // database password.
    QCoreApplication::setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).baseName());
    // Starts each program from the built-in password, which writeSealed and readBack use unless
    // they are given another.
    store::DatabasePassword::reset();
}

QString programDir()
{
    // Empty when the variable is unset; the paths built on it are then relative to the working
    // directory.
    return qEnvironmentVariable("KORVANE_PROGRAM_DIR");
}

QString templatePath()
{
    return QDir(programDir()).filePath(QStringLiteral("bin/plenk.vat"));
}

QString sourceDir()
{
    return qEnvironmentVariable("KORVANE_SOURCE_DIR");
}

ProjectFixture::ProjectFixture()
{
    // The cheapest parameters keep project creation fast in the tests, for the sealing key and for
    // the passphrase alike.
    m_session.setKdfParams(store::KdfParams::fastest());
    m_session.setPassphraseKdfParams(store::KdfParams::fastest());
}

QString ProjectFixture::path(const QString& name) const
{
    return dir.filePath(name);
}

QString ProjectFixture::newProject(const QString& name)
{
    store::StoreError error;
    const QString p = path(name);
    // A failure aborts the whole test program with the store's message, since no test that needs
    // the fixture could run.
    if (!m_session.createFromTemplate(templatePath(), p, &error))
        qFatal("cannot create fixture project: %s", qPrintable(error.message));
    return p;
}

QString copyFixture(const QString& name, const QString& folder, const QString& as)
{
    const QString from = QDir(sourceDir()).filePath(QStringLiteral("tests/fixtures/") + name);
    const QString to = QDir(folder).filePath(as.isEmpty() ? name : as);
    // QFile::copy does not overwrite an existing file, so a second copy to the same name gives an
    // empty path.
    if (!QFile::copy(from, to))
        return {};
    // The copy is a project of its own: writable, as Korvane requires of a file it opens.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return to;
}

QByteArray alteredImage(const QByteArray& image, const QByteArray& sql)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open(":memory:", &raw);
    store::SqliteHandle db(raw);
    if (opened != SQLITE_OK || image.isEmpty())
        return {};
    // The buffer must come from SQLite's allocator, because FREEONCLOSE and RESIZEABLE let SQLite
    // free it and grow it itself.
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(image.size())));
    if (!buffer)
        return {};
    memcpy(buffer, image.constData(), static_cast<size_t>(image.size()));
    // The database size and the buffer size are both the image's size; RESIZEABLE lets the
    // statements grow the database past it.
    if (sqlite3_deserialize(raw, "main", buffer, image.size(), image.size(),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE)
        != SQLITE_OK)
        return {};
    // sqlite3_exec runs the statements in turn and stops at the first that fails, which then makes
    // the result empty.
    if (sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        qWarning("cannot alter the image: %s", sqlite3_errmsg(raw));
        return {};
    }
    sqlite3_int64 size = 0;
    // With no flags SQLite returns a fresh copy from its own allocator, so it is copied into the
    // QByteArray and then freed with sqlite3_free.
    unsigned char* data = sqlite3_serialize(raw, "main", &size, 0);
    if (!data)
        return {};
    QByteArray altered(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    sqlite3_free(data);
    return altered;
}

bool writeSealed(const QString& path, const QByteArray& image)
{
    store::StoreError error;
    auto key = store::SealingKey::derive(store::DatabasePassword::current(), store::KdfParams::fastest(), &error);
    if (!key)
        return false;
    const QByteArray sealed = store::SealedImage::seal(image, *key, &error);
    QFile f(path);
    // An empty sealed image means sealing failed, and then no file is opened or truncated.
    // Comparing the count written catches short writes, such as those under a FileSizeLimit. flush
    // makes a write error show here rather than at close.
    return !sealed.isEmpty() && f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(sealed) == sealed.size()
        && f.flush();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::unique_ptr<store::ProjectDatabase> readBack(const QString& path, const QString& password)
{
    QByteArray image;
    store::StoreError error;
    // An empty password means the current database password.
    const QString pw = password.isEmpty() ? store::DatabasePassword::current() : password;
    if (!store::ProjectDatabase::readImage(path, pw, &image, &error))
        return nullptr;
    return store::ProjectDatabase::fromImage(image, &error);
}

CliRun runCli(const QStringList& args, const QString& configDir)
{
    return runCli(args, configDir, {}, {});
}

CliRun runCli(const QStringList& args, const QString& configDir, const QStringList& environment,
              const QByteArray& input)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The command-line program then keeps its settings under configDir wherever Qt follows
    // XDG_CONFIG_HOME.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    for (const QString& variable : environment)
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(env);
    p.start(QDir(programDir()).filePath(QStringLiteral("korvane-cli")), args);
    // Input goes in only once the program has started, and the channel is closed so a program that
    // reads stdin to its end sees end-of-file instead of waiting.
    if (p.waitForStarted(60000)) {
        p.write(input);
        p.closeWriteChannel();
    }
    p.waitForFinished(60000);
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()) };
}

int countRows(store::ProjectDatabase* db, const QString& table)
{
    sqlite3_stmt* raw = nullptr;
    // The table name is put in double quotes, so a name that is a keyword or holds a space still
    // works.
    const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table).toUtf8();
    if (sqlite3_prepare_v2(db->handle(), sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
        return -1;
    store::StatementHandle stmt(raw);
    // -1 both when the statement cannot be prepared (no such table) and when it yields no row, so
    // it stays apart from an empty table's 0.
    return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int(raw, 0) : -1;
}

ModalAnswer::ModalAnswer(const QString& objectName, std::function<void(QWidget*)> act)
{
    // Polling is needed because exec() keeps the test's own code blocked; the timer still fires
    // inside the window's event loop.
    m_poll.setInterval(5);
    QObject::connect(&m_poll, &QTimer::timeout, [this, objectName, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != objectName || !modal->isVisible())
            return;
        // The mark stays on the widget, so a window that is still the active modal window for a
        // few more ticks while it closes is not answered twice.
        if (modal->property("answeredByTest").toBool())
            return; // answered already; still closing
        modal->setProperty("answeredByTest", true);
        // Counted and marked before act runs, since act may open a nested event loop in which this
        // timer fires again.
        ++m_answered;
        act(modal);
    });
    m_poll.start();
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit saved{};
    // When the limit cannot be read nothing is lowered and isSet() stays false.
    if (::getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return;
    m_saved[0] = static_cast<qint64>(saved.rlim_cur);
    m_saved[1] = static_cast<qint64>(saved.rlim_max);
    // The write then fails with EFBIG instead of the process being killed.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays as it was, so the destructor can raise
    // the soft limit back without privileges.
    small.rlim_cur = static_cast<rlim_t>(bytes);
    m_set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_set) {
        const rlimit saved{ static_cast<rlim_t>(m_saved[0]), static_cast<rlim_t>(m_saved[1]) };
        // A limit left in place would make the later tests' writes fail, so the program stops
        // instead.
        if (::setrlimit(RLIMIT_FSIZE, &saved) != 0)
            qFatal("the file size limit could not be lifted");
    }
    std::signal(SIGXFSZ, m_handler);
}

void verifyMessage(const widgets::ScriptedMessageBoxes& messages, int index, const QString& text,
                   QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
{
    // A failed QVERIFY or QCOMPARE returns from this helper only; the calling test goes on unless
    // it checks QTest::currentTestFailed().
    QVERIFY(messages.shown().size() > index);
    const auto& m = messages.shown().at(index);
    QCOMPARE(m.title, QStringLiteral("Korvane"));
    QCOMPARE(m.text, text);
    QCOMPARE(m.icon, icon);
    QCOMPARE(m.buttons, buttons);
}

QString pdfText(const QString& pdf, const QStringList& options)
{
    QProcess p;
    // The options come before the file, and "-" as the output file makes pdftotext write the text
    // to stdout.
    p.start(QStringLiteral("pdftotext"), options + QStringList{ pdf, QStringLiteral("-") });
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // NFKC normalisation spells compatibility characters such as the "ﬁ" ligature as plain
    // letters, so tests can search for ordinary words.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

QString unzipped(const QString& zip, const QString& member)
{
    QProcess p;
    // -p writes the member's bytes to stdout without extracting anything to disk.
    p.start(QStringLiteral("unzip"), { QStringLiteral("-p"), zip, member });
    // A timeout after 30 seconds, or a non-zero exit such as for a missing member, gives an empty
    // string.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace korvane::test
