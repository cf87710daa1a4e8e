/*
 * Tests RegisterGrid over a GridModel whose shape has one header row, a hidden key column and no
 * number column. `init` builds a fresh grid for each test and attaches a QAbstractItemModelTester.
 * The tester checks the model's consistency on every change and fails the running test through
 * QtTest. Grid row 0 is the header, and rows 1 to n hold data. One empty row always follows the
 * data, so an empty grid has two rows. Red marks the current cell, and each check reads the grid's
 * cell colour, text and signals.
 */
#include "GridHeaderView.h"
#include "GridModel.h"
#include "RegisterGrid.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <limits>
#include <memory>

using korvane::widgets::GridModel;
using korvane::widgets::GridShape;
using korvane::widgets::RegisterGrid;

namespace
{

// The colour of the current cell. A cell the user has left turns White.
const QColor Red(255, 0, 0);
const QColor White(255, 255, 255);

// Grid cells as QPoint: x the row, y the column.
using Cells = QList<QPoint>;

// A register of one header row: grid column 0 the hidden record key, no number column, the running
// number kept as text in the last column. The band text of "Name" is there to show that a grid of
// one fixed row has no band above its headers.
GridShape oneBandShape()
{
    GridShape shape;
    shape.fixedRows = 1;
    shape.numberColumn = false;
    shape.keyColumn = 0;
    shape.columns = {
        { QStringLiteral("Key"), QString(), 6, true, true },
        { QStringLiteral("Name"), QStringLiteral("Not shown"), 20, false, false },
        { QStringLiteral("Version"), QString(), 4, true, false },
        { QStringLiteral("No."), QString(), 4, true, false },
    };
    return shape;
}

// Builds one record in grid column order: key, name, version, running number.
GridModel::Row row(const QString& key, const QString& name, const QString& version, const QString& number)
{
    GridModel::Row r;
    for (const QString& text : { key, name, version, number })
        r.append(text);
    return r;
}

// n register rows: keys 101, 102 ..., names Doc 0, Doc 1 ...
std::vector<GridModel::Row> rows(int n)
{
    std::vector<GridModel::Row> result;
    // For i = 0 this gives "101", "Doc 0", "1.0", "1"; for i = 1 it gives "102", "Doc 1", "1.1",
    // "2".
    for (int i = 0; i < n; ++i)
        result.push_back(row(QString::number(101 + i), QStringLiteral("Doc %1").arg(i), QStringLiteral("1.%1").arg(i),
                             QString::number(i + 1)));
    return result;
}

} // namespace

class TestRegisterGrid : public QObject
{
    Q_OBJECT

    std::unique_ptr<RegisterGrid> grid;
    std::unique_ptr<QAbstractItemModelTester> tester;

    GridModel* model() { return grid->gridModel(); }

    // Scans every grid row, including the header and the trailing empty row, and every column,
    // including the hidden key. Tests can therefore assert that exactly one cell, or none, is red.
    Cells redCells()
    {
        Cells red;
        for (int r = 0; r < grid->rows(); ++r)
            for (int c = 0; c < model()->gridColumns(); ++c)
                if (grid->cellColour(r, c) == Red)
                    red << QPoint(r, c);
        return red;
    }

    // Reads through the grid's own cell text, so it includes the header row that the model serves
    // as header data.
    QStringList gridRowTexts(int r)
    {
        QStringList texts;
        for (int c = 0; c < model()->gridColumns(); ++c)
            texts << grid->cellText(r, c);
        return texts;
    }

    // Needed only by tests that depend on layout, focus, keys or mouse clicks. QVERIFY inside a
    // helper returns only from the helper.
    void showGrid()
    {
        grid->resize(600, 300);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    }

    // Each cellEntered emission carries the grid row and then the grid column as its first two
    // arguments.
    static Cells enteredCells(const QSignalSpy& spy)
    {
        Cells cells;
        for (const QVariantList& args : spy)
            cells << QPoint(args.at(0).toInt(), args.at(1).toInt());
        return cells;
    }

private Q_SLOTS:
    void init()
    {
        // A new grid and model for every test, so no rows, current cell or pick carry over from an
        // earlier test.
        grid = std::make_unique<RegisterGrid>(new GridModel(oneBandShape()));
        tester = std::make_unique<QAbstractItemModelTester>(model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup()
    {
        // The tester goes first, then the grid, whose model the tester watches.
        tester.reset();
        grid.reset();
    }

    void oneFixedRowIsTheHeaderAndDataStartsBelowIt()
    {
        // Header plus the trailing empty row. After two data rows the count is 1 + 2 + 1 = 4.
        QCOMPARE(grid->rows(), 2);
        QCOMPARE(model()->startRows(), 2);
        grid->showRows(rows(2));
        QCOMPARE(grid->rows(), 4);
        QCOMPARE(gridRowTexts(0), QStringList({ "Key", "Name", "Version", "No." }));
        QCOMPARE(gridRowTexts(1), QStringList({ "101", "Doc 0", "1.0", "1" }));
        QCOMPARE(gridRowTexts(2), QStringList({ "102", "Doc 1", "1.1", "2" }));
        QCOMPARE(gridRowTexts(3), QStringList({ "", "", "", "" }));
        QCOMPARE(grid->cellText(4, 1), QString()); // past the last row
        // Every grid column is a model column; the header row is the horizontal header.
        QCOMPARE(model()->columnCount(), 4);
        // Grid row 1 is model row 0. The header row has no model index of its own.
        QCOMPARE(model()->indexOfCell(1, 0), model()->index(0, 0));
        QCOMPARE(model()->indexOfCell(0, 1), QModelIndex());
        QCOMPARE(model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
        QCOMPARE(model()->headerData(1, Qt::Horizontal, GridModel::UpperBandRole).toString(), QString());
        // Header cells take the header's button colour, not Red or White.
        QCOMPARE(grid->cellColour(0, 1), grid->horizontalHeader()->palette().color(QPalette::Button));
    }

    void oneFixedRowIsAnOrdinaryHeaderOfOneBand()
    {
        showGrid();
        auto* header = qobject_cast<korvane::widgets::GridHeaderView*>(grid->horizontalHeader());
        QVERIFY(header);
        QCOMPARE(header->bandCount(), 1);
        // As tall as a plain header over the same columns: no second band.
        QHeaderView plain(Qt::Horizontal);
        plain.setModel(model());
        // The same height as a plain QHeaderView over the same model proves that no upper band row
        // is drawn.
        QCOMPARE(header->sizeHint().height(), plain.sizeHint().height());
    }

    void withoutANumberColumnNoRowHeaderShows()
    {
        grid->showRows(rows(2));
        showGrid();
        QVERIFY(grid->verticalHeader()->isHidden());
        QCOMPARE(model()->headerData(0, Qt::Vertical).toString(), QString());
        // The corner cell belongs to the row header: it is not there to be painted as a header cell.
        const auto* corner = grid->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(corner);
        QVERIFY(!corner->isVisible());
        // The first shown column starts at the grid's left edge.
        QCOMPARE(grid->viewport()->geometry().left(), grid->frameWidth());
    }

    void theHiddenKeyColumnTakesNoRoom()
    {
        grid->showRows(rows(1));
        showGrid();
        QVERIFY(grid->isColumnHidden(0));
        QCOMPARE(grid->columnWidth(0), 0);
        QCOMPARE(grid->horizontalHeader()->sectionSize(0), 0);
        for (int c = 1; c < 4; ++c)
            QVERIFY(grid->columnWidth(c) > 0);
        QSignalSpy entered(grid.get(), &RegisterGrid::cellEntered);
        // Entering a hidden cell is refused: nothing is emitted and no cell turns red.
        grid->enterCell(1, 0);
        QCOMPARE(entered.size(), 0);
        QCOMPARE(redCells(), Cells());
    }

    void keysPassOverTheHiddenKeyColumn_data()
    {
        QTest::addColumn<int>("startColumn");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<Cells>("cells"); // entered after the start in row 1
        // Column 0 is hidden, so Left at column 1 has nowhere to go and emits nothing.
        QTest::newRow("left stops at the first shown column") << 1 << QList<int>{ Qt::Key_Left } << Cells();
        // From column 3: Left goes to 2, then to 1, and the third Left stops because column 0 is
        // hidden, so only two cells are entered.
        QTest::newRow("left along the row")
            << 3 << QList<int>{ Qt::Key_Left, Qt::Key_Left, Qt::Key_Left } << Cells({ { 1, 2 }, { 1, 1 } });
        QTest::newRow("home") << 3 << QList<int>{ Qt::Key_Home } << Cells({ { 1, 1 } });
        QTest::newRow("home, then end") << 2 << QList<int>{ Qt::Key_Home, Qt::Key_End }
                                        << Cells({ { 1, 1 }, { 1, 3 } });
        // Down moves from (1,1) to (2,1), and the following Left is refused at the first shown
        // column.
        QTest::newRow("down keeps the column") << 1 << QList<int>{ Qt::Key_Down, Qt::Key_Left } << Cells({ { 2, 1 } });
    }
    void keysPassOverTheHiddenKeyColumn()
    {
        QFETCH(int, startColumn);
        QFETCH(QList<int>, keys);
        QFETCH(Cells, cells);
        grid->showRows(rows(2));
        showGrid();
        // Entered before the spy exists, so the starting cell is not counted among the moves.
        grid->enterCell(1, startColumn);
        QSignalSpy entered(grid.get(), &RegisterGrid::cellEntered);
        for (int key : keys)
            QTest::keyClick(grid.get(), static_cast<Qt::Key>(key));
        QCOMPARE(enteredCells(entered), cells);
        // When no key moves, the start cell stays current and remains the only red cell.
        const QPoint last = cells.isEmpty() ? QPoint(1, startColumn) : cells.last();
        QCOMPARE(QPoint(grid->currentGridRow(), grid->currentGridColumn()), last);
        QCOMPARE(redCells(), Cells({ last }));
    }

    void focusMakesTheFirstShownCellCurrent()
    {
        grid->showRows(rows(2));
        showGrid();
        QSignalSpy entered(grid.get(), &RegisterGrid::cellEntered);
        grid->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(grid.get()));
        grid->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(grid->hasFocus());
        // Tab focus makes the first shown data cell current without emitting cellEntered or making
        // a pick. A current cell and a pick are therefore separate states.
        QCOMPARE(QPoint(grid->currentGridRow(), grid->currentGridColumn()), QPoint(1, 1));
        QCOMPARE(entered.size(), 0);
        QVERIFY(!grid->hasPick());
    }

    void backToTheHeaders_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<Cells>("redAfter");
        // Three data rows make five grid rows. Clearing blanks the rows but keeps all five, and
        // the red cell stays at (3,2).
        QTest::newRow("clear keeps the rows") << false << 5 << Cells({ { 3, 2 } });
        // Resetting drops back to the header and one empty row, and the current cell goes with the
        // removed rows.
        QTest::newRow("reset goes back to the start rows") << true << 2 << Cells();
    }
    void backToTheHeaders()
    {
        QFETCH(bool, reset);
        QFETCH(int, rowsAfter);
        QFETCH(Cells, redAfter);
        grid->showRows(rows(3));
        grid->enterCell(3, 2);
        QSignalSpy entered(grid.get(), &RegisterGrid::cellEntered);
        if (reset)
            grid->resetToHeaders();
        else
            grid->clearToHeaders();
        QCOMPARE(grid->rows(), rowsAfter);
        QCOMPARE(model()->dataRows(), 0);
        QCOMPARE(gridRowTexts(0), QStringList({ "Key", "Name", "Version", "No." }));
        for (int r = 1; r < grid->rows(); ++r)
            QCOMPARE(gridRowTexts(r), QStringList({ "", "", "", "" }));
        QCOMPARE(redCells(), redAfter);
        QCOMPARE(entered.size(), 0);
        // In both cases no data row is left, so the picked key is 0.
        QCOMPARE(grid->pickedKey(), qint64(0));
    }

    void noRowsLeaveTheGridAsItIs()
    {
        grid->showRows(rows(2));
        grid->enterCell(2, 3);
        QSignalSpy entered(grid.get(), &RegisterGrid::cellEntered);
        // An empty list changes nothing: the rows, their text, the current cell and its colour all
        // stay, and nothing is emitted.
        grid->showRows({});
        QCOMPARE(grid->rows(), 4);
        QCOMPARE(gridRowTexts(2), QStringList({ "102", "Doc 1", "1.1", "2" }));
        QCOMPARE(QPoint(grid->currentGridRow(), grid->currentGridColumn()), QPoint(2, 3));
        QCOMPARE(redCells(), Cells({ { 2, 3 } }));
        QCOMPARE(entered.size(), 0);
    }

    void newRowsKeepTheCurrentCell_data()
    {
        QTest::addColumn<int>("before"); // data rows shown first
        QTest::addColumn<QPoint>("current"); // entered then; (-1, -1) for none
        QTest::addColumn<int>("after"); // data rows shown next
        QTest::addColumn<QPoint>("kept");
        QTest::newRow("more rows") << 2 << QPoint(2, 2) << 4 << QPoint(2, 2);
        QTest::newRow("as many rows") << 3 << QPoint(3, 1) << 3 << QPoint(3, 1);
        QTest::newRow("fewer rows, the cell stays") << 4 << QPoint(2, 3) << 2 << QPoint(2, 3);
        // With four data rows, (5,2) is the trailing empty row. One data row leaves grid rows 0 to
        // 2, so the current cell moves to row 2, the new empty row, and keeps column 2.
        QTest::newRow("fewer rows, to the last row") << 4 << QPoint(5, 2) << 1 << QPoint(2, 2);
        // Without a current cell, showing new rows does not create one.
        QTest::newRow("no cell current") << 4 << QPoint(-1, -1) << 1 << QPoint(-1, -1);
    }
    void newRowsKeepTheCurrentCell()
    {
        QFETCH(int, before);
        QFETCH(QPoint, current);
        QFETCH(int, after);
        QFETCH(QPoint, kept);
        grid->showRows(rows(before));
        if (current.x() >= 0)
            grid->enterCell(current.x(), current.y());
        QSignalSpy entered(grid.get(), &RegisterGrid::cellEntered);
        grid->showRows(rows(after));
        QCOMPARE(grid->rows(), after + 2);
        QCOMPARE(model()->dataRows(), after);
        // The last data row is grid row `after`. For after = 4 its texts are "104", "Doc 3",
        // "1.3", "4".
        QCOMPARE(gridRowTexts(after),
                 QStringList({ QString::number(100 + after), QStringLiteral("Doc %1").arg(after - 1),
                               QStringLiteral("1.%1").arg(after - 1), QString::number(after) }));
        QCOMPARE(gridRowTexts(after + 1), QStringList({ "", "", "", "" }));
        QCOMPARE(QPoint(grid->currentGridRow(), grid->currentGridColumn()), kept);
        QCOMPARE(redCells(), kept.x() >= 0 ? Cells({ kept }) : Cells());
        QCOMPARE(entered.size(), 0);
        // A pick exists only if a cell was entered before, and replacing the rows keeps it.
        QCOMPARE(grid->hasPick(), current.x() >= 0);
    }

    void pickedKeyIsTheKeyOfThePickedRow_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("picked");
        QTest::newRow("small") << QStringLiteral("7") << qint64(7);
        // Shows that the key is read as a 64-bit number: 4294967301 does not fit in 32 bits.
        QTest::newRow("past 32 bits") << QStringLiteral("4294967301") << qint64(4294967301LL);
        QTest::newRow("largest") << QString::number(std::numeric_limits<qint64>::max())
                                 << std::numeric_limits<qint64>::max();
        // Blanks around the digits are accepted. Empty text, or text that is not a whole number,
        // yields key 0.
        QTest::newRow("blanks around it") << QStringLiteral(" 42 ") << qint64(42);
        QTest::newRow("empty") << QString() << qint64(0);
        QTest::newRow("not a whole number") << QStringLiteral("D-12") << qint64(0);
    }
    void pickedKeyIsTheKeyOfThePickedRow()
    {
        QFETCH(QString, key);
        QFETCH(qint64, picked);
        std::vector<GridModel::Row> shown;
        shown.push_back(row(key, QStringLiteral("First"), QString(), QStringLiteral("1")));
        shown.push_back(row(QStringLiteral("9"), QStringLiteral("Second"), QString(), QStringLiteral("2")));
        grid->showRows(std::move(shown));
        // Until a cell is current, the first data row is the one in question.
        QCOMPARE(grid->pickedRow(), 1);
        QCOMPARE(grid->pickedKey(), picked);
        grid->enterCell(2, 2);
        QCOMPARE(grid->pickedRow(), 2);
        QCOMPARE(grid->pickedKey(), qint64(9));
        grid->enterCell(1, 3);
        QCOMPARE(grid->pickedKey(), picked);
        // The trailing empty row has no key text, so the picked key is 0.
        grid->enterCell(3, 1); // the empty last row
        QCOMPARE(grid->pickedRow(), 3);
        QCOMPARE(grid->pickedKey(), qint64(0));
    }

    void theEnteredCellIsRedAndTheLeftOneWhite()
    {
        grid->showRows(rows(2));
        showGrid();
        QSignalSpy entered(grid.get(), &RegisterGrid::cellEntered);
        QCOMPARE(redCells(), Cells());
        const QModelIndex first = model()->indexOfCell(1, 2);
        // Clicking at the centre of a cell's rectangle enters the cell just as enterCell does, and
        // emits cellEntered.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(first).center());
        QCOMPARE(redCells(), Cells({ { 1, 2 } }));
        // The model's background role matches the colour the grid reports for the same cell.
        QCOMPARE(first.data(Qt::BackgroundRole).value<QBrush>().color(), Red);
        grid->enterCell(3, 3); // the empty row
        QCOMPARE(redCells(), Cells({ { 3, 3 } }));
        // Leaving a cell turns it White, not back to an unset colour, so a visited cell stays
        // distinguishable.
        QCOMPARE(grid->cellColour(1, 2), White);
        QCOMPARE(first.data(Qt::BackgroundRole).value<QBrush>().color(), White);
        QCOMPARE(model()->indexOfCell(3, 3).data(Qt::BackgroundRole).value<QBrush>().color(), Red);
        QCOMPARE(enteredCells(entered), Cells({ { 1, 2 }, { 3, 3 } }));
        QVERIFY(grid->hasPick());
    }
};

QTEST_MAIN(TestRegisterGrid)
#include "TestRegisterGrid.moc"
