#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class QAction;
class QComboBox;
class QLineEdit;
class QToolBar;

namespace korvane::help
{

class HelpBrowser;

// The help viewer: the guide's pages in a browser, under a toolbar (Back, Forward, Stop, Refresh,
// Home, Search) and an address box that navigates on every change of its text. The caption reads
// "Working..." while a page loads and the page's title afterwards; a timer watches the browser.
// The address list holds the start page only.
class HelpViewer : public QWidget
{
    Q_OBJECT
public:
    // programDir: the program's folder, whose help/index.html is the start page.
    explicit HelpViewer(const QString& programDir, QWidget* parent = nullptr);

    static QString workingCaption() { return QStringLiteral("Working..."); }
    // The toolbar's buttons, by key, in their order.
    static QStringList keys();

    QString startingAddress() const { return m_startingAddress; }
    HelpBrowser* browser() const { return m_browser; }
    QComboBox* addressBox() const { return m_address; }
    QAction* button(const QString& key) const;
    QTimer* timer() { return &m_timer; }

    // Shows a page of the guide, such as "risk-editor.html#grid"; the address box stays as it is.
    void openPage(const QString& page);
    // The toolbar's command of that key.
    void press(const QString& key);
    // What the timer does at each tick: "Working..." while the browser is busy, else the page's title
    // and the timer stops.
    void tick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void navigateToAddressBox();
    void showLocationName();
    void findWord();

    QString m_startingAddress;
    QToolBar* m_toolbar; // tbToolBar
    QComboBox* m_address; // cboAddress
    QWidget* m_findBar;
    QLineEdit* m_find;
    HelpBrowser* m_browser; // brwWebBrowser
    QTimer m_timer; // timTimer
    bool m_opened = false;
};

} // namespace korvane::help
