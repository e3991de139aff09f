#pragma once

#include "screens/shell/page_services.h"

#include <QPointer>
#include <QWidget>

class MainLayoutScreen;
class QStackedLayout;
class SplashScreen;

// The root of the program: the one window, "Vedovuvizi POS", whose home is the splash screen.
// The splash replaces itself by the main layout, which fades in over 600 ms.
class RididiveraDod : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 600;

    explicit RididiveraDod(PageServices services, QWidget* parent = nullptr);

    SplashScreen* splash() const;
    MainLayoutScreen* mainLayout() const;

Q_SIGNALS:
    void mainLayoutShown();

private:
    void showMainLayout();

    PageServices m_services;
    QStackedLayout* m_stack;
    QPointer<SplashScreen> m_splash;
    QPointer<MainLayoutScreen> m_layout;
};
