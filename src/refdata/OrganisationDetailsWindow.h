#pragma once

#include "LogoFile.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane::store
{
class ProjectSession;
}
namespace korvane::widgets
{
class FileDialogs;
class MessageBoxes;
} // namespace korvane::widgets

namespace korvane::refdata
{

// The organisation's details: the one row of org_add and the project's logo
// (the program's default picture, defaultLogoPath, while the project has none). Two windows of
// one shape: "Organisation Details" right after a project is created, which only its buttons close,
// and "Edit Organisation details", which opens with what is stored. "&Save" stores the row and
// closes the window; the project tree follows.
class OrganisationDetailsWindow : public QDialog
{
    Q_OBJECT
public:
    enum class Kind {
        New, // Form2
        Edit, // Form8
    };

    OrganisationDetailsWindow(Kind kind, store::ProjectSession& session, widgets::MessageBoxes& messages,
                              widgets::FileDialogs& dialogs, const QString& defaultLogoPath, QWidget* owner = nullptr);

    Kind kind() const { return m_kind; }
    static QString logoFilter() { return QStringLiteral("Image File (*.gif)"); }

    void save();
    void cancel();
    void loadLogo();

    // "Esc" is the same as "C&ancel".
    void reject() override;

Q_SIGNALS:
    // The details are stored and the window has closed: the project tree is to show.
    void saved();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void readStored();
    void showLogo();

    Kind m_kind;
    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    widgets::FileDialogs& m_dialogs;
    LogoFile m_logo;
    bool m_closing = false; // closed by its own buttons
    QLineEdit* m_fields[6];
    QLabel* m_image;
};

} // namespace korvane::refdata
