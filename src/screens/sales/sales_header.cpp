/*
 * Builds the sales page's fixed-height top bar and keeps its changing parts current. refresh
 * updates the connection dot and text and the stock bell's count badge. applyWidthRules hides the
 * title, store chip, connection text and user name against width thresholds defined on
 * SalesScreen. The bell and the user chip call back into the page for its notification and session
 * dialogs.
 */
#include "screens/sales/sales_header.h"

#include "screens/sales/sales_screen.h"
#include "widgets/info_widgets.h"
#include "widgets/key_router.h"
#include "widgets/kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

SalesHeader::SalesHeader(SalesScreen& page)
{
    setObjectName(QStringLiteral("salesHeader"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("variant", QStringLiteral("bar"));
    // The fixed 64-pixel height, together with the Fixed vertical policy below, keeps the bar the
    // same height whatever it shows.
    setFixedHeight(64);
    // The width rules hide items on narrow windows; the bar itself never holds the window wide.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(14);

    m_title = Kit::label(QStringLiteral("Punto de Venta"), AppTheme::titleLarge(), Tone::Title);
    m_title->setObjectName(QStringLiteral("salesTitle"));
    row->addWidget(m_title);

    QFrame* chip = Kit::frame(QStringLiteral("storeChip"), "panel");
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(10, 6, 8, 6);
    chipRow->setSpacing(6);
    chipRow->addWidget(Kit::icon(Icons::storefront, 18, Tone::Primary));
    chipRow->addWidget(Kit::label(QStringLiteral("Bodega Principal"), AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), Tone::Body));
    chipRow->addWidget(Kit::icon(Icons::arrowDropDown, 18, Tone::Muted));
    // The chip keeps its natural size; on narrow windows it is hidden by the width rules rather
    // than squeezed.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_storeChip = chip;
    row->addWidget(chip, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("headerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Buscar..."));
    m_search->addAction(Kit::glyphIcon(Icons::search, AppTheme::textHint, 18), QLineEdit::LeadingPosition);
    m_search->addAction(Kit::keyBadgeIcon(QStringLiteral("F2")), QLineEdit::TrailingPosition);
    KeyRouter::takeScannedCodes(m_search);
    m_search->setMaximumWidth(240);
    m_search->setMinimumWidth(140);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The search grows with stretch 1, between 140 and 240 pixels wide.
    row->addWidget(m_search, 1);

    auto* connection = new QWidget;
    auto* connectionRow = new QHBoxLayout(connection);
    connectionRow->setContentsMargins(0, 0, 0, 0);
    connectionRow->setSpacing(6);
    m_connectionDot = Kit::icon(Icons::circle, 10, Tone::Warning);
    m_connectionDot->setObjectName(QStringLiteral("connectionDot"));
    m_connectionText = Kit::label(QString(), AppTheme::font(AppTheme::bodyMediumSize, QFont::Medium), Tone::Secondary);
    m_connectionText->setObjectName(QStringLiteral("connectionText"));
    connectionRow->addWidget(m_connectionDot);
    connectionRow->addWidget(m_connectionText);
    row->addWidget(connection);

    m_bell = Kit::iconButton(Icons::notifications, AppTheme::textBodySecondary, 24, QStringLiteral("stockBell"));
    m_bell->setFixedSize(40, 40);
    // The badge is a child of the bell, not part of any layout, so refresh positions it by hand.
    // It is transparent to the mouse, so clicks on it reach the bell.
    m_bellBadge = new QLabel(m_bell);
    m_bellBadge->setObjectName(QStringLiteral("stockBadge"));
    m_bellBadge->setTextFormat(Qt::PlainText);
    m_bellBadge->setAlignment(Qt::AlignCenter);
    m_bellBadge->setFont(AppTheme::font(10, QFont::Bold));
    m_bellBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bellBadge->setProperty("variant", QStringLiteral("countBadge"));
    QObject::connect(m_bell, &QToolButton::clicked, this, [&page] { page.showNotificationsDialog(); });
    row->addWidget(m_bell);

    QPushButton* userChip = Kit::faceButton(QStringLiteral("userChip"));
    auto* userRow = new QHBoxLayout(userChip);
    userRow->setContentsMargins(4, 2, 4, 2);
    userRow->setSpacing(8);
    auto* avatar = new Avatar(34, AppTheme::bodySmallSize);
    avatar->setInitials(QStringLiteral("AD"));
    userRow->addWidget(avatar);
    m_userName = Kit::label(QStringLiteral("Administrador"), AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), Tone::Title);
    m_userName->setObjectName(QStringLiteral("userName"));
    userRow->addWidget(m_userName);
    m_userArrow = Kit::icon(Icons::arrowDropDown, 18, Tone::Muted);
    userRow->addWidget(m_userArrow);
    Kit::letClicksThrough(userChip);
    QObject::connect(userChip, &QPushButton::clicked, this, [&page] { page.showSessionInfoModal(); });
    row->addWidget(userChip);
}

// The badge text is updated even when the count is zero and the badge is hidden.
void SalesHeader::refresh(bool online, int stockAlerts)
{
    Kit::setTone(m_connectionDot, online ? Tone::Primary : Tone::Warning);
    m_connectionText->setText(online ? QStringLiteral("En línea") : QStringLiteral("Sin conexión"));
    m_bellBadge->setVisible(stockAlerts > 0);
    m_bellBadge->setText(QString::number(stockAlerts));
    m_bellBadge->adjustSize();
    // The badge is at least 18 by 18, so one digit gives a round badge while longer numbers widen
    // it.
    m_bellBadge->resize(std::max(18, m_bellBadge->width()), 18);
    // Anchored at the bell's top-right corner. With the bell's fixed width of 40, an 18-wide badge
    // sits at x 22.
    m_bellBadge->move(m_bell->width() - m_bellBadge->width(), 0);
}

// Each item is shown only when the width is strictly above its threshold. The user name and its
// arrow share one threshold, so they hide together.
void SalesHeader::applyWidthRules(int width)
{
    m_title->setVisible(width > SalesScreen::kTitleWidth);
    m_storeChip->setVisible(width > SalesScreen::kStoreChipWidth);
    m_connectionText->setVisible(width > SalesScreen::kConnectionTextWidth);
    m_userName->setVisible(width > SalesScreen::kUserNameWidth);
    m_userArrow->setVisible(width > SalesScreen::kUserNameWidth);
}
