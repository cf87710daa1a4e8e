#include "RegisterGrid.h"

#include "FormControls.h"
#include "GridHeaderView.h"

#include <QAbstractButton>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace korvane::widgets
{

namespace
{

// The grid marks the entered cell by its red background alone: a selected cell is painted with the
// background the register gives it, not with the selection colour over it.
class RegisterCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_Selected;
    }
};

} // namespace

RegisterGrid::RegisterGrid(GridModel* model, QWidget* parent) : QTableView(parent), m_model(model)
{
    m_model->setParent(this);
    setHorizontalHeader(new GridHeaderView(m_model->fixedRows(), this));
    setModel(m_model);
    setItemDelegate(new RegisterCellDelegate(this));

    // The grid only shows and selects: one cell at a time, never an editor.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false); // Tab leaves the grid for the window's next control
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(false);
    QHeaderView* numbers = verticalHeader();
    numbers->setSectionsClickable(false);
    numbers->setHighlightSections(false);
    numbers->setSectionResizeMode(QHeaderView::Fixed);
    // Without a number column the rows have no header, and the corner cell goes with it.
    numbers->setVisible(m_model->shape().numberColumn);

    // A hidden column takes no room, and the keys pass over it.
    for (int column = m_model->fixedColumns(); column < m_model->gridColumns(); ++column) {
        if (m_model->shape().columns[static_cast<size_t>(column)].hidden)
            setColumnHidden(column - m_model->fixedColumns(), true);
    }

    // The corner cell is the number column's header, painted as the header cells beside it.
    setCornerButtonEnabled(false);
    m_corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner)
        m_corner->installEventFilter(this);

    applyMetrics();
}

void RegisterGrid::applyMetrics()
{
    const QFontMetrics fm(font());
    QHeaderView* header = horizontalHeader();
    // The width a header cell needs for its text, as the style lays it out.
    const auto headerWidth = [&](const QString& text) {
        QStyleOptionHeader option;
        option.initFrom(header);
        option.text = text;
        return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width() + 4;
    };
    const GridShape& shape = m_model->shape();
    const int cellMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    for (int column = m_model->fixedColumns(); column < m_model->gridColumns(); ++column) {
        const GridShape::Column& shown = shape.columns[static_cast<size_t>(column)];
        if (shown.hidden)
            continue;
        int width = qMax(headerWidth(shown.header), shown.widthChars * fm.averageCharWidth() + 2 * cellMargin + 2);
        if (m_model->fixedRows() == 2 && !shown.upper.isEmpty())
            width = qMax(width, headerWidth(shown.upper));
        header->resizeSection(column - m_model->fixedColumns(), width);
    }
    // Rows and the header bands are of one height, as the cells of one grid.
    const int rowHeight = fm.height() + 6;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    if (shape.numberColumn)
        verticalHeader()->setMinimumWidth(headerWidth(shape.columns.front().header));
    header->setMinimumHeight(m_model->fixedRows() * rowHeight);
}

void RegisterGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        applyMetrics();
}

void RegisterGrid::clearToHeaders()
{
    m_model->clear();
}

void RegisterGrid::resetToHeaders()
{
    {
        // Rows going away may move the current cell; the user entered nothing.
        const QScopedValueRollback quiet(m_quiet, true);
        m_model->reset();
    }
    if (m_model->enteredRow() >= rows())
        m_model->setEnteredCell(-1, -1);
}

void RegisterGrid::showRows(std::vector<GridModel::Row> rows)
{
    if (rows.empty())
        return;
    const int row = currentGridRow();
    const int column = currentGridColumn();
    const bool enteredHere = row >= 0 && m_model->enteredRow() == row && m_model->enteredColumn() == column;
    {
        const QScopedValueRollback quiet(m_quiet, true);
        m_model->setRows(std::move(rows));
        if (row >= 0) {
            // The current cell stays where it was; should its row be gone, it goes to the last row.
            const int keptRow = qMin(row, this->rows() - 1);
            const QModelIndex cell = m_model->indexOfCell(keptRow, column);
            if (cell != currentIndex())
                selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
            if (enteredHere)
                m_model->setEnteredCell(keptRow, column);
        }
    }
    if (m_model->enteredRow() >= this->rows())
        m_model->setEnteredCell(-1, -1);
}

int RegisterGrid::rows() const
{
    return m_model->gridRows();
}

QString RegisterGrid::cellText(int row, int column) const
{
    return m_model->cellText(row, column);
}

QColor RegisterGrid::cellColour(int row, int column) const
{
    if (row < 0 || row >= rows() || column < 0 || column >= m_model->gridColumns())
        return {};
    if (row < m_model->fixedRows() || column < m_model->fixedColumns())
        return horizontalHeader()->palette().color(QPalette::Button);
    return row == m_model->enteredRow() && column == m_model->enteredColumn() ? GridModel::enteredColour()
                                                                              : GridModel::plainColour();
}

int RegisterGrid::currentGridRow() const
{
    return m_model->gridRow(currentIndex());
}

int RegisterGrid::currentGridColumn() const
{
    return m_model->gridColumn(currentIndex());
}

void RegisterGrid::enterCell(int row, int column)
{
    const QModelIndex cell = m_model->indexOfCell(row, column);
    // A hidden column is no cell the user could enter.
    if (!cell.isValid() || isColumnHidden(cell.column()))
        return;
    if (cell != currentIndex()) {
        setCurrentIndex(cell); // entered through currentChanged
        return;
    }
    selectionModel()->select(cell, QItemSelectionModel::ClearAndSelect);
    enter(cell);
}

bool RegisterGrid::hasPick() const
{
    return m_pick;
}

void RegisterGrid::clearPick()
{
    m_pick = false;
}

int RegisterGrid::pickedRow() const
{
    const int row = currentGridRow();
    return row >= 0 ? row : m_model->fixedRows();
}

qint64 RegisterGrid::pickedKey() const
{
    bool ok = false;
    const qint64 key = cellText(pickedRow(), m_model->shape().keyColumn).trimmed().toLongLong(&ok);
    return ok ? key : 0;
}

void RegisterGrid::enter(const QModelIndex& cell)
{
    const int row = m_model->gridRow(cell);
    const int column = m_model->gridColumn(cell);
    m_model->setEnteredCell(row, column);
    m_pick = true;
    Q_EMIT cellEntered(row, column);
}

void RegisterGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!m_quiet && current.isValid())
        enter(current);
}

void RegisterGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex before = currentIndex();
    QTableView::mousePressEvent(event);
    // A click on the cell that is current already changes nothing, unless no row is picked: then
    // the click picks it.
    const QModelIndex clicked = indexAt(event->position().toPoint());
    if (!m_pick && clicked.isValid() && clicked == before && clicked == currentIndex())
        enter(clicked);
}

void RegisterGrid::focusInEvent(QFocusEvent* event)
{
    // Gaining the focus may make the first cell current; that is not the user entering it.
    const QScopedValueRollback quiet(m_quiet, true);
    QTableView::focusInEvent(event);
}

void RegisterGrid::keyboardSearch(const QString&)
{
    // Typing does not jump to a cell: only clicks and the keys that move enter cells.
}

bool RegisterGrid::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    // A text that does not show in full (too wide, or several lines) shows in full as a tooltip.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex cell = indexAt(help->pos());
    const QString text = cellText(m_model->gridRow(cell), m_model->gridColumn(cell));
    const QRect rect = visualRect(cell);
    const int room = rect.width() - 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const bool cut = GridModel::hasLineBreak(text) || QFontMetrics(font()).horizontalAdvance(text) > room;
    if (!text.isEmpty() && cut) {
        QToolTip::showText(help->globalPos(), plainToolTip(text), viewport(), rect);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

bool RegisterGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_corner && event->type() == QEvent::Paint && m_model->shape().numberColumn) {
        paintCorner();
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void RegisterGrid::paintCorner()
{
    QPainter painter(m_corner);
    // Drawn as the other header cells are, though it takes no clicks.
    QStyleOptionHeader option;
    option.initFrom(horizontalHeader());
    option.state |= QStyle::State_Raised;
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.orientation = Qt::Horizontal;
    const GridShape::Column& number = m_model->shape().columns.front();
    if (m_model->fixedRows() < 2) {
        GridHeaderView::paintBand(&painter, m_corner, option, m_corner->rect(), number.header);
        return;
    }
    const auto [upper, lower] = GridHeaderView::bands(m_corner->rect());
    GridHeaderView::paintBand(&painter, m_corner, option, upper, number.upper);
    GridHeaderView::paintBand(&painter, m_corner, option, lower, number.header);
}

} // namespace korvane::widgets
