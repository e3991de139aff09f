/*
 * Keeps one queue of snack messages per window, as a QObject child found among the window's direct
 * children. Each message is built as a QFrame child of the window and placed at its bottom. A
 * single-shot timer calls dismiss, which removes the frame and shows the next queued message. An
 * event filter on the window places the frame again on resize and raises it above children added
 * later.
 */
#include "widgets/snack_bar.h"

#include "theme/app_theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace {
constexpr int kFloatingMargin = 15;
constexpr int kFloatingBottom = 10;
constexpr int kMaxFloatingWidth = 720;
constexpr int kPadding = 14;  // above and below the text
}  // namespace

SnackBar& SnackBar::of(QWidget* widget)
{
    QWidget* window = widget->window();
    // Only a direct child counts, so each window has exactly its own queue, created on first use
    // and owned by the window.
    if (auto* existing = window->findChild<SnackBar*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new SnackBar(window);
}

SnackBar::SnackBar(QWidget* window) : QObject(window), m_window(window), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SnackBar::dismiss);
    window->installEventFilter(this);
}

void SnackBar::show(const SnackMessage& message)
{
    m_queue.push_back(message);
    // A message starts at once only when none is on screen; otherwise it waits in the queue for
    // dismiss.
    if (!m_frame)
        showNext();
}

void SnackBar::show(const QString& text, const QColor& background, int durationMs)
{
    SnackMessage m;
    m.text = text;
    m.background = background;
    m.durationMs = durationMs;
    show(m);
}

void SnackBar::toast(QWidget* widget, const QString& text, const QColor& background)
{
    SnackMessage m;
    m.text = text;
    m.background = background;
    m.durationMs = kToastMs;
    m.style = SnackMessage::Style::Floating;
    m.infoIcon = true;
    m.boldText = true;
    of(widget).show(m);
}

int SnackBar::floatingRoom()
{
    // The row is as tall as the taller of the text and the icon, plus padding and the bottom gap.
    // Heights of 22 and 24 give 2 × 14 + 24 + 10 = 62.
    const int text = QFontMetrics(AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold)).height();
    const int icon = QFontMetrics(AppTheme::iconFont(20)).height();
    return 2 * kPadding + std::max(text, icon) + kFloatingBottom;
}

QString SnackBar::currentText() const
{
    return m_frame ? m_current.text : QString();
}

QColor SnackBar::currentBackground() const
{
    if (!m_frame)
        return QColor();
    return m_current.background.isValid() ? m_current.background : AppTheme::color(AppTheme::snackDefault);
}

QWidget* SnackBar::currentWidget() const
{
    return m_frame;
}

void SnackBar::dismiss()
{
    // Stopping the timer keeps an early manual dismiss from leaving a timeout that would cut the
    // next message short.
    m_timer->stop();
    if (m_frame) {
        m_frame->hide();
        m_frame->deleteLater();
        // The pointer is cleared before showNext; with an empty queue it stays null, so the next
        // show() starts its message at once.
        m_frame = nullptr;
    }
    showNext();
}

void SnackBar::showNext()
{
    if (m_queue.empty())
        return;
    m_current = m_queue.front();
    m_queue.pop_front();

    const bool floating = m_current.style == SnackMessage::Style::Floating;
    const QColor bg = m_current.background.isValid() ? m_current.background : AppTheme::color(AppTheme::snackDefault);

    auto* frame = new QFrame(m_window);
    frame->setObjectName(QStringLiteral("snackBar"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the frame, so the background and radius do not cascade to the labels
    // inside it. A plain bar gets square corners.
    frame->setStyleSheet(QStringLiteral("QFrame#snackBar { background-color: %1; border-radius: %2px; }")
                             .arg(bg.name(QColor::HexArgb))
                             .arg(floating ? AppTheme::snackRadius : 0));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(16, kPadding, 16, kPadding);
    row->setSpacing(10);
    if (m_current.infoIcon) {
        auto* icon = new QLabel(AppTheme::icon(Icons::info), frame);
        icon->setFont(AppTheme::iconFont(20));
        icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppTheme::css(AppTheme::onSnack)));
        row->addWidget(icon);
    }
    auto* label = new QLabel(frame);
    label->setObjectName(QStringLiteral("snackText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(m_current.text);
    label->setFont(AppTheme::font(AppTheme::bodyLargeSize, m_current.boldText ? QFont::Bold : QFont::Normal));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppTheme::css(AppTheme::onSnack)));
    row->addWidget(label, 1);
    m_frame = frame;
    place();
    frame->show();
    frame->raise();
    // A negative duration counts as zero, so the message is dismissed on the next pass of the
    // event loop.
    m_timer->start(std::max(0, m_current.durationMs));
    Q_EMIT messageShown(m_current.text);
}

void SnackBar::place()
{
    if (!m_frame)
        return;
    const QRect area = m_window->rect();
    const bool floating = m_current.style == SnackMessage::Style::Floating;
    // A floating bar is the window's width less 15 px on each side, capped at 720. A 1000 px
    // window gives 720 wide at x = 140.
    const int width = floating ? std::min(area.width() - 2 * kFloatingMargin, kMaxFloatingWidth) : area.width();
    // The label wraps its text, so the height comes from heightForWidth at the chosen width; when
    // that is not positive, the size hint is used.
    const int height = m_frame->layout()->heightForWidth(width) > 0 ? m_frame->layout()->heightForWidth(width)
                                                                     : m_frame->sizeHint().height();
    const int x = (area.width() - width) / 2;
    int y = area.height() - height - (floating ? kFloatingBottom : 0);
    // Only a visible keepClear widget in this same window lifts the bar. With a window 800 high
    // and a 62 px bar, y is 728; a pager whose top is at 700 lifts it to 700 − 62 − 10 = 628. The
    // bar never goes above 0.
    if (floating && m_current.keepClear && m_current.keepClear->isVisible() && m_current.keepClear->window() == m_window) {
        const int top = m_current.keepClear->mapTo(m_window, QPoint(0, 0)).y();
        y = std::max(0, std::min(y, top - height - kFloatingBottom));
    }
    m_frame->setGeometry(x, y, width, height);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && m_frame) {
        // Children added to the window, or a new layout pass, could stack over the frame, so it is
        // raised again.
        if (event->type() == QEvent::Resize)
            place();
        else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest)
            m_frame->raise();
    }
    // Events are only observed, never consumed, so the window still handles each of them.
    return false;
}
