/*
 * Builds the middle column once and lets the page refresh three parts separately: the scanner
 * status line, the cart (badge plus empty notice or list) and the frequent products strip. Clicks
 * on a cart line's buttons go straight to the model's line edits, except the quantity box, which
 * opens the page's dialog. The strip rebuilds its tiles only when a signature of the rate and the
 * first five products changes, and each tile checks at click time that its product still holds its
 * slot.
 */
#include "screens/sales/sales_cart_panel.h"

#include "core/money.h"
#include "screens/sales/sales_cart_list.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_style.h"
#include "widgets/kit.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

SalesCartPanel::SalesCartPanel(SalesScreen& page, SalesModel& model) : m_model(model)
{
    setObjectName(QStringLiteral("cartColumn"));
    setProperty("variant", QStringLiteral("card"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(10);

    QFrame* status = Kit::frame(QStringLiteral("scanStatusBox"), "panel");
    auto* statusCol = new QVBoxLayout(status);
    statusCol->setContentsMargins(12, 8, 12, 8);
    statusCol->setSpacing(2);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    statusRow->addWidget(Kit::icon(Icons::documentScanner, 18, Tone::Primary));
    statusRow->addWidget(Kit::label(QStringLiteral("Lector físico / Wi-Fi listo"), AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), Tone::Title));
    statusRow->addWidget(Kit::icon(Icons::circle, 10, Tone::Success));
    statusRow->addStretch(1);
    statusCol->addLayout(statusRow);
    m_scanStatus = Kit::label(QString(), AppTheme::font(AppTheme::bodySmallSize), Tone::Secondary);
    m_scanStatus->setObjectName(QStringLiteral("scanStatus"));
    m_scanStatus->setWordWrap(true);
    statusCol->addWidget(m_scanStatus);
    col->addWidget(status);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(Kit::label(QStringLiteral("Venta actual"), AppTheme::titleMedium(), Tone::Title));
    m_cartBadge = Kit::label(QString(), AppTheme::font(AppTheme::labelSmallSize, QFont::Bold), Tone::Primary);
    m_cartBadge->setObjectName(QStringLiteral("cartBadge"));
    m_cartBadge->setProperty("variant", QStringLiteral("pill"));
    head->addWidget(m_cartBadge);
    head->addStretch(1);
    QToolButton* sweep = Kit::iconButton(Icons::cleaning, AppTheme::iconMuted, 20, QStringLiteral("sweepButton"));
    QObject::connect(sweep, &QToolButton::clicked, this, [this] { m_model.sweepCart(); });
    head->addWidget(sweep);
    col->addLayout(head);

    m_cartStack = new QStackedWidget;
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("cartEmpty"));
    auto* emptyCol = new QVBoxLayout(empty);
    emptyCol->addStretch(1);
    emptyCol->addWidget(Kit::icon(Icons::shoppingCart, 56, Tone::Outline), 0, Qt::AlignHCenter);
    emptyCol->addWidget(Kit::label(QStringLiteral("El carrito está vacío"), AppTheme::titleMedium(), Tone::Secondary), 0, Qt::AlignHCenter);
    emptyCol->addWidget(Kit::label(QStringLiteral("Agrega productos desde la izquierda"), AppTheme::font(AppTheme::bodySmallSize), Tone::Hint),
                        0, Qt::AlignHCenter);
    emptyCol->addStretch(1);
    m_lines = new CartList(&model);
    m_lines->setObjectName(QStringLiteral("cartLines"));
    // line is the clicked row, an index into the model's cart as the list model reads it.
    QObject::connect(m_lines, &CartList::buttonClicked, this, [this, &page](int line, CartLineDelegate::Button button) {
        switch (button) {
        case CartLineDelegate::Button::Minus:
            m_model.decrementLine(line);
            break;
        case CartLineDelegate::Button::Quantity: {
            // Kept in a local only so the task counts as used; the handler returns without
            // awaiting the dialog.
            [[maybe_unused]] auto t = page.showQuantityDialog(line);
            break;
        }
        case CartLineDelegate::Button::Plus:
            m_model.incrementLine(line);
            break;
        case CartLineDelegate::Button::Delete:
            m_model.removeLine(line);
            break;
        }
    });
    // The line just scanned or added is in view, however long the cart.
    QObject::connect(&model, &SalesModel::lineAdded, m_lines, [this](int line) { m_lines->showLine(line); });
    // Index 0 is the empty notice and 1 the list; refreshCart picks between them by these indices.
    m_cartStack->addWidget(empty);
    m_cartStack->addWidget(m_lines);
    col->addWidget(m_cartStack, 1);

    col->addWidget(Kit::divider());
    auto* frequentHead = new QHBoxLayout;
    frequentHead->addWidget(Kit::label(QStringLiteral("Productos frecuentes"), AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold), Tone::Title));
    frequentHead->addStretch(1);
    frequentHead->addWidget(Kit::textButton(QStringLiteral("Ver todos")));
    col->addLayout(frequentHead);
    auto* frequentStrip = new QWidget;
    frequentStrip->setObjectName(QStringLiteral("frequentStrip"));
    m_frequentLayout = new QHBoxLayout(frequentStrip);
    m_frequentLayout->setContentsMargins(0, 0, 0, 0);
    m_frequentLayout->setSpacing(8);
    // Fixed height, so the cart list above takes all the space the column has left.
    frequentStrip->setFixedHeight(96);
    col->addWidget(frequentStrip);
}

void SalesCartPanel::refreshScanStatus()
{
    // Text, weight and tone are all set in both branches, since either state may follow the other.
    if (const std::optional<QString> last = m_model.lastScannedCode()) {
        m_scanStatus->setText(QStringLiteral("Último escaneo: ") + *last);
        m_scanStatus->setFont(AppTheme::font(AppTheme::bodySmallSize, QFont::Bold));
        Kit::setTone(m_scanStatus, Tone::Success);
    } else {
        m_scanStatus->setText(QStringLiteral("Escanea códigos en cualquier momento sin hacer clic en buscar."));
        m_scanStatus->setFont(AppTheme::font(AppTheme::bodySmallSize));
        Kit::setTone(m_scanStatus, Tone::Secondary);
    }
}

void SalesCartPanel::refreshCart()
{
    // The badge counts lines, not units: two lines of three each show "2 productos".
    const size_t n = m_model.cart().size();
    m_cartBadge->setText(QString::number(n) + QStringLiteral(" productos"));
    m_cartStack->setCurrentIndex(n == 0 ? 0 : 1);
}

void SalesCartPanel::refreshFrequent()
{
    const std::vector<Producto>& all = m_model.allProducts();
    const size_t n = std::min<size_t>(5, all.size());
    // Only the first five products become tiles; rate 40 and three products give "40#3" followed
    // by each product's id, name and price.
    QString signature = QString::number(m_model.tasa(), 'g', 17) + QLatin1Char('#') + QString::number(n);
    for (size_t i = 0; i < n; ++i)
        signature += QLatin1Char('|') + all[i].id + all[i].nombre + QString::number(all[i].precioDolar, 'g', 17);
    // Same signature means the same tiles, so the existing buttons and their connections are kept
    // rather than rebuilt on every refresh.
    if (signature == m_frequentSignature)
        return;
    m_frequentSignature = signature;
    Kit::clearLayout(m_frequentLayout);
    // An empty product list shows the seeding notice in place of tiles.
    if (n == 0) {
        QLabel* seeding = Kit::label(QStringLiteral("Sembrando catálogo..."), AppTheme::font(AppTheme::bodySmallSize), Tone::Hint);
        seeding->setObjectName(QStringLiteral("frequentEmpty"));
        m_frequentLayout->addWidget(seeding);
        m_frequentLayout->addStretch(1);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const Producto& p = all[i];
        QPushButton* tile = Kit::faceButton(QStringLiteral("frequentTile"));
        tile->setProperty("variant", QStringLiteral("tile"));
        // Ignored width with stretch 1 makes the tiles share the strip equally whatever their text
        // widths.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        auto* v = new QVBoxLayout(tile);
        v->setContentsMargins(6, 8, 6, 8);
        v->setSpacing(2);
        v->addWidget(Kit::icon(Icons::ofKind(SalesModel::productKind(p.nombre)), 22, Tone::Primary), 0, Qt::AlignHCenter);
        QLabel* name = Kit::elidedLabel(p.nombre, AppTheme::font(AppTheme::labelSmallSize, QFont::DemiBold), Tone::Title);
        name->setObjectName(QStringLiteral("tileName"));
        name->setAlignment(Qt::AlignCenter);
        v->addWidget(name);
        QLabel* price = Kit::label(formatBs(p.precioDolar * m_model.tasa()), AppTheme::font(AppTheme::labelSmallSize, QFont::Bold), Tone::Primary);
        price->setObjectName(QStringLiteral("tilePrice"));
        price->setAlignment(Qt::AlignCenter);
        // A price wider than the tile goes on two lines ("Bs." over the figure), never cut.
        price->setWordWrap(true);
        v->addWidget(price);
        Kit::letClicksThrough(tile);
        // Captures the slot index and id instead of a reference: the list may be reloaded before a
        // click, and a slot now holding another product, or gone, makes the click do nothing.
        QObject::connect(tile, &QPushButton::clicked, this, [this, index = i, id = p.id] {
            // The tile adds the loaded object it stands for.
            const std::vector<Producto>& list = m_model.allProducts();
            if (index < list.size() && list[index].id == id)
                m_model.addProductoToCart(list[index]);
        });
        m_frequentLayout->addWidget(tile, 1);
    }
}
