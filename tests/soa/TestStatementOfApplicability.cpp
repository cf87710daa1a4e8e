/*
 * Checks which catalogue controls are applicable, what is recorded for each control and for the
 * statement, and how the SoaWindow records it, on a fresh project for each test. Register rows and
 * ticked reasons feed Applicability::read and ControlSelectionCheck::run, and their marks are
 * compared with each control's stored state. The window is driven through its named child widgets,
 * and every edit is read back from the project file. init builds a new ProjectFixture and new
 * scripted message boxes, and cleanup drops the fixture, so nothing carries from one test to the
 * next. The window is opened only after the selection check has run, so the marks it shows are
 * current.
 */
#include "Applicability.h"
#include "ControlSelectionCheck.h"
#include "FileDialogs.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "OmissionJustification.h"
#include "ProjectTree.h"
#include "ProjectTreeWindow.h"
#include "Recordset.h"
#include "SoaRecords.h"
#include "SoaWindow.h"
#include "TestProjectData.h"
#include "TestSupport.h"
#include "Workbench.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

using namespace korvane;
using soa::Applicability;
using soa::SoaRecords;
using soa::SoaWindow;

namespace
{

// Controls of the catalogue by their position (and ID).
constexpr int Recommended = 15; // A.5.15 Access control
// Included is ticked by a reason only, Both is recommended by a row and ticked, and Neither has
// neither; Neither + 1 is used below as the next control of the catalogue.
constexpr int Included = 20;
constexpr int Both = 23;
constexpr int Neither = 30;

} // namespace

// The Statement of Applicability: the one rule of applicability, what the user records per control
// and for the statement, and the window that records it.
class TestStatementOfApplicability : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // Records each message box the code under test shows, so a test can check what was shown
    // without a user.
    std::unique_ptr<widgets::ScriptedMessageBoxes> messages;
    // File of the project made in init; it is reopened separately to see what reached the disk.
    QString path;

    store::ProjectDatabase* db() { return fx->db(); }
    // Linear search of the state's controls by ID; a missing ID stops the whole run with qFatal,
    // because there is no control to return a reference to.
    const Applicability::Control& control(const Applicability::State& state, int id)
    {
        for (const Applicability::Control& c : state.controls) {
            if (c.id == id)
                return c;
        }
        qFatal("no control %d", id);
    }
    // Ticking the Business reason makes the control applicable; QVERIFY in a helper returns only
    // from the helper on failure, so the calling test carries on.
    void include(int id) { QVERIFY(SoaRecords::set(db(), id, SoaRecords::Field::Business, true, nullptr)); }
    std::unique_ptr<SoaWindow> openWindow()
    {
        // The selection check has to run first so the marks the window reads are up to date; if
        // its result says it did not run, the run stops.
        if (!soa::ControlSelectionCheck::run(db()).ran)
            qFatal("the control selection check did not run");
        auto window = std::make_unique<SoaWindow>(fx->session(), *messages);
        window->show();
        return window;
    }
    // Looks a child widget up by type and object name; if none is found the run stops, so a
    // renamed widget shows up at once.
    template <typename T> static T* field(QWidget* window, const char* name)
    {
        T* w = window->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no field %s", name);
        return w;
    }
    // setText does not emit editingFinished, which is the signal the field stores on, so the
    // signal is emitted by hand.
    static void finishEditing(QLineEdit* edit, const QString& text)
    {
        edit->setText(text);
        Q_EMIT edit->editingFinished();
    }
    // The soa_control record of a control, as the file holds it.
    QVariantList storedRecord(int id)
    {
        // readBack opens the file at path apart from the fixture's connection, so only what was
        // written to the file is seen.
        auto back = test::readBack(path);
        store::Recordset rs(back.get(), QStringLiteral("select * from soa_control where control_id = ?"), { id });
        QVariantList fields;
        // When no row matches, Eof ends the loop at once and the list is empty; otherwise the
        // first row's fields are taken in column order.
        for (int i = 0; !rs.Eof() && i < rs.fieldCount(); ++i)
            fields << rs.Fields(i);
        return fields;
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    void init()
    {
        fx = std::make_unique<test::ProjectFixture>();
        // newProject creates the project, leaves it open in the fixture and returns its file path.
        path = fx->newProject();
        messages = std::make_unique<widgets::ScriptedMessageBoxes>();
    }
    void cleanup() { fx.reset(); }

    // A control is applicable when a register row recommends it or a reason of the user's includes it.
    void oneRuleOfApplicability()
    {
        // I1 recommends the Recommended control and names an owner; I2 recommends Both, so Both is
        // applicable by a row and by a reason.
        QVERIFY(test::addRegisterRow(db(), QStringLiteral("Information"), QStringLiteral("I1"), QStringLiteral("CRM"),
                                     test::joinedControl(db(), Recommended), QStringLiteral("Head of Sales")));
        QVERIFY(test::addRegisterRow(db(), QStringLiteral("Information"), QStringLiteral("I2"), QStringLiteral("ERP"),
                                     test::joinedControl(db(), Both)));
        include(Included);
        include(Both);
        const auto state = Applicability::read(db());
        QVERIFY(state);
        // The catalogue has 93 controls, and each of them is in the state whether it is applicable
        // or not.
        QCOMPARE(state->controls.size(), size_t(93));
        const QList<QPair<int, bool>> cases
            = { { Recommended, true }, { Included, true }, { Both, true }, { Neither, false } };
        // The check writes each control's applicability mark to its status, which controlState
        // reads below.
        soa::ControlSelectionCheck::run(db());
        for (const auto& [id, applicable] : cases) {
            QCOMPARE(control(*state, id).applicable(), applicable);
            // The mark the tree, the omission walk and the reports read is the same.
            QCOMPARE(test::controlState(db(), id).status, QVariant(applicable));
        }
        // Only I1 recommends that control; Included has no recommending row at all.
        QCOMPARE(control(*state, Recommended).recommendedBy, QStringList{ "I1" });
        QVERIFY(!control(*state, Included).recommendedBy.size());
        // A ticked reason marks the control at once; untied, the mark goes.
        QVERIFY(SoaRecords::set(db(), Neither, SoaRecords::Field::Legal, true, nullptr));
        QCOMPARE(test::controlState(db(), Neither).status, QVariant(true));
        QVERIFY(SoaRecords::set(db(), Neither, SoaRecords::Field::Legal, false, nullptr));
        QCOMPARE(test::controlState(db(), Neither).status, QVariant(false));
    }

    // A typed reason is never overwritten or erased by the check or a risk row, and no owner name
    // ever stands as a reason.
    void aTypedReasonOutlivesTheRegister()
    {
        // The reason is typed before any register row exists, so the check finds it already set.
        QVERIFY(SoaRecords::set(db(), Neither, SoaRecords::Field::ExclusionReason, QStringLiteral("No such assets"),
                                nullptr));
        QVERIFY(test::addRegisterRow(db(), QStringLiteral("Information"), QStringLiteral("I1"), QStringLiteral("CRM"),
                                     test::joinedControl(db(), Neither), QStringLiteral("Head of Operations")));
        soa::ControlSelectionCheck::run(db());
        // The check puts the row's owner into the control's remarks, never into its exclusion
        // reason.
        QCOMPARE(test::controlState(db(), Neither).remarks, QVariant(QStringLiteral("Head of Operations")));
        {
            // Points row I1 at another control, so no row recommends Neither any more; the column
            // written is the one that holds the joined control text.
            store::Recordset row(db(), QStringLiteral("select * from master where asset_id = ?"), { "I1" });
            QVERIFY(row.Edit() && row.setField(14, test::joinedControl(db(), Recommended)) && row.Update());
        }
        // Opening the window runs the selection check again, which is the second chance for the
        // reason to be overwritten.
        const auto window = openWindow();
        const auto state = Applicability::read(db());
        QVERIFY(!control(*state, Neither).applicable());
        QCOMPARE(control(*state, Neither).exclusionReason, QStringLiteral("No such assets"));
        // Neither sits at catalogue position 30, so its reference is A.5.30.
        QVERIFY(window->showControl(QStringLiteral("A.5.30")));
        QCOMPARE(field<QPlainTextEdit>(window.get(), "exclusionReason")->toPlainText(),
                 QStringLiteral("No such assets"));
        QVERIFY(!window->statusText().contains(QStringLiteral("Head of Operations")));
    }

    // Every change in the window is stored at once and read back from the file.
    void everyEditIsStoredAtOnce()
    {
        auto window = openWindow();
        QCOMPARE(window->objectName(), QStringLiteral("soaDetails"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Statement of Applicability"));
        // showControl takes an ID here and a reference such as A.5.30 in the test above.
        QVERIFY(window->showControl(qint64(Neither)));
        field<QCheckBox>(window.get(), "contractual")->click();
        auto* status = field<QComboBox>(window.get(), "implementation");
        // setCurrentIndex does not emit activated, the signal of a user's choice, so it is emitted
        // as well; index 3 is Planned.
        status->setCurrentIndex(3);
        Q_EMIT status->activated(3); // Planned
        finishEditing(field<QLineEdit>(window.get(), "owner"), QStringLiteral("Ivana Horvat"));
        finishEditing(field<QLineEdit>(window.get(), "targetDate"), QStringLiteral("2027-03-31"));
        finishEditing(field<QLineEdit>(window.get(), "evidence"), QStringLiteral("ISMS-POL-07"));
        // No message box was shown, so none of these edits was refused.
        QVERIFY(messages->shown().isEmpty());
        const QVariantList stored = storedRecord(Neither);
        // The soa_control record has ten columns, read here by position: 2 contractual, 5
        // implementation, 6 owner, 7 target date, 8 evidence and 9 exclusion reason.
        QCOMPARE(stored.size(), 10);
        QCOMPARE(stored.at(2).toBool(), true);
        QCOMPARE(stored.at(5).toString(), QStringLiteral("Planned"));
        QCOMPARE(stored.at(6).toString(), QStringLiteral("Ivana Horvat"));
        QCOMPARE(stored.at(7).toString(), QStringLiteral("2027-03-31"));
        QCOMPARE(stored.at(8).toString(), QStringLiteral("ISMS-POL-07"));
        // Ticking the contractual reason made the control applicable, and that mark also reached
        // the file.
        QCOMPARE(test::controlState(test::readBack(path).get(), Neither).status, QVariant(true));

        // A date that is none is refused, and the stored one stays.
        finishEditing(field<QLineEdit>(window.get(), "targetDate"), QStringLiteral("31/03/2027"));
        // The first message shown is the bad-date notice, an information box with only an OK
        // button.
        test::verifyMessage(*messages, 0, SoaWindow::badDateMessage(), QMessageBox::Information, QMessageBox::Ok);
        QCOMPARE(storedRecord(Neither).value(7).toString(), QStringLiteral("2027-03-31"));

        // An excluded control's reason, stored when the user leaves it.
        QVERIFY(window->showControl(qint64(Neither + 1)));
        // Control 31 is excluded, so its reason field is enabled.
        auto* reason = field<QPlainTextEdit>(window.get(), "exclusionReason");
        QVERIFY(reason->isEnabled());
        // Focus only moves within an active window, and the reason is stored when focus leaves it,
        // so the window is made active first.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        reason->setFocus();
        reason->setPlainText(QStringLiteral("Not in scope: no development"));
        field<QLineEdit>(window.get(), "owner")->setFocus();
        QCOMPARE(storedRecord(Neither + 1).value(9).toString(), QStringLiteral("Not in scope: no development"));

        // The statement's own record.
        finishEditing(field<QLineEdit>(window.get(), "preparedBy"), QStringLiteral("Ana Kovač, ISMS manager"));
        finishEditing(field<QLineEdit>(window.get(), "approvedBy"), QStringLiteral("Board of directors"));
        finishEditing(field<QLineEdit>(window.get(), "version"), QStringLiteral("1.2"));
        finishEditing(field<QLineEdit>(window.get(), "approvalDate"), QStringLiteral("2026-12-01"));
        auto back = test::readBack(path);
        const SoaRecords::Document document = SoaRecords::document(back.get());
        QCOMPARE(document.preparedBy, QStringLiteral("Ana Kovač, ISMS manager"));
        QCOMPARE(document.approvedBy, QStringLiteral("Board of directors"));
        QCOMPARE(document.version, QStringLiteral("1.2"));
        QCOMPARE(document.approvalDate, QStringLiteral("2026-12-01"));
    }

    // Each row pairs an index of the filter combo with the number of control rows left visible
    // under it, given the data filtersAndCounts sets up.
    void filtersAndCounts_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("shown");
        QTest::newRow("all") << 0 << 93;
        // Three applicable controls: Recommended through row I1, and Included and Both through
        // reasons.
        QTest::newRow("applicable") << 1 << 3;
        // 93 − 3 = 90 excluded; Neither has a reason and Neither + 1's reason is only blanks, so
        // 89 of them lack one.
        QTest::newRow("excluded") << 2 << 90;
        QTest::newRow("excluded without a reason") << 3 << 89;
        // Only Included is recorded as Implemented.
        QTest::newRow("implemented") << 4 << 1;
        // Recommended and Both are applicable and have no implementation status recorded.
        QTest::newRow("not recorded") << 8 << 2;
    }
    // The list shows what the filter asks for; the status bar counts add up to the catalogue.
    void filtersAndCounts()
    {
        QFETCH(int, filter);
        QFETCH(int, shown);
        QVERIFY(test::addRegisterRow(db(), QStringLiteral("Information"), QStringLiteral("I1"), QStringLiteral("CRM"),
                                     test::joinedControl(db(), Recommended)));
        // I2 names a control that the catalogue lacks, so it recommends nothing.
        QVERIFY(test::addRegisterRow(db(), QStringLiteral("Information"), QStringLiteral("I2"), QStringLiteral("ERP"),
                                     QStringLiteral("A.8.99:No such control")));
        include(Included);
        include(Both);
        QVERIFY(
            SoaRecords::set(db(), Included, SoaRecords::Field::Implementation, QStringLiteral("Implemented"), nullptr));
        QVERIFY(SoaRecords::set(db(), Neither, SoaRecords::Field::ExclusionReason, QStringLiteral("Out of scope"),
                                nullptr));
        // A reason made only of blanks counts as no reason.
        QVERIFY(SoaRecords::set(db(), Neither + 1, SoaRecords::Field::ExclusionReason, QStringLiteral("   "), nullptr));
        auto window = openWindow();
        // Setting the index from code has to be enough for the filter to apply.
        field<QComboBox>(window.get(), "filter")->setCurrentIndex(filter);
        int visible = 0;
        QTreeView* view = window->list();
        // The model has two levels, themes at the top and controls under them; only control rows
        // are counted.
        for (int theme = 0; theme < view->model()->rowCount(); ++theme) {
            const QModelIndex parent = view->model()->index(theme, 0);
            for (int row = 0; row < view->model()->rowCount(parent); ++row)
                visible += view->isRowHidden(row, parent) ? 0 : 1;
        }
        QCOMPARE(visible, shown);
        // The counts do not depend on the filter: 3 + 1 + 89 = 93, and the implementation counts
        // add up to the 3 applicable controls.
        QCOMPARE(window->statusText(),
                 QStringLiteral("Applicable: 3 · excluded with a reason: 1 · excluded without one: 89 · Implemented: 1 "
                                "· Partially implemented: 0 · Planned: 0 · Not implemented: 0 · Not recorded: 2"));
        // The row that recommends a control the catalogue lacks treats nothing, and is named.
        auto* unmatched = field<QLabel>(window.get(), "unmatched");
        QVERIFY(unmatched->isVisible());
        QVERIFY(unmatched->text().contains(QStringLiteral("I2 (\"A.8.99:No such control\")")));
        // Searching by reference or words.
        field<QComboBox>(window.get(), "filter")->setCurrentIndex(0);
        field<QLineEdit>(window.get(), "search")->setText(QStringLiteral("access control"));
        // Controls sit under theme 0 in catalogue order, so control N is row N − 1; A.5.15 Access
        // control matches the words and A.5.30 does not.
        QVERIFY(!view->isRowHidden(Recommended - 1, view->model()->index(0, 0)));
        QVERIFY(view->isRowHidden(Neither - 1, view->model()->index(0, 0)));
    }

    // The omission walk asks only about excluded controls, and again about a reason of blanks.
    void theOmissionWalkAsksAboutExcludedControlsOnly()
    {
        // Every control above ID 3 is marked applicable directly in the table, which leaves
        // controls 1 to 3 as the only ones the walk could ask about.
        QCOMPARE(sqlite3_exec(db()->handle(), "UPDATE control SET status = 1 WHERE ID > 3", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        include(1); // ticked, so applicable: never asked about
        soa::ControlSelectionCheck::run(db());
        // Control 2's reason holds only a space and a tab, so it still counts as missing.
        QVERIFY(SoaRecords::set(db(), 2, SoaRecords::Field::ExclusionReason, QStringLiteral(" \t "), nullptr));
        soa::OmissionJustification walk(fx->session(), *messages);
        // The first control asked about is 2, because control 1 is applicable and is skipped.
        auto* id = walk.findChild<QLineEdit*>(QStringLiteral("Text4"));
        QCOMPARE(id->text(), QStringLiteral("2"));
        QVERIFY(walk.findChild<QPushButton*>(QStringLiteral("Command2"))->isVisibleTo(&walk));
    }

    // From the Databases menu, and from a control double-clicked in the project tree, at that control.
    void theWindowOpensFromTheMenuAndTheTree()
    {
        // The workbench is built on the fixture's session, so its commands act on the open
        // project.
        widgets::ScriptedFileDialogs dialogs;
        shell::Workbench workbench(fx->session(), *messages, dialogs, test::programDir());
        workbench.mainWindow().show();
        workbench.mainWindow().enableProjectCommands();
        // SD is the key of the command behind the menu entry.
        QAction* menu = workbench.mainWindow().command(QStringLiteral("SD"));
        QVERIFY(menu && menu->isEnabled());
        QCOMPARE(menu->text(), QStringLiteral("Statement of Applicability &details..."));
        QVERIFY(!menu->shortcut().isEmpty());
        QString shownControl;
        // Each time the modal window named soaDetails appears, this notes the reference of the
        // control it opened at and closes it; answered() counts the times.
        test::ModalAnswer answer(QStringLiteral("soaDetails"), [&](QWidget* w) {
            auto* window = static_cast<SoaWindow*>(w);
            shownControl = window->currentControl() ? window->currentControl()->ref : QString();
            window->reject();
        });
        menu->trigger();
        QCOMPARE(answer.answered(), 1);
        // From the menu, the window opens at the first control of the catalogue.
        QCOMPARE(shownControl, QStringLiteral("A.5.1"));

        workbench.projectTree().showModeless();
        QTreeWidget* tree = workbench.projectTree().window()->treeView();
        // The tree labels each control with its joined control text, so an exact, recursive match
        // finds exactly one item.
        const QList<QTreeWidgetItem*> found
            = tree->findItems(test::joinedControl(db(), Recommended), Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        // A double-click opens the window again, this time at the clicked control.
        Q_EMIT tree->itemDoubleClicked(found.first(), 0);
        QCOMPARE(answer.answered(), 2);
        QCOMPARE(shownControl, QStringLiteral("A.5.15"));
    }
};

QTEST_MAIN(TestStatementOfApplicability)
#include "TestStatementOfApplicability.moc"
