/*
 * Builds the navigation column and keeps it in step with the shell's services. AppSidebar fills a
 * scrolling list with section headers and SidebarItem entries, adds a daily sales card in an
 * expanded and a collapsed form, and adds a minimise row that calls toggle(). toggle() animates
 * the fixed width between the two widths, and applyCollapsed() swaps which widgets are visible.
 * The daily total is read from ShellServices through refreshDailyTotal(). Its USD and Bs texts are
 * rebuilt whenever sales, the rate, the selection, the admin flag or the collapse state change.
 * Entry taps only report a page index; the owner then calls setSelectedIndex.
 */
#include "screens/shell/sidebar.h"

#include "screens/shell/page.h"
#include "widgets/kit.h"

#include "core/log.h"
#include "core/money.h"
#include "screens/shell/shell_services.h"
#include "theme/app_theme.h"
#include "widgets/plain_text.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <exception>

namespace {
QFrame* divider(QWidget* parent) { return Kit::divider(parent); }

// Sidebar texts give way when the column collapses.
QLabel* textLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent)
{
    QLabel* label = Kit::label(text, font, tone, parent);
    // An Ignored horizontal policy lets the label shrink below its text width, so no label holds
    // the column wider than the width animation sets.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QLabel* iconLabel(char32_t icon, int size, Tone tone, QWidget* parent)
{
    QLabel* label = Kit::icon(icon, size, tone, parent);
    // The slot is the glyph size plus 4 on each side, e.g. 28×28 for a 24 px icon; callers may
    // override it, as the avatar does with 36×36.
    label->setFixedSize(size + 4, size + 4);
    return label;
}

QEasingCurve easeInOut()
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    // The control points (0.42, 0) and (0.58, 1) are the usual ease-in-out curve: slow at both
    // ends, fastest in the middle.
    c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
}

// A label-like widget that reports clicks.
class ClickRow : public QWidget {
public:
    ClickRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Fires only when the left button is released inside the row, so pressing and then
        // dragging off the row cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};
}  // namespace

SidebarItem::SidebarItem(char32_t icon, const QString& label, int pageIndex, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_label(label), m_pageIndex(pageIndex), m_fade(new QVariantAnimation(this))
{
    // With no focus policy, the entry never takes keyboard focus from the page when it is clicked.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
    // Ignored horizontally, so the layout gives the entry the column's full width whatever
    // sizeHint says; the height stays fixed at 40.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(label);
    m_fade->setDuration(200);
    // Each animation step stores the progress in m_highlight and repaints; paintEvent uses it as
    // the alpha of the background.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_highlight = v.toDouble();
        update();
    });
}

QSize SidebarItem::sizeHint() const
{
    return QSize(AppSidebar::kCollapsedWidth, 40);
}

void SidebarItem::setSelected(bool selected)
{
    // Returning on an unchanged state keeps setSelectedIndex, which calls this on every entry,
    // from restarting fades that are already settled.
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_fade->stop();
    // Starting from the current m_highlight lets a reversal mid-fade continue from, say, 0.4
    // instead of jumping to 0 or 1.
    m_fade->setStartValue(m_highlight);
    m_fade->setEndValue(selected ? 1.0 : 0.0);
    m_fade->start();
    update();
}

void SidebarItem::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    setToolTip(collapsed ? plainToolTip(m_label) : QString());
    update();
}

void SidebarItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is inset 8 px at each side and 2 px at top and bottom; for a 250×40 entry it spans x
    // 8..242 and y 2..38.
    const QRectF box = QRectF(rect()).adjusted(8, 2, -8, -2);
    if (m_highlight > 0) {
        QColor bg = AppTheme::color(AppTheme::selectedItemBackground);
        bg.setAlphaF(m_highlight);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(box, 8, 8);
    }
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::color(AppTheme::primary));
        // A 3×16 accent bar at the box's left edge, vertically centred: for a 40 px row it runs
        // from y 12 to y 28.
        p.drawRoundedRect(QRectF(box.left(), height() / 2.0 - 8, 3, 16), 1.5, 1.5);
    }
    const QColor fg = AppTheme::color(m_selected ? AppTheme::primary : AppTheme::iconMuted);
    p.setPen(fg);
    p.setFont(AppTheme::iconFont(18));
    // Collapsed at 70 px the box's centre is 35, so the 22 px icon cell starts at 24 and sits
    // centred; expanded it starts 14 px into the box, at 22.
    const int iconLeft = m_collapsed ? int(box.center().x()) - 11 : int(box.left()) + 14;
    p.drawText(QRect(iconLeft, 0, 22, height()), Qt::AlignCenter, AppTheme::icon(m_icon));
    if (!m_collapsed) {
        p.setFont(AppTheme::font(12, m_selected ? QFont::Bold : QFont::Normal));
        p.setPen(AppTheme::color(m_selected ? AppTheme::primary : AppTheme::textBodySecondary));
        // Text starts 12 px after the 22 px icon cell; at 250 px that is x 56 with width 242 - 56
        // - 6 = 180, and longer labels are elided to fit.
        const QRect textRect(iconLeft + 22 + 12, 0, int(box.right()) - (iconLeft + 34) - 6, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(m_label, Qt::ElideRight, textRect.width()));
    }
}

AppSidebar::AppSidebar(ShellServices& services, int selectedIndex, std::function<void(int)> onSelect, bool showAdmin, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_onSelect(std::move(onSelect)),
      m_selectedIndex(selectedIndex),
      m_showAdmin(showAdmin),
      m_widthAnim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("appSidebar"));
    // A fixed width, not a preferred one, so the parent layout cannot resize the column; the width
    // animation changes it by calling setFixedWidth on every frame.
    setFixedWidth(kExpandedWidth);
    setAutoFillBackground(false);
    m_widthAnim->setDuration(180);
    m_widthAnim->setEasingCurve(easeInOut());
    // Forward runs 250 → 70 (collapse) and Backward runs 70 → 250 (expand); toggle() picks the
    // direction.
    m_widthAnim->setStartValue(kExpandedWidth);
    m_widthAnim->setEndValue(kCollapsedWidth);
    connect(m_widthAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFixedWidth(v.toInt()); });

    auto* column = new QVBoxLayout(this);
    // The 1 px right margin keeps child widgets off the outline line that paintEvent draws down
    // the right edge.
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);

    // Header
    m_header = new QWidget(this);
    m_header->setFixedHeight(64);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(22, 0, 8, 0);
    headerRow->setSpacing(10);
    headerRow->addWidget(iconLabel(Icons::shoppingCart, 24, Tone::Primary, m_header));
    m_headerText = new QLabel(m_header);
    m_headerText->setTextFormat(Qt::RichText);  // fixed text in two colours
    m_headerText->setText(QStringLiteral("<span style='color:%1'>Costiva</span><span style='color:%2'>POS</span>")
                              .arg(AppTheme::css(AppTheme::textTitle), AppTheme::css(AppTheme::textHint)));
    m_headerText->setFont(AppTheme::font(20, QFont::ExtraBold));
    m_headerText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(m_headerText, 1);
    column->addWidget(m_header);
    column->addWidget(divider(this));

    // User card (expanded only)
    m_userCard = new QWidget(this);
    auto* userRow = new QHBoxLayout(m_userCard);
    userRow->setContentsMargins(18, 8, 12, 8);
    userRow->setSpacing(10);
    auto* avatar = iconLabel(Icons::person, 20, Tone::Primary, m_userCard);
    avatar->setFixedSize(36, 36);
    avatar->setProperty("variant", QStringLiteral("roundIcon"));
    userRow->addWidget(avatar);
    auto* userText = new QVBoxLayout;
    userText->setSpacing(1);
    userText->addWidget(textLabel(QStringLiteral("Cajero Principal"), AppTheme::font(13, QFont::DemiBold), Tone::Title, m_userCard));
    userText->addWidget(textLabel(QStringLiteral("Sucursal Centro"), AppTheme::font(11), Tone::Hint, m_userCard));
    userRow->addLayout(userText, 1);
    column->addWidget(m_userCard);
    m_userDivider = divider(this);
    column->addWidget(m_userDivider);

    // Scrolling list
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setProperty("variant", QStringLiteral("thinScroll"));
    m_list = new QWidget(scroll);
    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setProperty("variant", QStringLiteral("transparent"));
    auto* listColumn = new QVBoxLayout(m_list);
    // Compact enough that the daily card, the list's last element, is whole at 768 px.
    listColumn->setContentsMargins(0, 6, 0, 8);
    listColumn->setSpacing(0);
    scroll->setWidget(m_list);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    const char* section = nullptr;
    for (const PageInfo& p : Pages::sidebarOrder()) {
        // A header is added whenever the section text changes from the previous page's, comparing
        // contents with qstrcmp; a section that comes back after a different one gets a second
        // header.
        if (!section || qstrcmp(section, p.section) != 0) {
            section = p.section;
            addSection(QString::fromUtf8(section));
        }
        addItem(p.icon, QString::fromUtf8(p.title), Pages::index(p.page));
    }

    // Daily card, the list's last element
    listColumn->addSpacing(10);
    // The expanded card and the collapsed icon are two separate widgets; applyCollapsed shows
    // exactly one of them.
    m_dailyExpanded = new QFrame(m_list);
    m_dailyExpanded->setObjectName(QStringLiteral("dailyCard"));
    m_dailyExpanded->setProperty("variant", QStringLiteral("panel"));
    m_dailyExpanded->setProperty("rounded", true);
    auto* card = new QVBoxLayout(m_dailyExpanded);
    card->setContentsMargins(14, 10, 14, 10);
    card->setSpacing(4);
    auto* cardHead = new QHBoxLayout;
    cardHead->setSpacing(6);
    cardHead->addWidget(iconLabel(Icons::trendingUp, 16, Tone::Growth, m_dailyExpanded));
    QFont capsFont = AppTheme::font(10, QFont::Bold);
    capsFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    cardHead->addWidget(textLabel(QStringLiteral("VENTAS DE HOY"), capsFont, Tone::Hint, m_dailyExpanded), 1);
    card->addLayout(cardHead);
    m_dailyUsd = textLabel(QString(), AppTheme::font(20, QFont::Bold), Tone::Title, m_dailyExpanded);
    m_dailyUsd->setObjectName(QStringLiteral("dailyUsd"));
    card->addWidget(m_dailyUsd);
    m_dailyBs = textLabel(QString(), AppTheme::font(12, QFont::Medium), Tone::Secondary, m_dailyExpanded);
    m_dailyBs->setObjectName(QStringLiteral("dailyBs"));
    card->addWidget(m_dailyBs);
    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(12, 0, 12, 0);
    cardRow->addWidget(m_dailyExpanded);
    listColumn->addLayout(cardRow);

    // The collapsed form shows no figures; its tooltip carries both totals, set in
    // updateDailyCard.
    m_dailyCollapsed = iconLabel(Icons::trendingUp, 20, Tone::Growth, m_list);
    m_dailyCollapsed->setObjectName(QStringLiteral("dailyIcon"));
    m_dailyCollapsed->setFixedSize(40, 40);
    m_dailyCollapsed->setProperty("variant", QStringLiteral("roundIcon"));
    m_dailyCollapsed->setProperty("state", QStringLiteral("growth"));
    listColumn->addWidget(m_dailyCollapsed, 0, Qt::AlignHCenter);
    listColumn->addStretch(1);

    // Minimise row
    column->addWidget(divider(this));
    m_minimize = new ClickRow([this] { toggle(); }, this);
    m_minimize->setObjectName(QStringLiteral("minimizeButton"));
    m_minimize->setFixedHeight(44);
    auto* minRow = new QHBoxLayout(m_minimize);
    minRow->setContentsMargins(24, 0, 8, 0);
    minRow->setSpacing(10);
    m_minimizeIcon = iconLabel(Icons::doubleArrowLeft, 18, Tone::Muted, m_minimize);
    minRow->addWidget(m_minimizeIcon);
    m_minimizeText = textLabel(QStringLiteral("Minimizar"), AppTheme::font(12, QFont::Medium), Tone::Muted, m_minimize);
    minRow->addWidget(m_minimizeText, 1);
    column->addWidget(m_minimize);

    // A sales change rereads the total from the store, while a rate change only reformats the Bs
    // figure from the stored USD total.
    m_services.salesUpdateNotifier().listen(this, [this] { refreshDailyTotal(); });
    m_services.tasaNotifier().listen(this, [this] { updateDailyCard(); });

    // Runs after every widget exists, because applyCollapsed touches all of them; setSelectedIndex
    // then highlights the entry and does the first read of the total.
    applyCollapsed();
    setSelectedIndex(selectedIndex);
}

void AppSidebar::addSection(const QString& title)
{
    // The static_cast relies on m_list already having the vertical layout made in the constructor,
    // so addSection and addItem may only run after it.
    auto* layout = static_cast<QVBoxLayout*>(m_list->layout());
    QFont font = AppTheme::font(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    auto* label = textLabel(title, font, Tone::Hint, m_list);
    label->setContentsMargins(24, 8, 8, 2);
    layout->addWidget(label);
    m_sectionLabels.push_back(label);
    // Each section gets a 10 px gap that is shown only while collapsed, in place of the hidden
    // header, so the groups still stay apart.
    auto* gap = new QWidget(m_list);
    gap->setFixedHeight(10);
    layout->addWidget(gap);
    m_sectionGaps.push_back(gap);
}

void AppSidebar::addItem(char32_t icon, const QString& label, int pageIndex)
{
    auto* item = new SidebarItem(icon, label, pageIndex, m_list);
    // A tap only reports the index; the highlight moves only when the owner calls
    // setSelectedIndex.
    connect(item, &QAbstractButton::clicked, this, [this, pageIndex] {
        if (m_onSelect)
            m_onSelect(pageIndex);
    });
    static_cast<QVBoxLayout*>(m_list->layout())->addWidget(item);
    m_items.push_back(item);
}

void AppSidebar::setSelectedIndex(int index)
{
    m_selectedIndex = index;
    for (SidebarItem* item : m_items)
        item->setSelected(item->pageIndex() == index);
    refreshDailyTotal();
}

void AppSidebar::setShowAdmin(bool show)
{
    m_showAdmin = show;
    applyCollapsed();
    refreshDailyTotal();
}

void AppSidebar::toggle()
{
    m_isCollapsed = !m_isCollapsed;
    // If a width animation is already running, changing its direction reverses it from its current
    // width; otherwise start() runs the full range in the new direction.
    m_widthAnim->setDirection(m_isCollapsed ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (m_widthAnim->state() != QAbstractAnimation::Running)
        m_widthAnim->start();
    applyCollapsed();
    refreshDailyTotal();
}

void AppSidebar::applyCollapsed()
{
    const bool expanded = !m_isCollapsed;
    m_headerText->setVisible(expanded);
    m_userCard->setVisible(expanded);
    m_userDivider->setVisible(expanded);
    for (QLabel* l : m_sectionLabels)
        l->setVisible(expanded);
    for (QWidget* g : m_sectionGaps)
        g->setVisible(!expanded);
    for (SidebarItem* item : m_items) {
        item->setCollapsed(m_isCollapsed);
        // Only the entry with page index 6 depends on m_showAdmin; every other entry stays visible
        // in both states.
        item->setVisible(item->pageIndex() != 6 || m_showAdmin);
    }
    m_dailyExpanded->setVisible(expanded);
    m_dailyCollapsed->setVisible(!expanded);
    m_minimizeIcon->setText(AppTheme::icon(m_isCollapsed ? Icons::doubleArrowRight : Icons::doubleArrowLeft));
    m_minimizeText->setVisible(expanded);
}

SidebarItem* AppSidebar::itemFor(int pageIndex) const
{
    for (SidebarItem* item : m_items)
        if (item->pageIndex() == pageIndex && !item->isHidden())
            return item;
    return nullptr;
}

QStringList AppSidebar::sectionTitles() const
{
    QStringList out;
    for (QLabel* l : m_sectionLabels)
        if (!l->isHidden())
            out << l->text();
    return out;
}

bool AppSidebar::isUserCardVisible() const
{
    return !m_userCard->isHidden();
}

void AppSidebar::refreshDailyTotal()
{
    // Any failure reading the total sets it to 0, and only std::exception messages are logged; the
    // card is still refreshed, so it shows zero rather than the old figure.
    try {
        m_totalUsd = m_services.salesTotalToday();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("No se pudo leer el total de ventas de hoy: ") + QString::fromUtf8(e.what()));
        m_totalUsd = 0;
    } catch (...) {
        m_totalUsd = 0;
    }
    updateDailyCard();
}

QString AppSidebar::dailyUsdText() const
{
    return formatUsd(m_totalUsd) + QStringLiteral(" USD");
}

QString AppSidebar::dailyBsText() const
{
    // Converts with the rate held at this moment: a total of 12.00 at a rate of 36.12 gives 433.44
    // before formatting.
    return formatBs(m_totalUsd * m_services.tasaNotifier().value());
}

QString AppSidebar::dailyToolTip() const
{
    return QStringLiteral("Ventas de hoy:\n") + dailyUsdText() + QLatin1Char('\n') + dailyBsText();
}

void AppSidebar::updateDailyCard()
{
    m_dailyUsd->setText(dailyUsdText());
    m_dailyBs->setText(dailyBsText());
    // Only the collapsed icon gets the tooltip; the expanded card shows the same figures as text.
    m_dailyCollapsed->setToolTip(plainToolTip(dailyToolTip()));
}

void AppSidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The sidebar paints its own surface and right outline; autoFillBackground is off and the
    // scroll viewport's fill is disabled, so this paint shows through.
    p.fillRect(rect(), AppTheme::color(AppTheme::surface));
    p.fillRect(QRect(width() - 1, 0, 1, height()), AppTheme::color(AppTheme::outline));
}
