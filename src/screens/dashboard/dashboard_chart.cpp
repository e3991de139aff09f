/*
 * Paints the dashboard's custom widgets: a bar chart whose bars glide to new heights, a two-colour
 * payment bar with a tooltip for each part, a round legend mark, and a pill button whose colours
 * blend as it is selected. SalesChart keeps start heights, target heights and a progress value.
 * The animation's valueChanged writes that progress and repaints, and shownHeights blends the two
 * height lists by it, so painting and the next setBuckets read the same heights while the bars
 * move. PillButton works the same way, with m_fill driving a colour blend. PaymentSplitBar works
 * out the cash part's width from its two weights each time it paints or looks up a tooltip.
 */
#include "screens/dashboard/dashboard_chart.h"

#include "theme/app_theme.h"

#include <QEasingCurve>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

namespace {
// Also the top of the strip in barRect, so the bars start this far down the widget.
constexpr int kValueRow = 18;   // the amount over the strip
constexpr int kLabelRow = 22;   // the bucket label under it
}  // namespace

// m_anim has this widget as its Qt parent, so it is deleted with the widget.
SalesChart::SalesChart(QWidget* parent) : QWidget(parent), m_anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("salesChart"));
    // The fixed vertical policy holds the height at sizeHint's 18 + 150 + 22 = 190 px.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(kAnimationMs);
    m_anim->setEasingCurve(QEasingCurve::InOutCubic);
    // The animation eases from 0 to 1; each step stores the eased value and repaints.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        update();
    });
}

// Target heights come from barHeight. Starting from shownHeights lets a change that arrives while
// the bars move carry on from where they are drawn, with no jump. If the number of bars changed,
// every bar starts from the 5 px minimum.
void SalesChart::setBuckets(const std::vector<DashboardFigures::ChartBucket>& buckets, double maxAmount)
{
    std::vector<double> target;
    target.reserve(buckets.size());
    for (const auto& b : buckets)
        target.push_back(DashboardFigures::barHeight(b.amount, maxAmount));
    std::vector<double> from = shownHeights();
    if (from.size() != target.size())
        from.assign(target.size(), DashboardFigures::kBarMinHeight);
    // Same targets and no animation running means nothing moves. Only the buckets are swapped:
    // amounts 50 and 100 with max 100 and amounts 100 and 200 with max 200 both give heights 50
    // and 100, but the value labels differ.
    if (target == m_target && !isAnimating()) {
        if (!(buckets == m_buckets)) {
            m_buckets = buckets;
            update();
        }
        return;
    }
    m_buckets = buckets;
    m_from = std::move(from);
    m_target = std::move(target);
    // Stop before resetting progress, so an older run cannot write a late value over the 0.
    m_anim->stop();
    m_progress = 0.0;
    m_anim->start();
    update();
}

// Linear blend per bar, with the easing already in m_progress. For example, from 5 to target 100
// at progress 0.5 gives 52.5. A bar with no start height is drawn at its target. Before the first
// setBuckets both lists are empty, so the result is empty.
std::vector<double> SalesChart::shownHeights() const
{
    std::vector<double> out(m_target.size());
    for (size_t i = 0; i < m_target.size(); ++i) {
        const double from = i < m_from.size() ? m_from[i] : m_target[i];
        out[i] = from + (m_target[i] - from) * m_progress;
    }
    return out;
}

bool SalesChart::isAnimating() const { return m_anim->state() == QAbstractAnimation::Running; }

QSize SalesChart::sizeHint() const { return {420, kValueRow + kStripHeight + kLabelRow}; }

// Each bucket needs its 20 px bar plus 8 px of room; for example, 7 buckets need 196 px.
QSize SalesChart::minimumSizeHint() const { return {int(m_buckets.size()) * (kBarWidth + 8), sizeHint().height()}; }

// Splits the width into n equal slots and centres the bar in its slot. For example, at width 420
// with 7 buckets the slot is 60 and bar 0 starts at x = 20. An index out of range or an empty
// chart gives a null rect.
QRectF SalesChart::barRect(int i) const
{
    const int n = int(m_buckets.size());
    if (n == 0 || i < 0 || i >= n)
        return {};
    const double slot = double(width()) / n;
    const double x = slot * i + (slot - kBarWidth) / 2.0;
    return QRectF(x, kValueRow, kBarWidth, kStripHeight);
}

void SalesChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const std::vector<double> heights = shownHeights();
    const QFont valueFont = AppTheme::font(AppTheme::labelSmallSize, QFont::Bold);
    const QFont labelFont = AppTheme::font(AppTheme::labelSmallSize, QFont::Medium);
    const double bottom = kValueRow + kStripHeight;
    const double slot = m_buckets.empty() ? 0 : double(width()) / double(m_buckets.size());
    for (size_t i = 0; i < m_buckets.size(); ++i) {
        const auto& b = m_buckets[i];
        const QRectF column = barRect(int(i));
        // Falls back to the minimum height if the heights list is shorter than the buckets.
        const double h = i < heights.size() ? heights[i] : DashboardFigures::kBarMinHeight;
        // Bars grow upward from the strip's bottom at y = 168.
        const QRectF bar(column.left(), bottom - h, kBarWidth, h);
        // Buckets at or below 0 are drawn in the outline colour and get no amount label.
        const bool filled = b.amount > 0;
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::color(filled ? AppTheme::primary : AppTheme::outline));
        QPainterPath path;
        path.addRoundedRect(bar, 4, 4);
        p.drawPath(path);
        // Only the left edge and slot width of this rectangle are used; it has zero height.
        const QRectF cell(slot * double(i), 0, slot, 0);
        if (filled) {
            p.setFont(valueFont);
            p.setPen(AppTheme::color(AppTheme::textBody));
            // The label box sits right above the bar's current top, so the amount rises with the
            // bar as it animates.
            p.drawText(QRectF(cell.left(), bar.top() - kValueRow, slot, kValueRow), Qt::AlignHCenter | Qt::AlignBottom,
                       DashboardFigures::barLabel(b.amount));
        }
        p.setFont(labelFont);
        p.setPen(AppTheme::color(AppTheme::iconMuted));
        // The bucket label starts 4 px under the strip, in the remaining 18 px.
        p.drawText(QRectF(cell.left(), bottom + 4, slot, kLabelRow - 4), Qt::AlignHCenter | Qt::AlignTop, b.label);
    }
}

// ---------------------------------------------------------------------- PaymentSplitBar

PaymentSplitBar::PaymentSplitBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("paymentSplitBar"));
    // The bar is always 12 px tall; only its width follows the layout.
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void PaymentSplitBar::setWeights(int cash, int mobile)
{
    // Negative weights count as 0.
    m_cash = std::max(0, cash);
    m_mobile = std::max(0, mobile);
    update();
}

int PaymentSplitBar::cashWidth() const
{
    const int total = m_cash + m_mobile;
    // Cash takes its rounded share of the width. For example, width 200 with cash 30 and mobile 70
    // gives 60 px, and mobile fills the remaining 140.
    return total > 0 ? int(std::lround(double(width()) * m_cash / total)) : 0;
}

QString PaymentSplitBar::toolTipAt(const QPoint& pos) const
{
    // No tooltip when both weights are 0 or the point is outside the widget.
    if (m_cash + m_mobile == 0 || !rect().contains(pos))
        return QString();
    // The pixel at x == cashWidth already belongs to the mobile part.
    return pos.x() < cashWidth() ? QStringLiteral("Efectivo USD") : QStringLiteral("Pago Móvil Bs");
}

bool PaymentSplitBar::event(QEvent* e)
{
    // Tooltip events are handled here and return true, so QWidget's own tooltip handling is not
    // used. An empty text hides any open tooltip.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(e);
}

void PaymentSplitBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rounded 6 px clip gives both fills rounded ends without drawing a path for each.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    // With no weights the whole bar is one pale outline-coloured fill.
    if (m_cash + m_mobile == 0) {
        p.fillRect(rect(), AppTheme::color(AppTheme::outline));
        return;
    }
    const int cw = cashWidth();
    p.fillRect(QRect(0, 0, cw, height()), AppTheme::color(AppTheme::primary));
    p.fillRect(QRect(cw, 0, width() - cw, height()), AppTheme::color(AppTheme::splitMobile));
}

// ---------------------------------------------------------------------- LegendDot

LegendDot::LegendDot(QRgb color, int diameter, QWidget* parent) : QWidget(parent), m_color(color) { setFixedSize(diameter, diameter); }

void LegendDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::color(m_color));
    p.drawEllipse(QRectF(rect()));
}

// ---------------------------------------------------------------------- PillButton

namespace {
// Blends each RGB channel linearly: t = 0 gives from and t = 1 gives to. Alpha is not blended, so
// the result is opaque.
QColor mix(QRgb from, QRgb to, double t)
{
    const QColor a = AppTheme::color(from);
    const QColor b = AppTheme::color(to);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}
}  // namespace

// The animation's start and end values are set by setSelected, not here.
PillButton::PillButton(const QString& text, QWidget* parent) : QPushButton(text, parent), m_anim(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFont(AppTheme::font(AppTheme::buttonTextSize, QFont::Bold));
    setAttribute(Qt::WA_Hover);  // repaint on enter and leave
    m_anim->setDuration(kTransitionMs);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fill = v.toDouble();
        update();
    });
}

// The dynamic "selected" property is written even when the state is unchanged.
void PillButton::setSelected(bool selected)
{
    setProperty("selected", selected);
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_anim->stop();
    // Starting from the current m_fill lets a reversal mid-transition carry on from the colour now
    // painted.
    m_anim->setStartValue(m_fill);
    m_anim->setEndValue(selected ? 1.0 : 0.0);
    // A hidden button jumps straight to its end colour instead of animating.
    if (isVisible())
        m_anim->start();
    else
        m_fill = selected ? 1.0 : 0.0;
    update();
}

QSize PillButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // Text width plus 36 px of horizontal padding, at a fixed height of 34.
    return {fm.horizontalAdvance(text()) + 36, 34};
}

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px outline inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The hover tint applies only while unselected; the fill then blends from it toward primary.
    const QRgb base = underMouse() && !m_selected ? AppTheme::background : AppTheme::surface;
    p.setPen(mix(AppTheme::outline, AppTheme::primary, m_fill));
    p.setBrush(mix(base, AppTheme::primary, m_fill));
    // A radius of half the height rounds the ends into a pill.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(mix(AppTheme::textBodySecondary, AppTheme::onPrimary, m_fill));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}
