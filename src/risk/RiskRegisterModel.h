#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <array>
#include <vector>

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::risk
{

// The contents of the risk register grid, held as plain text rows: no object per cell.
//
// The grid numbers its rows and columns as the register does: rows 0 and 1 are the title and header
// rows, register rows start at row 2 and empty rows follow them; column 0 is the running number,
// columns 1..22 master ordinals 1..22 and column 23 the row identity. The fixed rows and column are
// not items of the model: grid columns 1..23 are model columns 0..22 (their headers the header row,
// the title row as UpperBandRole), grid rows from 2 are model rows from 0 (the running number as the
// vertical header). cellText() answers in grid numbering for every cell.
class RiskRegisterModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int GridColumns = 24;
    static constexpr int FixedRows = 2;
    static constexpr int FixedColumns = 1;
    static constexpr int StartRows = 3;
    static constexpr int TitleRow = 0;
    static constexpr int HeaderRow = 1;
    static constexpr int TitleColumn = 15;
    static constexpr int IdColumn = 23;
    // Horizontal header data: the text of the title row above the section.
    static constexpr int UpperBandRole = Qt::UserRole + 1;

    // One register row: the texts of grid columns 1..23 one after another, and where each ends.
    struct GridRow {
        QString texts;
        std::array<quint32, GridColumns - FixedColumns> ends{};
        QStringView text(int gridColumn) const;
    };

    explicit RiskRegisterModel(QObject* parent = nullptr);

    static QString title();
    static QString header(int gridColumn);
    // Whether a grid column holds a number (levels, risk values, the row identity).
    static bool isNumeric(int gridColumn);
    // Whether a text runs over several lines; a cell shows it on one.
    static bool hasLineBreak(QStringView text);

    // The number of grid rows, fixed rows included.
    int gridRows() const { return FixedRows + m_bodyRows; }
    int registerRows() const { return static_cast<int>(m_rows.size()); }
    QString cellText(int row, int column) const;

    // The entered (red) cell in grid numbering; -1 when none.
    int enteredRow() const { return m_enteredRow; }
    int enteredColumn() const { return m_enteredColumn; }
    // Makes the cell the red one; the one before turns white. -1, -1 makes none red.
    void setEnteredCell(int row, int column);
    static QColor enteredColour() { return QColor(255, 0, 0); }
    static QColor plainColour() { return QColor(255, 255, 255); }

    // Grid numbering of an item and back; the item of a fixed cell or of a cell outside the grid
    // is invalid.
    QModelIndex indexOfCell(int row, int column) const;
    static int gridRow(const QModelIndex& index) { return index.isValid() ? index.row() + FixedRows : -1; }
    static int gridColumn(const QModelIndex& index) { return index.isValid() ? index.column() + FixedColumns : -1; }

    // Clears the text of every cell; the number of rows stays.
    void clear();
    // Reads the rows of "select * from master " in table order. False when the set does not open.
    static bool readRegister(store::ProjectDatabase* db, std::vector<GridRow>* rows);
    // Shows these register rows with one empty row below them (N + 3 grid rows).
    void setRegister(std::vector<GridRow> rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The text of a body cell (grid row >= 2, grid column >= 1).
    QStringView bodyText(int modelRow, int modelColumn) const;
    void emitCellChanged(int row, int column);

    std::vector<GridRow> m_rows;
    int m_bodyRows = StartRows - FixedRows; // register rows and the empty rows below them
    int m_enteredRow = -1;
    int m_enteredColumn = -1;
};

} // namespace korvane::risk
