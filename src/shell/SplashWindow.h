#pragma once

#include <QWidget>

namespace korvane::shell
{

// The window the program starts with. A click anywhere on it, or any key, closes it and emits
// proceed(), upon which the main window opens.
class SplashWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SplashWindow(const QString& logoPath, QWidget* parent = nullptr);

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
