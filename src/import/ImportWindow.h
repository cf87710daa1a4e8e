#pragma once

#include "RegisterImport.h"
#include "SheetTable.h"

#include <QDialog>
#include <QList>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;
class QStringListModel;
class QTableView;
class QTableWidget;

namespace korvane::store
{
class ProjectSession;
}
namespace korvane::widgets
{
class FileDialogs;
class MessageBoxes;
} // namespace korvane::widgets

namespace korvane::import
{

// "&Import risk register...": a spreadsheet chosen, its columns matched to the register's fields
// (each changeable in its drop-down), the first rows previewed and every problem listed with its
// row. "&Import" is there only while no problem is left; it imports every row as one change, and the
// window then says how many came in.
//
// Bound to the project open when it was made: it closes when the project changes.
class ImportWindow : public QDialog
{
    Q_OBJECT
public:
    ImportWindow(store::ProjectSession& session, widgets::MessageBoxes& messages, widgets::FileDialogs& dialogs,
                 QWidget* owner = nullptr);
    ~ImportWindow() override;

    static QString caption() { return QStringLiteral("Import risk register"); }
    // The rows the preview shows at most.
    static constexpr int PreviewRows = 100;

    // Asks for a file and loads it; nothing changes when the dialog is cancelled.
    void chooseFile();
    // Reads the file, matches its columns and checks its rows; false (with a message) when it cannot
    // be read.
    bool loadFile(const QString& path);
    // The drop-down of the column at index: the field it holds (RegisterColumns::None: left out).
    QComboBox* fieldBox(int column) const;
    // Imports the checked rows.
    void runImport();

    const RegisterImport::Plan& plan() const { return m_plan; }

Q_SIGNALS:
    // Rows came in: the register's grid and the project tree are to follow.
    void registerChanged();

private:
    void showColumns();
    void showPreview();
    void recheck();

    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    widgets::FileDialogs& m_dialogs;
    std::optional<SheetTable> m_table;
    QList<int> m_fields;
    RegisterImport::Plan m_plan;
    bool m_imported = false;

    QLineEdit* m_file;
    QPushButton* m_choose;
    QTableWidget* m_columns;
    QTableView* m_preview;
    QStandardItemModel* m_previewModel;
    QListView* m_problems;
    QStringListModel* m_problemModel;
    QLabel* m_summary;
    QPushButton* m_import;
    QPushButton* m_cancel;
};

} // namespace korvane::import
