/*
 * A modal dialog that walks the controls left not applicable, one at a time, and collects a reason
 * for excluding each. openWalk opens one record set over control rows whose status is false and
 * caches every control's stored exclusion reason by ID. showControl fills the fields from the
 * walk's current row and that cache. next moves to the first control whose reason is blank. save
 * stores the typed reason through SoaRecords, updates the cache and steps past the control.
 * showNoControl disables the form when there is nothing to walk. The hidden ID field carries the
 * shown control's ID to save.
 */
#include "OmissionJustification.h"

#include "Applicability.h"
#include "MessageBoxes.h"
#include "ProjectSession.h"
#include "Recordset.h"
#include "SoaRecords.h"
#include "WindowPlacement.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane::soa
{

using store::Recordset;

namespace
{

// Ordinals of control.
constexpr int Id = 0;
constexpr int Ref = 1;
constexpr int Name = 2;

// Each helper parents the widget to parent, which owns and deletes it, and sets its object name.
QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Return in a text box is not a press of a button.
    b->setAutoDefault(false);
    return b;
}

// A reason of blanks, tabs and line breaks only is no reason: the SOA counts it as missing.
bool isBlank(const QString& reason)
{
    // trimmed() strips whitespace at both ends; for example, "  \n\t" becomes "" and so counts as
    // blank.
    return reason.trimmed().isEmpty();
}

} // namespace

QString OmissionJustification::nothingToJustifyText()
{
    return QStringLiteral("Every control is marked applicable, so no control needs a reason for its omission.");
}

QString OmissionJustification::unreadableText(const QString& reason)
{
    return QStringLiteral("The controls could not be read: %1").arg(reason);
}

QString OmissionJustification::notStoredMessage(const QString& reason)
{
    return widgets::failureMessage(QStringLiteral("The reason could not be stored"), reason);
}

OmissionJustification::OmissionJustification(store::ProjectSession& session, widgets::MessageBoxes& messages,
                                             QWidget* owner)
    : QDialog(owner), m_session(session), m_messages(messages)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(caption());
    // The walk is over the open project's controls.
    connect(&m_session, &store::ProjectSession::projectChanged, this, &QDialog::reject);

    auto* heading = label(this, "Label1", QStringLiteral("Justification for excluding security controls"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    // For example, a 10 pt heading becomes 12.5 pt.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    heading->setFont(headingFont);

    m_ref = lineEdit(this, "Text1");
    m_name = lineEdit(this, "Text2");
    m_reason = new QPlainTextEdit(this);
    m_reason->setObjectName(QStringLiteral("Text3"));
    m_reason->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_reason->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_reason->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_reason->setTabChangesFocus(true);
    m_id = lineEdit(this, "Text4");
    // Hidden; it holds the ID of the shown control, which save() uses to find and store that
    // control.
    m_id->hide();

    auto* fields = new QGridLayout;
    fields->addWidget(label(this, "Label2", QStringLiteral("Control ID:")), 0, 0);
    fields->addWidget(m_ref, 0, 1);
    fields->addWidget(label(this, "Label3", QStringLiteral("Control Description:")), 1, 0);
    fields->addWidget(m_name, 1, 1);
    fields->addWidget(label(this, "Label4", QStringLiteral("State reson for omission of the control")), 2, 0, 1, 2);
    fields->addWidget(m_reason, 3, 0, 1, 2);
    fields->setColumnStretch(1, 1);
    fields->setRowStretch(3, 1);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("noControlNote"));
    m_note->setWordWrap(true);
    m_note->hide();

    // "Sa&ve" lies over "N&ext" in one place.
    auto* place = new QWidget(this);
    auto* stack = new QGridLayout(place);
    stack->setContentsMargins(0, 0, 0, 0);
    m_next = button(place, "Command1", QStringLiteral("N&ext"));
    m_save = button(place, "Command2", QStringLiteral("Sa&ve"));
    stack->addWidget(m_next, 0, 0);
    stack->addWidget(m_save, 0, 0);
    // Both buttons share one grid cell; hiding Save leaves Next visible until showSave(true)
    // raises Save above it.
    m_save->hide();
    m_later = button(this, "Command3", QStringLiteral("La&ter"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(place);
    buttons->addWidget(m_later);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_note);
    layout->addSpacing(6);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    setTabOrder(m_ref, m_name);
    setTabOrder(m_name, m_reason);
    // Save comes before Next in tab order, so focus reaches whichever of the two is showing.
    setTabOrder(m_reason, m_save);
    setTabOrder(m_save, m_next);
    setTabOrder(m_next, m_later);

    connect(m_next, &QPushButton::clicked, this, &OmissionJustification::next);
    connect(m_save, &QPushButton::clicked, this, &OmissionJustification::save);
    connect(m_later, &QPushButton::clicked, this, &OmissionJustification::later);

    // The walk is opened before sizing, so a note shown by showNoControl is counted in sizeHint;
    // the result is at least 560 by 380.
    openWalk();
    resize(sizeHint().expandedTo(QSize(560, 380)));
    widgets::WindowPlacement::centreOnOwner(this);
}

OmissionJustification::~OmissionJustification() = default;

void OmissionJustification::openWalk()
{
    m_walk
        = std::make_unique<Recordset>(m_session.database(), QStringLiteral("select * from control where status=FALSE"));
    if (!m_walk->isOpen()) {
        showNoControl(unreadableText(m_walk->lastError().message));
        return;
    }
    // Bof right after opening is taken as an empty result: no control is left unapplicable.
    if (m_walk->Bof()) {
        showNoControl(nothingToJustifyText());
        return;
    }
    // Reasons are read once; later saves update m_reasons directly, because the walk is never
    // refreshed.
    const std::optional<Applicability::State> state = Applicability::read(m_session.database());
    if (!state) {
        showNoControl(unreadableText(QStringLiteral("the reasons for excluding controls could not be read")));
        return;
    }
    for (const Applicability::Control& c : state->controls)
        m_reasons.insert(c.id, c.exclusionReason);
    // The first row is shown even when it already has a reason; Save appears only if it is blank,
    // and otherwise Next moves on.
    showControl();
    if (isBlank(m_reason->toPlainText())) {
        showSave(true);
        m_reason->setFocus(Qt::OtherFocusReason);
    }
}

void OmissionJustification::showControl()
{
    m_id->setText(m_walk->text(Id));
    m_ref->setText(m_walk->text(Ref));
    m_name->setText(m_walk->text(Name));
    // A control missing from the cache gets "" from value(), so it is treated as lacking a reason.
    m_reason->setPlainText(m_reasons.value(m_walk->Fields(Id).toLongLong()));
}

void OmissionJustification::showSave(bool shown)
{
    m_save->setVisible(shown);
    if (shown)
        m_save->raise();
}

void OmissionJustification::showNoControl(const QString& sentence)
{
    m_note->setText(sentence);
    m_note->show();
    // Later stays enabled, so the dialog can still be closed.
    const QList<QWidget*> unavailable{ m_ref, m_name, m_reason, m_next, m_save };
    for (QWidget* w : unavailable)
        w->setEnabled(false);
    showSave(false);
    m_later->setFocus(Qt::OtherFocusReason);
}

// Example: the walk stands on control 1, which has a reason, and control 2 has none; the loop
// shows 1, moves on, shows 2 and stops with Save visible. If no blank control remains, the loop
// ends at Eof with the last control still shown.
void OmissionJustification::next()
{
    // From the control the walk stands on: one that still lacks a reason is shown again, and anything
    // typed for it and not saved is dropped. Past the last control nothing more happens.
    for (; m_walk->isOpen() && !m_walk->Eof(); m_walk->MoveNext()) {
        showControl();
        if (isBlank(m_reason->toPlainText())) {
            m_reason->setFocus(Qt::OtherFocusReason);
            showSave(true);
            return;
        }
    }
}

void OmissionJustification::save()
{
    const QString reason = m_reason->toPlainText();
    if (isBlank(reason)) {
        m_messages.show(this, QMessageBox::Information, emptyReasonMessage(), QMessageBox::Ok);
        m_reason->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The control shown is the one stored, found by its ID. Its reason is kept apart from the
    // remarks, which the control selection check writes.
    store::StoreError error;
    // FindFirst moves the walk onto the row whose ID matches the hidden field, so MoveNext below
    // steps past the stored control.
    const bool found = m_walk->FindFirst(QStringLiteral("ID"), m_id->text());
    const qint64 id = m_id->text().toLongLong();
    const bool stored
        = found && SoaRecords::set(m_session.database(), id, SoaRecords::Field::ExclusionReason, reason, &error);
    if (!stored) {
        // "Sa&ve" stays, with the typed reason, so that it can be saved once the cause is mended.
        const QString cause = !found ? QStringLiteral("the control shown was not found") : error.message;
        m_messages.show(this, QMessageBox::Critical, notStoredMessage(cause), QMessageBox::Ok);
        m_reason->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Updating the cache keeps next() from stopping on this control again.
    m_reasons.insert(id, reason);
    showSave(false);
    m_walk->MoveNext();
    // Once past the last row, any further Next does nothing, because the loop condition already
    // fails.
    if (m_walk->Eof())
        m_messages.show(this, QMessageBox::Information, completedMessage(), QMessageBox::Ok);
}

void OmissionJustification::later()
{
    // Any reason typed but not saved is not stored.
    close();
}

} // namespace korvane::soa
