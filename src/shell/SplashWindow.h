#pragma once

#include <QImage>
#include <QWidget>

namespace korvane::shell
{

// The window the program starts with. A click anywhere on it, or any key, closes it and emits
// proceed(), upon which the main window opens.
class SplashWindow : public QWidget
{
    Q_OBJECT
public:
    // logo: the open project's logo, or the program's default picture; null shows none.
    explicit SplashWindow(const QImage& logo, QWidget* parent = nullptr);
    explicit SplashWindow(const QString& logoPath, QWidget* parent = nullptr) : SplashWindow(QImage(logoPath), parent)
    {
    }

Q_SIGNALS:
    void proceed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void goOn();
    bool m_done = false;
};

} // namespace korvane::shell
