#pragma once

#include <QString>
#include <QTableView>

class QAbstractButton;

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::risk
{

class RiskRegisterModel;

// The risk register grid: the rows of master, one grid row each, read-only. Rows and columns are
// addressed as the register numbers them: row 0 the title row ("Risk Treatment Plan" in column 15),
// row 1 the header row, register rows from row 2, one empty row below the last; column 0 the running
// number (grid row - 2), columns 1..22 master ordinals 1..22, column 23 the row identity (R_ID).
// The two fixed rows and the fixed column stay in view while the register scrolls.
//
// The cell the user enters turns red, the cell left turns white. Entering a cell (click, arrow keys,
// or enterCell) picks its row and emits cellEntered.
class RiskGrid : public QTableView
{
    Q_OBJECT
public:
    explicit RiskGrid(QWidget* parent = nullptr);

    static constexpr int Columns = 24;

    // clearToHeaders: clears every cell's text (the number of rows stays), writes the title and headers.
    void clearToHeaders();
    // addtogrid: clearToHeaders, then the register rows of "select * from master " in table order; on an
    // empty table the grid keeps its number of rows. The current cell and the pick survive a rebuild
    // (the same grid row and column), but no cellEntered is emitted for it.
    void addtogrid(store::ProjectDatabase* db);

    // The number of grid rows, fixed rows included (3 at the start; N + 3 with N register rows).
    int rows() const;
    // The text of a cell by grid row and column, fixed rows and column included.
    QString cellText(int row, int column) const;
    // The colour of a cell's background (white, or red for the entered cell).
    QColor cellColour(int row, int column) const;

    // The grid row and column of the current cell; -1 when none.
    int currentGridRow() const;
    int currentGridColumn() const;
    // Makes the cell current as the user entering it would (colours, cellEntered).
    void enterCell(int row, int column);

    // Whether the user has picked a row (entered a cell) since the grid was first filled or since
    // clearPick(); the R_ID of the current row (64-bit; 0 when its column 23 is empty).
    bool hasPick() const;
    qint64 pickedRowId() const;
    void clearPick();

    RiskRegisterModel* registerModel() const;

Q_SIGNALS:
    // The user entered the cell (grid numbering).
    void cellEntered(int row, int column);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyboardSearch(const QString& search) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Colours the cell, picks its row and tells the listeners.
    void enter(const QModelIndex& cell);
    void applyMetrics();
    void paintCorner();

    RiskRegisterModel* m_model = nullptr;
    QAbstractButton* m_corner = nullptr;
    bool m_pick = false;
    // Set while the current cell moves without the user entering it (focus, rebuild).
    bool m_quiet = false;
};

} // namespace korvane::risk
