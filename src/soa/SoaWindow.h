#pragma once

#include "Applicability.h"
#include "SoaRecords.h"

#include <QDialog>
#include <QString>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStandardItem;
class QStandardItemModel;
class QStatusBar;
class QTreeView;

namespace korvane::store
{
class ProjectSession;
}
namespace korvane::widgets
{
class MessageBoxes;
}

namespace korvane::soa
{

// The Statement of Applicability in detail: every control under its theme, whether it is applicable
// and why (the register rows that recommend it, the reasons the user ticks), its implementation
// status, owner, target date and evidence, and the reason for excluding a control that is not
// applicable; and who prepared and approved the statement. Every change is stored at once, as one
// change of its own. The list is filtered by applicability and status and searched by reference or
// words; the status bar counts.
//
// Made for one showing, modal over the window it is opened from.
class SoaWindow : public QDialog
{
    Q_OBJECT
public:
    SoaWindow(store::ProjectSession& session, widgets::MessageBoxes& messages, QWidget* owner = nullptr);
    ~SoaWindow() override;

    static QString caption() { return QStringLiteral("Statement of Applicability"); }
    // The choices of the filter, in order.
    static QStringList filters();
    static QString notStoredMessage(const QString& reason);
    static QString badDateMessage();

    // Makes the control of that ID (or reference, such as "A.5.15") the current one; false when the
    // catalogue has none such.
    bool showControl(qint64 id);
    bool showControl(const QString& ref);
    // The control shown in the editing fields; null when none.
    const Applicability::Control* currentControl() const;
    QString statusText() const;
    QTreeView* list() const { return m_view; }

private:
    void build();
    QWidget* buildDocument();
    QWidget* buildEditor();
    void load();
    void fillRow(int index);
    void showCurrent();
    void applyFilter();
    void updateCounts();
    // Stores one field of the current control; on success the control and its row show it.
    void store(SoaRecords::Field field, const QVariant& value);
    void storeDocument();
    bool acceptsRow(int controlIndex) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    Applicability::State m_state;
    std::vector<QStandardItem*> m_rows; // the first item of each control's row, by control index
    int m_current = -1;
    bool m_loading = false;

    QStandardItemModel* m_model;
    QTreeView* m_view;
    QComboBox* m_filter;
    QLineEdit* m_search;
    QLineEdit* m_preparedBy;
    QLineEdit* m_approvedBy;
    QLineEdit* m_version;
    QLineEdit* m_approvalDate;
    QLabel* m_title;
    QLabel* m_why;
    QCheckBox* m_legal;
    QCheckBox* m_contractual;
    QCheckBox* m_business;
    QCheckBox* m_goodPractice;
    QComboBox* m_implementation;
    QLineEdit* m_owner;
    QLineEdit* m_targetDate;
    QLineEdit* m_evidence;
    QPlainTextEdit* m_exclusionReason;
    QLabel* m_unmatched;
    QStatusBar* m_status;
};

} // namespace korvane::soa
