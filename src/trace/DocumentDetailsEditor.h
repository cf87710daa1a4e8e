#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace korvane::store
{
class ProjectSession;
}
namespace korvane::widgets
{
class FileDialogs;
class MessageBoxes;
} // namespace korvane::widgets

namespace korvane::trace
{

struct TraceRecord;

// The details of one traceability record: the clause and control it serves, its document (chosen by
// type), the record it generates, who keeps it, how and where, and its status. The add window makes
// a new record; the edit window changes one and records its audit (compliance and the auditor's
// remarks). Saving keeps the document's row in docu_details in step: the add window its status, the
// edit window all its details.
//
// Made for one showing, modal over the traceability register. saved() tells the register that the
// record and the document's flags changed; the window then closes.
class DocumentDetailsEditor : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { Add, Edit };

    // recordId and formerDocument are the edit window's: the record taken up for editing and the
    // document it named then, whose flags a save clears before setting those of the document named now.
    DocumentDetailsEditor(Kind kind, store::ProjectSession& session, widgets::MessageBoxes& messages,
                          widgets::FileDialogs& dialogs, qint64 recordId, const QString& formerDocument,
                          QWidget* owner = nullptr);

    static QString addCaption() { return QStringLiteral("Add document details"); }
    static QString editCaption() { return QStringLiteral("Edit document details"); }
    static QString notSavedMessage(const QString& reason);
    // The title and filter of the file dialog for an electronic document's place.
    static QString storeDialogTitle() { return QStringLiteral("Where is the document stored?"); }
    static QString storeDialogFilter() { return QStringLiteral("All Files (*)"); }

    Kind kind() const { return m_kind; }
    void save();

Q_SIGNALS:
    void saved();

private:
    void buildFields();
    QGroupBox* buildAudit();
    void loadLists();
    void loadRecord();
    // The type cascade: the documents of the chosen type fill "Description".
    void typeChosen(const QString& type);
    // An electronic document's place is a file the user picks.
    void modeChanged(const QString& mode);
    void showAuditIndicator();
    // The first of the six checks that fails, with its message; empty when all pass.
    QString firstMissing() const;
    TraceRecord entered() const;

    Kind m_kind;
    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    widgets::FileDialogs& m_dialogs;
    qint64 m_recordId;
    QString m_formerDocument;
    QString m_chosenFile; // the file chosen last in this window

    QComboBox* m_clause; // Combo1
    QComboBox* m_control; // Combo2
    QComboBox* m_type; // Combo4
    QComboBox* m_description; // Combo5
    QLineEdit* m_documentId; // Text2
    QComboBox* m_records; // Combo6
    QLineEdit* m_responsibility; // Text1
    QComboBox* m_mode; // Combo3
    QPlainTextEdit* m_storedWhere; // Text6
    QComboBox* m_status; // Combo7
    QPlainTextEdit* m_reason; // Text3
    QRadioButton* m_compliance = nullptr; // Option1
    QRadioButton* m_nonCompliance = nullptr; // Option2
    QPlainTextEdit* m_auditRemarks = nullptr; // Text4
    QPushButton* m_tick = nullptr; // Command3
    QPushButton* m_info = nullptr; // Command4
};

} // namespace korvane::trace
