/*
 * Qt Test cases for the organisation details window, in its New and Edit kinds, and for the logo
 * it shows and loads. Before each test, init builds a fresh project fixture, message boxes and
 * file dialogs that answer from a script and record each call, and a blue PNG saved as the
 * installation's default logo under program/bin. Tests reach the window's parts through their
 * object names: Text1 to Text6, Command1 to Command3 and Image1. They check results by reading the
 * project file back from disk, so only what a save actually wrote is counted.
 */
#include "FileDialogs.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "OrganisationDetailsWindow.h"
#include "ProjectDatabase.h"
#include "ProjectLogo.h"
#include "ProjectTree.h"
#include "ProjectTreeWindow.h"
#include "Recordset.h"
#include "TestSupport.h"
#include "Workbench.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace korvane;
using namespace korvane::refdata;
using korvane::store::Recordset;

class TestOrganisationDetails : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // Shared with every window by reference, so it must outlive them; shown() lists each message's
    // text and icon in order.
    std::unique_ptr<widgets::ScriptedMessageBoxes> messages;
    // setNextFileName scripts the next file dialog's answer; calls() records each call's title and
    // filter.
    std::unique_ptr<widgets::ScriptedFileDialogs> dialogs;
    // The project file made in init; stored() reads this file back from disk.
    QString projectPath;
    // The installation's default logo, which the window falls back on.
    QString logoPath;

    // The caller owns the shown window, and it closes when the unique_ptr is reset or goes out of
    // scope.
    std::unique_ptr<OrganisationDetailsWindow> open(OrganisationDetailsWindow::Kind kind)
    {
        auto window = std::make_unique<OrganisationDetailsWindow>(kind, fx->session(), *messages, *dialogs, logoPath);
        window->show();
        return window;
    }
    // Looks the box up by object name, e.g. n = 6 gives "Text6".
    static QLineEdit* box(QWidget* w, int n) { return w->findChild<QLineEdit*>(QStringLiteral("Text%1").arg(n)); }
    static void click(QWidget* w, const char* name) { w->findChild<QPushButton*>(QLatin1String(name))->click(); }
    // Each stored row becomes its fields 1 to 6 joined by '|'; a name alone, "Acme", gives
    // "Acme|||||", five bars for six fields.
    QStringList stored()
    {
        auto back = test::readBack(projectPath);
        Recordset rs(back.get(), QStringLiteral("select * from org_add "));
        QStringList rows;
        for (; !rs.Eof(); rs.MoveNext()) {
            QStringList fields;
            for (int i = 1; i <= 6; ++i)
                fields << rs.text(i);
            rows << fields.join(QLatin1Char('|'));
        }
        return rows;
    }
    // An unreadable or missing file gives an empty array.
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opening WriteOnly truncates, so the bytes replace any earlier content.
    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // An 8x8 picture of one colour, PNG-encoded in memory; files named .gif get these bytes, so
    // the window must recognise pictures by their content.
    static QByteArray pngBytes(const QColor& colour)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    // Runs before every test, so each one starts with a new project and empty message and dialog
    // records; program/bin must exist before the logo can be written.
    void init()
    {
        fx = std::make_unique<test::ProjectFixture>();
        projectPath = fx->newProject();
        messages = std::make_unique<widgets::ScriptedMessageBoxes>();
        dialogs = std::make_unique<widgets::ScriptedFileDialogs>();
        QVERIFY(QDir().mkpath(fx->path(QStringLiteral("program/bin"))));
        logoPath = fx->path(QStringLiteral("program/bin/logo.gif"));
        // Blue lets a pixel check tell this logo apart from the placeholder and from the red
        // picture that loadLogo chooses.
        writeBytes(logoPath, pngBytes(Qt::blue));
    }
    // messages and dialogs are replaced in the next init.
    void cleanup() { fx.reset(); }

    void bothWindowsShowTheirFieldsAndLogo()
    {
        auto created = open(OrganisationDetailsWindow::Kind::New);
        QCOMPARE(created->objectName(), QStringLiteral("Form2"));
        QCOMPARE(created->windowTitle(), QStringLiteral("Organisation Details"));
        // The New window has no title-bar close button; it closes only through its own buttons.
        QVERIFY(!(created->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(created->findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("Organisation Details"));
        QVERIFY(box(created.get(), 1)->font().bold());
        // The name box is bold and larger than the address boxes.
        QVERIFY(box(created.get(), 1)->font().pointSizeF() > box(created.get(), 2)->font().pointSizeF());
        auto* image = created->findChild<QLabel*>(QStringLiteral("Image1"));
        QVERIFY(image->hasScaledContents());
        QVERIFY(!image->pixmap().isNull()); // the placeholder, not the logo
        // The New window shows its placeholder, not the installation's logo.
        QVERIFY(image->pixmap().toImage().pixelColor(80, 60) != QColor(Qt::blue));
        for (int n = 1; n <= 6; ++n)
            QVERIFY(box(created.get(), n)->text().isEmpty());
        // The postal code takes six characters.
        QTest::keyClicks(box(created.get(), 6), QStringLiteral("1234567"));
        // The seventh key, '7', is dropped.
        QCOMPARE(box(created.get(), 6)->text(), QStringLiteral("123456"));
        // The '&' marks the mnemonic, so Alt+S saves and Alt+A cancels.
        const QList<std::pair<const char*, const char*>> buttons
            = { { "Command1", "&Save" }, { "Command2", "C&ancel" }, { "Command3", "Load Logo" } };
        for (const auto& [name, caption] : buttons)
            QCOMPARE(created->findChild<QPushButton*>(QLatin1String(name))->text(), QLatin1String(caption));

        // Unlike New, the Edit window shows the installation's logo when the project has none.
        auto edit = open(OrganisationDetailsWindow::Kind::Edit);
        QCOMPARE(edit->objectName(), QStringLiteral("Form8"));
        QCOMPARE(edit->windowTitle(), QStringLiteral("Edit Organisation details"));
        QCOMPARE(edit->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().toImage().pixelColor(2, 2),
                 QColor(Qt::blue)); // the installation's logo
    }

    void saveStoresTheOneRow()
    {
        // Only a name: empty address lines and postal code.
        auto created = open(OrganisationDetailsWindow::Kind::New);
        // Counts emissions of saved; one successful save gives exactly one.
        QSignalSpy saved(created.get(), &OrganisationDetailsWindow::saved);
        // The quotes check that the name reaches the store unchanged.
        box(created.get(), 1)->setText(QStringLiteral("Acme 'Holdings' Ltd"));
        click(created.get(), "Command1");
        QCOMPARE(saved.count(), 1);
        QVERIFY(!created->isVisible());
        // Read from disk, so this shows the save wrote the file.
        QCOMPARE(stored(), QStringList{ QStringLiteral("Acme 'Holdings' Ltd|||||") });

        // A later save edits the same row, and the edit window opens with it.
        auto edit = open(OrganisationDetailsWindow::Kind::Edit);
        QCOMPARE(box(edit.get(), 1)->text(), QStringLiteral("Acme 'Holdings' Ltd"));
        box(edit.get(), 2)->setText(QStringLiteral("1 High Street"));
        box(edit.get(), 6)->setText(QStringLiteral("AB1 2C"));
        click(edit.get(), "Command1");
        // Still a single row: the Edit save changed the row rather than adding one.
        QCOMPARE(stored(), QStringList{ QStringLiteral("Acme 'Holdings' Ltd|1 High Street||||AB1 2C") });
        // A successful save shows no message.
        QVERIFY(messages->shown().isEmpty());
    }

    // Four cases, each window kind with each button, always with an address but no name.
    void anEmptyNameIsRefused_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message"); // empty: the window closes without a word
        QTest::addColumn<int>("icon");
        // Save refuses with the details message and no icon, in either kind.
        QTest::newRow("save, new") << true << "Command1"
                                   << " Please enter the Organisation details" << int(QMessageBox::NoIcon);
        QTest::newRow("save, edit") << false << "Command1"
                                    << " Please enter the Organisation details" << int(QMessageBox::NoIcon);
        // Cancel in the New window insists on a name with an Information icon; in the Edit window
        // it closes silently.
        QTest::newRow("cancel, new") << true << "Command2"
                                     << " Please enter the Organisation name" << int(QMessageBox::Information);
        QTest::newRow("cancel, edit") << false << "Command2" << QString() << int(QMessageBox::NoIcon);
    }
    void anEmptyNameIsRefused()
    {
        QFETCH(bool, isNew);
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(int, icon);
        auto window = open(isNew ? OrganisationDetailsWindow::Kind::New : OrganisationDetailsWindow::Kind::Edit);
        box(window.get(), 2)->setText(QStringLiteral("an address without a name"));
        // The button column holds an object name; toLatin1 gives the char pointer that click
        // wants.
        click(window.get(), button.toLatin1().constData());
        if (message.isEmpty()) {
            QVERIFY(messages->shown().isEmpty());
            QVERIFY(!window->isVisible());
        } else {
            test::verifyMessage(*messages, 0, message, QMessageBox::Icon(icon), QMessageBox::Ok);
            QVERIFY(window->isVisible());
            // After a refused save, focus moves to the name box so the user can type the name.
            if (button == QLatin1String("Command1"))
                QCOMPARE(window->focusWidget(), box(window.get(), 1));
        }
        // No row is stored in any of the four cases.
        QVERIFY(stored().isEmpty());
    }

    void theNewWindowClosesOnlyByItsButtons()
    {
        auto created = open(OrganisationDetailsWindow::Kind::New);
        // QWidget::close returns false when the window ignores the close event.
        QVERIFY(!created->close()); // the platform's close request
        QVERIFY(created->isVisible());
        QTest::keyClick(created.get(), Qt::Key_Escape); // is "C&ancel", which wants a name first
        QVERIFY(created->isVisible());
        box(created.get(), 1)->setText(QStringLiteral("Acme"));
        click(created.get(), "Command2");
        QVERIFY(!created->isVisible());
        QVERIFY(stored().isEmpty()); // "C&ancel" stores nothing

        // After a cancelled first window, the edit window starts empty and its save adds the row.
        auto edit = open(OrganisationDetailsWindow::Kind::Edit);
        // The Edit window fills its boxes from the stored row; with none, they stay empty.
        QVERIFY(box(edit.get(), 1)->text().isEmpty());
        box(edit.get(), 1)->setText(QStringLiteral("Acme"));
        click(edit.get(), "Command1");
        // With no row yet, the Edit save adds one.
        QCOMPARE(stored(), QStringList{ QStringLiteral("Acme|||||") });
    }

    void aRefusedSaveSaysSo()
    {
        auto created = open(OrganisationDetailsWindow::Kind::New);
        box(created.get(), 1)->setText(QStringLiteral("Acme"));
        QVERIFY(QFile::remove(logoPath));
        QVERIFY(QDir(fx->dir.path()).removeRecursively()); // no save can reach the disk
        click(created.get(), "Command1");
        // One Critical message, and the window stays open so the typed details are kept.
        QCOMPARE(messages->shown().size(), 1);
        QVERIFY(messages->shown().first().text.startsWith(
            QStringLiteral("The organisation details could not be stored: ")));
        QCOMPARE(messages->shown().first().icon, QMessageBox::Critical);
        QVERIFY(created->isVisible());
        // Counts rows in the open database, not the file, so the failed save left no row in memory
        // either.
        QCOMPARE(test::countRows(fx->db(), QStringLiteral("org_add")), 0);
    }

    // "unreadable" marks a failed read, so it never equals a stored picture or the empty array
    // that means no logo.
    QByteArray projectLogo()
    {
        QByteArray picture;
        store::StoreError error;
        if (!store::ProjectLogo::read(fx->db()->handle(), &picture, &error))
            return "unreadable";
        return picture;
    }

    // "Load Logo" stores the picture in the open project at once; the program's folder, where the
    // default picture lives, is never written. Too large a file, or one that is not a picture, is
    // refused and the logo stays.
    void loadLogo_data()
    {
        QTest::addColumn<QString>("source"); // picture, the default logo, too large, not a picture, cancelled
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("message"); // %1: the chosen file
        QTest::newRow("a picture") << "picture" << true << QString();
        // Choosing the default logo itself still stores a copy in the project.
        QTest::newRow("the default logo") << "logo" << true << QString();
        QTest::newRow("too large") << "large" << false
                                   << "The file \"%1\" is larger than 2 MiB, too large to be kept as the logo.";
        QTest::newRow("not a picture") << "text" << false
                                       << "The file \"%1\" is not a picture that can be shown as the logo.";
        // chosen stays empty, so the scripted dialog answers as if cancelled.
        QTest::newRow("cancelled") << "" << false << QString();
    }
    void loadLogo()
    {
        QFETCH(QString, source);
        QFETCH(bool, replaced);
        QFETCH(QString, message);
        // The default logo's bytes, checked unchanged at the end.
        const QByteArray before = bytesOf(logoPath);
        QByteArray picture = pngBytes(Qt::red);
        QString chosen;
        if (source == QLatin1String("picture")) {
            chosen = fx->path(QStringLiteral("new logo.gif"));
            writeBytes(chosen, picture);
        } else if (source == QLatin1String("logo")) {
            chosen = logoPath;
            // The stored logo is then expected to equal the default logo's bytes.
            picture = before;
        } else if (source == QLatin1String("large")) {
            // A real picture, padded past the bound after its end.
            chosen = fx->path(QStringLiteral("poster.png"));
            // Its size is the PNG's length plus 2,097,152 bytes, over the bound by the PNG's
            // length.
            writeBytes(chosen, picture + QByteArray(2 * 1024 * 1024, '\0'));
        } else if (source == QLatin1String("text")) {
            chosen = fx->path(QStringLiteral("notes.gif"));
            // A .gif name over text, to be refused by its content.
            writeBytes(chosen, "meeting notes, not a picture");
        }
        auto window = open(OrganisationDetailsWindow::Kind::Edit);
        dialogs->setNextFileName(chosen);
        click(window.get(), "Command3");
        // Command3 must open the dialog even when the choice is cancelled.
        const auto& call = dialogs->calls().last();
        QCOMPARE(call.title, QStringLiteral("Load Logo"));
        QCOMPARE(call.filter, QStringLiteral("Image File (*.gif)"));
        // The open project holds the chosen bytes, or no logo at all when the choice was refused
        // or cancelled.
        QCOMPARE(projectLogo(), replaced ? picture : QByteArray());
        {
            QByteArray saved;
            store::StoreError error;
            // Reading the file back shows the logo was written at once, with no separate save.
            auto back = test::readBack(projectPath);
            QVERIFY(back);
            QVERIFY(store::ProjectLogo::read(back->handle(), &saved, &error));
            QCOMPARE(saved, replaced ? picture : QByteArray()); // saved at once
        }
        const QColor shown = window->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().toImage().pixelColor(2, 2);
        // Red only for a new picture; the default logo shows blue, and so does every refused or
        // cancelled case, where the window falls back on the installation's logo.
        const QColor expected = replaced && source == QLatin1String("picture") ? QColor(Qt::red) : QColor(Qt::blue);
        QCOMPARE(shown, expected);
        if (message.isEmpty()) {
            QVERIFY(messages->shown().isEmpty());
        } else {
            QCOMPARE(messages->shown().size(), 1);
            // %1 is filled with the chosen path in native separators.
            test::verifyMessage(*messages, 0, message.arg(QDir::toNativeSeparators(chosen)), QMessageBox::Critical,
                                QMessageBox::Ok);
        }
        // The program's folder holds its default picture alone, unchanged.
        QCOMPARE(QDir(QFileInfo(logoPath).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{ QStringLiteral("logo.gif") });
        QCOMPARE(bytesOf(logoPath), before);
        // Closes this window before a fresh one is opened below.
        window.reset();

        // A window opened later shows the project's logo; another project shows its own, here the default.
        QCOMPARE(open(OrganisationDetailsWindow::Kind::Edit)
                     ->findChild<QLabel*>(QStringLiteral("Image1"))
                     ->pixmap()
                     .toImage()
                     .pixelColor(2, 2),
                 expected);
        // Makes other.qrm the fixture's project; it has no logo, so the default blue is shown.
        fx->newProject(QStringLiteral("other.qrm"));
        QCOMPARE(open(OrganisationDetailsWindow::Kind::Edit)
                     ->findChild<QLabel*>(QStringLiteral("Image1"))
                     ->pixmap()
                     .toImage()
                     .pixelColor(2, 2),
                 QColor(Qt::blue));
    }

    void aLogoThatCannotBeStoredIsReported()
    {
        const QString picture = fx->path(QStringLiteral("new.gif"));
        writeBytes(picture, pngBytes(Qt::green));
        // The copy lies outside the fixture's folder so it survives the removal below; the process
        // id keeps concurrent runs apart.
        const QString elsewhere
            = QDir(QDir::tempPath())
                  .filePath(QStringLiteral("korvane-logo-%1.gif").arg(QCoreApplication::applicationPid()));
        // QFile::copy fails if the target exists, so a copy left by an earlier run is removed
        // first.
        QFile::remove(elsewhere);
        QVERIFY(QFile::copy(picture, elsewhere));
        QVERIFY(QDir(fx->dir.path()).removeRecursively()); // no save can reach the disk
        // Tests LogoFile directly, without the window.
        LogoFile logo(fx->session(), logoPath);
        QString reason;
        // With the project's folder gone, replaceWith reports Failed and fills in reason.
        QCOMPARE(int(logo.replaceWith(elsewhere, &reason)), int(LogoFile::Outcome::Failed));
        // Removed before the checks below, which may return early.
        QFile::remove(elsewhere);
        QVERIFY2(reason.startsWith(QStringLiteral("The logo cannot be replaced: ")), qPrintable(reason));
        QCOMPARE(projectLogo(), QByteArray()); // the project in memory is as it was saved
    }

    // "&Organisation data" opens the edit window over the main window; its save shows the tree.
    void organisationDataFromTheMainWindow()
    {
        {
            // The block closes the recordset before the workbench opens; the stored name is what
            // the Edit window should show.
            Recordset rs(fx->db(), QStringLiteral("select * from org_add "));
            rs.AddNew();
            rs.setField(1, QStringLiteral("Stored Ltd"));
            QVERIFY(rs.Update());
        }
        shell::Workbench workbench(fx->session(), *messages, *dialogs, test::programDir());
        workbench.mainWindow().show();
        // Enables the project commands; a disabled action ignores trigger.
        workbench.mainWindow().enableProjectCommands();
        QString shownName;
        // Answers the Form8 window while it is modal, recording the name it showed and saving a
        // third line.
        test::ModalAnswer edit(QStringLiteral("Form8"), [&](QWidget* form) {
            shownName = box(form, 1)->text();
            QCOMPARE(form->parentWidget(), &workbench.mainWindow());
            box(form, 3)->setText(QStringLiteral("second line"));
            click(form, "Command1");
        });
        // Returns only once the modal Edit window has been answered and closed.
        workbench.mainWindow().toolbarButton(10)->trigger();
        QCOMPARE(edit.answered(), 1);
        QCOMPARE(shownName, QStringLiteral("Stored Ltd"));
        // The stored name is kept and field 3 is added.
        QCOMPARE(stored(), QStringList{ QStringLiteral("Stored Ltd||second line|||") });
        QVERIFY(workbench.projectTree().exists());
        QVERIFY(workbench.projectTree().window()->isVisible());
        // After the save, the project tree exists and is shown as a non-modal window.
        QCOMPARE(workbench.projectTree().window()->windowModality(), Qt::NonModal);
    }
};

// QTEST_MAIN builds the application and runs each private slot as a test; the moc include is
// needed because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestOrganisationDetails)
#include "TestOrganisationDetails.moc"
