#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class IndeterminateBar;
class ShellServices;
class SplashLogo;

// The start-up page: a pulsing logo and a status line while the start-up sequence opens the
// tenant's store and starts the LAN server and the cloud sync, then hands over to the main
// layout through `navigate` (called once). A failing step leaves "Error al iniciar: " and the
// error on screen for good.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumShownMs = 2200;

    SplashScreen(ShellServices& services, std::function<void()> navigate, QWidget* parent = nullptr);
    ~SplashScreen() override;

    QString statusText() const { return m_statusText; }
    bool isProgressVisible() const;
    // The line under the status while the store's file is checked; empty otherwise.
    QString detailText() const;
    // The opacity the content is heading to: 0 at first, 1 from 100 ms on.
    double targetOpacity() const { return m_opacity; }

Q_SIGNALS:
    void statusChanged(const QString& text);

private:
    QCoro::Task<void> initialize();
    void setStatus(const QString& text);

    ShellServices& m_services;
    std::function<void()> m_navigate;
    QString m_statusText;
    double m_opacity = 0;
    QWidget* m_content;
    QGraphicsOpacityEffect* m_fade;
    SplashLogo* m_logo;
    QLabel* m_status;
    QLabel* m_detail;
    IndeterminateBar* m_bar;
};
