/*
 * Builds a modal window with two options, grouping by asset description or by asset type, and View
 * and Cancel buttons. The constructor counts the rows of the master table once. View checks that
 * count: when it is zero it shows the empty-register message, and otherwise it emits the signal
 * for the chosen grouping and leaves the window open. Cancel rejects the window, and so does any
 * change of the open project.
 */
#include "GroupOptionWindow.h"

#include "FormControls.h"
#include "MessageBoxes.h"
#include "ProjectSession.h"
#include "Recordset.h"
#include "WindowPlacement.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace korvane::reports
{

GroupOptionWindow::GroupOptionWindow(store::ProjectSession& session, widgets::MessageBoxes& messages, QWidget* owner)
    : QDialog(owner), m_messages(messages)
{
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(caption());
    setWindowModality(Qt::ApplicationModal);
    // The count belongs to the project open now.
    connect(&session, &store::ProjectSession::projectChanged, this, &QDialog::reject);

    auto* frame = new QGroupBox(QStringLiteral("RA/RTP  report based on "), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    // The frame's caption is bold, its options are not.
    QFont normal = font();
    normal.setBold(false);
    QFont bold = normal;
    bold.setBold(true);
    frame->setFont(bold);
    m_byDescription = new QRadioButton(QStringLiteral("Asset Description"), frame);
    m_byDescription->setObjectName(QStringLiteral("Option1"));
    m_byType = new QRadioButton(QStringLiteral("Asset Type"), frame);
    m_byType->setObjectName(QStringLiteral("Option2"));
    auto* options = new QVBoxLayout(frame);
    for (QRadioButton* option : { m_byDescription, m_byType }) {
        // Neither is chosen when the window opens; once one is, they exclude each other.
        option->setFont(normal);
        options->addWidget(option);
    }

    m_view = widgets::pictureButton(this, "Command1", QStringLiteral("View"), QStyle::SP_FileDialogContentsView);
    m_cancel = widgets::pictureButton(this, "Command2", QStringLiteral("&Cancel"), QStyle::SP_DialogCancelButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_view);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    connect(m_view, &QPushButton::clicked, this, &GroupOptionWindow::view);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The register as it is now: rows entered while the window is open do not count.
    store::Recordset master(session.database(), QStringLiteral("select * from master"));
    // A recordset that fails to open counts as an empty register, so View then shows the message
    // rather than asking for a report.
    m_registerRows = master.isOpen() ? master.RecordCount() : 0;

    // adjustSize fits the window to its layout after the minimum width is set, so the centring
    // uses the window's final size.
    setMinimumWidth(340);
    adjustSize();
    widgets::WindowPlacement::centreOnOwner(this);
}

void GroupOptionWindow::view()
{
    if (m_registerRows <= 0) {
        m_messages.show(this, QMessageBox::Critical, emptyRegisterMessage(), QMessageBox::Ok);
        return;
    }
    // With neither option chosen, as when the window has just opened, this falls through to the
    // asset type report.
    if (m_byDescription->isChecked())
        Q_EMIT assetDescriptionReportRequested();
    else
        Q_EMIT assetTypeReportRequested();
}

} // namespace korvane::reports
