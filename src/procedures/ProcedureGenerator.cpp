/*
 * Builds a modal dialog for the five procedure sections of one document, picked by type and name
 * in two editable combo boxes, and passes every read and write through ProcedureStore on the
 * session's database. Choosing a type refills the name list from the store. Choosing or typing a
 * name loads that document's kept sections, and either change first empties the texts. The Update
 * and Delete buttons call save and remove, report the outcome through MessageBoxes, and after a
 * save re-run the type change so the name list is refilled. The dialog rejects itself whenever the
 * session's project changes.
 */
#include "ProcedureGenerator.h"

#include "FormControls.h"
#include "MessageBoxes.h"
#include "ProcedureStore.h"
#include "ProjectSession.h"
#include "WindowPlacement.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace korvane::procedures
{

namespace
{

constexpr qreal LabelPoints = 9.75;

// Light yellow behind the lists and texts, navy writing in the texts.
void colour(QWidget* field, bool navyText)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, ProcedureGenerator::fieldColour());
    if (navyText)
        palette.setColor(QPalette::Text, ProcedureGenerator::textColour());
    field->setPalette(palette);
}

// Makes one field's label; the buddy ties it to that field so the label can hand keyboard focus to
// it.
QLabel* sectionLabel(QWidget* parent, const char* name, const QString& text, QWidget* buddy, const QFont& font)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    label->setBuddy(buddy);
    return label;
}

} // namespace

QString ProcedureGenerator::noNameMessage()
{
    return QStringLiteral(" Choose or type the name of the document (Description) first");
}

QString ProcedureGenerator::noTypeMessage()
{
    return QStringLiteral(" Choose the Document Type of the new document first");
}

QString ProcedureGenerator::nothingToDeleteMessage()
{
    return QStringLiteral(" No procedure is kept for this document");
}

QString ProcedureGenerator::notSavedMessage(const QString& reason)
{
    return widgets::failureMessage(QStringLiteral("The document could not be saved"), reason);
}

QString ProcedureGenerator::notDeletedMessage(const QString& reason)
{
    return widgets::failureMessage(QStringLiteral("The procedure could not be deleted"), reason);
}

ProcedureGenerator::ProcedureGenerator(store::ProjectSession& session, widgets::MessageBoxes& messages, QWidget* owner)
    : QDialog(owner), m_session(session), m_messages(messages)
{
    setObjectName(QStringLiteral("Form11"));
    setWindowTitle(caption());
    // A project switch closes the dialog as if it were cancelled, so it never edits the next
    // project with this one's choices.
    connect(&m_session, &store::ProjectSession::projectChanged, this, &QDialog::reject);

    m_typeList = widgets::listBox(this, "Combo2", true);
    m_descriptionList = widgets::listBox(this, "Combo1", true);
    for (QComboBox* list : { m_typeList, m_descriptionList }) {
        // What is typed stays as typed: completion offers, it does not fill in.
        list->completer()->setCompletionMode(QCompleter::PopupCompletion);
        // Case-sensitive to match ProcedureStore, which finds documents by their exact name.
        list->completer()->setCaseSensitivity(Qt::CaseSensitive);
        colour(list, false);
    }
    // Index i of m_texts is the same section here as in ProcedureTexts, so texts are copied in and
    // out by index alone.
    for (size_t i = 0; i < m_texts.size(); ++i) {
        auto* text = new QPlainTextEdit(this);
        text->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Tab moves to the next field instead of writing a tab character into the section.
        text->setTabChangesFocus(true);
        colour(text, true);
        m_texts[i] = text;
    }

    const QFont sectionFont = widgets::namedFont(QStringLiteral("Century Gothic"), LabelPoints, true);
    auto* fields = new QGridLayout;
    // Row 0 holds the type, row 1 the description, and rows 2 to 6 the five sections.
    fields->addWidget(sectionLabel(this, "Label1", QStringLiteral("Document Type"), m_typeList,
                                   widgets::namedFont(QStringLiteral("MS Sans Serif"), LabelPoints, true)),
                      0, 0);
    fields->addWidget(m_typeList, 0, 1);
    fields->addWidget(sectionLabel(this, "Label2", QStringLiteral("Description:"), m_descriptionList, sectionFont), 1,
                      0);
    fields->addWidget(m_descriptionList, 1, 1);
    const char* sections[] = { "Purpose:", "Scope:", "Refrence documents:", "Responsibilities:", "Details:" };
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "Label" + QByteArray::number(i + 3);
        QPlainTextEdit* text = m_texts[static_cast<size_t>(i)];
        fields->addWidget(sectionLabel(this, name.constData(), QString::fromLatin1(sections[i]), text, sectionFont),
                          2 + i, 0, Qt::AlignLeft | Qt::AlignTop);
        fields->addWidget(text, 2 + i, 1);
        // Details, the last section, takes twice the height share of each other section when the
        // dialog grows.
        fields->setRowStretch(2 + i, i == 4 ? 2 : 1);
    }
    fields->setColumnStretch(1, 1);

    using widgets::pictureButton;
    QPushButton* cancel = pictureButton(this, "Command4", QStringLiteral("C&anel"), QStyle::SP_DialogCloseButton);
    QPushButton* update = pictureButton(this, "Command1", QStringLiteral("&Update"), QStyle::SP_DialogSaveButton);
    QPushButton* remove = pictureButton(this, "Command3", QStringLiteral("&Delete"), QStyle::SP_TrashIcon);
    QPushButton* print = pictureButton(this, "Command2", QStringLiteral("&Print"), QStyle::SP_FileDialogDetailedView);
    auto* buttons = new QVBoxLayout;
    // The buttons stack top to bottom in this order, and the stretch keeps them at the top.
    for (QPushButton* button : { cancel, update, remove, print })
        buttons->addWidget(button);
    buttons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(update, &QPushButton::clicked, this, &ProcedureGenerator::update);
    connect(remove, &QPushButton::clicked, this, &ProcedureGenerator::remove);
    // Print only emits the signal; the report is made by whatever listens to it.
    connect(print, &QPushButton::clicked, this, &ProcedureGenerator::procedureReportRequested);

    // Filled before the connects below, so neither filling nor clearing calls a handler and m_type
    // stays 0 until a type is chosen.
    m_typeList->addItems(ProcedureStore::documentTypes(m_session.database()));
    m_typeList->setCurrentIndex(-1);
    m_typeList->clearEditText();
    // Every change of either text, typed or chosen, shows what is kept for it.
    connect(m_typeList, &QComboBox::currentTextChanged, this, &ProcedureGenerator::typeChanged);
    connect(m_descriptionList, &QComboBox::currentTextChanged, this, &ProcedureGenerator::descriptionChanged);

    resize(760, 640);
    widgets::WindowPlacement::centreOnOwner(this);
    m_typeList->setFocus(Qt::OtherFocusReason);
}

void ProcedureGenerator::clrs()
{
    for (QPlainTextEdit* text : m_texts)
        text->clear();
}

QString ProcedureGenerator::description() const
{
    return m_descriptionList->currentText();
}

void ProcedureGenerator::typeChanged(const QString& type)
{
    clrs();
    // An emptied type text leaves m_type and the name list as they were; only the texts are
    // cleared.
    if (type.isEmpty())
        return;
    // A text that names no type chooses none: a new document then waits for a type.
    m_type = ProcedureStore::typeNumber(m_session.database(), type);
    // Cleared outside the blocker, so descriptionChanged sees the empty name and only empties the
    // texts again; the refill inside the blocker chooses nothing.
    m_descriptionList->clear();
    m_descriptionList->clearEditText();
    {
        const QSignalBlocker quiet(m_descriptionList); // filling the list chooses nothing
        m_descriptionList->addItems(ProcedureStore::documents(m_session.database(), m_type));
        m_descriptionList->setCurrentIndex(-1);
        m_descriptionList->clearEditText();
    }
}

void ProcedureGenerator::descriptionChanged(const QString& name)
{
    // Runs on each keystroke in the editable list, so a half-typed name that matches a kept one
    // shows its sections at once.
    clrs();
    if (name.isEmpty())
        return;
    const std::optional<ProcedureTexts> kept = ProcedureStore::procedure(m_session.database(), name);
    if (!kept)
        return;
    // The texts show as they are kept: a text saved unchanged is stored unchanged.
    for (size_t i = 0; i < m_texts.size(); ++i)
        m_texts[i]->setPlainText((*kept)[i]);
}

void ProcedureGenerator::update()
{
    ProcedureTexts texts;
    for (size_t i = 0; i < m_texts.size(); ++i)
        texts[i] = m_texts[i]->toPlainText();
    // The name is the combo's text, typed or chosen; m_type is the last type looked up, 0 when the
    // typed type matches none, and save refuses 0 only for a new document.
    const ProcedureStore::Result result = ProcedureStore::save(m_session.database(), description(), m_type, texts);
    switch (result.outcome) {
    case ProcedureStore::Outcome::NoName:
        m_messages.show(this, QMessageBox::Information, noNameMessage(), QMessageBox::Ok);
        return;
    case ProcedureStore::Outcome::NoType:
        m_messages.show(this, QMessageBox::Information, noTypeMessage(), QMessageBox::Ok);
        return;
    case ProcedureStore::Outcome::NotFound:
    // Both show the store's reason as a failed save.
    case ProcedureStore::Outcome::Failed:
        m_messages.show(this, QMessageBox::Critical, notSavedMessage(result.error.message), QMessageBox::Ok);
        return;
    case ProcedureStore::Outcome::Stored:
        break;
    }
    m_messages.show(this, QMessageBox::Information, savedMessage(), QMessageBox::Ok);
    // Only a save that added a docu_details row signals; editing an existing document's procedure
    // does not.
    if (result.newDocument)
        Q_EMIT documentsChanged();
    // With an empty type text, typeChanged returns early, so the name list and the chosen name
    // stay as they are.
    clrs();
    // The list is filled afresh (a new document now shows in it) and nothing is chosen.
    typeChanged(m_typeList->currentText());
}

void ProcedureGenerator::remove()
{
    // The question comes first; an empty name or any answer but Yes then returns without touching
    // the store.
    const auto answer
        = m_messages.show(this, QMessageBox::Question, deleteQuestion(), QMessageBox::Yes | QMessageBox::No);
    if (description().isEmpty() || answer != QMessageBox::Yes)
        return;
    const ProcedureStore::Result result = ProcedureStore::remove(m_session.database(), description());
    switch (result.outcome) {
    // Only the procedures1 row goes; the document stays in the name list, and only the texts are
    // emptied.
    case ProcedureStore::Outcome::Stored:
        m_messages.show(this, QMessageBox::Information, deletedMessage(), QMessageBox::Ok);
        clrs();
        return;
    case ProcedureStore::Outcome::NotFound:
        m_messages.show(this, QMessageBox::Information, nothingToDeleteMessage(), QMessageBox::Ok);
        return;
    // Failed, or any other outcome, is shown with the store's reason.
    default:
        m_messages.show(this, QMessageBox::Critical, notDeletedMessage(result.error.message), QMessageBox::Ok);
        return;
    }
}

} // namespace korvane::procedures
