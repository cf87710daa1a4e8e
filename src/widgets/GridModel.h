#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QStringView>
#include <vector>

namespace korvane::widgets
{

// What a register grid shows and how: its columns with their headers, the fixed rows above the data
// and the column that holds the record key.
struct GridShape {
    struct Column {
        QString header; // the text of the header row (the last fixed row)
        QString upper; // the text of the band above it, when the grid has two fixed rows
        int widthChars = 0; // room for this many average characters; never narrower than its header
        bool numeric = false; // a number: centred
        bool hidden = false; // width 0: the key column of a register that does not show it
    };
    std::vector<Column> columns; // grid columns 0, 1, 2 ...
    int fixedRows = 1; // 1 (the header row) or 2 (a title band above it)
    // Grid column 0 is the running number of the data row, counted from 0 and shown as the vertical
    // header; it is not a column of the model.
    bool numberColumn = false;
    int keyColumn = 0; // the grid column of the record key
};

// The contents of a register grid, held as plain text rows: no object per cell.
//
// The grid is numbered as the register numbers it: fixed rows first, data rows from fixedRows, and
// one empty row below the last data row; the number column (if any) is grid column 0. The fixed rows
// and the number column are not items of the model: their texts are header data (the header row as
// DisplayRole, the band above it as UpperBandRole, the running number as the vertical header).
// cellText() answers in grid numbering for every cell.
class GridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Horizontal header data: the text of the band above the header row.
    static constexpr int UpperBandRole = Qt::UserRole + 1;

    // One data row: the texts of the model's columns one after another, and where each ends.
    struct Row {
        QString texts;
        std::vector<quint32> ends;
        // Appends the text of the next column.
        void append(QStringView text);
        // The text of a model column (grid column - fixedColumns()).
        QStringView text(int modelColumn) const;
    };

    explicit GridModel(GridShape shape, QObject* parent = nullptr);

    const GridShape& shape() const { return m_shape; }
    int gridColumns() const { return static_cast<int>(m_shape.columns.size()); }
    int fixedRows() const { return m_shape.fixedRows; }
    int fixedColumns() const { return m_shape.numberColumn ? 1 : 0; }
    // Grid rows with no data row: the fixed rows and one empty row.
    int startRows() const { return fixedRows() + 1; }

    // The number of grid rows, fixed rows included.
    int gridRows() const { return fixedRows() + m_bodyRows; }
    int dataRows() const { return static_cast<int>(m_rows.size()); }
    QString cellText(int row, int column) const;
    // Whether a text runs over several lines; a cell shows it on one.
    static bool hasLineBreak(QStringView text);

    // The entered (red) cell in grid numbering; -1 when none.
    int enteredRow() const { return m_enteredRow; }
    int enteredColumn() const { return m_enteredColumn; }
    // Makes the cell the red one; the one before turns white. -1, -1 makes none red.
    void setEnteredCell(int row, int column);
    static QColor enteredColour() { return QColor(255, 0, 0); }
    static QColor plainColour() { return QColor(255, 255, 255); }

    // Grid numbering of an item and back; the item of a fixed cell or of a cell outside the grid is
    // invalid, and so is the grid row or column of an invalid item (-1).
    QModelIndex indexOfCell(int row, int column) const;
    int gridRow(const QModelIndex& index) const;
    int gridColumn(const QModelIndex& index) const;

    // Clears the text of every cell; the number of rows stays.
    void clear();
    // Clears every cell and goes back to startRows() rows.
    void reset();
    // Shows these data rows with one empty row below them.
    void setRows(std::vector<Row> rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringView bodyText(int modelRow, int modelColumn) const;
    void emitCellChanged(int row, int column);
    void setBodyRows(int bodyRows);

    GridShape m_shape;
    std::vector<Row> m_rows;
    int m_bodyRows = 1; // data rows and the empty rows below them
    int m_enteredRow = -1;
    int m_enteredColumn = -1;
};

} // namespace korvane::widgets
