/*
 * Two indeterminate progress indicators, a sliding bar and a spinning arc. Each is driven by its
 * own looping QVariantAnimation, whose value changes trigger repaints. The animation starts when
 * the widget is shown and stops when it is hidden, so a hidden indicator does not repaint.
 * addSpinnerPage wraps a spinner in a page of a stack.
 */
#include "widgets/progress_indicators.h"

#include "theme/app_theme.h"

#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

IndeterminateBar::IndeterminateBar(const QColor& track, const QColor& bar, QWidget* parent)
    : QWidget(parent), m_track(track), m_bar(bar), m_anim(new QVariantAnimation(this))
{
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(1500);
    // t runs from 0 to 1 every 1.5 s; a loop count of −1 repeats it until stopped.
    m_anim->setLoopCount(-1);
    connect(m_anim, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

bool IndeterminateBar::isRunning() const
{
    return m_anim->state() == QAbstractAnimation::Running;
}

void IndeterminateBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_track);
    const double t = m_anim->currentValue().toDouble();
    const int w = width();
    // The segment is two fifths of the width, and at least 8 px.
    const int segment = std::max(8, w * 2 / 5);
    // x moves from −segment, just off the left edge, to w, just off the right. At w = 200, the
    // segment is 80, and t = 0.5 gives x = −80 + 0.5 × 280 = 60.
    const int x = int(-segment + t * (w + segment));
    p.fillRect(QRect(x, 0, segment, height()).intersected(rect()), m_bar);
}

void IndeterminateBar::showEvent(QShowEvent*)
{
    m_anim->start();
}

void IndeterminateBar::hideEvent(QHideEvent*)
{
    m_anim->stop();
}

Spinner::Spinner(const QColor& color, int size, QWidget* parent) : QWidget(parent), m_color(color), m_anim(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(360.0);
    m_anim->setDuration(900);
    m_anim->setLoopCount(-1);
    connect(m_anim, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The 1.5 px inset keeps the 2 px pen inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // Qt arc angles are in sixteenths of a degree and positive values turn counter-clockwise, so
    // the negated angle turns the 270° arc clockwise.
    const int start = int(-m_anim->currentValue().toDouble() * 16);
    p.drawArc(r, start, 270 * 16);
}

void Spinner::showEvent(QShowEvent*)
{
    m_anim->start();
}

void Spinner::hideEvent(QHideEvent*)
{
    m_anim->stop();
}

void addSpinnerPage(QStackedWidget* stack)
{
    auto* spinnerPage = new QWidget(stack);
    auto* spinnerBox = new QVBoxLayout(spinnerPage);
    auto* spinner = new Spinner(AppTheme::color(AppTheme::primary), 40, spinnerPage);
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    spinner->setFixedSize(48, 48);
    spinnerBox->addWidget(spinner, 0, Qt::AlignCenter);
    stack->addWidget(spinnerPage);
}
