/*
 * A modal window over the traceability register. It shows every trace record in a RegisterGrid fed
 * by TraceRegisterModel. Its buttons add a record, edit or audit the picked one through
 * DocumentDetailsEditor, or delete it through TraceRegister::remove. After a change the grid is
 * read again from the database, and documentsChanged tells listeners that docu_details may have
 * changed. Print and the audit check list are only forwarded as signals. A change of project
 * closes the window.
 */
#include "TraceabilityRegister.h"

#include "DocumentDetailsEditor.h"
#include "FormControls.h"
#include "MessageBoxes.h"
#include "ProjectSession.h"
#include "RegisterGrid.h"
#include "TraceRecord.h"
#include "TraceRegisterModel.h"
#include "WindowPlacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane::trace
{

QString TraceabilityRegister::changeControlMessage()
{
    return QStringLiteral("Since the project is likely to be modified, Please ensure that the proper change control "
                          "approval has been obtained as per the ISMS requirements");
}

QString TraceabilityRegister::notDeletedMessage(const QString& reason)
{
    return widgets::failureMessage(QStringLiteral("The record could not be deleted"), reason);
}

TraceabilityRegister::TraceabilityRegister(store::ProjectSession& session, widgets::MessageBoxes& messages,
                                           widgets::FileDialogs& dialogs, QWidget* owner)
    : QDialog(owner),
      m_session(session),
      m_messages(messages),
      m_dialogs(dialogs),
      m_grid(new widgets::RegisterGrid(new TraceRegisterModel, this))
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(caption());
    m_grid->setObjectName(QStringLiteral("MSFlexGrid1"));
    // The register shows the open project's records.
    connect(&m_session, &store::ProjectSession::projectChanged, this, &QDialog::reject);

    auto* title = new QLabel(heading(), this);
    title->setObjectName(QStringLiteral("Label1"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);

    using widgets::pictureButton;
    QPushButton* add = pictureButton(this, "Command2", QStringLiteral("&Add"), QStyle::SP_FileDialogNewFolder);
    QPushButton* edit
        = pictureButton(this, "Command3", QStringLiteral("&Edit/Audit"), QStyle::SP_FileDialogContentsView);
    QPushButton* remove = pictureButton(this, "Command4", QStringLiteral("&Delete"), QStyle::SP_TrashIcon);
    QPushButton* print = pictureButton(this, "Command5", QStringLiteral("&Print"), QStyle::SP_FileDialogDetailedView);
    QPushButton* cancel = pictureButton(this, "Command1", QStringLiteral("Can&cel"), QStyle::SP_DialogCloseButton);
    QPushButton* checkList
        = pictureButton(this, "Command6", QStringLiteral("&Audit Check list"), QStyle::SP_DialogApplyButton);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : { add, edit, remove, print, cancel, checkList })
        buttons->addWidget(button);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &TraceabilityRegister::add);
    connect(edit, &QPushButton::clicked, this, &TraceabilityRegister::editOrAudit);
    connect(remove, &QPushButton::clicked, this, &TraceabilityRegister::remove);
    connect(print, &QPushButton::clicked, this, &TraceabilityRegister::traceabilityReportRequested);
    connect(checkList, &QPushButton::clicked, this, &TraceabilityRegister::auditCheckListRequested);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Headers come first, so the grid has its header row even when the table is empty or cannot be
    // read.
    cleargrid();
    addtogri();
    resize(1040, 560);
    widgets::WindowPlacement::centreOnOwner(this);
    m_grid->setFocus(Qt::OtherFocusReason);
}

void TraceabilityRegister::cleargrid()
{
    m_grid->resetToHeaders();
}

void TraceabilityRegister::addtogri()
{
    std::vector<widgets::GridModel::Row> rows;
    // A failed read or an empty table returns before clearing and leaves the grid as it stood;
    // rebuild clears first for that reason.
    if (!TraceRegisterModel::readRows(m_session.database(), &rows) || rows.empty())
        return;
    cleargrid();
    m_grid->showRows(std::move(rows));
}

void TraceabilityRegister::rebuild()
{
    // Clearing first matters after the last record is deleted: addtogri alone would keep the old
    // rows when the table is empty.
    cleargrid();
    addtogri();
}

bool TraceabilityRegister::isEmpty() const
{
    // Row 1 is the first row below the header; an empty running number there means the register
    // holds no record.
    return m_grid->cellText(1, TraceRegisterModel::NumberColumn).isEmpty();
}

QString TraceabilityRegister::currentDocument() const
{
    // The Description column of the picked row, trimmed, names the record's document for the
    // editor and for remove.
    return m_grid->cellText(m_grid->pickedRow(), TraceRegisterModel::DocumentColumn).trimmed();
}

void TraceabilityRegister::add()
{
    // A new record has no key and no former document, hence 0 and an empty name.
    DocumentDetailsEditor editor(DocumentDetailsEditor::Kind::Add, m_session, m_messages, m_dialogs, 0, QString(),
                                 this);
    // saved is forwarded as documentsChanged, and the grid is read again after exec in any case.
    connect(&editor, &DocumentDetailsEditor::saved, this, &TraceabilityRegister::documentsChanged);
    editor.exec();
    // Saved or not, the grid shows the register as it now is.
    addtogri();
}

void TraceabilityRegister::editOrAudit()
{
    // The change control notice comes first, before the selection is checked, each time the button
    // is used.
    m_messages.show(this, QMessageBox::Information, changeControlMessage(), QMessageBox::Ok);
    const qint64 key = m_grid->pickedKey();
    // The empty row below the records is no record either: the editor opens only on one.
    if (isEmpty() || key == 0 || !TraceRegister::stored(m_session.database(), key)) {
        m_messages.show(this, QMessageBox::Information, noRecordToEditMessage(), QMessageBox::Ok);
        return;
    }
    DocumentDetailsEditor editor(DocumentDetailsEditor::Kind::Edit, m_session, m_messages, m_dialogs, key,
                                 currentDocument(), this);
    connect(&editor, &DocumentDetailsEditor::saved, this, [this] {
        rebuild();
        Q_EMIT documentsChanged();
    });
    editor.exec();
}

void TraceabilityRegister::remove()
{
    const qint64 key = m_grid->pickedKey();
    if (isEmpty() || key == 0) {
        m_messages.show(this, QMessageBox::Information, noRecordToDeleteMessage(), QMessageBox::Ok);
        return;
    }
    // Only Ok goes on; any other answer leaves the record.
    if (m_messages.show(this, QMessageBox::Question, deleteQuestion(), QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    const TraceRegister::Result result = TraceRegister::remove(m_session.database(), key, currentDocument());
    // NoSuchRecord shows no message; the rebuild below just reflects the table as it is.
    if (result.outcome == TraceRegister::Outcome::Failed)
        m_messages.show(this, QMessageBox::Critical, notDeletedMessage(result.error.message), QMessageBox::Ok);
    // The grid is read again in every case, so it shows what was committed.
    rebuild();
    // documentsChanged is sent only when the delete was committed, since only then were the
    // document's flags cleared.
    if (result.outcome == TraceRegister::Outcome::Stored)
        Q_EMIT documentsChanged();
}

} // namespace korvane::trace
