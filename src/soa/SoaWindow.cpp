/*
 * Shows the Statement of Applicability as a tree: each theme is a bold row, and its controls sit
 * below it. Editing is done in side fields. load reads the applicability state into m_state,
 * builds a model row for each control and fills the document fields. Picking a row sets m_current,
 * and showCurrent copies that control into the editor. Each edit goes through store, which writes
 * one field with SoaRecords, mirrors it into m_state, and then refreshes that row, the counts and
 * the editor. The filter and search only hide rows; acceptsRow decides for each control.
 */
#include "SoaWindow.h"

#include "FormControls.h"
#include "MessageBoxes.h"
#include "ProjectSession.h"
#include "Recordset.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace korvane::soa
{

namespace
{

// The order here is the model's column order and indexes Headers. ColumnCount must stay last,
// because it sizes both the model and Headers.
enum Column {
    RefColumn,
    TitleColumn,
    ApplicableColumn,
    WhyColumn,
    StatusColumn,
    OwnerColumn,
    TargetColumn,
    EvidenceColumn,
    ReasonColumn,
    ColumnCount
};

// Every item of a control row carries its index, so the first column can be read from any cell. On
// a theme row only the first item carries -1.
constexpr int ControlRole = Qt::UserRole + 1; // the control's index in the state; -1 for a theme

const char* const Headers[ColumnCount]
    = { "Control", "Title", "Applicable", "Why", "Status", "Owner", "Target date", "Evidence", "Reason for exclusion" };

// Lists the risk reason first, then the ticked reasons, or gives an empty string when there are
// none. For example, recommendedBy {"R1", "R4"} with legal ticked gives "risk (R1, R4); legal or
// regulatory".
QString reasonsOf(const Applicability::Control& c)
{
    QStringList why;
    if (!c.recommendedBy.isEmpty())
        why << QStringLiteral("risk (%1)").arg(c.recommendedBy.join(QStringLiteral(", ")));
    if (c.legal)
        why << QStringLiteral("legal or regulatory");
    if (c.contractual)
        why << QStringLiteral("contractual");
    if (c.business)
        why << QStringLiteral("business");
    if (c.goodPractice)
        why << QStringLiteral("good practice");
    return why.join(QStringLiteral("; "));
}

bool isDate(const QString& text)
{
    // Empty text is accepted so a date can be cleared. A well-formed but impossible date such as
    // "2027-02-30" is rejected.
    return text.isEmpty() || QDate::fromString(text, Qt::ISODate).isValid();
}

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& placeholder = {})
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

// acceptsRow tests indexes 0 to 3 by position. From index 4 on, it compares the text with the
// control's status, so these entries must read exactly as Applicability::statuses() and
// notRecorded() do.
QStringList SoaWindow::filters()
{
    return { QStringLiteral("All controls"), QStringLiteral("Applicable"),
             QStringLiteral("Excluded"),     QStringLiteral("Excluded without a reason"),
             QStringLiteral("Implemented"),  QStringLiteral("Partially implemented"),
             QStringLiteral("Planned"),      QStringLiteral("Not implemented"),
             QStringLiteral("Not recorded") };
}

QString SoaWindow::notStoredMessage(const QString& reason)
{
    return widgets::failureMessage(QStringLiteral("The change could not be stored"), reason);
}

QString SoaWindow::badDateMessage()
{
    return QStringLiteral("Please enter the date as YYYY-MM-DD, for example 2027-03-31.");
}

// A project change closes the dialog, so m_state never edits another project's database. build
// must run before load, because load fills the widgets it creates.
SoaWindow::SoaWindow(store::ProjectSession& session, widgets::MessageBoxes& messages, QWidget* owner)
    : QDialog(owner), m_session(session), m_messages(messages), m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("soaDetails"));
    setWindowTitle(caption());
    connect(&m_session, &store::ProjectSession::projectChanged, this, &QDialog::reject);
    build();
    load();
    resize(1180, 720);
    widgets::WindowPlacement::centreOnOwner(this);
    m_view->setFocus(Qt::OtherFocusReason);
}

SoaWindow::~SoaWindow()
{
    // A field losing the focus as the window goes would store into a window no longer there; what
    // was typed was stored when the window closed (leaving the field stores it).
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->disconnect(this);
    // The reason box's focus-out also stores, so the filter is removed before the box goes.
    m_exclusionReason->removeEventFilter(this);
}

void SoaWindow::build()
{
    m_filter = widgets::listBox(this, "filter", false);
    m_filter->addItems(filters());
    m_search = lineEdit(this, "search", QStringLiteral("Reference or words"));
    m_search->setClearButtonEnabled(true);
    auto* show = new QLabel(QStringLiteral("Sho&w:"), this);
    show->setBuddy(m_filter);
    auto* find = new QLabel(QStringLiteral("&Find:"), this);
    find->setBuddy(m_search);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(show);
    filterRow->addWidget(m_filter);
    filterRow->addSpacing(12);
    filterRow->addWidget(find);
    filterRow->addWidget(m_search, 1);

    m_model->setColumnCount(ColumnCount);
    for (int c = 0; c < ColumnCount; ++c)
        m_model->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(Headers[c]));
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("controls"));
    m_view->setModel(m_model);
    // Cells are never edited in place. Every change goes through the side panel, which stores it.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setUniformRowHeights(true);
    m_view->setAlternatingRowColors(true);
    m_view->header()->setStretchLastSection(true);

    m_unmatched = new QLabel(this);
    m_unmatched->setObjectName(QStringLiteral("unmatched"));
    m_unmatched->setTextFormat(Qt::PlainText);
    m_unmatched->setWordWrap(true);
    QPalette warning = m_unmatched->palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x1c, 0x1c));
    m_unmatched->setPalette(warning);
    m_unmatched->hide();

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addLayout(filterRow);
    leftLayout->addWidget(m_view, 1);
    leftLayout->addWidget(m_unmatched);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(buildEditor());
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ 860, 320 });

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("counts"));
    m_status->setSizeGripEnabled(false);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("close"));
    // Without auto-default, pressing Enter in a field does not press Close and end the dialog.
    close->setAutoDefault(false);
    // Close accepts the dialog. Nothing is left to save, because each change was stored when it
    // was made.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildDocument());
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    // Both controls re-run applyFilter over every control row.
    connect(m_filter, &QComboBox::currentIndexChanged, this, &SoaWindow::applyFilter);
    connect(m_search, &QLineEdit::textChanged, this, &SoaWindow::applyFilter);
}

QWidget* SoaWindow::buildDocument()
{
    auto* box = new QGroupBox(QStringLiteral("The statement"), this);
    box->setObjectName(QStringLiteral("document"));
    m_preparedBy = lineEdit(box, "preparedBy");
    m_approvedBy = lineEdit(box, "approvedBy");
    m_version = lineEdit(box, "version");
    m_approvalDate = lineEdit(box, "approvalDate", QStringLiteral("YYYY-MM-DD"));
    auto* row = new QHBoxLayout(box);
    const QList<QPair<QString, QLineEdit*>> fields = { { QStringLiteral("&Prepared by:"), m_preparedBy },
                                                       { QStringLiteral("Appro&ved by:"), m_approvedBy },
                                                       { QStringLiteral("V&ersion:"), m_version },
                                                       { QStringLiteral("Approval &date:"), m_approvalDate } };
    // Every field stores the whole document when editing finishes. storeDocument skips the write
    // when nothing differs from the stored record.
    for (const auto& [text, edit] : fields) {
        auto* label = new QLabel(text, box);
        label->setBuddy(edit);
        row->addWidget(label);
        row->addWidget(edit, edit == m_version || edit == m_approvalDate ? 1 : 2);
        connect(edit, &QLineEdit::editingFinished, this, &SoaWindow::storeDocument);
    }
    return box;
}

QWidget* SoaWindow::buildEditor()
{
    auto* panel = new QGroupBox(QStringLiteral("The control"), this);
    panel->setObjectName(QStringLiteral("editor"));
    m_title = new QLabel(panel);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_why = new QLabel(panel);
    m_why->setObjectName(QStringLiteral("why"));
    m_why->setTextFormat(Qt::PlainText);
    m_why->setWordWrap(true);

    m_legal = new QCheckBox(QStringLiteral("&Legal or regulatory requirement"), panel);
    m_legal->setObjectName(QStringLiteral("legal"));
    m_contractual = new QCheckBox(QStringLiteral("C&ontractual obligation"), panel);
    m_contractual->setObjectName(QStringLiteral("contractual"));
    m_business = new QCheckBox(QStringLiteral("&Business requirement"), panel);
    m_business->setObjectName(QStringLiteral("business"));
    m_goodPractice = new QCheckBox(QStringLiteral("&Good practice"), panel);
    m_goodPractice->setObjectName(QStringLiteral("goodPractice"));
    // Index 0 is the not-recorded entry, and index k+1 is statuses()[k]. showCurrent and the
    // activated handler both rely on this offset of one.
    m_implementation = widgets::listBox(panel, "implementation", false);
    m_implementation->addItem(Applicability::notRecorded());
    m_implementation->addItems(Applicability::statuses());
    m_owner = lineEdit(panel, "owner");
    m_targetDate = lineEdit(panel, "targetDate", QStringLiteral("YYYY-MM-DD"));
    m_evidence = lineEdit(panel, "evidence", QStringLiteral("Document ID or where the evidence is"));
    m_exclusionReason = new QPlainTextEdit(panel);
    m_exclusionReason->setObjectName(QStringLiteral("exclusionReason"));
    m_exclusionReason->setTabChangesFocus(true);
    // QPlainTextEdit has no editingFinished signal, so the reason is stored on focus-out in
    // eventFilter.
    m_exclusionReason->installEventFilter(this);

    auto* reasons = new QVBoxLayout;
    for (QCheckBox* box : { m_legal, m_contractual, m_business, m_goodPractice })
        reasons->addWidget(box);
    auto* form = new QFormLayout(panel);
    form->addRow(m_title);
    form->addRow(m_why);
    form->addRow(QStringLiteral("Included for:"), reasons);
    form->addRow(QStringLiteral("&Status:"), m_implementation);
    form->addRow(QStringLiteral("O&wner:"), m_owner);
    form->addRow(QStringLiteral("&Target date:"), m_targetDate);
    form->addRow(QStringLiteral("E&vidence:"), m_evidence);
    form->addRow(QStringLiteral("Reason for e&xclusion:"), m_exclusionReason);

    const std::pair<QCheckBox*, SoaRecords::Field> ticks[] = { { m_legal, SoaRecords::Field::Legal },
                                                               { m_contractual, SoaRecords::Field::Contractual },
                                                               { m_business, SoaRecords::Field::Business },
                                                               { m_goodPractice, SoaRecords::Field::GoodPractice } };
    // clicked is emitted only for the user, not for setChecked, so showCurrent filling the boxes
    // stores nothing.
    for (const auto& [box, field] : ticks)
        connect(box, &QCheckBox::clicked, this, [this, field = field](bool checked) { store(field, checked); });
    // activated is emitted only for a user choice. Index 0 is stored as an empty string, which
    // SoaRecords writes as null.
    connect(m_implementation, &QComboBox::activated, this, [this](int index) {
        store(SoaRecords::Field::Implementation, index == 0 ? QString() : m_implementation->itemText(index));
    });
    // editingFinished also fires when the focus merely leaves. The comparison with m_state skips
    // storing text that has not changed.
    connect(m_owner, &QLineEdit::editingFinished, this, [this] {
        if (const Applicability::Control* c = currentControl(); c && c->owner != m_owner->text())
            store(SoaRecords::Field::Owner, m_owner->text());
    });
    connect(m_evidence, &QLineEdit::editingFinished, this, [this] {
        if (const Applicability::Control* c = currentControl(); c && c->evidence != m_evidence->text())
            store(SoaRecords::Field::Evidence, m_evidence->text());
    });
    // The date is trimmed before it is compared and stored. A bad date is refused, and the field
    // goes back to the value in m_state.
    connect(m_targetDate, &QLineEdit::editingFinished, this, [this] {
        const Applicability::Control* c = currentControl();
        const QString date = m_targetDate->text().trimmed();
        if (!c || c->targetDate == date)
            return;
        if (!isDate(date)) {
            m_messages.show(this, QMessageBox::Information, badDateMessage(), QMessageBox::Ok);
            m_targetDate->setText(c->targetDate);
            return;
        }
        store(SoaRecords::Field::TargetDate, date);
    });
    return panel;
}

bool SoaWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The reason is stored when the user leaves it.
    if (watched == m_exclusionReason && event->type() == QEvent::FocusOut) {
        // m_loading stops a focus-out during showCurrent from storing a reason that was only being
        // filled in.
        if (const Applicability::Control* c = currentControl();
            c && !m_loading && c->exclusionReason != m_exclusionReason->toPlainText())
            store(SoaRecords::Field::ExclusionReason, m_exclusionReason->toPlainText());
    }
    return QDialog::eventFilter(watched, event);
}

// If reading fails, the error appears in the title and the list stays empty. The row-change
// connection below is then never made.
void SoaWindow::load()
{
    store::StoreError error;
    std::optional<Applicability::State> state = Applicability::read(m_session.database(), &error);
    if (!state) {
        m_title->setText(QStringLiteral("The Statement of Applicability could not be read: %1").arg(error.message));
        return;
    }
    m_state = std::move(*state);

    // The themes of the catalogue, in their order.
    QHash<QString, QStandardItem*> themes;
    // Columns 0, 1 and 2 of subdomain are read as the key matched against a control's subdomainId,
    // the text shown under Control and the text shown under Title.
    for (store::Recordset rs(m_session.database(), QStringLiteral("select * from subdomain ")); !rs.Eof();
         rs.MoveNext()) {
        auto* theme = new QStandardItem(rs.text(1));
        theme->setData(-1, ControlRole);
        QList<QStandardItem*> row{ theme, new QStandardItem(rs.text(2)) };
        for (int c = 2; c < ColumnCount; ++c)
            row << new QStandardItem;
        for (QStandardItem* item : row)
            item->setFont([&] {
                QFont f = m_view->font();
                f.setBold(true);
                return f;
            }());
        m_model->appendRow(row);
        themes.insert(rs.text(0), theme);
    }
    // m_rows runs parallel to m_state.controls: entry i is the first item of control i's row.
    m_rows.assign(m_state.controls.size(), nullptr);
    for (size_t i = 0; i < m_state.controls.size(); ++i) {
        QList<QStandardItem*> row;
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QStandardItem;
            item->setData(static_cast<int>(i), ControlRole);
            row << item;
        }
        QStandardItem* theme = themes.value(m_state.controls[i].subdomainId);
        // A control whose theme key is not found goes at the top level rather than being dropped.
        if (theme)
            theme->appendRow(row);
        else
            m_model->appendRow(row);
        m_rows[i] = row.first();
        // fillRow finds the sibling cells through the parent and row number, so it can only run
        // after the row is appended.
        fillRow(static_cast<int>(i));
    }
    m_view->expandAll();
    for (int c : { RefColumn, ApplicableColumn, StatusColumn, TargetColumn })
        m_view->resizeColumnToContents(c);
    // Reference, title, applicability, why and status in view at once; the rest to the right.
    m_view->setColumnWidth(TitleColumn, 250);
    m_view->setColumnWidth(WhyColumn, 150);

    const SoaRecords::Document document = SoaRecords::document(m_session.database());
    m_preparedBy->setText(document.preparedBy);
    m_approvedBy->setText(document.approvedBy);
    m_version->setText(document.version);
    m_approvalDate->setText(document.approvalDate);

    if (!m_state.unmatched.empty()) {
        QStringList rows;
        for (const Applicability::Unmatched& u : m_state.unmatched)
            rows << QStringLiteral("%1 (\"%2\")").arg(u.assetId, u.recommended);
        m_unmatched->setText(
            QStringLiteral("These register rows recommend a control that is not in the catalogue, so they treat "
                           "nothing: %1.")
                .arg(rows.join(QStringLiteral(", "))));
        m_unmatched->show();
    }
    // Theme rows carry -1 and are ignored, so the editor keeps the last control. The connection
    // comes before setCurrentIndex below, so selecting the first control also fills the editor.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& now) {
        const int index = now.siblingAtColumn(0).data(ControlRole).toInt();
        if (index < 0 || index == m_current)
            return;
        m_current = index;
        showCurrent();
    });
    updateCounts();
    // With no controls, m_current stays -1, and showCurrent disables every editing field.
    if (!m_rows.empty())
        m_view->setCurrentIndex(m_rows.front()->index());
    else
        showCurrent();
}

void SoaWindow::fillRow(int index)
{
    const Applicability::Control& c = m_state.controls[static_cast<size_t>(index)];
    QStandardItem* first = m_rows[static_cast<size_t>(index)];
    // A control placed at the top level has no parent item, so its cells are children of the
    // invisible root.
    QStandardItem* parent = first->parent() ? first->parent() : m_model->invisibleRootItem();
    const int row = first->row();
    const auto cell = [&](int column) { return parent->child(row, column); };
    const bool applicable = c.applicable();
    cell(RefColumn)->setText(c.ref);
    cell(TitleColumn)->setText(c.name);
    cell(ApplicableColumn)->setText(applicable ? QStringLiteral("Yes") : QStringLiteral("No"));
    cell(WhyColumn)->setText(reasonsOf(c));
    // An excluded control shows no status, even when one is recorded.
    cell(StatusColumn)
        ->setText(applicable ? (c.implementation.isEmpty() ? Applicability::notRecorded() : c.implementation)
                             : QString());
    cell(OwnerColumn)->setText(c.owner);
    cell(TargetColumn)->setText(c.targetDate);
    cell(EvidenceColumn)->setText(c.evidence);
    QStandardItem* reason = cell(ReasonColumn);
    if (applicable) {
        reason->setText(QString());
    } else if (c.hasExclusionReason()) {
        // simplified() folds a reason spread over several lines into one line of the cell.
        reason->setText(c.exclusionReason.simplified());
        reason->setForeground(QBrush());
    } else {
        reason->setText(QStringLiteral("Reason missing"));
        reason->setForeground(QColor(0xb0, 0x1c, 0x1c));
    }
    // An excluded control reads as set aside.
    const QBrush shade = applicable ? QBrush() : QBrush(QColor(0x80, 0x80, 0x80));
    for (int column : { RefColumn, TitleColumn, ApplicableColumn })
        cell(column)->setForeground(shade);
}

const Applicability::Control* SoaWindow::currentControl() const
{
    // This covers the starting value of -1 and any index beyond the loaded controls.
    if (m_current < 0 || m_current >= static_cast<int>(m_state.controls.size()))
        return nullptr;
    return &m_state.controls[static_cast<size_t>(m_current)];
}

void SoaWindow::showCurrent()
{
    const Applicability::Control* c = currentControl();
    // m_loading stays true while the editor is filled, so store and the focus-out filter ignore
    // the values being set. It is cleared on both exits.
    m_loading = true;
    const QList<QWidget*> fields = { m_legal, m_contractual, m_business, m_goodPractice,   m_implementation,
                                     m_owner, m_targetDate,  m_evidence, m_exclusionReason };
    for (QWidget* field : fields)
        field->setEnabled(c != nullptr);
    if (!c) {
        m_loading = false;
        return;
    }
    m_title->setText(c->ref + QLatin1Char(' ') + c->name);
    m_why->setText(
        c->recommendedBy.isEmpty()
            ? QStringLiteral("No register row recommends it.")
            : QStringLiteral("Recommended by the register rows %1.").arg(c->recommendedBy.join(QStringLiteral(", "))));
    m_legal->setChecked(c->legal);
    m_contractual->setChecked(c->contractual);
    m_business->setChecked(c->business);
    m_goodPractice->setChecked(c->goodPractice);
    // A status that is not in statuses() gives indexOf -1, so the index is 1 + -1 = 0 and the
    // entry shows as not recorded.
    m_implementation->setCurrentIndex(
        c->implementation.isEmpty() ? 0 : 1 + Applicability::statuses().indexOf(c->implementation));
    m_owner->setText(c->owner);
    m_targetDate->setText(c->targetDate);
    m_evidence->setText(c->evidence);
    m_exclusionReason->setPlainText(c->exclusionReason);
    // A target date is for what is still to come; a reason for exclusion only for what is excluded.
    m_targetDate->setEnabled(c->implementation == QLatin1String("Planned")
                             || c->implementation == QLatin1String("Partially implemented")
                             || !c->targetDate.isEmpty());
    m_exclusionReason->setEnabled(!c->applicable() || !c->exclusionReason.isEmpty());
    m_loading = false;
}

void SoaWindow::store(SoaRecords::Field field, const QVariant& value)
{
    // m_loading guards against a write caused by the editor being filled rather than by the user.
    Applicability::Control* c = m_current >= 0 ? &m_state.controls[static_cast<size_t>(m_current)] : nullptr;
    if (!c || m_loading)
        return;
    store::StoreError error;
    if (!SoaRecords::set(m_session.database(), c->id, field, value, &error)) {
        m_messages.show(this, QMessageBox::Critical, notStoredMessage(error.message), QMessageBox::Ok);
        // m_state was not changed yet, so showCurrent puts back the values that are still stored.
        showCurrent(); // back to what is stored
        return;
    }
    // m_state is changed only after the write succeeded, so it keeps matching the database.
    switch (field) {
    case SoaRecords::Field::Legal:
        c->legal = value.toBool();
        break;
    case SoaRecords::Field::Contractual:
        c->contractual = value.toBool();
        break;
    case SoaRecords::Field::Business:
        c->business = value.toBool();
        break;
    case SoaRecords::Field::GoodPractice:
        c->goodPractice = value.toBool();
        break;
    case SoaRecords::Field::Implementation:
        c->implementation = value.toString();
        break;
    case SoaRecords::Field::Owner:
        c->owner = value.toString();
        break;
    case SoaRecords::Field::TargetDate:
        c->targetDate = value.toString();
        break;
    case SoaRecords::Field::Evidence:
        c->evidence = value.toString();
        break;
    case SoaRecords::Field::ExclusionReason:
        c->exclusionReason = value.toString();
        break;
    }
    fillRow(m_current);
    updateCounts();
    // The fields that depend on the change follow it (a ticked reason makes the control applicable).
    const bool focusInReason = m_exclusionReason->hasFocus();
    if (!focusInReason)
        showCurrent();
}

void SoaWindow::storeDocument()
{
    // The date is trimmed, but the other fields are compared and stored exactly as typed.
    SoaRecords::Document now{ m_preparedBy->text(), m_approvedBy->text(), m_version->text(),
                              m_approvalDate->text().trimmed() };
    // The comparison is made against the stored record rather than any copy in memory. Leaving an
    // unchanged field therefore writes nothing.
    const SoaRecords::Document stored = SoaRecords::document(m_session.database());
    if (now.preparedBy == stored.preparedBy && now.approvedBy == stored.approvedBy && now.version == stored.version
        && now.approvalDate == stored.approvalDate)
        return;
    // A bad date blocks the whole document, so the other fields' changes wait until the next valid
    // edit. Only the date field is reset.
    if (!isDate(now.approvalDate)) {
        m_messages.show(this, QMessageBox::Information, badDateMessage(), QMessageBox::Ok);
        m_approvalDate->setText(stored.approvalDate);
        return;
    }
    store::StoreError error;
    // On failure the fields keep what was typed, and the message shows the store's reason.
    if (!SoaRecords::setDocument(m_session.database(), now, &error))
        m_messages.show(this, QMessageBox::Critical, notStoredMessage(error.message), QMessageBox::Ok);
}

bool SoaWindow::acceptsRow(int index) const
{
    const Applicability::Control& c = m_state.controls[static_cast<size_t>(index)];
    const QString words = m_search->text().simplified();
    // The search is case-insensitive and ignores extra whitespace. A control passes when its
    // reference, name or exclusion reason contains the words.
    if (!words.isEmpty() && !c.ref.contains(words, Qt::CaseInsensitive) && !c.name.contains(words, Qt::CaseInsensitive)
        && !c.exclusionReason.contains(words, Qt::CaseInsensitive))
        return false;
    const QString status = c.implementation.isEmpty() ? Applicability::notRecorded() : c.implementation;
    switch (m_filter->currentIndex()) {
    case 1:
        return c.applicable();
    case 2:
        return !c.applicable();
    case 3:
        return !c.applicable() && !c.hasExclusionReason();
    case 0:
        return true;
    // Status filters count only applicable controls, so an excluded control recorded as Planned is
    // not listed under Planned.
    default: // a status: of the applicable controls
        return c.applicable() && status == m_filter->currentText();
    }
}

void SoaWindow::applyFilter()
{
    // Only control rows are hidden. Theme rows stay visible even when every control under them is
    // hidden.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        QStandardItem* first = m_rows[i];
        const QModelIndex parent = first->parent() ? first->parent()->index() : QModelIndex();
        m_view->setRowHidden(first->row(), parent, !acceptsRow(static_cast<int>(i)));
    }
}

void SoaWindow::updateCounts()
{
    int applicable = 0, withReason = 0, withoutReason = 0;
    QHash<QString, int> statuses;
    // Each control falls into exactly one of the three groups. Statuses are tallied only for
    // applicable controls, and an empty status counts as not recorded.
    for (const Applicability::Control& c : m_state.controls) {
        if (c.applicable()) {
            ++applicable;
            ++statuses[c.implementation.isEmpty() ? Applicability::notRecorded() : c.implementation];
        } else if (c.hasExclusionReason()) {
            ++withReason;
        } else {
            ++withoutReason;
        }
    }
    QStringList parts{ QStringLiteral("Applicable: %1").arg(applicable),
                       QStringLiteral("excluded with a reason: %1").arg(withReason),
                       QStringLiteral("excluded without one: %1").arg(withoutReason) };
    // Statuses are shown in their fixed order, with zero where none occur. A stored status that is
    // not in statuses() is tallied but not shown.
    for (const QString& status : Applicability::statuses())
        parts << QStringLiteral("%1: %2").arg(status).arg(statuses.value(status));
    parts
        << QStringLiteral("%1: %2").arg(Applicability::notRecorded()).arg(statuses.value(Applicability::notRecorded()));
    m_status->showMessage(parts.join(QStringLiteral(" · ")));
}

QString SoaWindow::statusText() const
{
    return m_status->currentMessage();
}

bool SoaWindow::showControl(qint64 id)
{
    for (size_t i = 0; i < m_state.controls.size(); ++i) {
        if (m_state.controls[i].id != id)
            continue;
        // Clearing the filter and the search re-runs applyFilter, so the target row is visible
        // before it becomes current. Making it current then fills the editor through the
        // row-change connection.
        m_filter->setCurrentIndex(0);
        m_search->clear();
        m_view->setCurrentIndex(m_rows[i]->index());
        m_view->scrollTo(m_rows[i]->index());
        return true;
    }
    return false;
}

bool SoaWindow::showControl(const QString& ref)
{
    for (const Applicability::Control& c : m_state.controls) {
        // The first control whose reference or joined() text equals the argument is shown.
        if (c.ref == ref || c.joined() == ref)
            return showControl(c.id);
    }
    return false;
}

} // namespace korvane::soa
