/*
 * Tests the window that walks through the controls marked not applicable, in table order, and asks
 * for a reason for omitting each one. Each test uses makeWalk to choose which of the four controls
 * in WalkIds are not applicable and what reason each already has, then opens the window over a
 * shown owner widget. It drives the window by object name: N&ext (Command1) moves to the next
 * control still without a reason, Sa&ve (Command2) stores the reason typed in Text3, and La&ter
 * (Command3) closes it. Reasons are stored in soa_control through SoaRecords, apart from the
 * control rows, and are checked in a copy read back from the file.
 */
#include "MessageBoxes.h"
#include "OmissionJustification.h"
#include "Recordset.h"
#include "SoaRecords.h"
#include "TestProjectData.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace korvane;
using korvane::soa::OmissionJustification;
using korvane::store::Recordset;

namespace
{

// The controls a walk is made of, in table order, with applicable controls between them.
constexpr int WalkIds[] = { 3, 17, 40, 93 };

} // namespace

class TestOmissionJustification : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // Records each message box, so tests can count messages and check their text, icon and
    // buttons.
    std::unique_ptr<widgets::ScriptedMessageBoxes> messages;
    std::unique_ptr<QWidget> owner;
    // Built anew by openForm; the modal test creates its own instance instead.
    std::unique_ptr<OmissionJustification> form;
    // Path of the project file, used to read back what reached disk.
    QString path;

    // Leaves exactly the first reasons.size() controls of WalkIds not applicable, each with its
    // reason for exclusion (a null text: none recorded); every other control is applicable.
    void makeWalk(const QStringList& reasons)
    {
        // Guards the index into WalkIds: at most four controls can be left not applicable.
        QVERIFY(reasons.size() <= int(std::size(WalkIds)));
        // One statement, run straight on the SQLite handle, marks every control applicable before
        // the walk controls are cleared one by one. Example: makeWalk({"a", QString()}) leaves
        // controls 3 and 17 not applicable, 3 with reason a and 17 with none, while 40 and 93 stay
        // applicable.
        QCOMPARE(sqlite3_exec(fx->db()->handle(), "UPDATE control SET status = 1", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        for (int i = 0; i < reasons.size(); ++i) {
            Recordset rs(fx->db(), QStringLiteral("select * from control where ID = ?"), { WalkIds[i] });
            QVERIFY(rs.Edit());
            QVERIFY(rs.setField(4, false));
            QVERIFY(rs.Update());
            // Only a null text skips the store; an empty but non-null string would still be stored
            // as a reason.
            if (!reasons.at(i).isNull())
                QVERIFY(soa::SoaRecords::set(fx->db(), WalkIds[i], soa::SoaRecords::Field::ExclusionReason,
                                             reasons.at(i), nullptr));
        }
    }
    void openForm(store::ProjectSession& session)
    {
        // The session is a parameter so a test can hand in one with no project open; waiting until
        // the window is exposed makes the visibility and focus checks meaningful.
        form = std::make_unique<OmissionJustification>(session, *messages, owner.get());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    template <typename W> W* field(const char* name) const
    {
        // A missing name aborts the whole run with qFatal, because QVERIFY cannot be used in a
        // function that returns a value.
        W* w = form->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no field %s", name);
        return w;
    }
    QString text(const char* name) const
    {
        // Tries a line edit first and falls back to a plain text box, which must then exist.
        if (auto* line = form->findChild<QLineEdit*>(QLatin1String(name)))
            return line->text();
        return field<QPlainTextEdit>(name)->toPlainText();
    }
    void typeReason(const QString& reason) { field<QPlainTextEdit>("Text3")->setPlainText(reason); }
    void click(const char* name) { field<QPushButton>(name)->click(); }
    // Sa&ve is visible exactly while the window waits for a reason for the shown control, so its
    // visibility stands for that state.
    bool awaitingReason() const { return field<QPushButton>("Command2")->isVisible(); }
    // The window shows the control at position index of the walk, as stored.
    void verifyShowsControl(int index)
    {
        // Text4 must hold the control's ID, and Text1 and Text2 its fields 1 and 2 as the database
        // holds them.
        Recordset rs(fx->db(), QStringLiteral("select * from control where ID = ?"), { WalkIds[index] });
        QCOMPARE(text("Text4"), QString::number(WalkIds[index]));
        QCOMPARE(text("Text1"), rs.text(1));
        QCOMPARE(text("Text2"), rs.text(2));
    }
    // Every control row of the project file, every column.
    static QList<QVariantList> controlRows(store::ProjectDatabase* db)
    {
        // Whole rows are compared, so a change to a control row in any column fails the test.
        QList<QVariantList> rows;
        for (Recordset rs(db, QStringLiteral("select * from control")); !rs.Eof(); rs.MoveNext()) {
            QVariantList row;
            for (int i = 0; i < rs.fieldCount(); ++i)
                row << rs.Fields(i);
            rows << row;
        }
        return rows;
    }
    // The reason for excluding the control as the file holds it; null when none is recorded.
    static QVariant reasonOf(store::ProjectDatabase* db, int id)
    {
        Recordset rs(db, QStringLiteral("select * from soa_control where control_id = ?"), { id });
        return rs.Eof() ? QVariant() : rs.Fields(9);
    }
    QVariant storedReason(int id)
    {
        // Reads a fresh copy from the file, so only saved reasons are seen.
        auto back = test::readBack(path);
        return reasonOf(back.get(), id);
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    void init()
    {
        fx = std::make_unique<test::ProjectFixture>();
        path = fx->newProject();
        messages = std::make_unique<widgets::ScriptedMessageBoxes>();
        owner = std::make_unique<QWidget>();
        // The owner is shown at a fixed place so the modal test can check that the window is
        // centred on it.
        owner->setGeometry(100, 80, 1000, 700);
        owner->show();
    }
    void cleanup()
    {
        // The form goes first, then the owner and the fixture it was built with.
        form.reset();
        owner.reset();
        fx.reset();
    }

    void theWindowAndItsControls()
    {
        // One control without a reason, so the window opens awaiting one.
        makeWalk({ QString() });
        openForm(fx->session());
        QCOMPARE(form->objectName(), QStringLiteral("Form3"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Justification for omission of controls"));
        QCOMPARE(field<QLabel>("Label1")->text(), QStringLiteral("Justification for excluding security controls"));
        QCOMPARE(field<QLabel>("Label2")->text(), QStringLiteral("Control ID:"));
        QCOMPARE(field<QLabel>("Label3")->text(), QStringLiteral("Control Description:"));
        QCOMPARE(field<QLabel>("Label4")->text(), QStringLiteral("State reson for omission of the control"));
        QCOMPARE(field<QPushButton>("Command1")->text(), QStringLiteral("N&ext"));
        QCOMPARE(field<QPushButton>("Command2")->text(), QStringLiteral("Sa&ve"));
        QCOMPARE(field<QPushButton>("Command3")->text(), QStringLiteral("La&ter"));
        auto* reason = field<QPlainTextEdit>("Text3");
        QCOMPARE(reason->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(reason->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // Text4 stays hidden even though verifyShowsControl reads the ID from it.
        QVERIFY(!field<QLineEdit>("Text4")->isVisible());
        // The note is for an empty walk and stays hidden while there is a control to show.
        QVERIFY(!field<QLabel>("noControlNote")->isVisible());

        // "Sa&ve" lies over "N&ext": same place, and a click there reaches "Sa&ve".
        auto* next = field<QPushButton>("Command1");
        auto* save = field<QPushButton>("Command2");
        QVERIFY(save->isVisible());
        QCOMPARE(save->geometry(), next->geometry());
        // childAt returns the topmost child, so finding Sa&ve at the centre of N&ext proves it
        // lies on top.
        QCOMPARE(save->parentWidget()->childAt(next->geometry().center()), save);
    }

    void opensOnTheFirstControlOfTheWalk_data()
    {
        QTest::addColumn<QStringList>("walk");
        QTest::addColumn<bool>("awaiting");
        // awaiting is true only when the first control has no reason; a reason of several lines is
        // shown as stored.
        QTest::newRow("first without a reason") << QStringList{ QString(), QStringLiteral("b") } << true;
        QTest::newRow("first with a reason") << QStringList{ QStringLiteral("a"), QString() } << false;
        QTest::newRow("first with a reason of several lines")
            << QStringList{ QStringLiteral("line one\nline two"), QString() } << false;
    }
    void opensOnTheFirstControlOfTheWalk()
    {
        QFETCH(QStringList, walk);
        QFETCH(bool, awaiting);
        makeWalk(walk);
        openForm(fx->session());
        verifyShowsControl(0);
        QCOMPARE(text("Text3"), walk.first().isNull() ? QString() : walk.first());
        QCOMPARE(awaitingReason(), awaiting);
        QVERIFY(field<QPushButton>("Command1")->isEnabled());
        // While a reason is awaited, focus is already in the reason box.
        if (awaiting)
            QCOMPARE(form->focusWidget(), field<QPlainTextEdit>("Text3"));
        QVERIFY(messages->shown().isEmpty());
    }

    // "N&ext" pressed twice: it starts at the control it stands on, so the second press changes
    // nothing whatever the walk.
    void nextStopsAtTheFirstControlWithoutAReason_data()
    {
        QTest::addColumn<QStringList>("walk");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("awaiting");
        const QString none;
        // Traces: a, b, none, none stops on index 2, the first without a reason, and the second
        // press stays there because index 2 still has none. A draft typed on index 0 is dropped,
        // and the search from 0 finds index 0 still without a reason. A reason of blanks counts as
        // none, so the walk stops on index 1. When all three have reasons, the walk ends on the
        // last, not awaiting.
        QTest::newRow("goes past controls with a reason")
            << QStringList{ QStringLiteral("a"), QStringLiteral("b"), none, none } << QString() << 2 << true;
        QTest::newRow("unsaved text dropped, same control again")
            << QStringList{ none, none } << QStringLiteral("draft reason") << 0 << true;
        QTest::newRow("a reason of blanks is no reason")
            << QStringList{ QStringLiteral("a"), QStringLiteral(" \t\n "), none } << QString() << 1 << true;
        QTest::newRow("all have a reason: ends on the last")
            << QStringList{ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") } << QString() << 2 << false;
    }
    void nextStopsAtTheFirstControlWithoutAReason()
    {
        QFETCH(QStringList, walk);
        QFETCH(QString, typed);
        QFETCH(int, shown);
        QFETCH(bool, awaiting);
        makeWalk(walk);
        const auto before = controlRows(fx->db());
        openForm(fx->session());
        // The draft is never saved, so N&ext must drop it.
        if (!typed.isEmpty())
            typeReason(typed);
        for (int press = 0; press < 2; ++press) {
            click("Command1");
            verifyShowsControl(shown);
            // The reason box shows the stored reason of the control now shown, or nothing.
            QCOMPARE(text("Text3"), walk.at(shown).isNull() ? QString() : walk.at(shown));
            QCOMPARE(awaitingReason(), awaiting);
            if (awaiting)
                QCOMPARE(form->focusWidget(), field<QPlainTextEdit>("Text3"));
        }
        QVERIFY(messages->shown().isEmpty());
        // Pressing N&ext writes nothing: the control rows in the file match those taken before the
        // window opened.
        QCOMPARE(controlRows(test::readBack(path).get()), before);
    }

    void saveStoresTheReasonAlone_data()
    {
        QTest::addColumn<QString>("reason");
        // Reasons with line breaks, quotes and surrounding blanks must be stored exactly as typed.
        QTest::newRow("one line") << QStringLiteral("Not relevant to our business");
        QTest::newRow("several lines") << QStringLiteral("No teleworking.\nNo mobile devices.\n\n  See policy P-4\n");
        QTest::newRow("quotes") << QStringLiteral("The supplier's \"cloud\" is out of scope");
        QTest::newRow("blanks around") << QStringLiteral("  kept as typed ");
    }
    void saveStoresTheReasonAlone()
    {
        QFETCH(QString, reason);
        makeWalk({ QString(), QString() });
        // The reason is kept apart from the control: its row stays as it was.
        const auto expected = controlRows(fx->db());
        openForm(fx->session());
        // What the two boxes above show can be typed over; it is not stored.
        field<QLineEdit>("Text1")->setText(QStringLiteral("X.99"));
        field<QLineEdit>("Text2")->setText(QStringLiteral("typed over"));
        typeReason(reason);
        // A good save shows no message here, because the walk has a second control and so is not
        // yet complete.
        click("Command2");
        QVERIFY(messages->shown().isEmpty());
        QVERIFY(!awaitingReason());
        QCOMPARE(text("Text4"), QString::number(WalkIds[0])); // the saved control stays shown
        QCOMPARE(text("Text3"), reason);
        QCOMPARE(controlRows(test::readBack(path).get()), expected);
        QCOMPARE(storedReason(WalkIds[0]), QVariant(reason));
        // Nothing is written into the master table either.
        QCOMPARE(test::countRows(fx->db(), QStringLiteral("master")), 0);

        click("Command1"); // goes on after the saved control
        verifyShowsControl(1);
        QVERIFY(awaitingReason());
    }

    void processCompletedAfterTheLastControlOnly_data()
    {
        QTest::addColumn<QStringList>("walk");
        QTest::addColumn<bool>("completed");
        const QString none;
        // Process completed comes only from a save on the last control of the walk. In the third
        // row the last control already has b, so no save happens there and no message is shown.
        QTest::newRow("one control") << QStringList{ none } << true;
        QTest::newRow("the last of three") << QStringList{ none, QStringLiteral("b"), none } << true;
        QTest::newRow("the last already had a reason") << QStringList{ none, QStringLiteral("b") } << false;
    }
    void processCompletedAfterTheLastControlOnly()
    {
        QFETCH(QStringList, walk);
        QFETCH(bool, completed);
        makeWalk(walk);
        openForm(fx->session());
        // As a user goes through the walk: a reason for each control that asks for one, then "N&ext".
        for (int i = 0; i < walk.size(); ++i) {
            // Trace for none, b, none: a save on index 0, then N&ext skips index 1 (it has b) to
            // reach index 2. The save there is on the last control and completes the walk, and the
            // final N&ext stays on index 2.
            if (awaitingReason()) {
                QVERIFY(messages->shown().isEmpty());
                typeReason(QStringLiteral("reason %1").arg(i));
                click("Command2");
            }
            click("Command1");
        }
        if (completed) {
            QCOMPARE(messages->shown().size(), 1);
            test::verifyMessage(*messages, 0, QStringLiteral("Process completed"), QMessageBox::Information,
                                QMessageBox::Ok);
        } else {
            QVERIFY(messages->shown().isEmpty());
        }
        // Whatever the walk, the window ends on its last control and no longer awaits a reason.
        verifyShowsControl(int(walk.size()) - 1);
        QVERIFY(!awaitingReason());
        for (int i = 0; i < walk.size(); ++i)
            QVERIFY(!storedReason(WalkIds[i]).toString().isEmpty());
    }

    void anEmptyReasonIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("nothing") << QString();
        // Blanks and line breaks alone count as empty.
        QTest::newRow("blanks and line breaks only") << QStringLiteral("  \t\n  \n");
    }
    void anEmptyReasonIsRefused()
    {
        QFETCH(QString, typed);
        makeWalk({ QString() });
        openForm(fx->session());
        typeReason(typed);
        click("Command2");
        QCOMPARE(messages->shown().size(), 1);
        test::verifyMessage(*messages, 0, QStringLiteral("please enter the reason for omission of control"),
                            QMessageBox::Information, QMessageBox::Ok);
        // After the refusal the window still awaits a reason, focus is in the box, and nothing is
        // stored.
        QVERIFY(awaitingReason());
        QCOMPARE(form->focusWidget(), field<QPlainTextEdit>("Text3"));
        QVERIFY(storedReason(WalkIds[0]).isNull());
    }

    void withNoControlToShowTheWindowSaysSo_data()
    {
        QTest::addColumn<bool>("projectOpen");
        QTest::addColumn<QString>("sentence");
        // Two ways to an empty walk: every control applicable in an open project, or a session
        // with no project, whose read error is quoted in the note.
        QTest::newRow("every control applicable")
            << true
            << QStringLiteral("Every control is marked applicable, so no control needs a reason for its omission.");
        QTest::newRow("no project") << false << QStringLiteral("The controls could not be read: No project is open.");
    }
    void withNoControlToShowTheWindowSaysSo()
    {
        QFETCH(bool, projectOpen);
        QFETCH(QString, sentence);
        makeWalk({});
        // A default-built session has no project open.
        store::ProjectSession noProject;
        openForm(projectOpen ? fx->session() : noProject);
        auto* note = field<QLabel>("noControlNote");
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), sentence);
        // With nothing to show, N&ext and the reason box are disabled and Sa&ve is hidden, leaving
        // only La&ter to close the window.
        QVERIFY(!field<QPushButton>("Command1")->isEnabled());
        QVERIFY(!awaitingReason());
        QVERIFY(!field<QPlainTextEdit>("Text3")->isEnabled());
        QVERIFY(field<QPushButton>("Command3")->isEnabled());
        for (const char* box : { "Text1", "Text2", "Text3", "Text4" })
            QCOMPARE(text(box), QString());
        form->next(); // as a press would: nothing to go to
        QCOMPARE(text("Text4"), QString());
        QVERIFY(messages->shown().isEmpty());
        // La&ter hides the window.
        click("Command3");
        QVERIFY(!form->isVisible());
    }

    // A save to disk that fails is said in one message, stores nothing, and can be tried again.
    void aRefusedSaveSaysSoAndKeepsSave()
    {
        makeWalk({ QString() });
        openForm(fx->session());
        const QString reason = QStringLiteral("Outsourced to the landlord");
        typeReason(reason);
        QVERIFY(QDir(fx->dir.path()).removeRecursively()); // the folder is gone: no save can succeed
        click("Command2");
        QCOMPARE(messages->shown().size(), 1); // no "Process completed"
        const auto& failure = messages->shown().first();
        QCOMPARE(failure.title, QStringLiteral("Korvane"));
        QCOMPARE(failure.icon, QMessageBox::Critical);
        QCOMPARE(failure.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The message is a single line that starts with the fixed prefix and names the missing
        // folder in native form. After it the window still awaits the same reason and keeps the
        // typed text.
        QVERIFY2(failure.text.startsWith(QStringLiteral("The reason could not be stored: ")), qPrintable(failure.text));
        QVERIFY2(failure.text.contains(QDir::toNativeSeparators(fx->dir.path())), qPrintable(failure.text));
        QVERIFY(!failure.text.contains(QLatin1Char('\n')));
        QVERIFY(awaitingReason());
        QVERIFY(field<QPushButton>("Command2")->isEnabled());
        QCOMPARE(text("Text3"), reason);
        QVERIFY(reasonOf(fx->db(), WalkIds[0]).isNull()); // not even in memory

        // With the folder back, the same Sa&ve succeeds; the walk has one control, so this save
        // also brings Process completed as the second message.
        QVERIFY(QDir().mkpath(fx->dir.path()));
        click("Command2");
        QCOMPARE(messages->shown().size(), 2);
        test::verifyMessage(*messages, 1, QStringLiteral("Process completed"), QMessageBox::Information,
                            QMessageBox::Ok);
        QCOMPARE(storedReason(WalkIds[0]), QVariant(reason));
    }

    // Shown as Process SOA shows it: modal over its owner; "La&ter" closes it, and the next opening
    // offers the controls still without a reason.
    void laterClosesTheModalWindowAndSavedReasonsStay()
    {
        makeWalk({ QString(), QString() });
        // Created with new and watched by a QPointer, so the test can see whether exec() leaves it
        // alive before deleting it itself.
        QPointer<OmissionJustification> modal = new OmissionJustification(fx->session(), *messages, owner.get());
        QString active;
        bool isModal = false;
        QPoint centre;
        // A zero-delay single shot runs inside exec()'s loop once the window is up. If no modal
        // widget is active, it closes the window so exec() cannot hang.
        QTimer::singleShot(0, this, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) {
                modal->close();
                return;
            }
            active = w->objectName();
            isModal = w->isModal();
            centre = w->geometry().center();
            // Saves a reason, then presses La&ter in the same turn, inside the modal loop.
            w->findChild<QPlainTextEdit*>(QStringLiteral("Text3"))->setPlainText(QStringLiteral("saved before later"));
            w->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
            w->findChild<QPushButton*>(QStringLiteral("Command3"))->click();
        });
        modal->exec();
        QVERIFY(modal);
        QVERIFY(!modal->isVisible());
        QCOMPARE(active, QStringLiteral("Form3"));
        QVERIFY(isModal);
        // The modal window must be centred on the owner's geometry.
        QCOMPARE(centre, owner->geometry().center());
        delete modal;
        QCOMPARE(storedReason(WalkIds[0]), QVariant(QStringLiteral("saved before later")));

        // On reopening, control 0 has its saved reason, so the window does not await one, and
        // N&ext goes on to control 1, which still needs a reason.
        openForm(fx->session());
        verifyShowsControl(0);
        QVERIFY(!awaitingReason());
        click("Command1");
        verifyShowsControl(1);
        QVERIFY(awaitingReason());
        QVERIFY(messages->shown().isEmpty());
    }
};

QTEST_MAIN(TestOmissionJustification)
#include "TestOmissionJustification.moc"
