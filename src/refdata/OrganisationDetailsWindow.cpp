/*
 * Builds one dialog in two kinds for the open project's organisation details: six text fields
 * bound to columns of the first org_add row, and a logo box fed by a LogoFile. New shows a drawn
 * placeholder and can only be closed by its own buttons once a name is typed. Edit shows the
 * stored logo and fields. Save adds or edits the row, then accepts and emits saved. Every close
 * that the window makes itself sets m_closing first, so that closeEvent lets a New window go.
 */
#include "OrganisationDetailsWindow.h"

#include "FileDialogs.h"
#include "FormControls.h"
#include "MessageBoxes.h"
#include "PaintedIcon.h"
#include "ProjectSession.h"
#include "Recordset.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

namespace korvane::refdata
{

namespace
{

// The picture "Organisation Details" shows until a logo is loaded: a building under a frame.
QPixmap placeholderPicture()
{
    // The picture is 160 by 120, the same as the fixed size of Image1, so it is not stretched.
    QPixmap picture(160, 120);
    picture.fill(QColor(0xf4, 0xf6, 0xf8));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x9a, 0xa5, 0xb1), 2, Qt::DashLine));
    // The dashed frame is inset by 4 on each side: 160 - 2 × 4 = 152 wide and 120 - 2 × 4 = 112
    // high.
    p.drawRoundedRect(QRectF(4, 4, 152, 112), 8, 8);
    p.setPen(widgets::pen(QColor(0x4a, 0x5f, 0x7a), 2));
    p.setBrush(QColor(0xd8, 0xe1, 0xeb));
    p.drawRect(QRectF(50, 38, 60, 56));
    // The roof's apex at x 80 is the centre of the picture; its eaves reach 6 past each wall of
    // the building, which runs from 50 to 110.
    p.drawPolygon(QPolygonF({ QPointF(44, 40), QPointF(80, 18), QPointF(116, 40) }));
    p.setBrush(QColor(0x4a, 0x5f, 0x7a));
    // Two rows of three 8-wide windows at steps of 16 put the left edges at 58, 74 and 90, so the
    // last window ends at 98, inside the wall at 110.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(58 + col * 16, 48 + row * 16, 8, 8));
    // The door runs from y 80 to 94, the bottom of the building (38 + 56).
    p.drawRect(QRectF(74, 80, 12, 14));
    return picture;
}

} // namespace

OrganisationDetailsWindow::OrganisationDetailsWindow(Kind kind, store::ProjectSession& session,
                                                     widgets::MessageBoxes& messages, widgets::FileDialogs& dialogs,
                                                     const QString& defaultLogoPath, QWidget* owner)
    : QDialog(owner),
      m_kind(kind),
      m_session(session),
      m_messages(messages),
      m_dialogs(dialogs),
      m_logo(session, defaultLogoPath)
{
    const bool isNew = kind == Kind::New;
    setObjectName(isNew ? QStringLiteral("Form2") : QStringLiteral("Form8"));
    setWindowTitle(isNew ? QStringLiteral("Organisation Details") : QStringLiteral("Edit Organisation details"));
    setModal(true);
    // The details shown are the open project's: another project closes the window unsaved.
    connect(&m_session, &store::ProjectSession::projectChanged, this, [this] {
        m_closing = true;
        QDialog::reject();
    });
    if (isNew) // no control box: only "&Save" and "C&ancel" close it
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* heading = new QLabel(QStringLiteral("Organisation Details"), this);
    heading->setObjectName(QStringLiteral("Label2"));
    QFont large = heading->font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 1.6);
    heading->setFont(large);

    auto* form = new QGridLayout;
    const char* names[] = { "Text1", "Text2", "Text3", "Text4", "Text5", "Text6" };
    for (int i = 0; i < 6; ++i) {
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setObjectName(QLatin1String(names[i]));
        m_fields[i]->setMinimumWidth(320);
    }
    QFont bold = m_fields[0]->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    m_fields[0]->setFont(bold);
    // The pincode takes at most 6 characters and is sized to eight widths of 'W' instead of the
    // 320 minimum of the other fields.
    m_fields[5]->setMaxLength(6);
    m_fields[5]->setMinimumWidth(0);
    m_fields[5]->setFixedWidth(m_fields[5]->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 8);
    form->addWidget(new QLabel(QStringLiteral("Name :"), this), 0, 0);
    form->addWidget(m_fields[0], 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Address "), this), 1, 0);
    for (int i = 1; i < 5; ++i)
        form->addWidget(m_fields[i], i, 1);
    form->addWidget(new QLabel(QStringLiteral("Pincode:"), this), 5, 0);
    form->addWidget(m_fields[5], 5, 1, Qt::AlignLeft);

    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setFixedSize(160, 120);
    m_image->setScaledContents(true); // the logo is stretched to fill its box
    m_image->setFrameShape(QFrame::StyledPanel);

    QPushButton* save = widgets::pictureButton(this, "Command1", QStringLiteral("&Save"), QStyle::SP_DialogSaveButton);
    QPushButton* cancelButton
        = widgets::pictureButton(this, "Command2", QStringLiteral("C&ancel"), QStyle::SP_DialogCancelButton);
    QPushButton* logo = widgets::pictureButton(this, "Command3", QStringLiteral("Load Logo"), QStyle::SP_DirOpenIcon);
    connect(save, &QPushButton::clicked, this, &OrganisationDetailsWindow::save);
    connect(cancelButton, &QPushButton::clicked, this, &OrganisationDetailsWindow::cancel);
    connect(logo, &QPushButton::clicked, this, &OrganisationDetailsWindow::loadLogo);

    auto* logoColumn = new QVBoxLayout;
    logoColumn->addWidget(m_image);
    logoColumn->addWidget(logo);
    logoColumn->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addLayout(form, 1);
    body->addSpacing(12);
    body->addLayout(logoColumn);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addSpacing(8);
    layout->addLayout(body);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // A New window reads nothing stored; an Edit window keeps the placeholder-free box empty if
    // the logo cannot be shown.
    if (isNew) {
        m_image->setPixmap(placeholderPicture());
    } else {
        showLogo();
        readStored();
    }
    adjustSize();
    widgets::WindowPlacement::centreOnOwner(this);
}

void OrganisationDetailsWindow::readStored()
{
    store::Recordset rs(m_session.database(), QStringLiteral("select * from org_add "));
    // With no row, or a record set that did not open, the fields stay empty; columns 1 to 6 fill
    // Text1 to Text6, and column 0 is not shown.
    if (!rs.isOpen() || rs.Eof())
        return;
    for (int i = 0; i < 6; ++i)
        m_fields[i]->setText(rs.text(i + 1));
}

void OrganisationDetailsWindow::showLogo()
{
    const QImage logo = m_logo.image();
    // A null image leaves whatever the box showed before.
    if (!logo.isNull())
        m_image->setPixmap(QPixmap::fromImage(logo));
}

void OrganisationDetailsWindow::save()
{
    // Only the name is required; the address lines and the pincode may stay empty.
    if (m_fields[0]->text().isEmpty()) {
        m_messages.show(this, QMessageBox::NoIcon, QStringLiteral(" Please enter the Organisation details"),
                        QMessageBox::Ok);
        m_fields[0]->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The first row is the organisation's: added by the first save, edited by every later one.
    store::Recordset rs(m_session.database(), QStringLiteral("select * from org_add "));
    // With no row yet, one is added; otherwise the first row returned is edited.
    bool ok = rs.isOpen() && (rs.Eof() ? rs.AddNew() : rs.Edit());
    for (int i = 0; ok && i < 6; ++i)
        ok = rs.setField(i + 1, m_fields[i]->text());
    ok = ok && rs.Update();
    // On failure the window stays open with the typed text, so the save can be tried again.
    if (!ok) {
        m_messages.show(this, QMessageBox::Critical,
                        QStringLiteral("The organisation details could not be stored: %1").arg(rs.lastError().message),
                        QMessageBox::Ok);
        return;
    }
    m_closing = true;
    accept();
    // saved is emitted only after accept, so its receivers find the details stored and the window
    // closed.
    Q_EMIT saved();
}

void OrganisationDetailsWindow::cancel()
{
    // A New window with no name refuses to be cancelled, just as it refuses the platform's close.
    if (m_kind == Kind::New && m_fields[0]->text().isEmpty()) {
        m_messages.show(this, QMessageBox::Information, QStringLiteral(" Please enter the Organisation name"),
                        QMessageBox::Ok);
        return;
    }
    m_closing = true;
    QDialog::reject();
}

void OrganisationDetailsWindow::reject()
{
    // Esc and any other reject go through cancel, and so obey the same name rule.
    cancel();
}

void OrganisationDetailsWindow::closeEvent(QCloseEvent* event)
{
    // "Organisation Details" has no control box; the close request of the platform is refused.
    if (m_kind == Kind::New && !m_closing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void OrganisationDetailsWindow::loadLogo()
{
    // The dialog opens in the user's pictures folder, or in the home folder when the platform
    // reports none.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QString chosen = m_dialogs.openFileName(this, QStringLiteral("Load Logo"), folder, logoFilter());
    QString reason;
    switch (m_logo.replaceWith(chosen, &reason)) {
    case LogoFile::Outcome::Replaced:
    case LogoFile::Outcome::Unchanged:
        // An empty choice (the dialog was cancelled) also ends as Unchanged, so the picture is
        // reloaded only when a file was actually chosen.
        if (!chosen.isEmpty())
            showLogo();
        break;
    case LogoFile::Outcome::NotAPicture:
    case LogoFile::Outcome::Failed:
        // replaceWith fills reason for both of these outcomes; the logo already stored stays as it
        // was.
        m_messages.show(this, QMessageBox::Critical, reason, QMessageBox::Ok);
        break;
    }
}

} // namespace korvane::refdata
