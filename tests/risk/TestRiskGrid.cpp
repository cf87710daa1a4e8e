/*
 * Qt Test suite for RiskGrid, a read-only widget that shows the master register as a grid. The
 * grid has a title row 0 whose only text is "Risk Treatment Plan" in column 15, a header row 1,
 * and register rows from row 2 numbered from zero with the master ID in column 23, followed by one
 * empty row. Each test gets a fresh project and grid in init(), fills master through the fixture
 * helpers, a Recordset or raw SQLite, and then calls addtogrid to rebuild before reading texts,
 * colours, cellEntered signals and the picked row ID. Any database change must be followed by
 * addtogrid before the grid shows it, and tests that click, type or read tooltips call showGrid
 * first.
 */
#include "RiskGrid.h"
#include "RiskRegisterModel.h"
#include "SqliteHandles.h"
#include "TestProjectData.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <limits>

using namespace korvane;
using risk::RiskGrid;

namespace
{

// Expected texts of header row 1, indexed by grid column. There are 24 entries, and
// titleAndHeadersAreThere compares exactly RiskGrid::Columns cells against them, so it passes only
// when the grid has 24 columns.
const QStringList Headers = {
    QStringLiteral("SL.NO."),
    QStringLiteral("Type of Asset."),
    QStringLiteral("Asset ID"),
    QStringLiteral("Asset Name"),
    QStringLiteral("C"),
    QStringLiteral("I"),
    QStringLiteral("A"),
    QStringLiteral("AV"),
    QStringLiteral("Threat"),
    QStringLiteral("TV"),
    QStringLiteral("Vulnerability"),
    QStringLiteral("VV"),
    QStringLiteral("Existing Control"),
    QStringLiteral("Recommended practice"),
    QStringLiteral("Control Ref."),
    QStringLiteral("ExistingRisk Vaule"),
    QStringLiteral("MTV"),
    QStringLiteral("MVV"),
    QStringLiteral("Modified Risk Value"),
    QStringLiteral("Schedule Status"),
    QStringLiteral("Responsibility"),
    QStringLiteral("Remarks"),
    QStringLiteral("OWNER"),
    QStringLiteral("R_ID"),
};

// The colour of the entered cell; redCells compares against exactly this value.
const QColor Red(255, 0, 0);
// The colour a cell has when it is not entered, including one that was entered before another was.
const QColor White(255, 255, 255);

// A register row with every field written; levels and risk values as numbers, as the editor stores
// them.
struct Field {
    // Both the master field position that setField writes and the grid column expected to show it.
    int ordinal;
    QVariant value;
    // The expected cell text. Numbers lose a trailing ".0", so 3.0 shows "3", while 1.5 stays
    // "1.5".
    const char* shows;
};
// Covers ordinals 1 to 22. Column 0 is the running number and column 23 is the ID, so neither is
// written here.
const Field FullRow[] = {
    { 1, QStringLiteral("Software"), "Software" },
    { 2, QStringLiteral("S-7"), "S-7" },
    { 3, QStringLiteral("Payroll server"), "Payroll server" },
    { 4, 3.0, "3" },
    { 5, 2.0, "2" },
    { 6, 4.0, "4" },
    { 7, 3.0, "3" },
    { 8, QStringLiteral("Theft"), "Theft" },
    { 9, 2.0, "2" },
    { 10, QStringLiteral("No locks"), "No locks" },
    { 11, 5.0, "5" },
    { 12, QStringLiteral("None"), "None" },
    { 13, QStringLiteral("Lock the room"), "Lock the room" },
    { 14, QStringLiteral("5.1.1:Policies"), "5.1.1:Policies" },
    { 15, 10.0, "10" },
    { 16, 1.5, "1.5" },
    { 17, 2.0, "2" },
    { 18, 6.0, "6" },
    { 19, QStringLiteral("Q3: in progress"), "Q3: in progress" },
    { 20, QStringLiteral("IT manager"), "IT manager" },
    { 21, QStringLiteral("Checked twice"), "Checked twice" },
    { 22, QStringLiteral("Head of operations"), "Head of operations" },
};

// Grid cells as QPoint: x the row, y the column.
using Cells = QList<QPoint>;

} // namespace

class TestRiskGrid : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    std::unique_ptr<RiskGrid> grid;

    store::ProjectDatabase* db() { return fx->db(); }

    // Adds asset IDs A<first> to A<first+count-1> and stops at the first failure. For example,
    // addRows(3, 1) adds only A3.
    bool addRows(int first, int count)
    {
        for (int i = first; i < first + count; ++i) {
            if (!test::addRegisterRow(db(), QStringLiteral("Information"), QStringLiteral("A%1").arg(i),
                                      QStringLiteral("Asset %1").arg(i)))
                return false;
        }
        return true;
    }

    // Lists master IDs in recordset order. The tests rely on this order matching the grid, so grid
    // row 2 holds ids[0], row 3 holds ids[1], and so on.
    QList<qint64> masterIds()
    {
        QList<qint64> ids;
        store::Recordset rs(db(), QStringLiteral("select * from master"));
        for (; !rs.Eof(); rs.MoveNext())
            ids << rs.Fields(0).toLongLong();
        return ids;
    }

    // Adds a register row with the given identity, past what the database would assign.
    bool insertWithId(qint64 id, const QString& assetId)
    {
        sqlite3_stmt* raw = nullptr;
        // Raw SQLite is used so an explicit ID can be set, which Recordset does not offer here.
        if (sqlite3_prepare_v2(db()->handle(), "INSERT INTO master (ID, asset_type, asset_id) VALUES (?, ?, ?)", -1,
                               &raw, nullptr)
            != SQLITE_OK)
            return false;
        store::StatementHandle stmt(raw);
        const QByteArray type = QByteArrayLiteral("Software");
        const QByteArray asset = assetId.toUtf8();
        sqlite3_bind_int64(raw, 1, id);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so type and asset need not outlive the
        // bind.
        sqlite3_bind_text(raw, 2, type.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(raw, 3, asset.constData(), -1, SQLITE_TRANSIENT);
        // Only SQLITE_DONE counts as success, so a duplicate ID or any other step error returns
        // false.
        return sqlite3_step(raw) == SQLITE_DONE;
    }

    bool deleteRow(qint64 id)
    {
        // Selects the single row with that ID and deletes it through the recordset.
        store::Recordset rs(db(), QStringLiteral("select * from master where ID=?"), { id });
        return rs.Delete();
    }

    // Both ends are included, so column(2, 2, 4) returns three texts. When toRow is below fromRow
    // the list is empty.
    QStringList column(int col, int fromRow, int toRow)
    {
        QStringList texts;
        for (int row = fromRow; row <= toRow; ++row)
            texts << grid->cellText(row, col);
        return texts;
    }

    bool rowIsEmpty(int row)
    {
        // A row counts as empty only if all RiskGrid::Columns cells have no text.
        for (int col = 0; col < RiskGrid::Columns; ++col) {
            if (!grid->cellText(row, col).isEmpty())
                return false;
        }
        return true;
    }

    Cells redCells()
    {
        Cells red;
        // Scans row by row, so the list is ordered by row and then by column. Only the exact Red
        // colour counts.
        for (int row = 0; row < grid->rows(); ++row)
            for (int col = 0; col < RiskGrid::Columns; ++col)
                if (grid->cellColour(row, col) == Red)
                    red << QPoint(row, col);
        return red;
    }

    void showGrid()
    {
        // A fixed size plus a real exposure gives the cells geometry, which clicks, key presses
        // and tooltip lookups depend on.
        grid->resize(900, 400);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    }

    void click(int row, int col)
    {
        const QModelIndex cell = grid->registerModel()->indexOfCell(row, col);
        // Scrolls first so the cell's centre lies inside the viewport, since the click is given in
        // viewport coordinates.
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    }

    void titleAndHeadersAreThere()
    {
        for (int col = 0; col < RiskGrid::Columns; ++col)
            QCOMPARE(grid->cellText(0, col), col == 15 ? QStringLiteral("Risk Treatment Plan") : QString());
        QStringList headers;
        for (int col = 0; col < RiskGrid::Columns; ++col)
            headers << grid->cellText(1, col);
        QCOMPARE(headers, Headers);
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    // A fresh project and grid for every test, so no rows, pick or colours carry over between
    // them.
    void init()
    {
        fx = std::make_unique<test::ProjectFixture>();
        fx->newProject();
        grid = std::make_unique<RiskGrid>();
    }
    void cleanup()
    {
        // The grid goes before the fixture that owns the database it was filled from.
        grid.reset();
        fx.reset();
    }

    void emptyRegisterShowsTitleHeadersAndOneEmptyRow()
    {
        QCOMPARE(grid->objectName(), QStringLiteral("MSFlexGrid1"));
        // Even before the first addtogrid the grid has three rows: title, headers and one empty
        // row.
        QCOMPARE(grid->rows(), 3);
        grid->addtogrid(db());
        QCOMPARE(grid->rows(), 3);
        titleAndHeadersAreThere();
        QVERIFY(rowIsEmpty(2));
        // Reading past the last row or the last column yields an empty string rather than failing.
        QCOMPARE(grid->cellText(3, 0), QString()); // past the last row
        QCOMPARE(grid->cellText(2, 24), QString());
        // With no pick and no register rows, the picked ID is 0.
        QCOMPARE(grid->pickedRowId(), qint64(0));
        QVERIFY(!grid->hasPick());
    }

    void registerRowsAreNumberedFromZeroWithTheirIds()
    {
        QVERIFY(addRows(0, 3));
        grid->addtogrid(db());
        // Three register rows plus title, header and the empty row give 6 grid rows.
        QCOMPARE(grid->rows(), 6);
        titleAndHeadersAreThere();
        QCOMPARE(column(0, 2, 4), QStringList({ "0", "1", "2" }));
        QCOMPARE(column(2, 2, 4), QStringList({ "A0", "A1", "A2" }));
        QStringList ids;
        for (qint64 id : masterIds())
            ids << QString::number(id);
        // Column 23 holds each row's master ID as decimal text, in masterIds order.
        QCOMPARE(column(23, 2, 4), ids);
        QVERIFY(rowIsEmpty(5));
    }

    void eachColumnShowsItsMasterField_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        // One data row per field, named by its ordinal and header, for example "4 C".
        for (const Field& field : FullRow)
            QTest::addRow("%d %s", field.ordinal, qPrintable(Headers.at(field.ordinal)))
                << field.ordinal << QString::fromUtf8(field.shows);
    }
    void eachColumnShowsItsMasterField()
    {
        QFETCH(int, col);
        QFETCH(QString, text);
        store::Recordset rs(db(), QStringLiteral("select * from master"));
        // Writes a single register row in which every field from FullRow is set.
        QVERIFY(rs.AddNew());
        for (const Field& field : FullRow)
            QVERIFY(rs.setField(field.ordinal, field.value));
        QVERIFY(rs.Update());

        grid->addtogrid(db());
        QCOMPARE(grid->cellText(2, col), text);
    }

    void nullFieldsShowEmpty()
    {
        // Only the asset type, ID and name are written; owner and the rest stay null.
        QVERIFY(test::addRegisterRow(db(), "Physical", "P1", "Rack", QString(), QVariant()));
        grid->addtogrid(db());
        // The running number appears even when most fields are null.
        QCOMPARE(grid->cellText(2, 0), QStringLiteral("0"));
        QCOMPARE(column(1, 2, 2) + column(2, 2, 2) + column(3, 2, 2), QStringList({ "Physical", "P1", "Rack" }));
        // Null fields from level C through OWNER all show as empty text.
        for (int col = 4; col <= 22; ++col)
            QVERIFY2(grid->cellText(2, col).isEmpty(), qPrintable(Headers.at(col)));
        // The ID column is still filled, because the database assigns the ID.
        QVERIFY(!grid->cellText(2, 23).isEmpty());
    }

    void multiLineTextShowsOnOneLine()
    {
        store::Recordset rs(db(), QStringLiteral("select * from master"));
        QVERIFY(rs.AddNew());
        QVERIFY(rs.setField(2, QStringLiteral("M1")));
        QVERIFY(rs.setField(13, QStringLiteral("Lock the room\r\nat night\nand log the keys")));
        QVERIFY(rs.Update());
        grid->addtogrid(db());
        // cellText gives the stored text with its line breaks unchanged.
        QCOMPARE(grid->cellText(2, 13), QStringLiteral("Lock the room\r\nat night\nand log the keys"));
        const QModelIndex cell = grid->registerModel()->indexOfCell(2, 13);
        // The display data puts the text on one line. Both "\r\n" and "\n" become a single space,
        // so the three lines read as "Lock the room at night and log the keys".
        QCOMPARE(cell.data().toString(), QStringLiteral("Lock the room at night and log the keys"));
        QVERIFY(!grid->wordWrap());
        // No wrapping, and text that is too wide is cut at its right end.
        QCOMPARE(grid->textElideMode(), Qt::ElideRight);
    }

    // A tooltip appears only when a cell cannot show its whole text, either because it has several
    // lines or because it is wider than the column. Short and empty cells get none.
    void aTextNotShownInFullShowsAsATooltip_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        const QString lines = QStringLiteral("Lock the room\nat night");
        const QString longText
            = QStringLiteral("Keys are handed out against a signature, and collected again. ").repeated(3);
        QTest::newRow("short") << 13 << QStringLiteral("Lock") << QString();
        QTest::newRow("several lines") << 13 << lines << lines;
        QTest::newRow("wider than the column") << 13 << longText << longText;
        QTest::newRow("empty") << 21 << QString() << QString();
        // A remark is text, never markup.
        const QString markup = QStringLiteral("<img src=\"x.png\"> <b>bold</b> & <a href=\"y\">link</a>\nsecond");
        // Expected back unchanged after the HTML round trip in the test. That only happens if the
        // tooltip escapes the tags and the ampersand instead of rendering them.
        QTest::newRow("markup") << 21 << markup << markup;
    }
    void aTextNotShownInFullShowsAsATooltip()
    {
        QFETCH(int, col);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        store::Recordset rs(db(), QStringLiteral("select * from master"));
        QVERIFY(rs.AddNew());
        QVERIFY(rs.setField(col, text));
        QVERIFY(rs.Update());
        grid->addtogrid(db());
        showGrid();
        const QModelIndex index = grid->registerModel()->indexOfCell(2, col);
        grid->scrollTo(index);
        const QRect cell = grid->visualRect(index);
        // The event must land inside the cell, or the viewport would answer for a different cell.
        QVERIFY(grid->viewport()->rect().contains(cell.center()));
        // Sends the help event directly, as a mouse hover would, without waiting for a hover
        // timer.
        QHelpEvent help(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid->viewport(), &help);
        // What the tooltip shows, as the user reads it.
        QString shown;
        if (QToolTip::isVisible()) {
            QTextDocument document;
            document.setHtml(QToolTip::text());
            // QTextDocument reads the tooltip's rich text, and line breaks come back as
            // QChar::LineSeparator. Mapping them to '\n' lets the multi-line cases compare equal
            // to their source.
            shown = document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
        }
        QCOMPARE(shown, tooltip);
        // Hidden so the next data row does not start with a tooltip still showing.
        QToolTip::hideText();
    }

    void rebuildAfterDeletingRows_data()
    {
        QTest::addColumn<int>("added");
        QTest::addColumn<QList<int>>("deleted"); // positions in the register
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<QStringList>("assetIds");
        // When the register becomes empty, the grid keeps its earlier row count with every data
        // row blank. One row gives 4 grid rows, and deleting it still leaves 4, whereas any
        // remaining rows give that count plus 3.
        QTest::newRow("the last remaining row") << 1 << QList<int>{ 0 } << 4 << QStringList();
        QTest::newRow("all of three") << 3 << QList<int>{ 0, 1, 2 } << 6 << QStringList();
        // Two rows remain, so 2 + 3 = 5 grid rows, renumbered from 0.
        QTest::newRow("the middle of three") << 3 << QList<int>{ 1 } << 5 << QStringList({ "A0", "A2" });
        QTest::newRow("the first of three") << 3 << QList<int>{ 0 } << 5 << QStringList({ "A1", "A2" });
        QTest::newRow("two of four") << 4 << QList<int>{ 1, 3 } << 5 << QStringList({ "A0", "A2" });
    }
    void rebuildAfterDeletingRows()
    {
        QFETCH(int, added);
        QFETCH(QList<int>, deleted);
        QFETCH(int, rowsAfter);
        QFETCH(QStringList, assetIds);
        // Checks that the model's signals and row counts stay consistent through both rebuilds,
        // failing through QtTest.
        QAbstractItemModelTester tester(grid->registerModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(addRows(0, added));
        grid->addtogrid(db());
        QCOMPARE(grid->rows(), added + 3);
        // The IDs are captured before any delete, so the positions refer to the original register
        // order.
        const QList<qint64> ids = masterIds();
        for (int position : deleted)
            QVERIFY(deleteRow(ids.at(position)));

        grid->addtogrid(db());
        QCOMPARE(grid->rows(), rowsAfter);
        titleAndHeadersAreThere();
        // The grid row of the last asset. With two assets it is 3. With none it is 1, so column(2,
        // 2, 1) is an empty list.
        const int last = 1 + static_cast<int>(assetIds.size());
        QCOMPARE(column(2, 2, last), assetIds);
        QStringList numbers;
        for (int i = 0; i < assetIds.size(); ++i)
            numbers << QString::number(i);
        QCOMPARE(column(0, 2, last), numbers);
        // Every row after the data is blank, including rows kept from before the register emptied.
        for (int row = last + 1; row < grid->rows(); ++row)
            QVERIFY2(rowIsEmpty(row), qPrintable(QString::number(row)));
    }

    void withoutADatabaseOnlyTitleAndHeadersShow()
    {
        QVERIFY(addRows(0, 2));
        grid->addtogrid(db());
        QCOMPARE(grid->rows(), 5);
        // Without a database the rows are blanked but their count is kept, and the pick reads as
        // 0.
        grid->addtogrid(nullptr);
        QCOMPARE(grid->rows(), 5);
        titleAndHeadersAreThere();
        for (int row = 2; row < 5; ++row)
            QVERIFY(rowIsEmpty(row));
        QCOMPARE(grid->pickedRowId(), qint64(0));
    }

    void refgridClearsTextsAndKeepsRows()
    {
        QVERIFY(addRows(0, 2));
        grid->addtogrid(db());
        // The row count stays at 5 and only the texts are cleared. The vertical header loses its
        // running numbers too.
        grid->clearToHeaders();
        QCOMPARE(grid->rows(), 5);
        titleAndHeadersAreThere();
        for (int row = 2; row < 5; ++row)
            QVERIFY(rowIsEmpty(row));
        QCOMPARE(grid->registerModel()->headerData(0, Qt::Vertical).toString(), QString());
    }

    void enteringACellTurnsItRedAndTheLeftOneWhite()
    {
        QVERIFY(addRows(0, 3));
        grid->addtogrid(db());
        showGrid();
        // cellEntered carries (row, column) once for each entered cell.
        QSignalSpy entered(grid.get(), &RiskGrid::cellEntered);
        QCOMPARE(redCells(), Cells());
        QCOMPARE(grid->cellColour(2, 3), White);

        click(2, 3);
        QCOMPARE(redCells(), Cells({ { 2, 3 } }));
        click(4, 5);
        QCOMPARE(redCells(), Cells({ { 4, 5 } }));
        QCOMPARE(grid->cellColour(2, 3), White);
        // Row 5 is the empty row below three register rows. It can be entered, and so can the ID
        // column.
        grid->enterCell(5, 23); // the empty row
        QCOMPARE(redCells(), Cells({ { 5, 23 } }));
        QCOMPARE(grid->cellColour(4, 5), White);

        QCOMPARE(entered.size(), 3);
        QCOMPARE(entered.at(0), QVariantList({ 2, 3 }));
        QCOMPARE(entered.at(1), QVariantList({ 4, 5 }));
        QCOMPARE(entered.at(2), QVariantList({ 5, 23 }));
        QCOMPARE(grid->currentGridRow(), 5);
        QCOMPARE(grid->currentGridColumn(), 23);
    }

    void fixedCellsCannotBeEntered_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        // Title row 0 and header row 1 cannot be entered.
        QTest::newRow("title row") << 0 << 15;
        QTest::newRow("header row") << 1 << 3;
        // Column 0, the running number, cannot be entered.
        QTest::newRow("running number") << 2 << 0;
        // With one register row the grid has rows 0 to 3, so row 4 lies outside it.
        QTest::newRow("below the grid") << 4 << 1;
        // Column 24 lies past the last grid column.
        QTest::newRow("right of the grid") << 2 << 24;
    }
    void fixedCellsCannotBeEntered()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QVERIFY(addRows(0, 1));
        grid->addtogrid(db());
        QSignalSpy entered(grid.get(), &RiskGrid::cellEntered);
        grid->enterCell(row, col);
        QCOMPARE(entered.size(), 0);
        QCOMPARE(redCells(), Cells());
        QVERIFY(!grid->hasPick());
    }

    void arrowKeysEnterEachCell_data()
    {
        QTest::addColumn<QList<int>>("keys");
        // Each point is (row, column), as in Cells.
        QTest::addColumn<Cells>("cells"); // entered after the start at row 2, column 1
        QTest::newRow("along a row") << QList<int>{ Qt::Key_Right, Qt::Key_Right } << Cells({ { 2, 2 }, { 2, 3 } });
        QTest::newRow("down into the empty row")
            << QList<int>{ Qt::Key_Down, Qt::Key_Down, Qt::Key_Down } << Cells({ { 3, 1 }, { 4, 1 }, { 5, 1 } });
        QTest::newRow("there and back") << QList<int>{ Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left }
                                        << Cells({ { 3, 1 }, { 3, 2 }, { 2, 2 }, { 2, 1 } });
        // Up from row 2 would reach the header row, so nothing is entered and (2, 1) stays
        // current.
        QTest::newRow("not past the header row") << QList<int>{ Qt::Key_Up } << Cells();
        // Left from column 1 would reach the running number and is ignored. Right then enters (2,
        // 2).
        QTest::newRow("not into the running number")
            << QList<int>{ Qt::Key_Left, Qt::Key_Right } << Cells({ { 2, 2 } });
        // With three register rows, row 5 is the last one, so the fourth Down enters nothing.
        QTest::newRow("not past the last row") << QList<int>{ Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down }
                                               << Cells({ { 3, 1 }, { 4, 1 }, { 5, 1 } });
    }
    void arrowKeysEnterEachCell()
    {
        QFETCH(QList<int>, keys);
        QFETCH(Cells, cells);
        QVERIFY(addRows(0, 3));
        grid->addtogrid(db());
        showGrid();
        // Entered before the spy exists, so only the key presses are recorded.
        grid->enterCell(2, 1);
        QSignalSpy entered(grid.get(), &RiskGrid::cellEntered);
        for (int key : keys)
            QTest::keyClick(grid.get(), static_cast<Qt::Key>(key));
        Cells got;
        for (const QVariantList& args : entered)
            got << QPoint(args.at(0).toInt(), args.at(1).toInt());
        QCOMPARE(got, cells);
        // When no key entered a cell, the start cell (2, 1) stays current and red.
        const Cells last = cells.isEmpty() ? Cells({ { 2, 1 } }) : cells;
        QCOMPARE(redCells(), Cells({ last.last() }));
        QCOMPARE(QPoint(grid->currentGridRow(), grid->currentGridColumn()), last.last());
        // The pick is the row of the cell the keys end on; the empty row has no identity.
        const QList<qint64> ids = masterIds();
        // Rows 2 to 4 map to ids[row - 2]. Row 5, the empty row, gives 0.
        QCOMPARE(grid->pickedRowId(), last.last().x() < 5 ? ids.at(last.last().x() - 2) : qint64(0));
    }

    void clickingTheCurrentCellPicksItOnlyWhenNothingIsPicked()
    {
        QVERIFY(addRows(0, 2));
        grid->addtogrid(db());
        showGrid();
        QSignalSpy entered(grid.get(), &RiskGrid::cellEntered);
        click(3, 4);
        // The cell is already current and picked, so a second click emits nothing.
        click(3, 4);
        QCOMPARE(entered.size(), 1);
        grid->clearPick();
        QVERIFY(!grid->hasPick());
        // After clearPick, clicking the same cell picks it again and emits.
        click(3, 4);
        QCOMPARE(entered.size(), 2);
        QVERIFY(grid->hasPick());
        grid->enterCell(3, 4); // asked for: entered again
        QCOMPARE(entered.size(), 3);
        QCOMPARE(entered.last(), QVariantList({ 3, 4 }));
    }

    void focusAloneEntersNoCell()
    {
        QVERIFY(addRows(0, 2));
        grid->addtogrid(db());
        showGrid();
        QSignalSpy entered(grid.get(), &RiskGrid::cellEntered);
        grid->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(grid.get()));
        grid->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(grid->hasFocus());
        // Focus alone makes (2, 1) current, yet it emits nothing and leaves no red cell.
        QCOMPARE(grid->currentGridRow(), 2); // the focus made the first cell current
        QCOMPARE(grid->currentGridColumn(), 1);
        // Typing does not jump to a cell either ("Information" stands in the next row too).
        QTest::keyClick(grid.get(), Qt::Key_I);
        QCOMPARE(grid->currentGridRow(), 2);
        QCOMPARE(entered.size(), 0);
        QVERIFY(!grid->hasPick());
        QCOMPARE(redCells(), Cells());
        QCOMPARE(grid->pickedRowId(), masterIds().first()); // the first register row stands for the pick
    }

    void thePickSurvivesARebuild()
    {
        QVERIFY(addRows(0, 3));
        grid->addtogrid(db());
        showGrid();
        QVERIFY(!grid->hasPick());
        click(3, 8);
        // Grid row 3 is the second register row, so its ID is masterIds()[1].
        const qint64 picked = grid->pickedRowId();
        QCOMPARE(picked, masterIds().at(1));
        QSignalSpy entered(grid.get(), &RiskGrid::cellEntered);

        QVERIFY(addRows(3, 1));
        // The rebuild puts the pick back at the same grid row and column without emitting
        // cellEntered.
        grid->addtogrid(db());
        QCOMPARE(grid->rows(), 7);
        QCOMPARE(entered.size(), 0);
        QVERIFY(grid->hasPick());
        QCOMPARE(grid->currentGridRow(), 3);
        QCOMPARE(grid->currentGridColumn(), 8);
        QCOMPARE(grid->pickedRowId(), picked);
        QCOMPARE(redCells(), Cells({ { 3, 8 } }));

        // The same grid row after a delete above it: now the next register row.
        QVERIFY(deleteRow(masterIds().at(0)));
        grid->addtogrid(db());
        QCOMPARE(entered.size(), 0);
        QCOMPARE(grid->currentGridRow(), 3);
        // After the first row is deleted, grid row 3 holds the row that was third, which is now
        // masterIds()[1].
        QCOMPARE(grid->pickedRowId(), masterIds().at(1));
        QCOMPARE(redCells(), Cells({ { 3, 8 } }));

        grid->clearPick();
        // Once the pick is cleared, a rebuild does not restore it.
        grid->addtogrid(db());
        QVERIFY(!grid->hasPick());
        QCOMPARE(entered.size(), 0);
    }

    void aPickBelowAShrunkRegisterMovesToTheLastRow()
    {
        QVERIFY(addRows(0, 4));
        grid->addtogrid(db());
        // Four register rows occupy grid rows 2 to 5, and row 6 is the empty row.
        grid->enterCell(6, 2); // the empty row below four
        QSignalSpy entered(grid.get(), &RiskGrid::cellEntered);
        const QList<qint64> ids = masterIds();
        QVERIFY(deleteRow(ids.at(0)));
        QVERIFY(deleteRow(ids.at(1)));
        grid->addtogrid(db());
        QCOMPARE(grid->rows(), 5);
        QCOMPARE(entered.size(), 0);
        // Two rows remain, so the grid ends at row 4, the empty row. The pick moves there and
        // keeps column 2, and with no register row its ID is 0.
        QCOMPARE(QPoint(grid->currentGridRow(), grid->currentGridColumn()), QPoint(4, 2));
        QCOMPARE(redCells(), Cells({ { 4, 2 } }));
        QCOMPARE(grid->pickedRowId(), qint64(0));
    }

    // IDs on both sides of the 16-bit and 32-bit limits, up to the largest qint64, must survive as
    // text and as the picked ID.
    void rowIdsPastSixteenBits_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::newRow("32767") << qint64(32767);
        QTest::newRow("32768") << qint64(32768);
        QTest::newRow("65536") << qint64(65536);
        QTest::newRow("past 32 bits") << qint64(4294967301LL);
        QTest::newRow("largest") << std::numeric_limits<qint64>::max();
    }
    void rowIdsPastSixteenBits()
    {
        QFETCH(qint64, id);
        QVERIFY(addRows(0, 1));
        // The first row gets a small ID from the database, so the inserted row comes second and
        // sits at grid row 3. That makes 2 + 3 = 5 grid rows.
        QVERIFY(insertWithId(id, QStringLiteral("BIG")));
        grid->addtogrid(db());
        QCOMPARE(grid->rows(), 5);
        QCOMPARE(grid->cellText(3, 2), QStringLiteral("BIG"));
        QCOMPARE(grid->cellText(3, 23), QString::number(id));
        grid->enterCell(3, 5);
        QCOMPARE(grid->pickedRowId(), id);
        grid->enterCell(2, 5);
        QCOMPARE(grid->pickedRowId(), masterIds().first());
        // Row 4 is the empty row, so the pick reads 0.
        grid->enterCell(4, 5);
        QCOMPARE(grid->pickedRowId(), qint64(0));
    }

    void cellsCannotBeEdited()
    {
        QVERIFY(addRows(0, 1));
        grid->addtogrid(db());
        showGrid();
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        const QModelIndex cell = grid->registerModel()->indexOfCell(2, 3);
        QVERIFY(!(cell.flags() & Qt::ItemIsEditable));
        click(2, 3);
        // A double-click, F2, typing and Return are all tried, and none of them may open an
        // editor.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QTest::keyClick(grid.get(), Qt::Key_F2);
        QTest::keyClick(grid.get(), Qt::Key_X);
        QTest::keyClick(grid.get(), Qt::Key_Return);
        // An explicit edit() is refused, and Qt logs this warning, which the test expects.
        QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
        grid->edit(cell);
        QVERIFY(!grid->findChild<QLineEdit*>());
        // The model also refuses a direct write, so the cell text stays "Asset 0".
        QVERIFY(!grid->registerModel()->setData(cell, QStringLiteral("changed")));
        QCOMPARE(grid->cellText(2, 3), QStringLiteral("Asset 0"));
        QCOMPARE(grid->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectItems);
    }

    void headersShowTheFixedRowsAndColumn()
    {
        QVERIFY(addRows(0, 2));
        grid->addtogrid(db());
        const auto* model = grid->registerModel();
        // Grid column c is section c - 1; its upper band is the title row.
        for (int col = 1; col < RiskGrid::Columns; ++col) {
            // The running-number column is not a model column, which is why grid column 1 is
            // section 0.
            QCOMPARE(model->headerData(col - 1, Qt::Horizontal).toString(), Headers.at(col));
            QCOMPARE(model->headerData(col - 1, Qt::Horizontal, risk::RiskRegisterModel::UpperBandRole).toString(),
                     grid->cellText(0, col));
        }
        QStringList numbers;
        for (int section = 0; section < model->rowCount(); ++section)
            numbers << model->headerData(section, Qt::Vertical).toString();
        // Vertical headers carry the running numbers, and the trailing empty row has an empty
        // header.
        QCOMPARE(numbers, QStringList({ "0", "1", "" }));
        QVERIFY(!grid->horizontalHeader()->isHidden());
        QVERIFY(!grid->verticalHeader()->isHidden());
    }

    void columnsAreWideEnoughForTheirHeaders()
    {
        const QFontMetrics fm(grid->font());
        for (int col = 1; col < RiskGrid::Columns; ++col)
            QVERIFY2(grid->columnWidth(col - 1) > fm.horizontalAdvance(Headers.at(col)), qPrintable(Headers.at(col)));
        // Section 14 is grid column 15, which also carries the title text.
        QVERIFY(grid->columnWidth(14) > fm.horizontalAdvance(QStringLiteral("Risk Treatment Plan")));
        // The running numbers sit in the vertical header, so it must fit "SL.NO.".
        QVERIFY(grid->verticalHeader()->minimumWidth() > fm.horizontalAdvance(Headers.at(0)));
        // Free texts get more room than levels, but not a screen's width.
        for (int text : { 8, 10, 12, 13, 14, 21 }) {
            // Threat, Vulnerability, Existing Control, Recommended practice, Control Ref. and
            // Remarks must each be more than twice as wide as level column C.
            QVERIFY(grid->columnWidth(text - 1) > 2 * grid->columnWidth(4 - 1));
            QVERIFY(grid->columnWidth(text - 1) < 50 * fm.averageCharWidth());
        }
    }
};

// QTEST_MAIN makes a QApplication because QtWidgets is included, which the widget tests need. The
// moc include is required because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestRiskGrid)
#include "TestRiskGrid.moc"
