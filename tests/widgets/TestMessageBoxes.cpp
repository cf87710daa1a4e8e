/*
 * Checks that `WidgetMessageBoxes::show` puts up a message box titled "Korvane". The box must show
 * its text exactly as given and in plain-text format, so that markup in file names is not
 * rendered. `show` must also return the button the user clicked.
 */
#include "MessageBoxes.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace korvane;

// The real message box, as the user sees it.
class TestMessageBoxes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }

    // A message quotes file names and the project's texts: markup in them shows as typed.
    void aMessageShowsItsTextAsPlainText()
    {
        const QString text = QStringLiteral("The project \"<b>plan</b> <img src=\"x.png\">.qrm\" could not be opened.");
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        QString title;
        // Queued before `show`, which blocks in the box's modal loop. The callback reads the box,
        // then clicks Ok, and Ok is what `show` must return.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            // The label that holds the message text, found by its object name so its text format
            // can be read.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            shown = label->text();
            format = label->textFormat();
            box->button(QMessageBox::Ok)->click();
        });
        widgets::WidgetMessageBoxes boxes;
        QCOMPARE(boxes.show(nullptr, QMessageBox::Critical, text, QMessageBox::Ok), QMessageBox::Ok);
        QCOMPARE(title, QStringLiteral("Korvane"));
        QCOMPARE(shown, text);
        QCOMPARE(format, Qt::PlainText);
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "TestMessageBoxes.moc"
