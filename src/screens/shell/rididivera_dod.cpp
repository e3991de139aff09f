#include "screens/shell/rididivera_dod.h"

#include "screens/shell/main_layout_screen.h"
#include "screens/shell/splash_screen.h"

#include <QGraphicsOpacityEffect>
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
    auto* fade = new QGraphicsOpacityEffect(layout);
    fade->setOpacity(0);
    layout->setGraphicsEffect(fade);
    m_stack->addWidget(layout);
    m_stack->setCurrentWidget(layout);
    layout->raise();
    layout->show();
    layout->setFocus(Qt::OtherFocusReason);
    auto* anim = new QPropertyAnimation(fade, "opacity", this);
    anim->setDuration(kFadeMs);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    connect(anim, &QPropertyAnimation::finished, this, [this] {
        if (m_layout)
            m_layout->setGraphicsEffect(nullptr);
        // The splash goes with its route once the new page covers it.
        if (m_splash) {
            m_stack->removeWidget(m_splash);
            m_splash->deleteLater();
        }
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    Q_EMIT mainLayoutShown();
}
