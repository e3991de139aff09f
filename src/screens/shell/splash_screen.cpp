/*
 * Shows the start-up page and drives the start-up sequence through ShellServices. The constructor
 * lays out a looping animated logo, the status and detail lines and an indeterminate bar, fades
 * the content in, and starts the initialize() coroutine. initialize() sets a status, pauses, runs
 * each service step, and checks after every await whether the screen still exists. It keeps the
 * page up for at least kMinimumShownMs before showing the ready text and calling navigate.
 * setStatus keeps the bar visible for every text except the ready text, so an error leaves the bar
 * running under the message.
 */
#include "screens/shell/splash_screen.h"

#include "widgets/kit.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/settings.h"
#include "core/preferences.h"
#include "screens/shell/shell_services.h"
#include "theme/app_theme.h"
#include "widgets/progress_indicators.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <exception>

namespace {
// setStatus compares against this exact text to hide the bar, so the ready status must be set
// through this constant.
const QString kReady = QStringLiteral("¡Listo!");

QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}
const QEasingCurve& easeInOut()
{
    // Function-local statics build each curve once, on first use, and share it across every paint.
    static const QEasingCurve c = bezier(0.42, 0, 0.58, 1);
    return c;
}
const QEasingCurve& easeOut()
{
    static const QEasingCurve c = bezier(0, 0, 0.58, 1);
    return c;
}
const QEasingCurve& easeIn()
{
    static const QEasingCurve c = bezier(0.42, 0, 1, 1);
    return c;
}
}  // namespace

// The 110 px badge: scale 1 -> 1.08 -> 1 and a small rocking rotation over each 1200 ms cycle.
class SplashLogo : public QWidget {
public:
    static constexpr int kDiameter = 110;

    explicit SplashLogo(QWidget* parent) : QWidget(parent), m_controller(new QVariantAnimation(this))
    {
        // The 132 px square leaves room for the 110 px badge at its peak scale of 1.08, about 119
        // px.
        setFixedSize(132, 132);
        m_controller->setStartValue(0.0);
        m_controller->setEndValue(1.0);
        m_controller->setDuration(1200);
        // A loop count of -1 repeats forever, so the destructor stops the animation explicitly.
        m_controller->setLoopCount(-1);
        connect(m_controller, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        m_controller->start();
    }
    ~SplashLogo() override { m_controller->stop(); }

    static double scaleAt(double t)
    {
        // The first half grows from 1 to 1.08 and the second half shrinks back; at t = 0.25 the
        // eased progress is 0.5, giving 1.04.
        return t < 0.5 ? 1.0 + 0.08 * easeInOut().valueForProgress(t / 0.5)
                       : 1.08 - 0.08 * easeInOut().valueForProgress((t - 0.5) / 0.5);
    }
    static double rotationAt(double t)
    {
        // Angles are in radians: up to +0.04 by t = 0.25, over to -0.04 by t = 0.75, and back to 0
        // at the cycle's end, with each segment matching the next at its boundary.
        if (t < 0.25)
            return 0.04 * easeOut().valueForProgress(t / 0.25);
        if (t < 0.75)
            return 0.04 - 0.08 * easeInOut().valueForProgress((t - 0.25) / 0.5);
        return -0.04 + 0.04 * easeIn().valueForProgress((t - 0.75) / 0.25);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double t = m_controller->currentValue().toDouble();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scaleAt(t), scaleAt(t));
        // Converts radians to degrees for QPainter: 0.04 rad is about 2.3°.
        p.rotate(rotationAt(t) * 180.0 / M_PI);
        const QRectF circle(-kDiameter / 2.0, -kDiameter / 2.0, kDiameter, kDiameter);
        QLinearGradient g(circle.topLeft(), circle.bottomRight());
        g.setColorAt(0, AppTheme::color(AppTheme::logoGradientStart));
        g.setColorAt(1, AppTheme::color(AppTheme::logoGradientEnd));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(circle);
        p.setPen(Qt::white);
        p.setFont(AppTheme::iconFont(54));
        p.drawText(circle, Qt::AlignCenter, AppTheme::icon(Icons::storefront));
    }

private:
    QVariantAnimation* m_controller;
};

SplashScreen::SplashScreen(ShellServices& services, std::function<void()> navigate, QWidget* parent)
    : QWidget(parent), m_services(services), m_navigate(std::move(navigate)), m_statusText(QStringLiteral("Iniciando..."))
{
    setObjectName(QStringLiteral("splashScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("variant", QStringLiteral("dark"));

    auto* outer = new QVBoxLayout(this);
    m_content = new QWidget(this);
    outer->addWidget(m_content, 0, Qt::AlignCenter);
    m_fade = new QGraphicsOpacityEffect(m_content);
    // The content starts fully transparent; the timer below fades it in.
    m_fade->setOpacity(0);
    m_content->setGraphicsEffect(m_fade);

    auto* column = new QVBoxLayout(m_content);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignHCenter);
    m_logo = new SplashLogo(m_content);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addSpacing(18);

    auto* title = new QLabel(QStringLiteral("VedovuvIZI"), m_content);
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppTheme::font(26, QFont::Bold));
    Kit::setTone(title, Tone::OnPrimary);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    auto* slogan = new QLabel(QStringLiteral("PUNTO DE VENTA INTELIGENTE"), m_content);
    slogan->setTextFormat(Qt::PlainText);
    QFont sloganFont = AppTheme::font(AppTheme::labelSmallSize, QFont::Medium);
    sloganFont.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
    slogan->setFont(sloganFont);
    Kit::setTone(slogan, Tone::DarkMuted);
    column->addWidget(slogan, 0, Qt::AlignHCenter);
    column->addSpacing(40);

    m_status = new QLabel(m_statusText, m_content);
    m_status->setObjectName(QStringLiteral("splashStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setMinimumWidth(320);
    m_status->setMaximumWidth(560);
    m_status->setFont(AppTheme::font(AppTheme::bodyMediumSize));
    Kit::setTone(m_status, Tone::DarkSoft);
    column->addWidget(m_status, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    // A big shop's file takes seconds to check: say what the wait is for.
    m_detail = new QLabel(m_content);
    m_detail->setObjectName(QStringLiteral("splashDetail"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setFont(AppTheme::font(AppTheme::labelSmallSize));
    Kit::setTone(m_detail, Tone::DarkMuted);
    column->addWidget(m_detail, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    const auto showCheck = [this] {
        m_detail->setText(m_services.storeCheckRunning().value() ? QStringLiteral("Comprobando que el archivo de datos esté sano...")
                                                                 : QString());
    };
    // The listener follows later changes, and the direct call shows a check that may already be
    // running when the page opens.
    m_services.storeCheckRunning().listen(this, showCheck);
    showCheck();

    m_bar = new IndeterminateBar(AppTheme::color(AppTheme::darkSurface), AppTheme::color(AppTheme::logoGradientStart), m_content);
    m_bar->setFixedSize(160, 2);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);

    // After 100 ms the content fades from its current opacity to 1 over 500 ms, and m_opacity
    // records the target at once.
    QTimer::singleShot(100, this, [this] {
        m_opacity = 1;
        auto* anim = new QPropertyAnimation(m_fade, "opacity", this);
        anim->setDuration(500);
        anim->setStartValue(m_fade->opacity());
        anim->setEndValue(1.0);
        // Once fully opaque, the effect is disabled so the content is painted directly instead of
        // through the opacity effect.
        connect(anim, &QPropertyAnimation::finished, m_fade, [this] { m_fade->setEnabled(false); });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    });

    // The coroutine runs synchronously up to its first co_await, so the early check and the first
    // status both happen inside this constructor.
    initialize();
}

SplashScreen::~SplashScreen() = default;

bool SplashScreen::isProgressVisible() const
{
    return !m_bar->isHidden();
}

QString SplashScreen::detailText() const { return m_detail->text(); }

void SplashScreen::setStatus(const QString& text)
{
    m_statusText = text;
    m_status->setText(text);
    // The bar stays visible for every status except the ready text, including error messages.
    m_bar->setVisible(text != kReady);
    Q_EMIT statusChanged(text);
}

QCoro::Task<void> SplashScreen::initialize()
{
    // Only locals after an await: the screen may be gone by then.
    QPointer<SplashScreen> self(this);
    // A local reference, because after a suspension m_services may belong to a destroyed screen.
    ShellServices& services = m_services;
    try {
        const qint64 t0 = Clock::nowMicros();
        // A big shop's check takes seconds: it starts now, and the store step awaits it.
        try {
            // Reads the tenant preference only to start the check early; a failure here is left
            // for initDatabase to meet and report.
            services.checkDatabaseAhead(Settings::text(Setting::TenantId));
        } catch (const std::exception&) {
            // The store step reads the preference again and reports what fails.
        }

        setStatus(QStringLiteral("Cargando configuración..."));
        co_await services.delay(400);
        if (!self)
            co_return;
        // The tenant is read again after the first pause, and this value is the one the store step
        // uses.
        const std::optional<QString> tenant = Settings::text(Setting::TenantId);

        setStatus(QStringLiteral("Conectando base de datos..."));
        co_await services.delay(300);
        if (!self)
            co_return;
        co_await services.initDatabase(tenant);
        if (!self)
            co_return;

        self->setStatus(QStringLiteral("Configurando red local..."));
        co_await services.delay(300);
        if (!self)
            co_return;
        const LanMode mode = services.lanMode();
        // Server mode starts the local server before sync; Client mode skips sync entirely; any
        // other mode only syncs.
        if (mode == LanMode::Server) {
            co_await services.startLocalServer();
            if (!self)
                co_return;
        }

        if (mode != LanMode::Client) {
            self->setStatus(QStringLiteral("Sincronizando con Cloudflare..."));
            co_await services.delay(300);
            if (!self)
                co_return;
            co_await services.initSync();
            if (!self)
                co_return;
        }

        const qint64 elapsedMs = (Clock::nowMicros() - t0) / 1000;
        // Pads to the minimum display time: if the steps took 1600 ms, it waits 600 ms more before
        // showing the ready text.
        if (elapsedMs < kMinimumShownMs) {
            co_await services.delay(int(kMinimumShownMs - elapsedMs));
            if (!self)
                co_return;
        }

        self->setStatus(kReady);
        co_await services.delay(200);
        if (!self)
            co_return;
        // Copies the callback first, because calling it may destroy this screen and its m_navigate
        // with it.
        std::function<void()> navigate = self->m_navigate;
        if (navigate)
            navigate();
    } catch (const std::exception& e) {
        if (self)
            self->setStatus(QStringLiteral("Error al iniciar: ") + shownError(e));
    } catch (...) {
        if (self)
            self->setStatus(QStringLiteral("Error al iniciar: error desconocido"));
    }
}
