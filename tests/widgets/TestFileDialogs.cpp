/*
 * Checks the widget file dialogs behind the seam by working them as a user would. Each test queues
 * a callback with `whenDialogShows` before making the blocking `saveFileName` or `openFileName`
 * call, because that call only returns once the dialog closes. The callback runs inside the
 * dialog's own event loop. It records what the dialog shows, or drives it, and then closes it so
 * the call can return. The locals the callbacks fill are captured by reference and checked only
 * after the call has returned.
 */
#include "FileDialogs.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace korvane;

// The platform's file dialogs behind the seam, driven as a user would: each test works the dialog
// from a queued call while the seam waits for it.
class TestFileDialogs : public QObject
{
    Q_OBJECT

    struct Seen {
        QString title;
        QString folder;
        QStringList filters;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    };

    // Runs work on the file dialog once it shows.
    void whenDialogShows(std::function<void(QFileDialog*)> work)
    {
        // A zero-delay timer fires once an event loop runs, which here is the dialog's modal loop.
        // If the active modal widget is not yet a QFileDialog, the callback queues itself again on
        // each pass until one is.
        QTimer::singleShot(0, this, [this, work] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                work(dialog);
            else
                whenDialogShows(work);
        });
    }
    // Copies what the dialog shows into plain values, so the comparisons can run after the
    // blocking call has returned.
    static Seen seen(QFileDialog* dialog)
    {
        return { dialog->windowTitle(), dialog->directory().absolutePath(), dialog->nameFilters(),
                 dialog->acceptMode() };
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }

    void showsTheTitleFolderAndFilterItIsGiven_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filter");
        QTest::newRow("save") << true << "New Project"
                              << "project File (*.qrm)";
        QTest::newRow("open") << false << "Open Project"
                              << "project File (*.qrm)";
        QTest::newRow("open, another title and filter") << false << "Logo"
                                                        << "Image File (*.gif)";
    }
    void showsTheTitleFolderAndFilterItIsGiven()
    {
        QFETCH(bool, save);
        QFETCH(QString, title);
        QFETCH(QString, filter);
        QTemporaryDir folder;
        QWidget owner;
        widgets::WidgetFileDialogs dialogs;
        Seen shown;
        // Rejecting the dialog makes the blocking call below return, with an empty name since
        // nothing was chosen.
        whenDialogShows([&](QFileDialog* dialog) {
            shown = seen(dialog);
            dialog->reject();
        });
        const QString chosen = save ? dialogs.saveFileName(&owner, title, folder.path(), filter)
                                    : dialogs.openFileName(&owner, title, folder.path(), filter);
        QVERIFY(chosen.isEmpty()); // cancelled
        QCOMPARE(shown.title, title);
        // Both sides go through absolutePath, so the check does not depend on how the temporary
        // folder's path is spelled.
        QCOMPARE(shown.folder, QDir(folder.path()).absolutePath());
        QCOMPARE(shown.filters, QStringList(filter));
        QCOMPARE(shown.mode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    }

    void saveAsksBeforeReplacingAFile_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << int(QMessageBox::Yes);
        QTest::newRow("No") << int(QMessageBox::No);
    }
    void saveAsksBeforeReplacingAFile()
    {
        QFETCH(int, answer);
        QTemporaryDir folder;
        const QString existing = folder.filePath(QStringLiteral("plan.qrm"));
        // Creates an empty file so that the save dialog sees a name that already exists.
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        widgets::WidgetFileDialogs dialogs;
        QString question;
        bool stillOpen = false;
        whenDialogShows([&](QFileDialog* dialog) {
            // Queued before Save is clicked, because the click opens a modal question box and
            // blocks until that box closes. This callback runs inside the box's loop, records its
            // text and clicks the row's answer.
            QTimer::singleShot(0, this, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                question = box->text();
                box->button(QMessageBox::StandardButton(answer))->click();
            });
            dialog->selectFile(existing);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
            // With Yes the dialog accepts and hides, so the call returns the existing path. With
            // No it stays open, and is rejected here so the call returns an empty name.
            stillOpen = dialog->isVisible();
            if (stillOpen)
                dialog->reject();
        });
        const QString chosen = dialogs.saveFileName(nullptr, QStringLiteral("New Project"), folder.path(),
                                                    QStringLiteral("project File (*.qrm)"));
        QVERIFY(question.contains(QStringLiteral("plan.qrm")));
        QCOMPARE(stillOpen, answer == QMessageBox::No);
        QCOMPARE(chosen, answer == QMessageBox::Yes ? existing : QString());
    }
};

QTEST_MAIN(TestFileDialogs)
#include "TestFileDialogs.moc"
