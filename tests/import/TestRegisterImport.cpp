/*
 * Tests the register import at two levels. RegisterImport's check, apply and summary are called
 * directly through planOf, and the import-register command is run as a separate process through
 * runCli. The export of a deliberately awkward register is imported back in xlsx and in csv and
 * compared field by field. Each kind of bad row must give exactly one problem and store nothing. A
 * second import of the same file is refused row by row. Further tests cover --dry-run and --map,
 * warnings for computed values that differ from the risk model's, and a failed save that leaves
 * the project unchanged in memory.
 */
#include "ControlSelectionCheck.h"
#include "ImportFixtures.h"
#include "RegisterColumns.h"
#include "RegisterImport.h"
#include "SheetReader.h"
#include "TestProjectData.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace korvane;
using import::RegisterImport;
using import::SheetReader;
using import::SheetTable;

namespace
{

// The header of the register spreadsheet korvane-cli writes.
const QByteArray ExportHeader
    = "Asset type,Asset ID,Asset name,C,I,A,Asset value,Threat,Threat value,Vulnerability,Vulnerability value,"
      "Existing control,Estimated risk,Recommended control,Recommended practice,Modified threat value,"
      "Modified vulnerability value,Modified risk,Schedule status,Responsibility,Owner,Remarks\r\n";

// A row that passes every check, in the columns of ExportHeader.
const QByteArray GoodRow = "Information,G-1,Laptops,3,2,4,3,Theft,3,Weak locks,2,None,8,A.5.15,Locks,1,1,5,Q3,IT,"
                           "Ann,Checked\r\n";

// Returns true only when the file opens and every byte is written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// All command-line runs in this class share one temporary configuration folder, and each test
// builds its own project fixture.
class TestRegisterImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    // Every command-line run uses m_config's path as its configuration folder, kept for the whole
    // test case.
    test::CliRun cli(const QStringList& args) { return test::runCli(args, m_config.path()); }

    // The plan of a CSV text against the project, its columns matched by their headers.
    static RegisterImport::Plan planOf(store::ProjectDatabase* db, const QByteArray& csv)
    {
        // A CSV that cannot be parsed gives a default Plan, and the parse error is dropped.
        QString error;
        const auto table = SheetReader::readCsv(csv, &error);
        if (!table)
            return {};
        // Columns are matched by header text alone, as when no --map is given. check then tests
        // every row against the project and fills in the problems and warnings.
        return RegisterImport::check(db, *table, import::RegisterColumns::match(table->headers));
    }

    // Forty rows that a spreadsheet could mangle: quotes, separators, line breaks, characters from
    // outside Latin-1, texts a spreadsheet takes for formulas, and empty fields.
    static std::vector<test::RiskLine> awkwardRegister(store::ProjectDatabase* db)
    {
        // Index 3 is an empty text. Row n uses texts[n % 10] for its practice, and for its name
        // when n is divisible by 3.
        const QString texts[] = { QStringLiteral("He said \"no\", then left"),
                                  QStringLiteral("two\nlines"),
                                  QStringLiteral("Ünïcödé — 日本語 🔒"),
                                  QString(),
                                  QStringLiteral("=SUM(A1:A9)"),
                                  QStringLiteral("+44 20 7946 0000"),
                                  QStringLiteral("-1"),
                                  QStringLiteral("@owner; semicolon"),
                                  QStringLiteral("  padded  "),
                                  QStringLiteral("crlf\r\nline") };
        const QString types[] = { QStringLiteral("Information"), QStringLiteral("Physical"), QStringLiteral("Software"),
                                  QStringLiteral("Services"), QStringLiteral("Others") };
        std::vector<test::RiskLine> lines;
        for (int n = 0; n < 40; ++n) {
            const QString text = texts[n % 10];
            // For n = 3: type Services, ID "ID \"3\" ü", name " asset" built from the empty text,
            // levels 3, 5 and 1, threat Fire with value 3, Weak door with value 3, existing
            // control None, recommended control 16, modified values 3 and 4, and owner Owner 0.
            test::RiskLine l;
            l.type = types[n % 5];
            // IDs stay unique because both forms carry n. Rows with n % 7 == 3 (3, 10, 17, 24, 31
            // and 38) get a quoted ID with a non-ASCII letter; the rest get R-n.
            l.id = n % 7 == 3 ? QStringLiteral("ID \"%1\" ü").arg(n) : QStringLiteral("R-%1").arg(n);
            // Names repeat: every row with n % 3 nonzero is one of Asset 0 to Asset 3.
            l.name = n % 3 ? QStringLiteral("Asset %1").arg(n % 4) : text + QStringLiteral(" asset");
            // Levels run from 0 to 5, so some rows have unvalued levels. (n * 7) % 6 equals n % 6,
            // and (n * 3) % 6 is only ever 0 or 3.
            l.c = n % 6;
            l.i = (n + 2) % 6;
            l.a = (n + 4) % 6;
            l.threat = n % 4 ? QStringLiteral("Fire") : QStringLiteral("Threat, \"quoted\" %1").arg(n % 3);
            l.tv = (n * 7) % 6;
            l.vulnerability = n % 5 ? QStringLiteral("Weak door") : QStringLiteral("Vuln\nof two lines");
            l.vv = (n * 3) % 6;
            // Odd rows have the text None and even rows one of controls 1 to 20. Every fourth row
            // has no recommendation; the others get control 1 + (n * 5) % 90, so n = 19 gives 95 %
            // 90 + 1 = 6, the same as n = 1.
            l.existing = n % 2 ? QStringLiteral("None") : test::joinedControl(db, 1 + n % 20);
            l.practice = text;
            l.recommended = n % 4 == 0 ? QString() : test::joinedControl(db, 1 + (n * 5) % 90);
            l.mtv = n % 5;
            l.mvv = (n + 1) % 5;
            l.schedule = texts[(n + 3) % 10];
            l.responsibility = texts[(n + 5) % 10];
            l.remarks = texts[(n + 7) % 10];
            l.owner = n % 6 == 0 ? QString() : QStringLiteral("Owner %1").arg(n % 3);
            lines.push_back(l);
        }
        return lines;
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }

    // A register written by korvane-cli's own export and imported into an empty project of the same
    // catalogue is the same register, field for field, with the same control marks.
    void theExportImportsBackFieldForField_data()
    {
        // Both formats go through the same export and import. The row's name becomes the --xlsx or
        // --csv option.
        QTest::addColumn<QString>("format");
        QTest::newRow("xlsx") << "xlsx";
        QTest::newRow("csv") << "csv";
    }
    void theExportImportsBackFieldForField()
    {
        QFETCH(QString, format);
        test::ProjectFixture fx;
        const QString source = fx.newProject(QStringLiteral("source.qrm"));
        for (const test::RiskLine& line : awkwardRegister(fx.db())) {
            // Every line must be stored through the register's own add, with its remarks also
            // passed separately.
            const auto added = risk::RiskRegister::add(fx.db(), line.row(), 0, line.remarks);
            QVERIFY2(added.outcome == risk::RiskRegister::Outcome::Stored, qPrintable(added.error.message));
        }
        // Marks controls from the stored rows, giving the source the marks the copy is compared
        // with.
        soa::ControlSelectionCheck::run(fx.db());
        const QString sheet = fx.path(QStringLiteral("register.") + format);
        // The report command with --xlsx or --csv writes the register to sheet. On a nonzero exit,
        // its stderr is shown.
        const test::CliRun exported
            = cli({ QStringLiteral("report"), QStringLiteral("nea"), source, QStringLiteral("--") + format, sheet });
        QVERIFY2(exported.code == 0, qPrintable(exported.err));

        // The target is a second, empty project from the same fixture.
        const QString target = fx.newProject(QStringLiteral("target.qrm"));
        fx.session().release();
        const test::CliRun imported = cli({ QStringLiteral("import-register"), target, sheet });
        QVERIFY2(imported.code == 0, qPrintable(imported.out + imported.err));
        // The import must take all 40 rows with no warning. No warning means every computed value
        // in the export equals what the risk model works out from the levels.
        QVERIFY2(imported.out.startsWith(QStringLiteral("40 rows imported.")), qPrintable(imported.out));
        QVERIFY2(!imported.out.contains(QLatin1String("warning")), qPrintable(imported.out));

        const auto original = test::readBack(source);
        const auto copy = test::readBack(target);
        QCOMPARE(test::countRows(copy.get(), QStringLiteral("master")), 40);
        // Both registers are keyed by asset ID, so rows compare whatever their order. List index f
        // is field f + 1, which is why the failure message asks info(f + 1) for the column name.
        const auto expected = test::registerByAssetId(original.get());
        const auto actual = test::registerByAssetId(copy.get());
        QCOMPARE(actual.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            for (int f = 0; f < it->size(); ++f)
                QVERIFY2(actual.value(it.key()).at(f) == it->at(f),
                         qPrintable(QStringLiteral("%1, field %2: %3 instead of %4")
                                        .arg(it.key(), risk::RegisterRow::info(f + 1).column,
                                             actual.value(it.key()).at(f).toString(), it->at(f).toString())));
        }
        // After the import, every control in the copy must have the same status and remarks as in
        // the source after its check.
        QCOMPARE(test::controlMarks(copy.get()), test::controlMarks(original.get()));
    }

    // Each bad row is one line naming its row and column, and nothing is stored.
    void aBadRowIsOneProblemAndStopsTheImport_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("problem");
        // Builds one 22-column row in ExportHeader's order. The asset value, estimated risk and
        // modified risk columns are left empty, and only the asset type, asset ID, C and
        // recommended control vary.
        const auto row = [](const char* type, const char* id, const char* c, const char* recommended) {
            return QByteArray(type) + ',' + id + ",Laptops," + c + ",2,4,,Theft,3,Weak locks,2,None,," + recommended
                + ",Locks,1,1,,Q3,IT,Ann,Checked\r\n";
        };
        // Row numbers count the header as row 1. An ID that is a single space counts as missing.
        // Where GoodRow comes first, the bad row is row 3.
        QTest::newRow("missing asset ID")
            << row("Information", " ", "3", "") + GoodRow << "row 2, column B (Asset ID): the asset ID is missing";
        QTest::newRow("asset ID twice in the file")
            << GoodRow + row("Information", "G-1", "3", "")
            << "row 3, column B (Asset ID): the asset ID \"G-1\" is in row 2 too";
        // P-1 is the row the test seeds before checking, with type Kiosk. That is also why Kiosk
        // ends the list of the project's types.
        QTest::newRow("asset ID in the project") << row("Physical", "P-1", "3", "")
                                                 << "row 2, column B (Asset ID): the asset ID \"P-1\" is in the "
                                                    "project already";
        // 6, -1 and 2.5 all fail the scale check with the same wording, while text that is not a
        // number gets its own message.
        QTest::newRow("level above its scale")
            << GoodRow + row("Information", "N-1", "6", "")
            << "row 3, column D (C): the confidentiality 6 is outside its scale of 1 to 5 (0 or nothing: not valued)";
        QTest::newRow("level below its scale")
            << row("Information", "N-1", "-1", "")
            << "row 2, column D (C): the confidentiality -1 is outside its scale of 1 to 5 (0 or nothing: not valued)";
        QTest::newRow("level not whole") << row("Information", "N-1", "2.5", "")
                                         << "row 2, column D (C): the confidentiality 2.5 is outside its scale of 1 "
                                            "to 5 (0 or nothing: not valued)";
        QTest::newRow("level not a number") << row("Information", "N-1", "high", "")
                                            << "row 2, column D (C): the confidentiality \"high\" is not a number";
        QTest::newRow("control not in the catalogue") << row("Information", "N-1", "3", "A.99.1")
                                                      << "row 2, column N (Recommended control): the recommended "
                                                         "control \"A.99.1\" is not a control of the catalogue";
        // A control reference matches the catalogue only in the same letter case.
        QTest::newRow("control in another letter case") << row("Information", "N-1", "3", "a.5.15")
                                                        << "row 2, column N (Recommended control): the recommended "
                                                           "control \"a.5.15\" is not a control of the catalogue";
        QTest::newRow("new asset type") << row("Hardware", "N-1", "3", "")
                                        << "row 2, column A (Asset type): \"Hardware\" is a new asset type; the "
                                           "project has Information, Physical, Software, Services, Others and Kiosk";
        QTest::newRow("asset type missing")
            << row("", "N-1", "3", "") << "row 2, column A (Asset type): the asset type is missing";
        // An empty body gives one problem, placed on row 1.
        QTest::newRow("no rows") << QByteArray() << "row 1: there are no rows below the header";
    }
    void aBadRowIsOneProblemAndStopsTheImport()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, problem);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        // Seeds one row, P-1 of type Kiosk, which the duplicate and asset-type cases rely on. The
        // file bytes are taken after it is added.
        QVERIFY(test::addRegisterRow(fx.db(), QStringLiteral("Kiosk"), QStringLiteral("P-1"), QStringLiteral("Till")));
        const QByteArray before = test::fileBytes(path);
        const RegisterImport::Plan plan = planOf(fx.db(), ExportHeader + rows);
        QStringList lines;
        for (const RegisterImport::Note& note : plan.problems)
            lines << note.line();
        // Each case must give exactly one line: the bad row's problem, with no problem from any
        // other row.
        QCOMPARE(lines, QStringList{ problem });
        QVERIFY(!plan.ready());
        // apply is called even though the plan is not ready, and it refuses: the master table
        // keeps its one seeded row and the file is unchanged byte for byte.
        const RegisterImport::Result result = RegisterImport::apply(fx.db(), plan);
        QVERIFY(!result.stored);
        QCOMPARE(test::countRows(fx.db(), QStringLiteral("master")), 1);
        QCOMPARE(test::fileBytes(path), before);
    }

    // The same file twice: the second time every row is refused as a duplicate asset ID, and the
    // register holds each row once.
    void importingTwiceIsRefusedRowByRow()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        fx.session().release();
        const QString sheet = fx.path(QStringLiteral("twice.csv"));
        // Two good rows, G-1 and G-2, that differ only in the ID.
        QVERIFY(writeFile(sheet, ExportHeader + GoodRow + QByteArray(GoodRow).replace("G-1", "G-2")));
        const test::CliRun first = cli({ QStringLiteral("import-register"), path, sheet });
        QVERIFY2(first.code == 0, qPrintable(first.err));
        const QByteArray once = test::fileBytes(path);
        const test::CliRun second = cli({ QStringLiteral("import-register"), path, sheet });
        // The second run exits with 1. It writes one line per refused row to stdout, each prefixed
        // with the sheet path, and a count of problems and rows to stderr.
        QCOMPARE(second.code, 1);
        QCOMPARE(
            second.out,
            sheet + QStringLiteral(": row 2, column B (Asset ID): the asset ID \"G-1\" is in the project already\n")
                + sheet
                + QStringLiteral(": row 3, column B (Asset ID): the asset ID \"G-2\" is in the project already\n"));
        QCOMPARE(second.err,
                 QStringLiteral("korvane-cli: %1: 2 problems in 2 rows; nothing was imported\n").arg(sheet));
        // The file bytes after the refused run equal those after the first run, and the file still
        // holds each row once.
        QCOMPARE(test::fileBytes(path), once);
        QCOMPARE(test::countRows(test::readBack(path).get(), QStringLiteral("master")), 2);
    }

    // --dry-run checks and says so, and the project file is not touched; --map names the field of a
    // column whose header says nothing.
    void dryRunAndMap()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        fx.session().release();
        const QByteArray before = test::fileBytes(path);
        const QString sheet = fx.path(QStringLiteral("mapped.csv"));
        // No column is taken as the asset ID, so without --map the check fails at row 1.
        QVERIFY(writeFile(sheet, "Kind,Tag,Asset,Likelihood\r\nPhysical,T-9,Safe,4\r\n"));
        const test::CliRun unmapped
            = cli({ QStringLiteral("import-register"), path, sheet, QStringLiteral("--dry-run") });
        QCOMPARE(unmapped.code, 1);
        QVERIFY2(unmapped.out.contains(QLatin1String("row 1: no column holds the asset ID")), qPrintable(unmapped.out));
        // One --map can be followed by several name=field pairs. The header name tag matches Tag
        // whatever the case, and fields are accepted written as asset_type or as Asset ID.
        const test::CliRun mapped
            = cli({ QStringLiteral("import-register"), path, sheet, QStringLiteral("--dry-run"),
                    QStringLiteral("--map"), QStringLiteral("Kind=asset_type"), QStringLiteral("tag=Asset ID") });
        QVERIFY2(mapped.code == 0, qPrintable(mapped.out + mapped.err));
        QCOMPARE(mapped.out, QStringLiteral("1 row checked, no problem found; nothing was imported (--dry-run).\n"));
        QCOMPARE(test::fileBytes(path), before);
        // Columns can also be named by letter, one --map for each, and none leaves a column out.
        // This run is not a dry run, so it writes the project.
        const test::CliRun byLetter
            = cli({ QStringLiteral("import-register"), path, sheet, QStringLiteral("--map"), QStringLiteral("A=type"),
                    QStringLiteral("--map"), QStringLiteral("B=asset id"), QStringLiteral("--map"),
                    QStringLiteral("D=none") });
        QVERIFY2(byLetter.code == 0, qPrintable(byLetter.out + byLetter.err));
        const auto stored = test::registerByAssetId(test::readBack(path).get());
        QCOMPARE(stored.keys(), QStringList{ QStringLiteral("T-9") });
        // The index is ThreatValue - 1 because registerByAssetId's lists start at field 1.
        QCOMPARE(stored.first().at(risk::RegisterRow::ThreatValue - 1), QVariant(0.0)); // D was left out
        // A field name the register does not know stops the run with exit code 1 and one line on
        // stderr.
        const test::CliRun wrong = cli(
            { QStringLiteral("import-register"), path, sheet, QStringLiteral("--map"), QStringLiteral("Kind=colour") });
        QCOMPARE(wrong.code, 1);
        QCOMPARE(wrong.err, QStringLiteral("korvane-cli: --map Kind=colour: colour is no field of the register\n"));
    }

    // The computed values are the risk model's; a different one in the file is a warning naming its
    // row. The recommended control is joined to its title and marked, the omission state follows,
    // and the master lists gain what they lacked.
    void rowsComeInAsTheEditorStoresThem()
    {
        test::ProjectFixture fx;
        fx.newProject();
        const QString control = test::joinedControl(fx.db(), 15);
        // ref is the text before the first colon of the joined control, so the sheet gives the
        // reference without the title.
        const QString ref = control.section(QLatin1Char(':'), 0, 0);
        // Row 2 gives asset value 5 and estimated risk 99 for levels 3, 2 and 4 with threat 3 and
        // vulnerability 2. The model works out 3 and 8, which gives two warnings. Its modified
        // risk is blank, which draws no warning, and 5 is stored for it. Row 3 repeats the asset
        // name and the threat, and its given values draw no warning.
        const QByteArray csv = ExportHeader
            + "Information,N-1,Brand-new asset,3,2,4,5,Meteor strike,3,No roof,2,A.5.1,99," + ref.toUtf8()
            + ",Shelter,1,1,,Q3,IT,Ann,=1+2\r\n"
            + "Physical,N-2,Brand-new asset,1,1,1,1,Meteor strike,1,Absence of fire detection and "
              "suppression,1,,3,,,0,0,1,,,Bob,\r\n";
        const RegisterImport::Plan plan = planOf(fx.db(), csv);
        QVERIFY(plan.problems.isEmpty());
        QStringList warnings;
        for (const RegisterImport::Note& note : plan.warnings)
            warnings << note.line();
        QCOMPARE(warnings,
                 (QStringList{ "row 2, column G (Asset value): the file gives the asset value 5, the risk model works "
                               "out 3 from the levels; 3 is stored",
                               "row 2, column M (Estimated risk): the file gives the estimated risk 99, the risk model "
                               "works out 8 from the levels; 8 is stored" }));
        // The asset count and control 15's status are taken before apply so that the changes can
        // be measured.
        const int assets = test::countRows(fx.db(), QStringLiteral("asset"));
        const auto marksBefore = test::controlState(fx.db(), 15);
        QCOMPARE(marksBefore.status, QVariant(false));
        const RegisterImport::Result result = RegisterImport::apply(fx.db(), plan);
        QVERIFY2(result.stored, qPrintable(result.error));
        // Each new name is listed once: the asset and the threat shared by both rows appear a
        // single time, and row 3's vulnerability is not listed as added.
        QCOMPARE(RegisterImport::summary(plan, result.imported),
                 (QStringList{ "2 rows imported.", "Added to the assets: Brand-new asset.",
                               "Added to the threats: Meteor strike.", "Added to the vulnerabilities: No roof." }));

        // Read back from the saved file, and indexed by field minus 1.
        const auto stored = test::registerByAssetId(test::readBack(fx.session().projectPath()).get());
        using F = risk::RegisterRow::Field;
        const QVariantList& first = stored.value(QStringLiteral("N-1"));
        QCOMPARE(first.at(F::AssetValue - 1), QVariant(3.0));
        QCOMPARE(first.at(F::ExistingRiskValue - 1), QVariant(8.0));
        QCOMPARE(first.at(F::ModifiedRiskValue - 1), QVariant(5.0));
        QCOMPARE(first.at(F::RecommendedControl - 1), QVariant(control));
        // The existing control A.5.1 is stored joined to the title of control 1, and the remark
        // =1+2 stays as literal text.
        QCOMPARE(first.at(F::ExistingControl - 1), QVariant(test::joinedControl(fx.db(), 1)));
        QCOMPARE(first.at(F::Remarks - 1), QVariant(QStringLiteral("=1+2")));
        // Recommending control 15 sets its status, and its remarks take Ann from the row's Owner
        // column.
        const auto marks = test::controlState(fx.db(), 15);
        QCOMPARE(marks.status, QVariant(true));
        QCOMPARE(marks.remarks, QVariant(QStringLiteral("Ann")));
        // Both rows share one asset name, so the asset list grows by one.
        QCOMPARE(test::countRows(fx.db(), QStringLiteral("asset")), assets + 1);
        // The test expects exactly one pairing recorded for Meteor strike, the one with No roof.
        store::Recordset ra(fx.db(), QStringLiteral("select * from RA where threat = ?"),
                            { QStringLiteral("Meteor strike") });
        QCOMPARE(ra.RecordCount(), 1);
        QCOMPARE(ra.text(1), QStringLiteral("No roof"));
    }

    // A save that cannot reach the disk leaves the project as it was, in memory too, and says why in
    // one line.
    void aFailedSaveLeavesTheProjectAsItWas()
    {
        test::ProjectFixture fx;
        fx.newProject();
        // Renaming the asset gives a plan that would add to the asset list, so a rollback shows in
        // the asset count.
        const RegisterImport::Plan plan
            = planOf(fx.db(), ExportHeader + QByteArray(GoodRow).replace("Laptops", "Unlisted asset"));
        QVERIFY(plan.ready());
        const auto marks = test::controlMarks(fx.db());
        const int assets = test::countRows(fx.db(), QStringLiteral("asset"));
        // The plan is ready before the folder is removed; after that, apply cannot save.
        QVERIFY(QDir(fx.dir.path()).removeRecursively());
        const RegisterImport::Result result = RegisterImport::apply(fx.db(), plan);
        QVERIFY(!result.stored);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(!result.error.contains(QLatin1Char('\n')));
        // The in-memory database ends with no master row, the same asset count and the same
        // control marks as before apply.
        QCOMPARE(test::countRows(fx.db(), QStringLiteral("master")), 0);
        QCOMPARE(test::countRows(fx.db(), QStringLiteral("asset")), assets);
        QCOMPARE(test::controlMarks(fx.db()), marks);
    }
};

QTEST_MAIN(TestRegisterImport)
#include "TestRegisterImport.moc"
