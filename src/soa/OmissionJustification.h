#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korvane::store
{
class ProjectSession;
class Recordset;
} // namespace korvane::store
namespace korvane::widgets
{
class MessageBoxes;
}

namespace korvane::soa
{

// The omission justification: asks for the reason of every control that is not applicable (status
// false, as the last control selection check left it) and has none yet (a reason of blanks only is
// none), and stores it as the control's reason for exclusion (soa_control), apart from the remarks. The controls are
// walked in table order over one record set, opened with the window and kept, unrefreshed, until it closes.
//
// "N&ext" never passes a control that still lacks a reason: it starts at the control the walk stands
// on. "Sa&ve" lies over "N&ext" while the shown control awaits its reason.
//
// Made for one showing, modal over the main window: OmissionJustification(session, messages, main).exec().
class OmissionJustification : public QDialog
{
    Q_OBJECT
public:
    OmissionJustification(store::ProjectSession& session, widgets::MessageBoxes& messages, QWidget* owner = nullptr);
    ~OmissionJustification() override;

    static QString caption() { return QStringLiteral("Justification for omission of controls"); }
    static QString emptyReasonMessage() { return QStringLiteral("please enter the reason for omission of control"); }
    static QString completedMessage() { return QStringLiteral("Process completed"); }
    // Shown in the window, in place of a control, when every control is applicable.
    static QString nothingToJustifyText();
    // Shown in the window when the controls cannot be read at all.
    static QString unreadableText(const QString& reason);
    // The message of a reason the store refused.
    static QString notStoredMessage(const QString& reason);

    // The commands of the buttons.
    void next();
    void save();
    void later();

private:
    void openWalk();
    void showControl();
    void showSave(bool shown);
    void showNoControl(const QString& sentence);

    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    std::unique_ptr<store::Recordset> m_walk;
    QHash<qint64, QString> m_reasons; // each control's reason for its exclusion, by control ID

    QLineEdit* m_ref; // Text1
    QLineEdit* m_name; // Text2
    QPlainTextEdit* m_reason; // Text3
    QLineEdit* m_id; // Text4, hidden
    QLabel* m_note; // shown only when there is no control to show
    QPushButton* m_next; // Command1
    QPushButton* m_save; // Command2
    QPushButton* m_later; // Command3
};

} // namespace korvane::soa
