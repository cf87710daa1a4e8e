#pragma once

#include "GridModel.h"

#include <QString>
#include <QTableView>
#include <vector>

class QAbstractButton;

namespace korvane::widgets
{

// A register grid: the rows of one table, one grid row each, read-only, under one or two fixed
// header rows, with one empty row below the last. The fixed rows (and the number column, if the
// shape has one) stay in view while the register scrolls; a hidden key column carries each row's key.
//
// The cell the user enters turns red, the cell left turns white. Entering a cell (click, arrow keys,
// Home/End/Page keys, or enterCell) picks its row and emits cellEntered. Typing does not move.
// A text that does not show in full shows in full, as plain text, in a tooltip.
class RegisterGrid : public QTableView
{
    Q_OBJECT
public:
    // The grid shows model, which it takes into its keeping.
    explicit RegisterGrid(GridModel* model, QWidget* parent = nullptr);

    GridModel* gridModel() const { return m_model; }

    // Clears every cell's text; the number of rows stays.
    void clearToHeaders();
    // Clears every cell and goes back to the fixed rows and one empty row.
    void resetToHeaders();
    // Shows these data rows, with one empty row below them, in place of what the grid showed. With
    // no rows the grid stays as it is. The current cell stays at its grid row and column (the last
    // row, should its row be gone) and stays red if it was; no cellEntered is emitted for it.
    void showRows(std::vector<GridModel::Row> rows);

    // The number of grid rows, fixed rows included.
    int rows() const;
    // The text of a cell in grid numbering, fixed rows and columns included.
    QString cellText(int row, int column) const;
    // The colour of a cell's background (white, or red for the entered cell; fixed cells the
    // header's colour).
    QColor cellColour(int row, int column) const;

    // The grid row and column of the current cell; -1 when none.
    int currentGridRow() const;
    int currentGridColumn() const;
    // Makes the cell current as the user entering it would (colours, cellEntered).
    void enterCell(int row, int column);

    // Whether the user has picked a row (entered a cell) since the grid was first filled or since
    // clearPick().
    bool hasPick() const;
    void clearPick();
    // The grid row in question: the current row, or the first data row until a cell is current.
    int pickedRow() const;
    // The key in the key column of pickedRow() (64-bit); 0 when that cell holds no whole number.
    qint64 pickedKey() const;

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
    void enter(const QModelIndex& cell);
    void applyMetrics();
    void paintCorner();

    GridModel* m_model;
    QAbstractButton* m_corner = nullptr;
    bool m_pick = false;
    // Set while the current cell moves without the user entering it (focus, rebuild).
    bool m_quiet = false;
};

} // namespace korvane::widgets
