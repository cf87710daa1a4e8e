/*
 * Tests the passphrase handling of the project shell: the Open, New and Change Passphrase commands
 * of ProjectFileCommands, and the PassphraseDialog on its own. Each test gets a fresh fixture,
 * fresh scripted message boxes, file dialogs and passphrase prompts, and a new command object
 * built on them. Answers are primed into the scripted objects before a command runs. The test then
 * checks what was asked, which messages were shown and in what order, and which passphrase the
 * file on disk now accepts. Dialog tests find widgets by object name and drive them with key
 * clicks or setText.
 */
#include "DatabasePassword.h"
#include "FileDialogs.h"
#include "HelpTopics.h"
#include "MessageBoxes.h"
#include "PassphraseDialog.h"
#include "PassphrasePrompts.h"
#include "ProjectFileCommands.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace korvane;
using namespace korvane::shell;
using namespace korvane::widgets;
using store::Secret;

namespace
{

// The path as prompts and messages show it: absolute, with native separators, so expected texts
// match however the fixture wrote the path.
QString shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// True only when the flag could be read and is set; a read failure counts as no passphrase.
bool hasPassphraseFlag(const QString& path)
{
    bool flag = false;
    store::StoreError error;
    return store::ProjectDatabase::readPassphraseFlag(path, &flag, &error) && flag;
}

} // namespace

// The scripted collaborators record each question and message, so every check reads back what the
// commands did rather than what a person saw.
class TestPassphraseCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // Scripted answers for message boxes; shown() keeps every message in order, and clear() starts
    // a new count.
    std::unique_ptr<ScriptedMessageBoxes> messages;
    std::unique_ptr<ScriptedFileDialogs> dialogs;
    // Each prime() call scripts one passphrase prompt; asked() records the kind, the file and
    // whether a current passphrase was expected.
    std::unique_ptr<ScriptedPassphrasePrompts> passphrases;
    std::unique_ptr<QWidget> window;
    // Rebuilt in every init, with the window as its last constructor argument.
    ProjectFileCommands* commands = nullptr;

    // A project with that passphrase, made and let go.
    QString passphraseProject(const QString& passphrase)
    {
        // The fixed name means at most one such project per test function.
        const QString path = fx->path(QStringLiteral("sealed.qrm"));
        store::StoreError error;
        // An empty path reports failure; callers check it with QVERIFY before going on.
        if (!fx->session().createFromTemplate(test::templatePath(), path, Secret::fromText(passphrase), &error))
            return {};
        // The session lets the file go, so the command under test can open it itself.
        fx->session().release();
        return path;
    }
    void verifyMessage(int index, const QString& text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
    {
        test::verifyMessage(*messages, index, text, icon, buttons);
    }
    void prime(const QString& answer, const QString& current = QString())
    {
        // The word "cancel" is a token for pressing Cancel, not a passphrase. It is never typed.
        if (answer == QLatin1String("cancel"))
            passphrases->setNextCancel();
        else
            passphrases->setNextAnswer(answer, current);
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    // Runs before every test function, so no scripted answer, message or open project carries over
    // from one test to the next.
    void init()
    {
        fx = std::make_unique<test::ProjectFixture>();
        messages = std::make_unique<ScriptedMessageBoxes>();
        dialogs = std::make_unique<ScriptedFileDialogs>();
        passphrases = std::make_unique<ScriptedPassphrasePrompts>();
        window = std::make_unique<QWidget>();
        // Built last because it takes references to all the scripted objects and the fixture's
        // session.
        commands = new ProjectFileCommands(fx->session(), *messages, *dialogs, *passphrases, test::programDir(),
                                           window.get());
    }
    void cleanup()
    {
        // The window is reset before the fixture, while the session that the commands were given
        // still exists.
        window.reset();
        fx.reset();
    }

    // Open Project on a project with a passphrase asks for it at once, naming the file, as often as
    // it takes; each wrong one says so; Cancel opens nothing.
    void openAsksUntilRightOrCancelled_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("opened");
        QTest::newRow("right") << QStringList{ "right one" } << true;
        QTest::newRow("wrong, then right") << QStringList{ "wrong one", "right one" } << true;
        // "Right one" differs from the real passphrase only in case, so it counts as a second
        // wrong answer.
        QTest::newRow("wrong twice, then cancel") << QStringList{ "wrong one", "Right one", "cancel" } << false;
        QTest::newRow("cancel") << QStringList{ "cancel" } << false;
    }
    void openAsksUntilRightOrCancelled()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, opened);
        const QString path = passphraseProject(QStringLiteral("right one"));
        QVERIFY(!path.isEmpty());
        for (const QString& answer : answers)
            prime(answer);
        dialogs->setNextFileName(path);
        QSignalSpy enabled(commands, &ProjectFileCommands::projectCommandsEnabled);
        commands->OpenProject();

        QCOMPARE(fx->session().hasProject(), opened);
        // The enabling signal fires once when a project opens and never when the user cancels.
        QCOMPARE(enabled.count(), opened ? 1 : 0);
        QCOMPARE(passphrases->asked().size(), answers.size());
        for (const auto& asked : passphrases->asked()) {
            QVERIFY(asked.kind == ScriptedPassphrasePrompts::Kind::Open);
            QCOMPARE(asked.file, shown(path));
        }
        // Row "wrong twice, then cancel" gives 1 + 1 = 2 wrong answers, so 3 messages are
        // expected: the notice and two warnings.
        const qsizetype wrong = answers.count(QStringLiteral("wrong one")) + answers.count(QStringLiteral("Right one"));
        QCOMPARE(messages->shown().size(), 1 + wrong);
        // The notice comes first and is shown even when the user cancels. In the "cancel" row it
        // is the only message.
        verifyMessage(0, ProjectFileCommands::changeControlNotice(), QMessageBox::Information, QMessageBox::Ok);
        for (int i = 1; i <= wrong; ++i)
            verifyMessage(i, QStringLiteral("The passphrase is not right for %1.").arg(shown(path)),
                          QMessageBox::Warning, QMessageBox::Ok);
    }

    // A project without a passphrase, made today or by an older Korvane, opens as before: nothing
    // is asked.
    void aProjectWithoutAPassphraseOpensWithoutAQuestion_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("made today") << false;
        QTest::newRow("made by an older Korvane") << true;
    }
    void aProjectWithoutAPassphraseOpensWithoutAQuestion()
    {
        QFETCH(bool, older);
        QString path;
        if (older) {
            // A project file of the old schema is copied into the fixture's folder and opened as
            // it is.
            path = test::copyFixture(QStringLiteral("schema1.qrm"), fx->dir.path());
        } else {
            path = fx->newProject(QStringLiteral("plain.qrm"));
            // The fixture made the file with its own session. Releasing it lets OpenProject open
            // the file.
            fx->session().release();
        }
        QVERIFY(!path.isEmpty());
        dialogs->setNextFileName(path);
        commands->OpenProject();
        QVERIFY(fx->session().hasProject());
        QVERIFY(passphrases->asked().isEmpty());
        // The one message is the notice; a passphrase warning would make two.
        QCOMPARE(messages->shown().size(), 1);
    }

    // New Project asks for an optional passphrase after the file name.
    void newProjectMayTakeAPassphrase_data()
    {
        QTest::addColumn<QString>("answer");
        // An empty answer means no passphrase, which a new project allows.
        QTest::newRow("none") << "";
        QTest::newRow("a passphrase") << "new one";
        QTest::newRow("cancel") << "cancel";
    }
    void newProjectMayTakeAPassphrase()
    {
        QFETCH(QString, answer);
        const QString path = fx->path(QStringLiteral("new.qrm"));
        prime(answer);
        dialogs->setNextFileName(path);
        commands->NewProject();
        // Exactly one prompt, of the New kind, even when the answer is Cancel.
        QCOMPARE(passphrases->asked().size(), 1);
        QVERIFY(passphrases->asked().first().kind == ScriptedPassphrasePrompts::Kind::New);
        QCOMPARE(passphrases->asked().first().file, shown(path));
        QVERIFY(messages->shown().isEmpty());
        if (answer == QLatin1String("cancel")) {
            QVERIFY(!fx->session().hasProject());
            // Cancel at the passphrase step leaves no file behind, even though the file name was
            // already chosen.
            QVERIFY(!QFile::exists(path));
            return;
        }
        QVERIFY(fx->session().hasProject());
        QCOMPARE(hasPassphraseFlag(path), !answer.isEmpty());
        // The file must read back with the answer given; the empty answer is included.
        QVERIFY(test::readBack(path, answer));
    }

    // Change passphrase: the current one is checked (a wrong one says so and asks again), then the
    // new one seals the file; an empty one goes back to the database password after a warning; a
    // project without a passphrase is asked for none.
    void changeThePassphrase()
    {
        const QString path = passphraseProject(QStringLiteral("first one"));
        QVERIFY(!path.isEmpty());
        const Secret first = Secret::fromText(QStringLiteral("first one"));
        store::StoreError error;
        // The session opens the file directly, not through OpenProject, so no notice is counted
        // among the messages below.
        QVERIFY(fx->session().open(path, &first, &error));

        // The first prompt gives a wrong current passphrase and the second gives the right one.
        // Both give the same new passphrase.
        prime(QStringLiteral("second one"), QStringLiteral("wrong one"));
        prime(QStringLiteral("second one"), QStringLiteral("first one"));
        commands->ChangePassphrase();
        QCOMPARE(passphrases->asked().size(), 2);
        QVERIFY(passphrases->asked().at(1).kind == ScriptedPassphrasePrompts::Kind::Change);
        QVERIFY(passphrases->asked().at(1).hasPassphrase);
        QCOMPARE(messages->shown().size(), 2);
        verifyMessage(0, QStringLiteral("The passphrase is not right for %1.").arg(shown(path)), QMessageBox::Warning,
                      QMessageBox::Ok);
        verifyMessage(1, QStringLiteral("The passphrase of the project \"%1\" is changed.").arg(shown(path)),
                      QMessageBox::Information, QMessageBox::Ok);
        // Once the change is made, the old passphrase no longer reads the file.
        QVERIFY(!test::readBack(path, QStringLiteral("first one")));
        QVERIFY(test::readBack(path, QStringLiteral("second one")));

        // Back to none: warned first; Cancel keeps the passphrase.
        for (const auto answer : { QMessageBox::Cancel, QMessageBox::Ok }) {
            messages->clear();
            prime(QString(), QStringLiteral("second one"));
            messages->setNextAnswer(answer);
            commands->ChangePassphrase();
            verifyMessage(0,
                          QStringLiteral("Without a passphrase, the project \"%1\" is sealed with the database "
                                         "password again, which every Korvane knows: it is then protected only "
                                         "against accidental reading.")
                              .arg(shown(path)),
                          QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel);
            // After Cancel the flag stays set; after Ok it is cleared.
            QCOMPARE(hasPassphraseFlag(path), answer == QMessageBox::Cancel);
        }
        // Index 1 comes from the Ok round, which runs last: the warning, then the confirmation.
        verifyMessage(1,
                      QStringLiteral("The project \"%1\" is now sealed with the database password.").arg(shown(path)),
                      QMessageBox::Information, QMessageBox::Ok);
        QVERIFY(test::readBack(path));

        // No passphrase now: none is asked for before the new one.
        messages->clear();
        // "not asked" would show up as a wrong-passphrase warning if a current passphrase were
        // checked; the single message below rules that out.
        prime(QStringLiteral("third one"), QStringLiteral("not asked"));
        commands->ChangePassphrase();
        QVERIFY(!passphrases->asked().last().hasPassphrase);
        QCOMPARE(messages->shown().size(), 1);
        QVERIFY(test::readBack(path, QStringLiteral("third one")));
    }

    // A change that cannot be written says so, and the file keeps its old passphrase.
    void aFailedChangeSaysSoAndKeepsTheOldFile()
    {
        const QString path = passphraseProject(QStringLiteral("first one"));
        const Secret first = Secret::fromText(QStringLiteral("first one"));
        store::StoreError error;
        QVERIFY(fx->session().open(path, &first, &error));
        // The exact bytes before the attempt, compared again after the failed change.
        const QByteArray before = test::fileBytes(path);
        prime(QStringLiteral("second one"), QStringLiteral("first one"));

        {
            // The limit holds only inside this block, around the command. It is gone before the
            // file is compared and read back.
            test::FileSizeLimit limit(4096);
            QVERIFY(limit.isSet());
            commands->ChangePassphrase();
        }

        QCOMPARE(messages->shown().size(), 1);
        const auto& m = messages->shown().first();
        QCOMPARE(m.icon, QMessageBox::Critical);
        QCOMPARE(m.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The middle of the text is the store's error and varies, so only its start and end are
        // checked.
        QVERIFY2(m.text.startsWith(
                     QStringLiteral("The passphrase of the project \"%1\" could not be changed: ").arg(shown(path))),
                 qPrintable(m.text));
        QVERIFY(m.text.endsWith(QLatin1String(". The project file is as it was, with its old passphrase.")));
        // The failed write left the file byte for byte as it was, not just readable.
        QVERIFY(test::fileBytes(path) == before);
        QVERIFY(test::readBack(path, QStringLiteral("first one")));
    }

    // The window itself: dots unless "Show" is ticked, the warning, the two entries compared, Enter
    // for OK, and nothing left in the fields once the passphrase is taken.
    void theWindowHidesWhatIsTypedAndKeepsNothing()
    {
        // A new project has no passphrase yet, so hasPassphrase is false.
        PassphraseDialog dialog(PassphraseDialog::Purpose::NewProject, QStringLiteral("plan.qrm"), false, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.objectName(), QStringLiteral("passphraseDialog"));
        // The object name is also the key for the help page.
        QCOMPARE(help::HelpTopics::pageFor(dialog.objectName()), QStringLiteral("files.html#passphrase"));
        auto* first = dialog.findChild<QLineEdit*>(QStringLiteral("passphrase"));
        auto* again = dialog.findChild<QLineEdit*>(QStringLiteral("passphraseAgain"));
        auto* show = dialog.findChild<QCheckBox*>(QStringLiteral("showPassphrase"));
        auto* mismatch = dialog.findChild<QLabel*>(QStringLiteral("passphraseMismatch"));
        auto* note = dialog.findChild<QLabel*>(QStringLiteral("withoutPassphraseNote"));
        QVERIFY(first && again && show && mismatch && note);
        // A new project has nothing to confirm, so there is no current-passphrase field.
        QVERIFY(!dialog.findChild<QLineEdit*>(QStringLiteral("currentPassphrase")));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("passphraseWarning"))->text(),
                 PassphraseDialog::forgottenWarning());
        QCOMPARE(note->text(), PassphraseDialog::withoutPassphraseNote());
        // The note stays visible while both fields are empty and hides once something is typed.
        QVERIFY(note->isVisible());
        QCOMPARE(first->echoMode(), QLineEdit::Password);
        QCOMPARE(again->echoMode(), QLineEdit::Password);
        QCOMPARE(QApplication::focusWidget(), first);

        QTest::keyClicks(first, QStringLiteral("tiger lily"));
        QTest::keyClick(first, Qt::Key_Tab);
        // "tiger lilx" differs from "tiger lily" in its last letter, so the mismatch label must
        // appear.
        QTest::keyClicks(again, QStringLiteral("tiger lilx"));
        QVERIFY(mismatch->isVisible());
        QVERIFY(!note->isVisible());
        QTest::keyClick(again, Qt::Key_Return); // the entries differ: OK does not act
        QVERIFY(dialog.isVisible());
        show->click();
        QCOMPARE(first->echoMode(), QLineEdit::Normal);
        QCOMPARE(again->echoMode(), QLineEdit::Normal);
        show->click();
        QCOMPARE(again->echoMode(), QLineEdit::Password);
        // Backspace and "y" turn "lilx" into "lily", so the entries agree again and the mismatch
        // label hides.
        QTest::keyClick(again, Qt::Key_Backspace);
        QTest::keyClicks(again, QStringLiteral("y"));
        QVERIFY(!mismatch->isVisible());
        QTest::keyClick(again, Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Accepting empties both fields, and undo is gone, so the text cannot be brought back from
        // the widget.
        QVERIFY(first->text().isEmpty() && again->text().isEmpty());
        QVERIFY(!first->isUndoAvailable());
        const Secret taken = dialog.takePassphrase();
        QVERIFY(taken.equals(Secret::fromText(QStringLiteral("tiger lily"))));
        // takePassphrase hands the secret over once; a second call gets an empty one.
        QVERIFY(dialog.takePassphrase().isEmpty()); // once
    }

    // When OK acts, for each question: the two entries of a new passphrase must agree, opening
    // needs one, and a change needs the current one, or, with none before, a new one.
    void okActsOnlyWhenTheEntriesAllowIt_data()
    {
        // The purpose goes through the data table as an int and is cast back in the test.
        QTest::addColumn<int>("purpose");
        QTest::addColumn<bool>("hasPassphrase");
        // The number of entries depends on the purpose and on hasPassphrase, matching the field
        // list built in the test.
        QTest::addColumn<QStringList>("typed"); // current (for a change with one), new, again
        QTest::addColumn<bool>("ok");
        const int create = int(PassphraseDialog::Purpose::NewProject);
        const int open = int(PassphraseDialog::Purpose::Open);
        const int change = int(PassphraseDialog::Purpose::Change);
        QTest::newRow("new, none") << create << false << QStringList{ "", "" } << true;
        QTest::newRow("new, the same twice") << create << false << QStringList{ "a b", "a b" } << true;
        QTest::newRow("new, differing") << create << false << QStringList{ "a b", "a c" } << false;
        // Typing the new passphrase only once is refused; both entries must agree.
        QTest::newRow("new, once only") << create << false << QStringList{ "a b", "" } << false;
        QTest::newRow("open, empty") << open << true << QStringList{ "" } << false;
        QTest::newRow("open, typed") << open << true << QStringList{ "a b" } << true;
        QTest::newRow("change, no current") << change << true << QStringList{ "", "c d", "c d" } << false;
        // The current passphrase with both new fields empty is allowed: it means going back to no
        // passphrase.
        QTest::newRow("change, to none") << change << true << QStringList{ "a b", "", "" } << true;
        QTest::newRow("change, differing") << change << true << QStringList{ "a b", "c d", "c e" } << false;
        QTest::newRow("change, new") << change << true << QStringList{ "a b", "c d", "c d" } << true;
        // Unlike a new project, a change from no passphrase must set one; empty fields leave OK
        // disabled.
        QTest::newRow("change from none, empty") << change << false << QStringList{ "", "" } << false;
        QTest::newRow("change from none, new") << change << false << QStringList{ "c d", "c d" } << true;
    }
    void okActsOnlyWhenTheEntriesAllowIt()
    {
        QFETCH(int, purpose);
        QFETCH(bool, hasPassphrase);
        QFETCH(QStringList, typed);
        QFETCH(bool, ok);
        PassphraseDialog dialog(PassphraseDialog::Purpose(purpose), QStringLiteral("plan.qrm"), hasPassphrase, nullptr);
        // Open drops the second field, and a change of an existing passphrase puts the current one
        // first. A change with a passphrase gives three fields for three typed entries.
        QStringList fields{ QStringLiteral("passphrase"), QStringLiteral("passphraseAgain") };
        if (PassphraseDialog::Purpose(purpose) == PassphraseDialog::Purpose::Open)
            fields.removeLast();
        if (PassphraseDialog::Purpose(purpose) == PassphraseDialog::Purpose::Change && hasPassphrase)
            fields.prepend(QStringLiteral("currentPassphrase"));
        QCOMPARE(fields.size(), typed.size());
        for (qsizetype i = 0; i < fields.size(); ++i) {
            auto* edit = dialog.findChild<QLineEdit*>(fields.at(i));
            QVERIFY2(edit, qPrintable(fields.at(i)));
            // setText on the hidden dialog is enough; OK follows the field contents without the
            // dialog being shown.
            edit->setText(typed.at(i));
        }
        auto* button = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QCOMPARE(button->isEnabled(), ok);
    }

    // Open: one field, OK only with something typed, Escape cancels and empties it.
    void theOpenQuestionWantsAPassphrase()
    {
        // Opening always concerns a file with a passphrase, so hasPassphrase is true.
        PassphraseDialog dialog(PassphraseDialog::Purpose::Open, QStringLiteral("plan.qrm"), true, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* first = dialog.findChild<QLineEdit*>(QStringLiteral("passphrase"));
        QVERIFY(first);
        QVERIFY(!dialog.findChild<QLineEdit*>(QStringLiteral("passphraseAgain")));
        // Return on an empty field does nothing; the dialog stays open.
        QTest::keyClick(first, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QTest::keyClicks(first, QStringLiteral("guess"));
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Escape rejects the dialog, and even then the typed guess is wiped from the field.
        QVERIFY(first->text().isEmpty());
        QVERIFY(dialog.takePassphrase().isEmpty());
    }
};

// QTest builds main from the test class: each private slot runs as a test, with init and cleanup
// around it.
QTEST_MAIN(TestPassphraseCommands)
#include "TestPassphraseCommands.moc"
