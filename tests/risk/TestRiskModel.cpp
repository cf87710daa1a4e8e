/*
 * Checks the risk-scoring rules and the register row's field table with Qt's data-driven tests:
 * each `_data` slot adds named rows, and QTest runs the slot of the same name once per row with
 * the values fetched by column name. The checks cover the register row's fields against the master
 * table's columns, the asset value as the rounded-up cube root of the product of its three bands,
 * the estimated risk as a sum with a control threshold and colours, the exact words for each scale
 * level, and the reading of level text as a number.
 */
#include "RegisterRow.h"
#include "RiskModel.h"
#include "TestSupport.h"

#include <QTest>

using namespace korvane::risk;

class TestRiskModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test slot, so every test below sees the prepared environment.
    void initTestCase() { korvane::test::initTestEnvironment(); }

    // The register row's field table is the master table: every column, in ordinal order.
    void theRegisterRowDescribesEveryColumnOfMaster()
    {
        korvane::test::ProjectFixture fx;
        fx.newProject();
        // The column list comes from a freshly created project, so the check is against the master
        // table as the project template defines it.
        const auto* columns = fx.db()->columns(QStringLiteral("master"));
        QVERIFY(columns);
        QCOMPARE(int(columns->size()), RegisterRow::FieldCount);
        for (int field = 0; field < RegisterRow::FieldCount; ++field) {
            // The field number stored in each entry must equal its index, so a table that is
            // reordered or has a gap fails here.
            QCOMPARE(int(RegisterRow::info(field).field), field);
            QCOMPARE(QLatin1String(RegisterRow::info(field).column), columns->at(size_t(field)).name);
            // Any column kind other than Text counts as a number, so a new numeric kind needs no
            // change to this check.
            const bool number = columns->at(size_t(field)).kind != korvane::store::ColumnKind::Text;
            QCOMPARE(RegisterRow::isNumber(field), number);
        }
    }
    void assetValueFollowsTheCubeBands_data()
    {
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("i");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("value");
        QTest::newRow("1,1,1") << 1 << 1 << 1 << 1;
        QTest::newRow("2,1,1") << 2 << 1 << 1 << 2;
        // The product 2×2×2 = 8 has an exact cube root of 2, so no rounding is involved.
        QTest::newRow("2,2,2 = 8") << 2 << 2 << 2 << 2;
        QTest::newRow("3,3,1 = 9") << 3 << 3 << 1 << 3;
        QTest::newRow("3,3,3 = 27") << 3 << 3 << 3 << 3;
        QTest::newRow("4,4,2 = 32") << 4 << 4 << 2 << 4;
        QTest::newRow("4,4,4 = 64") << 4 << 4 << 4 << 4;
        // 5×5×3 = 75 lies between 4³ = 64 and 5³ = 125, so the value rounds up to 5.
        QTest::newRow("5,5,3 = 75") << 5 << 5 << 3 << 5;
        QTest::newRow("5,5,5") << 5 << 5 << 5 << 5;
        // 5×1×1 = 5 lies between 1 and 8, so it rounds up to 2, not down to 1.
        QTest::newRow("5,1,1") << 5 << 1 << 1 << 2;
        // A band of 0 (not chosen) makes the product 0 and so the value 0, whatever the other
        // bands are.
        QTest::newRow("C not chosen") << 0 << 5 << 5 << 0;
        QTest::newRow("A not chosen") << 5 << 5 << 0 << 0;
    }
    void assetValueFollowsTheCubeBands()
    {
        QFETCH(int, c);
        QFETCH(int, i);
        QFETCH(int, a);
        QFETCH(int, value);
        QCOMPARE(assetValue(c, i, a), value);
    }

    void assetValueIsTheRoundedUpCubeRootEverywhere()
    {
        // Brute force over all 216 triples from 0 to 5 for each band. n is the smallest integer
        // with n³ ≥ c·i·a. For example, 3·3·1 = 9: 2³ = 8 < 9, so n = 3.
        for (int c = 0; c <= 5; ++c)
            for (int i = 0; i <= 5; ++i)
                for (int a = 0; a <= 5; ++a) {
                    const int product = c * i * a;
                    int n = 0;
                    while (n * n * n < product)
                        ++n;
                    // The message names the failing triple, because the loop gives no row names.
                    QVERIFY2(assetValue(c, i, a) == n, qPrintable(QStringLiteral("%1,%2,%3").arg(c).arg(i).arg(a)));
                }
    }

    void estimatedRiskColourAndThreshold_data()
    {
        QTest::addColumn<int>("av");
        QTest::addColumn<int>("tv");
        QTest::addColumn<int>("vv");
        QTest::addColumn<int>("risk");
        QTest::addColumn<bool>("red");
        QTest::newRow("nothing chosen") << 0 << 0 << 0 << 0 << false;
        // The threshold lies between 7 and 8: a sum of 7 stays green and needs no control, while 8
        // turns red.
        QTest::newRow("3+2+2 = 7 green") << 3 << 2 << 2 << 7 << false;
        QTest::newRow("3+3+2 = 8 red") << 3 << 3 << 2 << 8 << true;
        QTest::newRow("5+5+5") << 5 << 5 << 5 << 15 << true;
    }
    void estimatedRiskColourAndThreshold()
    {
        QFETCH(int, av);
        QFETCH(int, tv);
        QFETCH(int, vv);
        QFETCH(int, risk);
        QFETCH(bool, red);
        QCOMPARE(estimatedRisk(av, tv, vv), risk);
        QCOMPARE(needsControl(risk), red);
        // The estimated colour depends only on the threshold: pure red when a control is needed,
        // pure green otherwise.
        QCOMPARE(estimatedRiskColour(risk), red ? QColor(255, 0, 0) : QColor(0, 255, 0));
        // For these inputs the modified risk equals the estimated risk. The modified and initial
        // colours are fixed values that take no input.
        QCOMPARE(modifiedRisk(av, tv, vv), risk);
        QCOMPARE(modifiedRiskColour(), QColor(0, 192, 0));
        QCOMPARE(initialRiskColour(), QColor(255, 0, 0));
    }

    void wordsAreExact_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("word");
        QTest::newRow("threat 1") << int(WordScale::Threat) << 1 << "Very Low Threat";
        // Words are compared exactly, so the trailing blank here and the leading blank at 112 are
        // part of the expected text.
        QTest::newRow("threat 4, trailing blank") << int(WordScale::Threat) << 4 << "High Threat ";
        QTest::newRow("threat 5") << int(WordScale::Threat) << 5 << "Very High Threat";
        QTest::newRow("vulnerability 2") << int(WordScale::Vulnerability) << 2 << "Secure";
        QTest::newRow("vulnerability 3") << int(WordScale::Vulnerability) << 3 << "Medium level of Security";
        QTest::newRow("vulnerability 5") << int(WordScale::Vulnerability) << 5 << "Very Weak";
        QTest::newRow("modified threat 4") << int(WordScale::ModifiedThreat) << 4 << "High";
        QTest::newRow("modified vulnerability 2, leading blank")
            << int(WordScale::ModifiedVulnerability) << 2 << " Secure";
        QTest::newRow("modified vulnerability 1") << int(WordScale::ModifiedVulnerability) << 1 << "Very Secure";
    }
    void wordsAreExact()
    {
        QFETCH(int, scale);
        QFETCH(int, level);
        QFETCH(QString, word);
        QCOMPARE(wordFor(WordScale(scale), level).value_or(QStringLiteral("<none>")), word);
    }

    void levelsOutsideTheScaleHaveNoWord()
    {
        // 0, 6 and −1 are outside the levels 1–5 that the scale has words for.
        for (int level : { 0, 6, -1 })
            QVERIFY(!wordFor(WordScale::Threat, level).has_value());
    }

    void levelTextReadsAsANumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        // Empty text and a word such as "High" both read as 0; a leading blank before a digit is
        // accepted.
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("digit") << "3" << 3;
        QTest::newRow("blank first") << " 4" << 4;
        QTest::newRow("word") << "High" << 0;
    }
    void levelTextReadsAsANumber()
    {
        QFETCH(QString, text);
        QFETCH(int, level);
        QCOMPARE(levelOf(text), level);
    }
};

QTEST_GUILESS_MAIN(TestRiskModel)
#include "TestRiskModel.moc"
