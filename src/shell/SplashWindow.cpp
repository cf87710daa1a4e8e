/*
 * Builds a fixed 560 by 340 window centred on its owner, holding a version tag, the logo scaled to
 * fit 160 by 160, a rule and an enlarged bold title. A mouse press on the window or on one of its
 * three labels, or any key while it has focus, ends in goOn, which emits proceed at most once and
 * then closes the window.
 */
#include "SplashWindow.h"

#include "WindowPlacement.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace korvane::shell
{

SplashWindow::SplashWindow(const QImage& logo, QWidget* parent)
    // A fixed tool-window border: a title bar without system menu, close, minimise or maximise
    // buttons, kept out of the task bar.
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Splash"));
    setWindowTitle(QStringLiteral("Korvane"));
    // Strong focus lets the window itself receive key presses, which keyPressEvent turns into
    // goOn.
    setFocusPolicy(Qt::StrongFocus);
    // Without auto-fill, the Window colour set below would not be painted behind the labels.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x1f, 0x3a, 0x5f));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    auto* version = new QLabel(QStringLiteral("Version1.0"), this);
    version->setObjectName(QStringLiteral("Label16"));
    version->setStyleSheet(QStringLiteral("QLabel { color: yellow; background: red; font-style: italic; "
                                          "padding: 2px 6px; }"));

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setAlignment(Qt::AlignCenter);
    // A null logo leaves the label empty; its minimum height still keeps room for it.
    if (!logo.isNull())
        image->setPixmap(QPixmap::fromImage(logo).scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    image->setMinimumHeight(120);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: white;"));

    auto* title = new QLabel(
        QStringLiteral("Risk assessment,  RTP and  ISMS Document preparation tool kit and  per ISO/IEC 27001"), this);
    title->setObjectName(QStringLiteral("Label15"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    title->setFont(bold);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 24);
    layout->addWidget(version, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(image, 1);
    layout->addWidget(line);
    layout->addWidget(title);

    // The filter sends a press on any of these three labels to goOn as well.
    for (QWidget* w : { static_cast<QWidget*>(version), static_cast<QWidget*>(image), static_cast<QWidget*>(title) })
        w->installEventFilter(this);

    setFixedSize(560, 340);
    widgets::WindowPlacement::centreOnOwner(this);
}

void SplashWindow::goOn()
{
    // m_done makes goOn act once: a later press or key neither emits proceed again nor closes
    // again.
    if (m_done)
        return;
    m_done = true;
    Q_EMIT proceed();
    close();
}

void SplashWindow::mousePressEvent(QMouseEvent*)
{
    goOn();
}

void SplashWindow::keyPressEvent(QKeyEvent*)
{
    goOn();
}

bool SplashWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        goOn();
        // Returning true stops the press here, so the label never handles it itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvane::shell
