/*
 * Checks the two placements WindowPlacement offers. centreOnOwner must put a window's frame centre
 * on its owner's frame centre, or on the centre of its screen's available area when it has no
 * owner. fillOwnerScreen must give the window exactly the available geometry of its owner's
 * screen.
 */
#include "WindowPlacement.h"

#include <QScreen>
#include <QTest>
#include <QWidget>

using korvane::widgets::WindowPlacement;

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensCentredOnItsOwner_data()
    {
        QTest::addColumn<QRect>("ownerGeometry");
        QTest::addColumn<QSize>("size");
        QTest::newRow("smaller than its owner") << QRect(100, 80, 600, 400) << QSize(200, 100);
        // A window larger than its owner still shares its centre, so it overhangs on every side:
        // 420 wide over 200 reaches 110 past each edge, and 260 high over 150 reaches 55.
        QTest::newRow("larger than its owner") << QRect(300, 200, 200, 150) << QSize(420, 260);
    }
    void opensCentredOnItsOwner()
    {
        QFETCH(QRect, ownerGeometry);
        QFETCH(QSize, size);
        QWidget owner;
        owner.setGeometry(ownerGeometry);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        // Qt::Window gives the window a parent while keeping it a separate top-level window.
        QWidget window(&owner, Qt::Window);
        window.resize(size);
        WindowPlacement::centreOnOwner(&window);
        window.show();
        QCOMPARE(window.frameGeometry().center(), owner.frameGeometry().center());
    }

    void withoutOwnerOpensCentredOnTheScreen()
    {
        QWidget window;
        window.resize(300, 200);
        WindowPlacement::centreOnOwner(&window);
        QCOMPARE(window.frameGeometry().center(), window.screen()->availableGeometry().center());
    }

    void aMaximisedWindowFillsItsOwnersScreen()
    {
        QWidget owner;
        owner.setGeometry(50, 50, 300, 200);
        QWidget window(&owner, Qt::Window);
        WindowPlacement::fillOwnerScreen(&window);
        QCOMPARE(window.geometry(), owner.screen()->availableGeometry());
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "TestWindowPlacement.moc"
