#include "ReportDocument.h"
#include "ReportRunner.h"

#include "DatabasePassword.h"
#include "TestProjectData.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

using namespace korvane;
using namespace korvane::reports;

// The inputs on which the template fuzzer (ReportFuzz.cpp) once found a crash, a run without end or
// one that grew without bound, kept in tests/reports/fuzz-cases. Some are long reports that take Qt
// a while to lay out, so they are a test of their own.
class TestReportFuzzCases : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> m_project; // as the fuzzer made it

private Q_SLOTS:
    void initTestCase()
    {
        test::initTestEnvironment();
        m_project = std::make_unique<test::ProjectFixture>();
        m_project->newProject();
        QVERIFY(test::addVariedRegister(m_project->db(), 45));
    }

    // Each case is read, run and laid out, or refused with a reason, within the run's own bounds and a
    // budget of asks whether to stop. A case's second line says which.
    void fuzzCasesRunOrFailCleanly_data()
    {
        QTest::addColumn<QString>("path");
        const QDir cases(test::sourceDir() + QStringLiteral("/tests/reports/fuzz-cases"));
        const QStringList names = cases.entryList({ QStringLiteral("*.cat") }, QDir::Files, QDir::Name);
        QVERIFY2(!names.isEmpty(), qPrintable(cases.path()));
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << cases.filePath(name);
    }

    void fuzzCasesRunOrFailCleanly()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY(lines.size() > 2 && lines.at(1).startsWith("# expected: "));
        const QString expected = QString::fromUtf8(lines.at(1).mid(12));
        int asked = 0;
        ReportRunner::Options options;
        options.cancelled = [&asked] { return ++asked > 20000; };
        ReportError error;
        const auto out = ReportRunner::runFile(path, m_project->session().projectPath(),
                                               store::DatabasePassword::current(), options, &error);
        QString outcome;
        if (!out) {
            outcome = error.cancelled ? QStringLiteral("stopped") : error.message();
        } else {
            const ReportDocument document(*out, PageSetup::forLocale(QLocale(QLocale::French), out->orientation),
                                          options.cancelled);
            outcome = document.isLaidOut()         ? QStringLiteral("made")
                : document.layoutError().isEmpty() ? QStringLiteral("stopped")
                                                   : document.layoutFault().message();
        }
        QCOMPARE(outcome, expected);
    }
};

QTEST_MAIN(TestReportFuzzCases)
#include "TestReportFuzzCases.moc"
