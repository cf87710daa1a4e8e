#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace korvane::store
{
class ProjectSession;
}
namespace korvane::widgets
{
class FileDialogs;
class MessageBoxes;
class RegisterGrid;
} // namespace korvane::widgets

namespace korvane::trace
{

// The traceability register: every trace record of the open project in a grid, with the commands to
// add, edit or audit, and delete a record, and to print the documents report and the audit check
// list. The record a command acts on is the grid's current row (the first record until a cell is
// entered); its key is in the hidden column 0, its document's name in column 1.
//
// Made for one showing, modal over the main window; the document details editors open modal over it.
class TraceabilityRegister : public QDialog
{
    Q_OBJECT
public:
    TraceabilityRegister(store::ProjectSession& session, widgets::MessageBoxes& messages, widgets::FileDialogs& dialogs,
                         QWidget* owner = nullptr);

    static QString caption() { return QStringLiteral("ISMS documentation traceability"); }
    static QString heading() { return QStringLiteral("ISMS Document Traceability"); }
    static QString changeControlMessage();
    static QString noRecordToEditMessage() { return QStringLiteral("No records to edit or Audit"); }
    static QString noRecordToDeleteMessage() { return QStringLiteral("No records to Delete"); }
    static QString deleteQuestion() { return QStringLiteral("Would you like to delete?"); }
    static QString notDeletedMessage(const QString& reason);

    widgets::RegisterGrid* grid() const { return m_grid; }

    // Back to the empty grid: the header row and one empty row.
    void cleargrid();
    // Fills the grid from the trace table; with no record the grid stays as it is.
    void addtogri();

    // The commands of the buttons.
    void add();
    void editOrAudit();
    void remove();

Q_SIGNALS:
    // A save or a deletion changed the flags of a document (its mark in the project tree).
    void documentsChanged();
    void traceabilityReportRequested();
    void auditCheckListRequested();

private:
    // Whether the register holds no record: row 1 has no running number.
    bool isEmpty() const;
    // The document the current row names, without leading and trailing blanks.
    QString currentDocument() const;
    void rebuild();

    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    widgets::FileDialogs& m_dialogs;
    widgets::RegisterGrid* m_grid;
};

} // namespace korvane::trace
