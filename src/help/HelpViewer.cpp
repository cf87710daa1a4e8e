/*
 * Builds the help window: a toolbar of six painted buttons, an address strip, a find bar shown
 * only on search pages, and a HelpBrowser rooted at the program's help folder. Each way of
 * navigating starts the timer before asking the browser for a page: address box edits, toolbar
 * presses, openPage and the find box. The timer then polls the browser every 5 ms through tick.
 * While the browser is busy the caption reads "Working..."; once it is idle the timer stops itself
 * and the caption shows the page's title. Only the first show loads the start page.
 */
#include "HelpViewer.h"

#include "HelpBrowser.h"
#include "PaintedIcon.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <QVBoxLayout>

namespace korvane::help
{

namespace
{

using widgets::IconColour::Ink;
using widgets::IconColour::Navy;
using widgets::IconColour::Red;

// Draws a shaft along y = 8 and a two-stroke head that meets at the tip. For left the tip is at x
// 2.5 and the head's back ends are at 8.5; for right the tip is at 13.5 and the back ends at 7.5.
// All coordinates lie within 0 to 16, as in the other drawings.
void arrow(QPainter& p, bool left)
{
    p.setPen(widgets::pen(Navy, 2.0));
    QPainterPath path;
    const qreal tip = left ? 2.5 : 13.5;
    const qreal back = left ? 8.5 : 7.5;
    path.moveTo(left ? 13.5 : 2.5, 8);
    path.lineTo(tip, 8);
    path.moveTo(back, 2.5);
    path.lineTo(tip, 8);
    path.lineTo(back, 13.5);
    p.drawPath(path);
}

void drawStop(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Red);
    QPolygonF octagon;
    for (const QPointF& point : { QPointF(5, 1), QPointF(11, 1), QPointF(15, 5), QPointF(15, 11), QPointF(11, 15),
                                  QPointF(5, 15), QPointF(1, 11), QPointF(1, 5) })
        octagon << point;
    p.drawPolygon(octagon);
    p.setPen(widgets::pen(Qt::white, 1.8));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
}

void drawRefresh(QPainter& p)
{
    p.setPen(widgets::pen(Navy, 1.8));
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from 3 o'clock. This arc
    // starts at 60° and sweeps 280° to 340°, which leaves an 80° gap at the upper right where the
    // arrowhead below sits.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Navy);
    p.drawPolygon(QPolygonF({ QPointF(9.5, 0.8), QPointF(13.8, 3.4), QPointF(9.4, 5.9) }));
}

void drawHome(QPainter& p)
{
    p.setPen(widgets::pen(Ink, 1.4));
    p.setBrush(QColor(0xf4, 0xf1, 0xe6));
    p.drawPolygon(QPolygonF({ QPointF(3, 7.5), QPointF(3, 14), QPointF(13, 14), QPointF(13, 7.5) }));
    p.setPen(widgets::pen(Red, 1.8));
    p.drawPolyline(QPolygonF({ QPointF(1.5, 8), QPointF(8, 2), QPointF(14.5, 8) }));
    p.setPen(Qt::NoPen);
    p.setBrush(Navy);
    p.drawRect(QRectF(6.8, 10, 2.4, 4));
}

void drawSearch(QPainter& p)
{
    p.setPen(widgets::pen(Ink, 1.8));
    p.setBrush(QColor(0xdd, 0xee, 0xff));
    p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
    p.setPen(widgets::pen(Ink, 2.6));
    p.drawLine(QPointF(9.6, 9.6), QPointF(14, 14));
}

// Picks the painting for a toolbar key; "Search" and any key not listed here get the magnifier.
widgets::PaintedIcon::Draw drawingOf(const QString& key)
{
    if (key == QLatin1String("Back"))
        return [](QPainter& p) { arrow(p, true); };
    if (key == QLatin1String("Forward"))
        return [](QPainter& p) { arrow(p, false); };
    if (key == QLatin1String("Stop"))
        return drawStop;
    if (key == QLatin1String("Refresh"))
        return drawRefresh;
    if (key == QLatin1String("Home"))
        return drawHome;
    return drawSearch;
}

// Twips of the old layout in pixels of this screen.
int twips(const QWidget* widget, int amount)
{
    // 1440 twips make an inch, so at 96 dpi 100 twips give qRound(9600 / 1440.0) = qRound(6.67) =
    // 7 pixels.
    return qRound(amount * widget->logicalDpiX() / 1440.0);
}

} // namespace

QStringList HelpViewer::keys()
{
    return { QStringLiteral("Back"),    QStringLiteral("Forward"), QStringLiteral("Stop"),
             QStringLiteral("Refresh"), QStringLiteral("Home"),    QStringLiteral("Search") };
}

HelpViewer::HelpViewer(const QString& programDir, QWidget* parent)
    : QWidget(parent),
      m_startingAddress(QDir(programDir).filePath(QStringLiteral("help/index.html"))),
      m_toolbar(new QToolBar(this)),
      m_address(new QComboBox(this)),
      m_findBar(new QWidget(this)),
      m_find(new QLineEdit(m_findBar)),
      m_browser(new HelpBrowser(QDir(programDir).filePath(QStringLiteral("help")), this))
{
    setObjectName(QStringLiteral("frmBrowser"));
    m_toolbar->setObjectName(QStringLiteral("tbToolBar"));
    m_toolbar->setIconSize(QSize(24, 24));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setMovable(false);
    // Each action is parented to the toolbar and named after its key, which is how button() finds
    // it again with findChild. The key is captured by value, so each lambda presses its own
    // button.
    for (const QString& key : keys()) {
        QAction* action = m_toolbar->addAction(widgets::PaintedIcon::make(drawingOf(key)), key);
        action->setObjectName(key);
        action->setProperty("key", key);
        action->setToolTip(key);
        connect(action, &QAction::triggered, this, [this, key] { press(key); });
    }

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("picAddress"));
    auto* label = new QLabel(QStringLiteral("&Address:"), strip);
    label->setObjectName(QStringLiteral("lblAddress"));
    label->setBuddy(m_address);
    m_address->setObjectName(QStringLiteral("cboAddress"));
    m_address->setEditable(true);
    // NoInsert keeps typed addresses out of the list, so the start page added on first show stays
    // its only item.
    m_address->setInsertPolicy(QComboBox::NoInsert);
    m_address->setCompleter(nullptr); // what is typed is the address, letter by letter
    auto* stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, twips(this, 100), 0);
    stripLayout->setSpacing(twips(this, 15));
    stripLayout->addWidget(label);
    auto* boxRow = new QHBoxLayout;
    boxRow->setContentsMargins(twips(this, 50), 0, 0, 0);
    boxRow->addWidget(m_address);
    stripLayout->addLayout(boxRow);

    // The search page's own box: a word typed here lists the pages that hold it.
    m_findBar->setObjectName(QStringLiteral("findBar"));
    auto* findLabel = new QLabel(QStringLiteral("&Find:"), m_findBar);
    findLabel->setBuddy(m_find);
    m_find->setObjectName(QStringLiteral("txtFind"));
    m_find->setClearButtonEnabled(true);
    m_find->setPlaceholderText(QStringLiteral("a word, then Enter"));
    auto* findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(twips(this, 50), 0, twips(this, 100), 0);
    findLayout->addWidget(findLabel);
    findLayout->addWidget(m_find, 1);
    m_findBar->hide();

    m_browser->setObjectName(QStringLiteral("brwWebBrowser"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toolbar);
    layout->addWidget(strip);
    layout->addWidget(m_findBar);
    auto* browserRow = new QHBoxLayout;
    // The browser keeps 100 twips free to its right and below it; the layout never makes a size negative.
    browserRow->setContentsMargins(0, 0, twips(this, 100), twips(this, 100));
    browserRow->addWidget(m_browser);
    layout->addLayout(browserRow, 1);

    m_timer.setObjectName(QStringLiteral("timTimer"));
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &HelpViewer::tick);
    // editTextChanged fires on every keystroke, so each partial address is navigated to as it is
    // typed. textActivated covers picking the list item, and returnPressed covers confirming a
    // typed address.
    connect(m_address, &QComboBox::editTextChanged, this, &HelpViewer::navigateToAddressBox);
    connect(m_address, &QComboBox::textActivated, this, &HelpViewer::navigateToAddressBox);
    connect(m_address->lineEdit(), &QLineEdit::returnPressed, this, &HelpViewer::navigateToAddressBox);
    // A finished download sets the caption directly; tick sets it again once the browser no longer
    // reports busy.
    connect(m_browser, &HelpBrowser::downloadComplete, this, &HelpViewer::showLocationName);
    // The find bar follows the browser's source: it is shown on a search address and hidden on any
    // other, whichever command brought the page.
    connect(m_browser, &QTextBrowser::sourceChanged, this,
            [this](const QUrl& url) { m_findBar->setVisible(HelpBrowser::isSearchAddress(url)); });
    connect(m_find, &QLineEdit::returnPressed, this, &HelpViewer::findWord);
    resize(720, 560);
}

QAction* HelpViewer::button(const QString& key) const
{
    return m_toolbar->findChild<QAction*>(key);
}

void HelpViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show loads the start page; hiding and showing the window again keeps whatever
    // page it was on.
    if (m_opened)
        return;
    m_opened = true;
    // The start page is the address in the box and the only item of its list.
    m_address->setEditText(m_startingAddress);
    m_address->addItem(m_startingAddress);
    // Setting the edit text above already fires editTextChanged, which navigates through
    // navigateToAddressBox; the timer is started before the explicit navigate below so the caption
    // tracks the load.
    m_timer.start();
    m_browser->navigate(m_startingAddress);
}

void HelpViewer::navigateToAddressBox()
{
    m_timer.start();
    m_browser->navigate(m_address->currentText());
}

void HelpViewer::openPage(const QString& page)
{
    m_timer.start();
    m_browser->navigate(page);
}

void HelpViewer::press(const QString& key)
{
    // Every key restarts the timer first; Stop then stops it again and sets the caption itself.
    m_timer.start();
    if (key == QLatin1String("Back")) {
        // Back and Forward do nothing when the browser has no history in that direction.
        if (m_browser->isBackwardAvailable())
            m_browser->backward();
    } else if (key == QLatin1String("Forward")) {
        if (m_browser->isForwardAvailable())
            m_browser->forward();
    } else if (key == QLatin1String("Refresh")) {
        m_browser->reload();
    } else if (key == QLatin1String("Home")) {
        // The browser's own home first; the address in the box takes over.
        m_browser->home();
        navigateToAddressBox();
    } else if (key == QLatin1String("Search")) {
        // Searches for the find box's current text unaltered, whereas findWord passes it through
        // simplified().
        m_browser->navigateTo(HelpBrowser::searchAddress(m_find->text()));
        m_findBar->show();
        m_find->setFocus(Qt::OtherFocusReason);
    } else if (key == QLatin1String("Stop")) {
        // Stopping the timer ends the polling whatever isBusy reports afterwards, so the caption
        // is set once, by the call below.
        m_timer.stop();
        m_browser->stop();
        showLocationName();
    }
}

void HelpViewer::findWord()
{
    m_timer.start();
    // simplified() trims the ends and collapses inner runs of whitespace, so "  risk   owner " is
    // searched as "risk owner".
    m_browser->navigateTo(HelpBrowser::searchAddress(m_find->text().simplified()));
}

void HelpViewer::tick()
{
    // A busy browser keeps the caption at workingCaption() and leaves the timer running for the
    // next tick.
    if (m_browser->isBusy()) {
        setWindowTitle(workingCaption());
        return;
    }
    m_timer.stop();
    showLocationName();
}

void HelpViewer::showLocationName()
{
    setWindowTitle(m_browser->locationName());
}

} // namespace korvane::help
