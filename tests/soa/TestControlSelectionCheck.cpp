/*
 * Tests the control-selection check of SoaCommands. For each register row whose recommendation
 * equals a catalogue control's text as test::joinedControl builds it, the check marks that
 * control, puts the row's owner into its remarks and saves the project. Every test starts from a
 * new project file, a recorder of message boxes and a plain parent widget for SoaCommands. State
 * is checked in the open database or in a copy read back from disk. The last tests cover the two
 * commands around the check: the statement of applicability, which runs it before asking for the
 * report, and Process SOA, which asks a question before asking for justifications.
 */
#include "ControlSelectionCheck.h"
#include "MessageBoxes.h"
#include "SoaCommands.h"
#include "TestProjectData.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace korvane;
using namespace korvane::soa;
using test::controlState;
using test::joinedControl;

class TestControlSelectionCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // Records each message box instead of showing it; a scripted answer can be set for the next
    // one.
    std::unique_ptr<widgets::ScriptedMessageBoxes> messages;
    std::unique_ptr<QWidget> window;
    // cleanup resets soa first, then its parent window, then the fixture holding the session it
    // was built on.
    std::unique_ptr<SoaCommands> soa;
    QString path;

    // The database of the project the fixture holds open.
    store::ProjectDatabase* db() { return fx->db(); }
    // The asset ID doubles as the asset name; passing QVariant() as owner stores a null owner
    // rather than an empty string.
    void add(const QString& id, const QString& recommended, const QVariant& owner = QString())
    {
        QVERIFY(test::addRegisterRow(db(), QStringLiteral("Information"), id, id, recommended, owner));
    }
    // There must be exactly times messages, and each must be the unmatched notice with the same
    // title, icon and single OK button.
    void verifyUnmatchedMessageShown(int times)
    {
        QCOMPARE(messages->shown().size(), times);
        for (const auto& m : messages->shown()) {
            QCOMPARE(m.title, QStringLiteral("Korvane"));
            QCOMPARE(m.text, ControlSelectionCheck::unmatchedMessage());
            QCOMPARE(m.icon, QMessageBox::Information);
            QCOMPARE(m.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    void init()
    {
        fx = std::make_unique<test::ProjectFixture>();
        path = fx->newProject();
        messages = std::make_unique<widgets::ScriptedMessageBoxes>();
        window = std::make_unique<QWidget>();
        soa = std::make_unique<SoaCommands>(fx->session(), *messages, window.get());
    }
    void cleanup()
    {
        soa.reset();
        window.reset();
        fx.reset();
    }

    // Compared character for character, leading blank included, since the message-box checks
    // compare the recorded text with this value.
    void messageTextIsExact()
    {
        QCOMPARE(ControlSelectionCheck::unmatchedMessage(),
                 QStringLiteral(" PLEASE CHECK THE ISMS CONTROLS RECOMMENDED, POSSIBLY YOU HAVE NOT CHOOSEN THE "
                                "CONTROLS LISTED AS PER IS0/IEC 27001, EDIT THE LIST OF CONTROLS, IF CUSTOM CONTROL "
                                "NEED TO BE ADDED"));
    }

    // Control 5 starts marked and with a remark. A run over an empty register then shows no
    // message, leaves no control marked and keeps the remark, and the cleared mark reaches the
    // file.
    void emptyRegisterClearsEveryMarkAndKeepsRemarks()
    {
        {
            store::Recordset rs(db(), QStringLiteral("select * from control where ID = ?"), { 5 });
            QVERIFY(rs.Edit());
            // Field 4 is the mark that the "where status" query counts, and field 6 is what
            // controlState reads back as remarks.
            rs.setField(4, true);
            rs.setField(6, QStringLiteral("old owner"));
            QVERIFY(rs.Update());
        }
        soa->runControlSelectionCheck();
        QVERIFY(messages->shown().isEmpty());
        store::Recordset marked(db(), QStringLiteral("select * from control where status"));
        QCOMPARE(marked.RecordCount(), 0);
        QCOMPARE(controlState(db(), 5).remarks, QVariant(QStringLiteral("old owner")));
        auto back = test::readBack(path);
        QCOMPARE(controlState(back.get(), 5).status, QVariant(false));
    }

    void marksEachRecommendedControlWithTheLastOwner()
    {
        // Trace: I1 and I4 both recommend control 3, and the later row's owner wins. I2 (null) and
        // I3 (empty) are skipped silently. I5 marks control 93 with a null owner, which reads as
        // empty. marked counts controls, not rows: three rows match but only controls 3 and 93 are
        // marked, giving 2. Control 4 is recommended by no row and stays unmarked.
        add(QStringLiteral("I1"), joinedControl(db(), 3), QStringLiteral("first owner"));
        add(QStringLiteral("I2"), QString()); // no recommendation: skipped, no message
        add(QStringLiteral("I3"), QStringLiteral(""));
        add(QStringLiteral("I4"), joinedControl(db(), 3), QStringLiteral("later owner"));
        add(QStringLiteral("I5"), joinedControl(db(), 93), QVariant()); // null owner reads as empty
        const auto result = soa->runControlSelectionCheck();
        QVERIFY(messages->shown().isEmpty());
        QCOMPARE(result.marked, 2);
        auto back = test::readBack(path); // saved
        QCOMPARE(controlState(back.get(), 3).status, QVariant(true));
        QCOMPARE(controlState(back.get(), 3).remarks, QVariant(QStringLiteral("later owner")));
        QCOMPARE(controlState(back.get(), 93).status, QVariant(true));
        QCOMPARE(controlState(back.get(), 93).remarks, QVariant(QString()));
        QCOMPARE(controlState(back.get(), 4).status, QVariant(false));
        // A second run changes nothing and writes nothing.
        QCOMPARE(soa->runControlSelectionCheck().written, 0);
    }

    void ofTwoControlsWithTheSameReferenceTheFirstIsMarked()
    {
        // A custom control repeating the reference and name of control 3, further down the catalogue.
        {
            // Control 94 copies fields 1 to 3 of control 3, so both give the same joined text;
            // only control 3, the one earlier in the catalogue, may be marked.
            store::Recordset third(db(), QStringLiteral("select * from control where ID = ?"), { 3 });
            store::Recordset rs(db(), QStringLiteral("select * from control"));
            QVERIFY(rs.AddNew());
            rs.setField(0, 94);
            rs.setField(1, third.text(1));
            rs.setField(2, third.text(2));
            rs.setField(3, third.text(3));
            rs.setField(4, false);
            QVERIFY(rs.Update());
        }
        add(QStringLiteral("I1"), joinedControl(db(), 3), QStringLiteral("owner"));
        soa->runControlSelectionCheck();
        QVERIFY(messages->shown().isEmpty());
        QCOMPARE(controlState(db(), 3).status, QVariant(true));
        QCOMPARE(controlState(db(), 3).remarks, QVariant(QStringLiteral("owner")));
        QCOMPARE(controlState(db(), 94).status, QVariant(false));
    }

    // The first unmatched recommendation is told once; it treats nothing, and the rows after it still
    // count (a typo in one row once left the controls of every later row unmarked).
    void anUnmatchedRecommendationIsToldAndTheOtherRowsStillCount_data()
    {
        // Three ways a recommendation can fail: the literal None, the text of control 10 in
        // capitals, and a reference absent from the catalogue.
        QTest::addColumn<QString>("unmatched");
        QTest::newRow("None") << "None";
        QTest::newRow("letter case differs") << "upper";
        QTest::newRow("not in the catalogue") << "A.9.9:Invented control";
    }
    void anUnmatchedRecommendationIsToldAndTheOtherRowsStillCount()
    {
        QFETCH(QString, unmatched);
        if (unmatched == QLatin1String("upper"))
            unmatched = joinedControl(db(), 10).toUpper();
        add(QStringLiteral("I1"), joinedControl(db(), 1), QStringLiteral("o1"));
        // I2 sits between two good rows: I1 and I3 must still mark controls 1 and 2, and the
        // message comes only once.
        add(QStringLiteral("I2"), unmatched, QStringLiteral("o2"));
        add(QStringLiteral("I3"), joinedControl(db(), 2), QStringLiteral("o3"));
        const auto result = soa->runControlSelectionCheck();
        QVERIFY(result.unmatched);
        verifyUnmatchedMessageShown(1);
        QCOMPARE(controlState(db(), 1).status, QVariant(true));
        QCOMPARE(controlState(db(), 2).status, QVariant(true));
        QCOMPARE(controlState(db(), 10).status, QVariant(false));
    }

    void looksAtNoMoreThan140Controls()
    {
        // A custom catalogue past 140 rows.
        {
            // Adds 48 custom rows with IDs 94 to 141. A recommendation of C.140 matches silently,
            // while one of C.141 is reported as unmatched and leaves control 141 unmarked.
            store::Recordset rs(db(), QStringLiteral("select * from control"));
            for (int id = 94; id <= 141; ++id) {
                rs.AddNew();
                rs.setField(0, id);
                rs.setField(1, QStringLiteral("C.%1").arg(id));
                rs.setField(2, QStringLiteral("Custom control %1").arg(id));
                rs.setField(3, QStringLiteral("4"));
                rs.setField(4, false);
                QVERIFY(rs.Update());
            }
        }
        add(QStringLiteral("I1"), QStringLiteral("C.140:Custom control 140"));
        soa->runControlSelectionCheck();
        QVERIFY(messages->shown().isEmpty());
        QCOMPARE(controlState(db(), 140).status, QVariant(true));
        // The second run also sees I1 again, yet only one message is counted, so the still-matched
        // row raises nothing.
        add(QStringLiteral("I2"), QStringLiteral("C.141:Custom control 141"));
        soa->runControlSelectionCheck();
        verifyUnmatchedMessageShown(1);
        QCOMPARE(controlState(db(), 141).status, QVariant(false));
    }

    void soaCommandChecksThenAsksForTheReport()
    {
        add(QStringLiteral("I1"), QStringLiteral("None"));
        // The unmatched message does not stop the command: the report is still requested once
        // after it.
        QSignalSpy report(soa.get(), &SoaCommands::soaReportRequested);
        soa->statementOfApplicability();
        verifyUnmatchedMessageShown(1);
        QCOMPARE(report.count(), 1); // the message does not stop the command
    }

    void processSoaAsksFirst_data()
    {
        // Only OK lets Process SOA go on to request the omission justification; Cancel emits
        // nothing.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("opened");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << 0;
        QTest::newRow("OK") << int(QMessageBox::Ok) << 1;
    }
    void processSoaAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, opened);
        add(QStringLiteral("I1"), QStringLiteral("None")); // Process SOA does not run the check
        QSignalSpy justification(soa.get(), &SoaCommands::omissionJustificationRequested);
        // The answer must be scripted before processSoa shows its question.
        messages->setNextAnswer(QMessageBox::StandardButton(answer));
        soa->processSoa();
        QCOMPARE(messages->shown().size(), 1);
        QCOMPARE(messages->shown().first().text,
                 QStringLiteral("Would you like to proceed to enter reason for exculding few of the controls"));
        QCOMPARE(messages->shown().first().buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(justification.count(), opened);
    }
};

QTEST_MAIN(TestControlSelectionCheck)
#include "TestControlSelectionCheck.moc"
