/*
 * A dialog that adds a document entry to the trace register or edits a stored one. The constructor
 * builds the fields, fills the lists from the project's clause, control, docu and docu_details
 * tables, and in edit mode loads the stored record and adds an Audit frame. Choosing a document
 * type refills the description list, and choosing the Electronic store mode asks for a file whose
 * path fills the storage field. Save checks the required fields, gathers a TraceRecord and adds or
 * updates it through TraceRegister. The dialog closes itself when the session reports another
 * project.
 */
#include "DocumentDetailsEditor.h"

#include "FileDialogs.h"
#include "FormControls.h"
#include "MessageBoxes.h"
#include "PaintedIcon.h"
#include "ProjectSession.h"
#include "Recordset.h"
#include "TraceRecord.h"
#include "WindowPlacement.h"

#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace korvane::trace
{

using store::Recordset;

namespace
{

// The one type whose documents are records: "Records Generated" offers them.
const QString RecordsType = QStringLiteral("4");

QLabel* label(QWidget* parent, const char* name, const QString& text, QWidget* buddy)
{
    // The buddy lets the label's mnemonic move focus to its field.
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setBuddy(buddy);
    return l;
}

// A list that takes typing. Completion offers the matching items without changing what was typed:
// the text is the user's until an item is chosen.
QComboBox* typingList(QWidget* parent, const char* name)
{
    QComboBox* box = widgets::listBox(parent, name, true);
    box->completer()->setCompletionMode(QCompleter::PopupCompletion);
    return box;
}

QPlainTextEdit* textArea(QWidget* parent, const char* name, bool horizontalScroll)
{
    // Tab moves focus out of the text instead of inserting a tab character.
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setTabChangesFocus(true);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (horizontalScroll) {
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    // Three lines in view, above the horizontal scroll bar where there is one.
    const int scrollBar = horizontalScroll ? edit->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, edit) : 0;
    // For a font 16 px high, a 1 px frame and no horizontal bar: 48 + 2 + 8 = 58 px; with a 16 px
    // scroll bar, 74 px.
    edit->setMinimumHeight(edit->fontMetrics().height() * 3 + 2 * edit->frameWidth() + 8 + scrollBar);
    return edit;
}

// Takes the recordset by value so a temporary can be walked in place. Collects one string per
// remaining row through item and adds them in one call; a recordset that did not open adds
// nothing.
void addItems(QComboBox* box, Recordset&& rs, const std::function<QString(const Recordset&)>& item)
{
    QStringList items;
    for (; rs.isOpen() && !rs.Eof(); rs.MoveNext())
        items.append(item(rs));
    box->addItems(items);
}

// Nothing chosen and nothing typed: what a list shows before the user fills it.
void showNothing(QComboBox* box)
{
    box->setCurrentIndex(-1);
    if (box->isEditable())
        box->clearEditText();
}

QString joined(const Recordset& rs)
{
    // Columns 1 and 2 of the row joined by a colon, so the values A and B show as "A:B".
    return rs.text(1) + QLatin1Char(':') + rs.text(2);
}

QString documentName(const Recordset& rs)
{
    return rs.text(1);
}

// The audit indicators: a black tick for compliance, a white letter i on a blue disc otherwise.
void drawTick(QPainter& p)
{
    // The coordinates fit a 16-unit square, which the icon's drawing surface is expected to
    // provide.
    p.setPen(widgets::pen(Qt::black, 2.2));
    QPainterPath tick;
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6.5, 12.5);
    tick.lineTo(13.5, 3.5);
    p.drawPath(tick);
}

void drawInformation(QPainter& p)
{
    // A blue disc, then a white dot and a short rounded bar drawn on it for the letter.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1e, 0x5a, 0xc8));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6.9, 3.0, 2.2, 2.2));
    p.drawRoundedRect(QRectF(7.0, 6.6, 2.0, 6.6), 0.6, 0.6);
}

QPushButton* indicator(QWidget* parent, const char* name, const widgets::PaintedIcon::Draw& draw, const QString& tip)
{
    // Flat, never focused and not auto-default, so Enter still presses the dialog's default button
    // rather than this one. It starts hidden until showAuditIndicator shows it; the tip doubles as
    // the accessible name.
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(widgets::PaintedIcon::make(draw));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(32, 32);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->hide();
    return button;
}

} // namespace

QString DocumentDetailsEditor::notSavedMessage(const QString& reason)
{
    return widgets::failureMessage(QStringLiteral("The document details could not be saved"), reason);
}

// Object names and captions differ by kind; the edit window also gets the Audit frame.
DocumentDetailsEditor::DocumentDetailsEditor(Kind kind, store::ProjectSession& session, widgets::MessageBoxes& messages,
                                             widgets::FileDialogs& dialogs, qint64 recordId,
                                             const QString& formerDocument, QWidget* owner)
    : QDialog(owner),
      m_kind(kind),
      m_session(session),
      m_messages(messages),
      m_dialogs(dialogs),
      m_recordId(recordId),
      m_formerDocument(formerDocument)
{
    setObjectName(kind == Kind::Add ? QStringLiteral("Form5") : QStringLiteral("Form6"));
    setWindowTitle(kind == Kind::Add ? addCaption() : editCaption());
    // Rejecting on a project change keeps the dialog from saving into a database other than the
    // one its lists came from.
    connect(&m_session, &store::ProjectSession::projectChanged, this, &QDialog::reject);

    // Lists are filled before the record is loaded so that the record's values can select existing
    // items.
    buildFields();
    loadLists();
    if (m_kind == Kind::Edit)
        loadRecord();

    // Connected only after loading, so that the list setup and the loaded values do not refill the
    // descriptions or clear the storage path.
    connect(m_type, &QComboBox::currentTextChanged, this, &DocumentDetailsEditor::typeChosen);
    // The add window follows the mode as it is typed; the edit window only a mode chosen from the list.
    if (m_kind == Kind::Add)
        connect(m_mode, &QComboBox::editTextChanged, this, &DocumentDetailsEditor::modeChanged);
    else
        connect(m_mode, &QComboBox::textActivated, this, &DocumentDetailsEditor::modeChanged);

    // The text boxes start at a few lines each; they grow with the window.
    resize(QSize(680, minimumSizeHint().height() + 60));
    widgets::WindowPlacement::centreOnOwner(this);
    // The clause is the first required field that firstMissing checks.
    m_clause->setFocus(Qt::OtherFocusReason);
}

void DocumentDetailsEditor::buildFields()
{
    m_clause = typingList(this, "Combo1");
    m_control = typingList(this, "Combo2");
    m_type = widgets::listBox(this, "Combo4", false);
    m_description = typingList(this, "Combo5");
    m_documentId = new QLineEdit(this);
    m_documentId->setObjectName(QStringLiteral("Text2"));
    m_records = typingList(this, "Combo6");
    m_responsibility = new QLineEdit(this);
    m_responsibility->setObjectName(QStringLiteral("Text1"));
    m_mode = typingList(this, "Combo3");
    m_storedWhere = textArea(this, "Text6", true);
    m_status = typingList(this, "Combo7");
    m_reason = textArea(this, "Text3", false);

    auto* fields = new QGridLayout;
    const QList<QPair<QString, QWidget*>> rows = {
        { QStringLiteral("ISO/IEC 27001 Clause"), m_clause },
        { QStringLiteral("Control Reference"), m_control },
        { QStringLiteral("Document Type"), m_type },
        { QStringLiteral("Description"), m_description },
        { QStringLiteral("Document Identification"), m_documentId },
        { QStringLiteral("Records Generated"), m_records },
        { QStringLiteral("Responsibility:"), m_responsibility },
        { QStringLiteral("Mode of Store(Paper/Electronic):"), m_mode },
        { QStringLiteral("Where is Stored?"), m_storedWhere },
        { QStringLiteral("Status"), m_status },
        { QStringLiteral("Reason"), m_reason },
    };
    // Labels are named Label1 to Label11 in row order: row 0 gives "Label1".
    for (int row = 0; row < rows.size(); ++row) {
        const QByteArray name = "Label" + QByteArray::number(row + 1);
        QLabel* l = label(this, name.constData(), rows[row].first, rows[row].second);
        // Labels beside multi-line text areas are aligned to the top of the area; the rest are
        // centred on their field.
        fields->addWidget(l, row, 0,
                          Qt::AlignLeft
                              | (qobject_cast<QPlainTextEdit*>(rows[row].second) ? Qt::AlignTop : Qt::AlignVCenter));
        fields->addWidget(rows[row].second, row, 1);
    }
    // Only the field column stretches, so the labels keep their width when the window grows.
    fields->setColumnStretch(1, 1);

    QPushButton* save = widgets::pictureButton(this, "Command1", QStringLiteral("&Save"), QStyle::SP_DialogSaveButton);
    QPushButton* cancel
        = widgets::pictureButton(this, "Command2", QStringLiteral("C&ancel"), QStyle::SP_DialogCancelButton);
    connect(save, &QPushButton::clicked, this, &DocumentDetailsEditor::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields, 1);
    if (m_kind == Kind::Edit)
        layout->addWidget(buildAudit());
    layout->addLayout(buttons);
}

QGroupBox* DocumentDetailsEditor::buildAudit()
{
    // Both radio buttons share the frame as parent, so Qt keeps at most one of them checked.
    auto* frame = new QGroupBox(QStringLiteral("Audit"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    m_compliance = new QRadioButton(QStringLiteral("Compliance"), frame);
    m_compliance->setObjectName(QStringLiteral("Option1"));
    m_nonCompliance = new QRadioButton(QStringLiteral("Non Compliance"), frame);
    m_nonCompliance->setObjectName(QStringLiteral("Option2"));
    m_auditRemarks = textArea(frame, "Text4", false);
    m_tick = indicator(frame, "Command3", drawTick, QStringLiteral("Compliance"));
    m_info = indicator(frame, "Command4", drawInformation, QStringLiteral("Non Compliance"));

    auto* choice = new QHBoxLayout;
    choice->addWidget(m_compliance);
    choice->addWidget(m_nonCompliance);
    choice->addStretch(1);
    // The two pictures stand on one spot in the frame's top right corner.
    auto* spot = new QGridLayout;
    spot->addWidget(m_tick, 0, 0);
    spot->addWidget(m_info, 0, 0);
    spot->setContentsMargins(0, 0, 0, 0);
    auto* corner = new QWidget(frame);
    corner->setLayout(spot);

    auto* grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(QStringLiteral("Audit Status:"), frame), 0, 0);
    grid->addLayout(choice, 0, 1);
    grid->addWidget(corner, 0, 2, Qt::AlignRight | Qt::AlignTop);
    auto* remarks = new QLabel(QStringLiteral("Audit Remarks:"), frame);
    remarks->setBuddy(m_auditRemarks);
    grid->addWidget(remarks, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(m_auditRemarks, 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    // toggled fires for the button that turns off as well as for the one that turns on, and
    // showAuditIndicator reads both states, so each change leaves the indicators matching the
    // choice.
    connect(m_compliance, &QRadioButton::toggled, this, &DocumentDetailsEditor::showAuditIndicator);
    connect(m_nonCompliance, &QRadioButton::toggled, this, &DocumentDetailsEditor::showAuditIndicator);
    return frame;
}

void DocumentDetailsEditor::loadLists()
{
    // The add window fills descriptions only once a type is chosen; the edit window starts with
    // every description.
    store::ProjectDatabase* db = m_session.database();
    addItems(m_clause, Recordset(db, QStringLiteral("select * from clause ")), joined);
    addItems(m_control, Recordset(db, QStringLiteral("select * from control ")), joined);
    m_mode->addItems({ QStringLiteral("Electronic"), QStringLiteral("Paper"), QStringLiteral("Other") });
    addItems(m_type, Recordset(db, QStringLiteral("select * from docu ")), documentName);
    if (m_kind == Kind::Edit)
        addItems(m_description, Recordset(db, QStringLiteral("select * from docu_details ")), documentName);
    // Records Generated offers only the descriptions of the records type.
    addItems(m_records, Recordset(db, QStringLiteral("select * from docu_details where docu_ID = ?"), { RecordsType }),
             documentName);
    m_status->addItems({ QStringLiteral("True"), QStringLiteral("False") });
    // Every list starts with nothing chosen, so a required field stays empty until the user fills
    // it.
    for (QComboBox* box : { m_clause, m_control, m_type, m_description, m_records, m_mode, m_status })
        showNothing(box);
    // The add window starts with status False; the edit window starts with True, which loadRecord
    // replaces when the stored status is not null.
    m_status->setCurrentText(m_kind == Kind::Add ? QStringLiteral("False") : QStringLiteral("True"));
}

void DocumentDetailsEditor::loadRecord()
{
    // With no stored record the fields keep what loadLists left.
    const std::optional<QVariantList> fields = TraceRegister::stored(m_session.database(), m_recordId);
    if (!fields)
        return;
    // A null field leaves its control as the lists left it.
    const auto put = [&](int ordinal, const std::function<void(const QString&)>& set) {
        const QVariant& value = fields->at(ordinal);
        if (value.isValid() && !value.isNull())
            set(Recordset::textOf(value));
    };
    // Each helper turns a control into the setter put uses to show a field's text.
    const auto intoList = [](QComboBox* box) { return [box](const QString& text) { box->setCurrentText(text); }; };
    const auto intoLine = [](QLineEdit* line) { return [line](const QString& text) { line->setText(text); }; };
    const auto intoArea
        = [](QPlainTextEdit* area) { return [area](const QString& text) { area->setPlainText(text); }; };
    put(TraceRecord::IsoClause, intoList(m_clause));
    put(TraceRecord::ControlReference, intoList(m_control));
    put(TraceRecord::Description, intoList(m_description));
    put(TraceRecord::DocumentId, intoLine(m_documentId));
    put(TraceRecord::Responsibility, intoLine(m_responsibility));
    put(TraceRecord::RecordsGenerated, intoList(m_records));
    put(TraceRecord::ModeOfStore, intoList(m_mode));
    put(TraceRecord::StoredWhere, intoArea(m_storedWhere));
    put(TraceRecord::Status, intoList(m_status));
    put(TraceRecord::Reason, intoArea(m_reason));
    // A null or false compliance value checks Non Compliance, so after loading exactly one audit
    // choice is checked and its indicator is shown.
    if (fields->at(TraceRecord::Compliance).toBool())
        m_compliance->setChecked(true);
    else
        m_nonCompliance->setChecked(true);
    m_auditRemarks->setPlainText(Recordset::textOf(fields->at(TraceRecord::AuditorRemark)));
}

void DocumentDetailsEditor::typeChosen(const QString& type)
{
    // An empty type, as showNothing leaves it, keeps the description list as it is.
    if (type.isEmpty())
        return;
    store::ProjectDatabase* db = m_session.database();
    Recordset types(db, QStringLiteral("select * from docu where description = ?"), { type });
    // A type that is not found gives id 0, and the query below looks for descriptions of type 0.
    const qint64 typeId = types.isOpen() && !types.Eof() ? types.Fields(0).toLongLong() : 0;
    // clear() removes the items; the edit text is cleared separately so no typed description is
    // left behind.
    m_description->clear();
    m_description->clearEditText();
    addItems(m_description,
             Recordset(db, QStringLiteral("select * from docu_details where docu_ID = ?"), { QString::number(typeId) }),
             documentName);
    showNothing(m_description);
}

void DocumentDetailsEditor::modeChanged(const QString& mode)
{
    // Cleared first, so any mode other than Electronic leaves the storage field empty.
    m_storedWhere->clear();
    if (mode != QLatin1String("Electronic"))
        return;
    // The file dialog opens in the folder of the file chosen last, or with no folder before the
    // first choice.
    const QString folder = m_chosenFile.isEmpty() ? QString() : QFileInfo(m_chosenFile).absolutePath();
    const QString chosen = m_dialogs.openFileName(this, storeDialogTitle(), folder, storeDialogFilter());
    // A cancelled dialog keeps the file chosen last.
    if (!chosen.isEmpty())
        m_chosenFile = chosen;
    // A cancelled first choice leaves the field empty.
    m_storedWhere->setPlainText(m_chosenFile);
}

void DocumentDetailsEditor::showAuditIndicator()
{
    m_tick->setVisible(m_compliance->isChecked());
    m_info->setVisible(m_nonCompliance->isChecked());
}

QString DocumentDetailsEditor::firstMissing() const
{
    // The checks run in form order and the first empty required field's prompt is returned;
    // description, responsibility, mode, storage place and reason may be left empty. An empty
    // result means all are filled.
    if (m_clause->currentText().isEmpty())
        return QStringLiteral(" Select the ISMS Clause");
    if (m_control->currentText().isEmpty())
        return QStringLiteral(" Select the control reference");
    if (m_type->currentText().isEmpty())
        return QStringLiteral(" Select the Document type");
    if (m_documentId->text().isEmpty())
        return QStringLiteral(" Select the Document ID");
    if (m_records->currentText().isEmpty())
        return QStringLiteral(" Select the Records Generated");
    if (m_status->currentText().isEmpty())
        return QStringLiteral(" Choose the status");
    return {};
}

TraceRecord DocumentDetailsEditor::entered() const
{
    TraceRecord record;
    record.isoClause = m_clause->currentText();
    record.controlReference = m_control->currentText();
    record.description = m_description->currentText();
    record.documentId = m_documentId->text();
    record.responsibility = m_responsibility->text();
    record.recordsGenerated = m_records->currentText();
    record.modeOfStore = m_mode->currentText();
    record.storedWhere = m_storedWhere->toPlainText();
    record.status = TraceRecord::flagOf(m_status->currentText());
    record.reason = m_reason->toPlainText();
    // Only the edit window has an Audit frame; an added record keeps TraceRecord's defaults for
    // both audit fields.
    if (m_kind == Kind::Edit) {
        record.compliance = m_compliance->isChecked();
        record.auditorRemark = m_auditRemarks->toPlainText();
    }
    return record;
}

void DocumentDetailsEditor::save()
{
    // The prompt names only the first missing field, and the dialog stays open so it can be
    // filled.
    if (const QString missing = firstMissing(); !missing.isEmpty()) {
        m_messages.show(this, QMessageBox::Information, missing, QMessageBox::Ok);
        return;
    }
    const TraceRecord record = entered();
    // An update also passes the document name the editor was opened with.
    const TraceRegister::Result result = m_kind == Kind::Add
        ? TraceRegister::add(m_session.database(), record)
        : TraceRegister::update(m_session.database(), m_recordId, record, m_formerDocument);
    switch (result.outcome) {
    case TraceRegister::Outcome::Stored:
        // saved is emitted before accept, so listeners can act while the dialog still exists.
        Q_EMIT saved();
        accept();
        return;
    // Failure outcomes show the reason and leave the dialog open with what was entered, so the
    // user can retry or cancel.
    case TraceRegister::Outcome::NoSuchRecord:
        m_messages.show(this, QMessageBox::Critical,
                        notSavedMessage(QStringLiteral("the record is no longer in the register")), QMessageBox::Ok);
        return;
    case TraceRegister::Outcome::Failed:
        m_messages.show(this, QMessageBox::Critical, notSavedMessage(result.error.message), QMessageBox::Ok);
        return;
    }
}

} // namespace korvane::trace
