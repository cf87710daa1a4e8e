#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace korvane::store
{
class ProjectSession;
}
namespace korvane::widgets
{
class MessageBoxes;
}

namespace korvane::reports
{

// The grouping window of the risk assessment and treatment plan report: the report grouped by asset
// description or by asset type. It counts the register rows once, when it opens; "View" refuses an
// empty register with its message and otherwise asks for the report, and stays open for another
// choice. Modal over its owner.
class GroupOptionWindow : public QDialog
{
    Q_OBJECT
public:
    GroupOptionWindow(store::ProjectSession& session, widgets::MessageBoxes& messages, QWidget* owner);

    static QString caption() { return QStringLiteral("Group Option"); }
    static QString emptyRegisterMessage() { return QStringLiteral(" Please do RA/RTP before viewing report"); }

    // The register rows counted when the window opened.
    int registerRows() const { return m_registerRows; }

    void view();

Q_SIGNALS:
    void assetDescriptionReportRequested();
    void assetTypeReportRequested();

private:
    widgets::MessageBoxes& m_messages;
    int m_registerRows = 0;
    QRadioButton* m_byDescription; // Option1
    QRadioButton* m_byType; // Option2
    QPushButton* m_view; // Command1
    QPushButton* m_cancel; // Command2
};

} // namespace korvane::reports
