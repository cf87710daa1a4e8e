#include "RiskRegisterModel.h"

#include "Recordset.h"
#include "RegisterRow.h"

#include <QBrush>
#include <algorithm>

namespace korvane::risk
{

namespace
{

// Grid column 0 is the running number; columns 1..22 show master ordinals 1..22 and column 23 the
// row identity (ordinal 0).
constexpr int ordinalOfColumn(int gridColumn)
{
    return gridColumn == RiskRegisterModel::IdColumn ? RegisterRow::Id : gridColumn;
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

// A cell shows on one line: each line break (CR LF counting as one) becomes a blank.
QString oneLine(QStringView text)
{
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

QStringView RiskRegisterModel::GridRow::text(int gridColumn) const
{
    const size_t i = static_cast<size_t>(gridColumn - FixedColumns);
    const quint32 begin = i == 0 ? 0 : ends[i - 1];
    return QStringView(texts).mid(begin, ends[i] - begin);
}

RiskRegisterModel::RiskRegisterModel(QObject* parent) : QAbstractTableModel(parent) { }

QString RiskRegisterModel::title()
{
    return QStringLiteral("Risk Treatment Plan");
}

QString RiskRegisterModel::header(int gridColumn)
{
    if (gridColumn < 0 || gridColumn >= GridColumns)
        return {};
    if (gridColumn == 0)
        return QStringLiteral("SL.NO.");
    return QString::fromLatin1(RegisterRow::info(ordinalOfColumn(gridColumn)).header);
}

bool RiskRegisterModel::hasLineBreak(QStringView text)
{
    return std::any_of(text.begin(), text.end(), isLineBreak);
}

bool RiskRegisterModel::isNumeric(int gridColumn)
{
    return gridColumn >= FixedColumns && gridColumn < GridColumns && RegisterRow::isNumber(ordinalOfColumn(gridColumn));
}

QStringView RiskRegisterModel::bodyText(int modelRow, int modelColumn) const
{
    if (modelRow < 0 || modelRow >= registerRows())
        return {}; // an empty row
    return m_rows[static_cast<size_t>(modelRow)].text(modelColumn + FixedColumns);
}

QString RiskRegisterModel::cellText(int row, int column) const
{
    if (row < 0 || row >= gridRows() || column < 0 || column >= GridColumns)
        return {};
    if (row == TitleRow)
        return column == TitleColumn ? title() : QString();
    if (row == HeaderRow)
        return header(column);
    const int registerRow = row - FixedRows;
    if (column == 0)
        return registerRow < registerRows() ? QString::number(registerRow) : QString();
    return bodyText(registerRow, column - FixedColumns).toString();
}

QModelIndex RiskRegisterModel::indexOfCell(int row, int column) const
{
    if (row < FixedRows || row >= gridRows() || column < FixedColumns || column >= GridColumns)
        return {};
    return index(row - FixedRows, column - FixedColumns);
}

void RiskRegisterModel::emitCellChanged(int row, int column)
{
    const QModelIndex cell = indexOfCell(row, column);
    if (cell.isValid())
        Q_EMIT dataChanged(cell, cell, { Qt::BackgroundRole });
}

void RiskRegisterModel::setEnteredCell(int row, int column)
{
    if (row == m_enteredRow && column == m_enteredColumn)
        return;
    const int leftRow = m_enteredRow;
    const int leftColumn = m_enteredColumn;
    m_enteredRow = row;
    m_enteredColumn = column;
    emitCellChanged(leftRow, leftColumn);
    emitCellChanged(row, column);
}

void RiskRegisterModel::clear()
{
    if (m_rows.empty())
        return;
    m_rows.clear();
    Q_EMIT dataChanged(index(0, 0), index(m_bodyRows - 1, columnCount() - 1), { Qt::DisplayRole });
    Q_EMIT headerDataChanged(Qt::Vertical, 0, m_bodyRows - 1);
}

bool RiskRegisterModel::readRegister(store::ProjectDatabase* db, std::vector<GridRow>* rows)
{
    rows->clear();
    store::Recordset rs(db, QStringLiteral("select * from master "));
    if (!rs.isOpen())
        return false;
    rows->reserve(static_cast<size_t>(rs.RecordCount()));
    std::array<QString, GridColumns - FixedColumns> cells;
    for (; !rs.Eof(); rs.MoveNext()) {
        qsizetype total = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i] = rs.text(ordinalOfColumn(static_cast<int>(i) + FixedColumns));
            total += cells[i].size();
        }
        GridRow row;
        row.texts.reserve(total);
        for (size_t i = 0; i < cells.size(); ++i) {
            row.texts.append(cells[i]);
            row.ends[i] = static_cast<quint32>(row.texts.size());
        }
        rows->push_back(std::move(row));
    }
    return true;
}

void RiskRegisterModel::setRegister(std::vector<GridRow> rows)
{
    // The number of rows changes first, over the texts shown so far; then every text is replaced.
    const int bodyRows = static_cast<int>(rows.size()) + 1;
    if (bodyRows > m_bodyRows) {
        beginInsertRows(QModelIndex(), m_bodyRows, bodyRows - 1);
        m_bodyRows = bodyRows;
        endInsertRows();
    } else if (bodyRows < m_bodyRows) {
        beginRemoveRows(QModelIndex(), bodyRows, m_bodyRows - 1);
        m_bodyRows = bodyRows;
        endRemoveRows();
    }
    m_rows = std::move(rows);
    Q_EMIT dataChanged(index(0, 0), index(m_bodyRows - 1, columnCount() - 1), { Qt::DisplayRole });
    Q_EMIT headerDataChanged(Qt::Vertical, 0, m_bodyRows - 1);
}

int RiskRegisterModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_bodyRows;
}

int RiskRegisterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GridColumns - FixedColumns;
}

QVariant RiskRegisterModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int column = gridColumn(index);
    switch (role) {
    case Qt::DisplayRole:
        return oneLine(bodyText(index.row(), index.column()));
    case Qt::BackgroundRole:
        return QBrush(gridRow(index) == m_enteredRow && column == m_enteredColumn ? enteredColour() : plainColour());
    case Qt::TextAlignmentRole:
        return static_cast<int>(isNumeric(column) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant RiskRegisterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount())
            return {};
        const int column = section + FixedColumns;
        if (role == Qt::DisplayRole)
            return header(column);
        if (role == UpperBandRole)
            return column == TitleColumn ? title() : QString();
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>(Qt::AlignCenter);
        return {};
    }
    if (section < 0 || section >= m_bodyRows)
        return {};
    if (role == Qt::DisplayRole)
        return section < registerRows() ? QString::number(section) : QString();
    if (role == Qt::TextAlignmentRole)
        return static_cast<int>(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags RiskRegisterModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace korvane::risk
