/*
 * Holds a register grid's data rows as packed text and maps between grid numbering and the model's
 * items, which leave out the fixed rows and the number column. DisplayRole text passes through
 * oneLine, and the entered cell is exposed as a BackgroundRole colour, with only the two affected
 * cells signalled when it moves. Row counts change through setBodyRows, which wraps each change in
 * Qt's insert or remove notifications. setRows and clear then signal that every text and row
 * number changed.
 */
#include "GridModel.h"

#include <QBrush>
#include <algorithm>

namespace korvane::widgets
{

namespace
{

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

// A cell shows on one line: each line break (CR LF counting as one) becomes a blank.
QString oneLine(QStringView text)
{
    // For "a\r\nb\nc" the result is "a b c": the CR LF pair yields one blank, not two.
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!isLineBreak(c)) {
            line.append(c);
            continue;
        }
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        line.append(QLatin1Char(' '));
    }
    return line;
}

} // namespace

void GridModel::Row::append(QStringView text)
{
    texts.append(text);
    // ends holds each column's cumulative end offset in texts: appending "ab", "" and "xyz" gives
    // texts "abxyz" and ends {2, 2, 5}.
    ends.push_back(static_cast<quint32>(texts.size()));
}

QStringView GridModel::Row::text(int modelColumn) const
{
    if (modelColumn < 0 || static_cast<size_t>(modelColumn) >= ends.size())
        return {}; // a row shorter than the grid: the columns past its end are empty
    const size_t i = static_cast<size_t>(modelColumn);
    // A column starts where the previous one ends, so in that row text(2) is mid(2, 3), "xyz", and
    // text(1) is empty.
    const quint32 begin = i == 0 ? 0 : ends[i - 1];
    return QStringView(texts).mid(begin, ends[i] - begin);
}

GridModel::GridModel(GridShape shape, QObject* parent) : QAbstractTableModel(parent), m_shape(std::move(shape))
{
    // Only one or two fixed rows are allowed, and the key column must be a model column, not the
    // number column.
    Q_ASSERT(m_shape.fixedRows == 1 || m_shape.fixedRows == 2);
    Q_ASSERT(m_shape.keyColumn >= fixedColumns() && m_shape.keyColumn < gridColumns());
}

bool GridModel::hasLineBreak(QStringView text)
{
    return std::any_of(text.begin(), text.end(), isLineBreak);
}

QStringView GridModel::bodyText(int modelRow, int modelColumn) const
{
    if (modelRow < 0 || modelRow >= dataRows())
        return {}; // an empty row
    return m_rows[static_cast<size_t>(modelRow)].text(modelColumn);
}

QString GridModel::cellText(int row, int column) const
{
    if (row < 0 || row >= gridRows() || column < 0 || column >= gridColumns())
        return {};
    const GridShape::Column& shown = m_shape.columns[static_cast<size_t>(column)];
    // Among the fixed rows the last one holds the header; with two fixed rows, row 0 holds the
    // upper band text.
    if (row < fixedRows())
        return row == fixedRows() - 1 ? shown.header : shown.upper;
    const int dataRow = row - fixedRows();
    // The number column counts data rows from 0 and stays blank on the empty row below them.
    if (column < fixedColumns())
        return dataRow < dataRows() ? QString::number(dataRow) : QString();
    return bodyText(dataRow, column - fixedColumns()).toString();
}

QModelIndex GridModel::indexOfCell(int row, int column) const
{
    if (row < fixedRows() || row >= gridRows() || column < fixedColumns() || column >= gridColumns())
        return {};
    return index(row - fixedRows(), column - fixedColumns());
}

int GridModel::gridRow(const QModelIndex& index) const
{
    return index.isValid() ? index.row() + fixedRows() : -1;
}

int GridModel::gridColumn(const QModelIndex& index) const
{
    return index.isValid() ? index.column() + fixedColumns() : -1;
}

void GridModel::emitCellChanged(int row, int column)
{
    const QModelIndex cell = indexOfCell(row, column);
    if (cell.isValid())
        Q_EMIT dataChanged(cell, cell, { Qt::BackgroundRole });
}

void GridModel::setEnteredCell(int row, int column)
{
    if (row == m_enteredRow && column == m_enteredColumn)
        return;
    // The previous cell is saved before the members change, so when its dataChanged is handled
    // data() already paints it plain. An index of -1 makes emitCellChanged emit nothing.
    const int leftRow = m_enteredRow;
    const int leftColumn = m_enteredColumn;
    m_enteredRow = row;
    m_enteredColumn = column;
    emitCellChanged(leftRow, leftColumn);
    emitCellChanged(row, column);
}

void GridModel::setBodyRows(int bodyRows)
{
    // Qt requires the row count to change between the begin and end calls, so views always see the
    // count they were told of.
    if (bodyRows > m_bodyRows) {
        beginInsertRows(QModelIndex(), m_bodyRows, bodyRows - 1);
        m_bodyRows = bodyRows;
        endInsertRows();
    } else if (bodyRows < m_bodyRows) {
        beginRemoveRows(QModelIndex(), bodyRows, m_bodyRows - 1);
        m_bodyRows = bodyRows;
        endRemoveRows();
    }
}

void GridModel::clear()
{
    if (m_rows.empty())
        return;
    m_rows.clear();
    if (columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_bodyRows - 1, columnCount() - 1), { Qt::DisplayRole });
    Q_EMIT headerDataChanged(Qt::Vertical, 0, m_bodyRows - 1);
}

void GridModel::reset()
{
    clear();
    setBodyRows(startRows() - fixedRows());
}

void GridModel::setRows(std::vector<Row> rows)
{
    // The number of rows changes first, over the texts shown so far; then every text is replaced.
    setBodyRows(static_cast<int>(rows.size()) + 1);
    // Rows inserted by setBodyRows read as empty until m_rows is replaced here, because bodyText
    // returns nothing past dataRows().
    m_rows = std::move(rows);
    if (columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_bodyRows - 1, columnCount() - 1), { Qt::DisplayRole });
    // The vertical header numbers only the data rows, so its texts change whenever the number of
    // data rows does.
    Q_EMIT headerDataChanged(Qt::Vertical, 0, m_bodyRows - 1);
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_bodyRows;
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : gridColumns() - fixedColumns();
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int column = gridColumn(index);
    switch (role) {
    case Qt::DisplayRole:
        return oneLine(bodyText(index.row(), index.column()));
    case Qt::BackgroundRole:
        // The comparison is in grid numbering, because the entered cell is stored that way.
        return QBrush(gridRow(index) == m_enteredRow && column == m_enteredColumn ? enteredColour() : plainColour());
    case Qt::TextAlignmentRole:
        return static_cast<int>(
            m_shape.columns[static_cast<size_t>(column)].numeric ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount())
            return {};
        // Sections are model columns; adding fixedColumns() finds the GridShape column, so with a
        // number column section 0 reads columns[1].
        const GridShape::Column& shown = m_shape.columns[static_cast<size_t>(section + fixedColumns())];
        if (role == Qt::DisplayRole)
            return shown.header;
        if (role == UpperBandRole)
            return fixedRows() == 2 ? shown.upper : QString();
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>(Qt::AlignCenter);
        return {};
    }
    if (section < 0 || section >= m_bodyRows)
        return {};
    // Without a number column the rows have no header text (the view hides the vertical header).
    if (role == Qt::DisplayRole)
        return m_shape.numberColumn && section < dataRows() ? QString::number(section) : QString();
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // There is no ItemIsEditable flag: cells are shown and selected, never edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace korvane::widgets
