#include "screens/shell/rididivera_dod.h"

#include "screens/shell/main_layout_screen.h"
#include "screens/shell/splash_screen.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStackedLayout>

RididiveraDod::RididiveraDod(PageServices services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setWindowTitle(QStringLiteral("Vedovuvizi POS"));
    setMinimumSize(1024, 640);
    resize(1366, 768);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setStackingMode(QStackedLayout::StackAll);
    m_splash = new SplashScreen(m_services.shell, [this] { showMainLayout(); }, this);
    m_stack->addWidget(m_splash);
}

SplashScreen* RididiveraDod::splash() const
{
    return m_splash.data();
}

MainLayoutScreen* RididiveraDod::mainLayout() const
{
    return m_layout.data();
}

void RididiveraDod::showMainLayout()
{
    if (m_layout)
        return;
    auto* layout = new MainLayoutScreen(m_services, this);
    m_layout = layout;
    m_stack->addWidget(layout);
    layout->show();
    layout->setFocus(Qt::OtherFocusReason);
    // The layout paints as itself, whole, and the splash above it gives way: at every moment each
    // pixel is the layout's at the fade's opacity over the splash's, as when the layout fades in
    // over the splash, and no part of the layout can paint past the fade.
    QPointer<SplashScreen> splash = m_splash;
    if (!splash) {
        Q_EMIT mainLayoutShown();
        return;
    }
    splash->raise();
    splash->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* fade = new QGraphicsOpacityEffect(splash);
    fade->setOpacity(1.0);
    splash->setGraphicsEffect(fade);
    auto* anim = new QPropertyAnimation(fade, "opacity", this);
    anim->setDuration(kFadeMs);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    connect(anim, &QPropertyAnimation::finished, this, [this] {
        // The splash goes with its route once the new page covers it.
        if (m_splash) {
            m_stack->removeWidget(m_splash);
            m_splash->hide();
            m_splash->deleteLater();
        }
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    Q_EMIT mainLayoutShown();
}
