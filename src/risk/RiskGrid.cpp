#include "RiskGrid.h"

#include "FormControls.h"
#include "RegisterHeaderView.h"
#include "RiskRegisterModel.h"

#include <QAbstractButton>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace korvane::risk
{

static_assert(RiskGrid::Columns == RiskRegisterModel::GridColumns);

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

// Widths of the register columns in average characters; a column is never narrower than its header.
// Free texts get room for a phrase, levels and risk values only their header.
constexpr int ColumnChars[RiskRegisterModel::GridColumns] = {
    0, // SL.NO. (the vertical header)
    12, // Type of Asset.
    10, // Asset ID
    18, // Asset Name
    3,  3, 3, 3, // C I A AV
    28, // Threat
    3, // TV
    28, // Vulnerability
    3, // VV
    28, // Existing Control
    32, // Recommended practice
    28, // Control Ref.
    0, // ExistingRisk Vaule (and the title above it)
    3,  3, // MTV MVV
    0, // Modified Risk Value
    18, // Schedule Status
    16, // Responsibility
    28, // Remarks
    14, // OWNER
    7, // R_ID
};

} // namespace

RiskGrid::RiskGrid(QWidget* parent) : QTableView(parent), m_model(new RiskRegisterModel(this))
{
    setObjectName(QStringLiteral("MSFlexGrid1"));
    setHorizontalHeader(new RegisterHeaderView(this));
    setModel(m_model);
    setItemDelegate(new RegisterCellDelegate(this));

    // The grid only shows and selects: one cell at a time, never an editor.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false); // Tab leaves the grid for the editor's next control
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

    // The corner cell is the running number's header: "SL.NO." under an empty title cell.
    setCornerButtonEnabled(false);
    m_corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner)
        m_corner->installEventFilter(this);

    applyMetrics();
}

void RiskGrid::applyMetrics()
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
    const int cellMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    for (int column = RiskRegisterModel::FixedColumns; column < Columns; ++column) {
        int width = qMax(headerWidth(RiskRegisterModel::header(column)),
                         ColumnChars[column] * fm.averageCharWidth() + 2 * cellMargin + 2);
        if (column == RiskRegisterModel::TitleColumn)
            width = qMax(width, headerWidth(RiskRegisterModel::title()));
        header->resizeSection(column - RiskRegisterModel::FixedColumns, width);
    }
    // Rows and both header bands are of one height, as the cells of one grid.
    const int rowHeight = fm.height() + 6;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumWidth(headerWidth(RiskRegisterModel::header(0)));
    header->setMinimumHeight(2 * rowHeight);
}

void RiskGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        applyMetrics();
}

void RiskGrid::clearToHeaders()
{
    m_model->clear();
}

void RiskGrid::addtogrid(store::ProjectDatabase* db)
{
    const int row = currentGridRow();
    const int column = currentGridColumn();
    const bool enteredHere = row >= 0 && m_model->enteredRow() == row && m_model->enteredColumn() == column;
    {
        const QScopedValueRollback quiet(m_quiet, true);
        clearToHeaders();
        std::vector<RiskRegisterModel::GridRow> registerRows;
        // An empty table (or none to read) leaves the cleared grid with its number of rows.
        if (RiskRegisterModel::readRegister(db, &registerRows) && !registerRows.empty())
            m_model->setRegister(std::move(registerRows));
        if (row < 0)
            return;
        // The current cell stays where it was; should its row be gone, it goes to the last row.
        const int keptRow = qMin(row, rows() - 1);
        const QModelIndex cell = m_model->indexOfCell(keptRow, column);
        if (cell != currentIndex())
            selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
        if (enteredHere)
            m_model->setEnteredCell(keptRow, column);
    }
    if (m_model->enteredRow() >= rows())
        m_model->setEnteredCell(-1, -1);
}

int RiskGrid::rows() const
{
    return m_model->gridRows();
}

QString RiskGrid::cellText(int row, int column) const
{
    return m_model->cellText(row, column);
}

QColor RiskGrid::cellColour(int row, int column) const
{
    if (row < 0 || row >= rows() || column < 0 || column >= Columns)
        return {};
    if (row < RiskRegisterModel::FixedRows || column < RiskRegisterModel::FixedColumns)
        return horizontalHeader()->palette().color(QPalette::Button);
    return row == m_model->enteredRow() && column == m_model->enteredColumn() ? RiskRegisterModel::enteredColour()
                                                                              : RiskRegisterModel::plainColour();
}

int RiskGrid::currentGridRow() const
{
    return RiskRegisterModel::gridRow(currentIndex());
}

int RiskGrid::currentGridColumn() const
{
    return RiskRegisterModel::gridColumn(currentIndex());
}

void RiskGrid::enterCell(int row, int column)
{
    const QModelIndex cell = m_model->indexOfCell(row, column);
    if (!cell.isValid())
        return;
    if (cell != currentIndex()) {
        setCurrentIndex(cell); // entered through currentChanged
        return;
    }
    selectionModel()->select(cell, QItemSelectionModel::ClearAndSelect);
    enter(cell);
}

bool RiskGrid::hasPick() const
{
    return m_pick;
}

qint64 RiskGrid::pickedRowId() const
{
    // Until a cell is current, the row in question is the first register row.
    const int row = currentGridRow() >= 0 ? currentGridRow() : RiskRegisterModel::FixedRows;
    bool ok = false;
    const qint64 id = cellText(row, RiskRegisterModel::IdColumn).trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

void RiskGrid::clearPick()
{
    m_pick = false;
}

RiskRegisterModel* RiskGrid::registerModel() const
{
    return m_model;
}

void RiskGrid::enter(const QModelIndex& cell)
{
    const int row = RiskRegisterModel::gridRow(cell);
    const int column = RiskRegisterModel::gridColumn(cell);
    m_model->setEnteredCell(row, column);
    m_pick = true;
    Q_EMIT cellEntered(row, column);
}

void RiskGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!m_quiet && current.isValid())
        enter(current);
}

void RiskGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex before = currentIndex();
    QTableView::mousePressEvent(event);
    // A click on the cell that is current already changes nothing, unless no row is picked: then
    // the click picks it.
    const QModelIndex clicked = indexAt(event->position().toPoint());
    if (!m_pick && clicked.isValid() && clicked == before && clicked == currentIndex())
        enter(clicked);
}

void RiskGrid::focusInEvent(QFocusEvent* event)
{
    // Gaining the focus may make the first cell current; that is not the user entering it.
    const QScopedValueRollback quiet(m_quiet, true);
    QTableView::focusInEvent(event);
}

void RiskGrid::keyboardSearch(const QString&)
{
    // Typing does not jump to a cell: only clicks and the arrow keys enter cells.
}

bool RiskGrid::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    // A text that does not show in full (too wide, or several lines) shows in full as a tooltip.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex cell = indexAt(help->pos());
    const QString text = cellText(RiskRegisterModel::gridRow(cell), RiskRegisterModel::gridColumn(cell));
    const QRect rect = visualRect(cell);
    const int room = rect.width() - 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const bool cut = RiskRegisterModel::hasLineBreak(text) || QFontMetrics(font()).horizontalAdvance(text) > room;
    if (!text.isEmpty() && cut) {
        QToolTip::showText(help->globalPos(), widgets::plainToolTip(text), viewport(), rect);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

bool RiskGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_corner && event->type() == QEvent::Paint) {
        paintCorner();
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void RiskGrid::paintCorner()
{
    QPainter painter(m_corner);
    // Drawn as the other header cells are, though it takes no clicks.
    QStyleOptionHeader option;
    option.initFrom(horizontalHeader());
    option.state |= QStyle::State_Raised;
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.orientation = Qt::Horizontal;
    const auto [upper, lower] = RegisterHeaderView::bands(m_corner->rect());
    RegisterHeaderView::paintBand(&painter, m_corner, option, upper, QString());
    RegisterHeaderView::paintBand(&painter, m_corner, option, lower, RiskRegisterModel::header(0));
}

} // namespace korvane::risk
