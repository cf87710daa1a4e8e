#include "TestSupport.h"

#include "DatabasePassword.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace korvane::test
{

void initTestEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("KorvaneTests"));
    // Each test program keeps its own settings: suites run in parallel, and one of them changes the
    // database password.
    QCoreApplication::setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).baseName());
    store::DatabasePassword::reset();
}

QString programDir()
{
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
    m_session.setKdfParams(store::KdfParams::fastest());
}

QString ProjectFixture::path(const QString& name) const
{
    return dir.filePath(name);
}

QString ProjectFixture::newProject(const QString& name)
{
    store::StoreError error;
    const QString p = path(name);
    if (!m_session.createFromTemplate(templatePath(), p, &error))
        qFatal("cannot create fixture project: %s", qPrintable(error.message));
    return p;
}

std::unique_ptr<store::ProjectDatabase> readBack(const QString& path, const QString& password)
{
    QByteArray image;
    store::StoreError error;
    const QString pw = password.isEmpty() ? store::DatabasePassword::current() : password;
    if (!store::ProjectDatabase::readImage(path, pw, &image, &error))
        return nullptr;
    return store::ProjectDatabase::fromImage(image, &error);
}

CliRun runCli(const QStringList& args, const QString& configDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    p.setProcessEnvironment(env);
    p.start(QDir(programDir()).filePath(QStringLiteral("korvane-cli")), args);
    p.waitForFinished(60000);
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()) };
}

int countRows(store::ProjectDatabase* db, const QString& table)
{
    sqlite3_stmt* raw = nullptr;
    const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table).toUtf8();
    if (sqlite3_prepare_v2(db->handle(), sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
        return -1;
    store::StatementHandle stmt(raw);
    return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int(raw, 0) : -1;
}

ModalAnswer::ModalAnswer(const QString& objectName, std::function<void(QWidget*)> act)
{
    m_poll.setInterval(5);
    QObject::connect(&m_poll, &QTimer::timeout, [this, objectName, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != objectName || !modal->isVisible())
            return;
        if (modal->property("answeredByTest").toBool())
            return; // answered already; still closing
        modal->setProperty("answeredByTest", true);
        ++m_answered;
        act(modal);
    });
    m_poll.start();
}

void verifyMessage(const widgets::ScriptedMessageBoxes& messages, int index, const QString& text,
                   QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
{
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
    p.start(QStringLiteral("pdftotext"), options + QStringList{ pdf, QStringLiteral("-") });
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

QString unzipped(const QString& zip, const QString& member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), { QStringLiteral("-p"), zip, member });
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace korvane::test
