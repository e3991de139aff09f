/*
 * Builds the layout both register pages share and paints its list rows. The left card holds a
 * heading, the "Nuevo" button, a search field and a stack that shows a spinner, an empty state or
 * the list; the right side is a stack that shows a placeholder or the page's detail widget. Each
 * keystroke restarts a single-shot timer, and its timeout runs fireSearch, which emits
 * queryChanged only when the normalized text changed. setRows rewrites the list items in place,
 * and setLoading picks the stack page from the list's item count. DirectoryRowDelegate draws each
 * row from the data roles that setRows writes.
 */
#include "screens/directory/directory_shell.h"

#include "theme/app_theme.h"
#include "widgets/kit.h"
#include "widgets/progress_indicators.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Every row has this height; sizeHint returns it and the list is told its items are uniform.
constexpr int kRowHeight = 64;
constexpr int kBadge = 40;

// A column that centres an optional icon, widget and caption between two equal stretches; glyph 0
// adds no icon and a null content or caption is skipped.
QWidget* centered(QWidget* content, QLabel* caption = nullptr, char32_t glyph = 0)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    if (glyph)
        col->addWidget(Kit::icon(glyph, 56, Tone::Muted), 0, Qt::AlignCenter);
    if (content)
        col->addWidget(content, 0, Qt::AlignCenter);
    if (caption) {
        caption->setAlignment(Qt::AlignCenter);
        caption->setWordWrap(true);
        col->addWidget(caption);
    }
    col->addStretch(1);
    return box;
}

}  // namespace

// Rows take the view's width and the fixed height, so with uniform item sizes the list need not
// measure each row.
QSize DirectoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kRowHeight);
}

// Reads the title from DisplayRole and the subtitle and selected flag from the two custom roles.
// For a row at x 0 and 400 wide: the badge spans 14 to 53, the text starts at 67, the arrow box
// starts at 365, and the text gets 365 - 8 - 67 = 290 pixels.
void DirectoryRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = option.rect;
    const bool selected = index.data(kSelectedRole).toBool();
    const QString title = index.data(Qt::DisplayRole).toString();
    // save and restore keep the pen, brush, font and antialiasing set here from leaking into the
    // view's other painting.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (selected)
        p->fillRect(r, QColor::fromRgba(AppTheme::selectedItemBackground));
    p->setPen(QColor::fromRgba(AppTheme::outline));
    // A separator along the row's bottom, inset 12 pixels at each end.
    p->drawLine(r.left() + 12, r.bottom(), r.right() - 12, r.bottom());

    // Vertically centred: in a 64-pixel row the badge's top is (64 - 40) / 2 = 12 below the row's
    // top.
    const QRect badge(r.left() + 14, r.top() + (r.height() - kBadge) / 2, kBadge, kBadge);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor::fromRgba(selected ? AppTheme::primary : AppTheme::selectedItemBackground));
    p->drawEllipse(badge);
    p->setPen(QColor::fromRgba(selected ? AppTheme::onPrimary : AppTheme::primary));
    p->setFont(AppTheme::font(AppTheme::titleMediumSize, QFont::Bold));
    // badgeLetter gives an empty text for an empty title, so such a row shows a bare circle.
    p->drawText(badge, Qt::AlignCenter, Directory::badgeLetter(title));

    const int textLeft = badge.right() + 14;
    const QRect arrow(r.right() - 34, r.top(), 24, r.height());
    const int textWidth = arrow.left() - 8 - textLeft;
    const QFont titleFont = AppTheme::font(AppTheme::bodyLargeSize, QFont::DemiBold);
    p->setFont(titleFont);
    p->setPen(QColor::fromRgba(AppTheme::textTitle));
    const QRect titleRect(textLeft, r.top() + 10, textWidth, 22);
    // Long names are cut with an ellipsis so they stop 8 pixels short of the arrow.
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, textWidth));
    const QFont subFont = AppTheme::font(AppTheme::bodySmallSize);
    p->setFont(subFont);
    p->setPen(QColor::fromRgba(AppTheme::textBodySecondary));
    const QString sub = index.data(kSubtitleRole).toString();
    p->drawText(QRect(textLeft, titleRect.bottom() + 2, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(subFont).elidedText(sub, Qt::ElideRight, textWidth));
    p->setFont(AppTheme::iconFont(20));
    p->setPen(QColor::fromRgba(AppTheme::textHint));
    p->drawText(arrow, Qt::AlignCenter, QString::fromUcs4(&Icons::arrowForward, 1));
    p->restore();
}

DirectoryShell::DirectoryShell(const Texts& texts, QWidget* detail, QWidget* parent) : QWidget(parent), m_emptyText(texts.emptyText)
{
    // Every object name is prefixed with texts.name, so the widgets of the two pages get distinct
    // names.
    setObjectName(texts.name + QStringLiteral("Shell"));
    setProperty("variant", QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(20);

    QFrame* left = Kit::card(texts.name + QStringLiteral("ListCard"));
    auto* lcol = new QVBoxLayout(left);
    lcol->setContentsMargins(16, 16, 16, 8);
    lcol->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->addWidget(Kit::label(texts.heading, AppTheme::titleLarge(), Tone::Title), 1);
    m_new = new QPushButton(QStringLiteral("Nuevo"));
    m_new->setObjectName(texts.name + QStringLiteral("Nuevo"));
    m_new->setIcon(Kit::glyphIcon(Icons::add, AppTheme::onPrimary, 18));
    m_new->setCursor(Qt::PointingHandCursor);
    head->addWidget(m_new);
    lcol->addLayout(head);
    m_search = new QLineEdit;
    m_search->setObjectName(texts.name + QStringLiteral("Search"));
    m_search->setPlaceholderText(texts.searchHint);
    m_search->addAction(Kit::glyphIcon(Icons::search, AppTheme::textHint, 18), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(40);
    lcol->addWidget(m_search);

    // The page order is relied on: 0 is the spinner, 1 the empty state, 2 the list; setLoading and
    // isLoading use these indices.
    m_listStack = new QStackedWidget;
    m_listStack->addWidget(centered(new Spinner(AppTheme::color(AppTheme::primary), 32)));
    m_empty = Kit::label(QString(), AppTheme::bodyLarge(), Tone::Hint);
    m_empty->setObjectName(texts.name + QStringLiteral("Empty"));
    m_listStack->addWidget(centered(nullptr, m_empty, texts.glyph));
    m_list = new QListWidget;
    m_list->setObjectName(texts.name + QStringLiteral("List"));
    Kit::makePlainList(m_list);
    m_list->setItemDelegate(new DirectoryRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_listStack->addWidget(m_list);
    lcol->addWidget(m_listStack, 1);
    row->addWidget(left, 4);

    // Index 0 is the placeholder and 1 the page's detail; setDetailShown and isDetailShown use
    // these indices.
    m_detailStack = new QStackedWidget;
    QLabel* placeholder = Kit::label(texts.placeholderText, AppTheme::bodyLarge(), Tone::Hint);
    placeholder->setObjectName(texts.name + QStringLiteral("Placeholder"));
    m_detailStack->addWidget(centered(nullptr, placeholder, texts.glyph));
    m_detailStack->addWidget(detail);
    row->addWidget(m_detailStack, 6);

    // Because each textChanged restarts the single-shot timer, the search fires kSearchDebounceMs
    // after the last keystroke, not once per key.
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(Directory::kSearchDebounceMs);
    connect(m_search, &QLineEdit::textChanged, m_debounce, qOverload<>(&QTimer::start));
    connect(m_debounce, &QTimer::timeout, this, &DirectoryShell::fireSearch);
    connect(m_new, &QPushButton::clicked, this, &DirectoryShell::newRequested);
    connect(m_list, &QListWidget::clicked, this, [this](const QModelIndex& index) { Q_EMIT rowActivated(index.row()); });
    // The shell starts on the spinner; setRows alone never leaves it, only setLoading(false) does.
    setLoading(true);
}

void DirectoryShell::fireSearch()
{
    // AppliedQuery compares normalized text, so after "ana" the text "Ana " emits nothing.
    if (m_query.apply(m_search->text()))
        Q_EMIT queryChanged(m_query.last());
}

void DirectoryShell::setLoading(bool loading)
{
    // When loading ends, an empty list shows the empty state and any rows show the list.
    if (loading)
        m_listStack->setCurrentIndex(0);
    else
        m_listStack->setCurrentIndex(m_list->count() == 0 ? 1 : 2);
}

bool DirectoryShell::isLoading() const { return m_listStack->currentIndex() == 0; }

void DirectoryShell::setRows(const std::vector<DirectoryRow>& rows)
{
    // Taken before the rows change: while the spinner shows, the rows are filled behind it;
    // otherwise setLoading(false) picks empty state or list for the new count.
    const bool loading = isLoading();
    // Updates are off during the batch so the list repaints once, not once per item.
    m_list->setUpdatesEnabled(false);
    // Rows are reused so that a keystroke does not rebuild ten thousand items.
    while (m_list->count() > int(rows.size()))
        delete m_list->takeItem(m_list->count() - 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Existing items are rewritten and only missing ones are created: with 10 items and 4
        // rows, the last 6 are deleted and the first 4 rewritten.
        QListWidgetItem* item = int(i) < m_list->count() ? m_list->item(int(i)) : new QListWidgetItem(m_list);
        item->setData(Qt::DisplayRole, rows[i].title);
        item->setData(DirectoryRowDelegate::kSubtitleRole, rows[i].subtitle);
        item->setData(DirectoryRowDelegate::kSelectedRole, rows[i].selected);
    }
    m_list->setUpdatesEnabled(true);
    // Refreshed on every call because the empty text depends on the current search field text.
    m_empty->setText(emptyStateText());
    if (!loading)
        setLoading(false);
}

QString DirectoryShell::emptyStateText() const
{
    // Uses the field's raw text, not the applied query, so a field holding only spaces already
    // shows the "no results" text.
    return m_search->text().isEmpty() ? m_emptyText : QStringLiteral("No se encontraron resultados");
}

void DirectoryShell::setDetailShown(bool shown) { m_detailStack->setCurrentIndex(shown ? 1 : 0); }

bool DirectoryShell::isDetailShown() const { return m_detailStack->currentIndex() == 1; }
