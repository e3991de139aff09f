#include "screens/sales/sales_screen.h"

#include "core/log.h"
#include "core/money.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_result_list.h"
#include "screens/sales/sales_screen_services.h"
#include "screens/sales/sales_style.h"
#include "theme/app_theme.h"
#include "widgets/key_router.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVariantAnimation>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>

namespace {

QString cssColor(QRgb rgb) { return AppTheme::css(rgb); }

QLabel* makeLabel(const QString& text, const QFont& font, QRgb color, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(cssColor(color)));
    return label;
}

QLabel* makeIcon(char32_t glyph, int size, QRgb color, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(AppTheme::icon(glyph));
    label->setFont(AppTheme::iconFont(size));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(cssColor(color)));
    return label;
}

void setLabelColor(QLabel* label, QRgb color)
{
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(cssColor(color)));
}

QIcon glyphIcon(char32_t glyph, QRgb color, int size)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(AppTheme::iconFont(size));
    painter.setPen(AppTheme::color(color));
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, AppTheme::icon(glyph));
    return QIcon(pixmap);
}

// A small text badge (the "F2" at the end of the header search field).
QIcon badgeIcon(const QString& text)
{
    const QFont font = AppTheme::font(10, QFont::Bold);
    const int w = QFontMetrics(font).horizontalAdvance(text) + 10;
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(w, 18) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(AppTheme::color(AppTheme::background));
    painter.setPen(AppTheme::color(AppTheme::outline));
    painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, 17), 4, 4);
    painter.setFont(font);
    painter.setPen(AppTheme::color(AppTheme::iconMuted));
    painter.drawText(QRect(0, 0, w, 18), Qt::AlignCenter, text);
    return QIcon(pixmap);
}

QFrame* makeCard(const QString& name, QWidget* parent = nullptr)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                             .arg(name, cssColor(AppTheme::surface), cssColor(AppTheme::outline))
                             .arg(AppTheme::cardRadius));
    return frame;
}

QFrame* makeDivider(QWidget* parent = nullptr)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(cssColor(AppTheme::outline)));
    return line;
}

// A push button whose face is a layout of labels (sized by that layout); the labels let clicks through.
class FaceButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint(); }
};

// A label that cuts its text with an ellipsis to the width it gets.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString& text, QWidget* parent = nullptr) : QLabel(parent), m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(QString());
        QLabel::setText(text);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width())));
    }

private:
    QString m_full;
};

QLabel* makeElided(const QString& text, const QFont& font, QRgb color)
{
    auto* label = new ElidedLabel(text);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(cssColor(color)));
    return label;
}

QPushButton* makeFaceButton(const QString& name, QWidget* parent = nullptr)
{
    auto* button = new FaceButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void letClicksThrough(QWidget* face)
{
    for (QWidget* child : face->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPushButton* makeTextButton(const QString& text, QRgb color, QWidget* parent = nullptr)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 4px 6px; "
                                         "font-weight: bold; } QPushButton:hover { background: %2; }")
                              .arg(cssColor(color), cssColor(AppTheme::selectedItemBackground)));
    return button;
}

QToolButton* makeIconButton(char32_t glyph, QRgb color, int size, const QString& name, QWidget* parent = nullptr)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(glyphIcon(glyph, color, size));
    button->setIconSize(QSize(size, size));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 8px; padding: 4px; background: transparent; }"
                                         "QToolButton:hover { background: %1; }")
                              .arg(cssColor(AppTheme::background)));
    return button;
}

// A line edit with a fixed text before the typed one ("$ ", "Bs ").
class PrefixedLineEdit : public QLineEdit {
public:
    explicit PrefixedLineEdit(QWidget* parent = nullptr) : QLineEdit(parent), m_prefix(new QLabel(this))
    {
        m_prefix->setTextFormat(Qt::PlainText);
        m_prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_prefix->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; font-weight: bold;")
                                    .arg(cssColor(AppTheme::iconMuted)));
        setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    void setPrefix(const QString& prefix)
    {
        if (prefix == m_prefix->text())
            return;
        m_prefix->setText(prefix);
        m_prefix->adjustSize();
        setTextMargins(m_prefix->width() + 2, 0, 0, 0);
        placePrefix();
    }
    QString prefix() const { return m_prefix->text(); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLineEdit::resizeEvent(event);
        placePrefix();
    }

private:
    void placePrefix() { m_prefix->move(12, (height() - m_prefix->height()) / 2); }
    QLabel* m_prefix;
};

// A dialog closed by a click outside it (and by Escape), centred over its anchor's window.
class PopupDialog : public QDialog {
public:
    PopupDialog(QWidget* anchor, const QString& name, bool dark) : QDialog(anchor, Qt::Popup | Qt::FramelessWindowHint)
    {
        setObjectName(name);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                          .arg(name, cssColor(dark ? AppTheme::darkBackground : AppTheme::surface),
                               cssColor(dark ? AppTheme::darkSurface : AppTheme::outline)));
    }
    void openCentered(QWidget* anchor)
    {
        adjustSize();
        const QRect area = anchor->window()->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
        show();
        activateWindow();
    }
};

bool noDialogOpen() { return !QApplication::activePopupWidget() && !QApplication::activeModalWidget(); }

// Client entries: the name in bold and "RIF: " + id, a thin divider under each.
class TwoLineDelegate : public QStyledItemDelegate {
public:
    static constexpr int kSecondLineRole = Qt::UserRole + 1;
    static constexpr int kGlyphRole = Qt::UserRole + 2;   // optional icon glyph (char32_t)
    static constexpr int kColorRole = Qt::UserRole + 3;   // icon or heading colour
    static constexpr int kHeadingRole = Qt::UserRole + 4; // a group heading row
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(option.rect.width(), index.data(kHeadingRole).toBool() ? 34 : 52);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(r, AppTheme::color(AppTheme::background));
        const QColor accent = index.data(kColorRole).isValid() ? QColor::fromRgba(index.data(kColorRole).toUInt())
                                                                : AppTheme::color(AppTheme::primary);
        if (index.data(kHeadingRole).toBool()) {
            painter->setFont(AppTheme::font(AppTheme::labelSmallSize, QFont::Bold));
            painter->setPen(accent);
            painter->drawText(r.adjusted(12, 8, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        int left = r.left() + 12;
        if (index.data(kGlyphRole).isValid()) {
            painter->setFont(AppTheme::iconFont(22));
            painter->setPen(accent);
            painter->drawText(QRect(left, r.top(), 24, r.height()), Qt::AlignCenter,
                              AppTheme::icon(char32_t(index.data(kGlyphRole).toUInt())));
            left += 34;
        }
        const int width = r.right() - 12 - left;
        const QFont bold = AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold);
        painter->setFont(bold);
        painter->setPen(AppTheme::color(AppTheme::textTitle));
        painter->drawText(QRect(left, r.top() + 7, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(bold).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        const QFont small = AppTheme::font(AppTheme::bodySmallSize);
        painter->setFont(small);
        painter->setPen(AppTheme::color(AppTheme::textBodySecondary));
        painter->drawText(QRect(left, r.top() + 27, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(small).elidedText(index.data(kSecondLineRole).toString(), Qt::ElideRight, width));
        painter->setPen(AppTheme::color(AppTheme::outline));
        painter->drawLine(r.left() + 12, r.bottom(), r.right() - 12, r.bottom());
        painter->restore();
    }
};

QListWidget* makeEntryList(const QString& name, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setItemDelegate(new TwoLineDelegate(list));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setMouseTracking(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; }"));
    return list;
}

}  // namespace

// ====================================================================== state

class SalesScreenState : public QObject {
public:
    SalesScreenState(SalesScreen* q, bool standalone, std::function<void()> onVerInventario,
                     ValueNotifier<int>* activeIndexNotifier, SalesScreenServices& services);
    ~SalesScreenState() override;

    void build();
    QWidget* buildHeader();
    QWidget* buildLeftColumn();
    QWidget* buildMiddleColumn();
    QWidget* buildRightColumn();
    QWidget* buildPaymentCard();
    QWidget* buildBuyerCard();
    QPushButton* buildMethodTile(const QString& metodo, char32_t glyph);
    void bindKeys();

    void refresh();
    void refreshHeader();
    void refreshCart();
    void refreshFrequent();
    void refreshPayment();
    void refreshExtraLines();
    void applyWidthRules();
    void watchWindow();
    void listenActiveIndex(ValueNotifier<int>* notifier);
    void onActiveIndexChanged();
    void onFocusRequested(SalesFocus field);
    void handleEscape();
    void handleF12();
    void startCheckout();
    void verTodosLosProductos();
    void syncSearchFields(const QString& text);

    SalesScreen* q;
    bool standalone;
    std::function<void()> onVerInventario;
    ValueNotifier<int>* activeIndexNotifier = nullptr;
    QMetaObject::Connection activeIndexConnection;
    QMetaObject::Connection tasaConnection;
    QMetaObject::Connection onlineConnection;
    SalesScreenServices& services;
    SalesModel model;
    QPointer<QWidget> watchedWindow;
    bool firstShown = false;
    bool checkoutRunning = false;

    // Header
    QLabel* title = nullptr;
    QWidget* storeChip = nullptr;
    QLineEdit* headerSearch = nullptr;
    QLabel* connectionDot = nullptr;
    QLabel* connectionText = nullptr;
    QToolButton* bell = nullptr;
    QLabel* bellBadge = nullptr;
    QPushButton* userChip = nullptr;
    QLabel* userName = nullptr;
    QLabel* userArrow = nullptr;

    // Left
    QPushButton* scanBox = nullptr;
    QLabel* scanBoxText = nullptr;
    QPushButton* wifiButton = nullptr;
    QLineEdit* leftSearch = nullptr;
    QStackedWidget* resultsStack = nullptr;
    QWidget* loadingPage = nullptr;
    QLabel* noResults = nullptr;
    ProductResultList* results = nullptr;

    // Middle
    QLabel* scanStatus = nullptr;
    QLabel* cartBadge = nullptr;
    QToolButton* sweepButton = nullptr;
    QStackedWidget* cartStack = nullptr;
    QWidget* cartLines = nullptr;
    QVBoxLayout* cartLinesLayout = nullptr;
    QWidget* frequentStrip = nullptr;
    QHBoxLayout* frequentLayout = nullptr;
    QString cartSignature;
    QString frequentSignature;

    // Right
    QLabel* totalBs = nullptr;
    QLabel* totalUsd = nullptr;
    QLabel* subtotalValue = nullptr;
    QLabel* ivaValue = nullptr;
    QLabel* totalRowValue = nullptr;
    std::vector<std::pair<QString, QPushButton*>> methodTiles;
    QPushButton* usdButton = nullptr;
    QPushButton* bsButton = nullptr;
    PrefixedLineEdit* efectivoField = nullptr;
    QWidget* chipsRow = nullptr;
    QHBoxLayout* chipsLayout = nullptr;
    QString chipsSignature;
    PrefixedLineEdit* pagoMovilField = nullptr;
    QWidget* extraLinesBox = nullptr;
    QVBoxLayout* extraLinesLayout = nullptr;
    std::vector<PrefixedLineEdit*> extraFields;
    QPushButton* addExtraButton = nullptr;
    QLabel* tasaUsada = nullptr;
    QFrame* changeBox = nullptr;
    QLabel* changeLabel = nullptr;
    QLabel* changeUsd = nullptr;
    QLabel* changeAmount = nullptr;
    QLineEdit* buyerName = nullptr;
    QLineEdit* buyerRif = nullptr;
    QWidget* phoneRow = nullptr;
    QLineEdit* buyerPhone = nullptr;
    QPushButton* notaLink = nullptr;
    QWidget* notaBox = nullptr;
    QLineEdit* notaField = nullptr;
    QLabel* footer = nullptr;
};

SalesScreenState::SalesScreenState(SalesScreen* q, bool standalone, std::function<void()> onVerInventario,
                                   ValueNotifier<int>* activeIndexNotifier, SalesScreenServices& services)
    : QObject(q), q(q), standalone(standalone), onVerInventario(std::move(onVerInventario)), services(services)
{
    Q_UNUSED(activeIndexNotifier);
}

SalesScreenState::~SalesScreenState()
{
    QObject::disconnect(tasaConnection);
    QObject::disconnect(activeIndexConnection);
    QObject::disconnect(onlineConnection);
}

// ---------------------------------------------------------------------- layout

void SalesScreenState::build()
{
    q->setObjectName(QStringLiteral("salesScreen"));
    q->setFocusPolicy(Qt::StrongFocus);
    q->setAttribute(Qt::WA_StyledBackground);
    q->setStyleSheet(QStringLiteral("#salesScreen { background: %1; }").arg(cssColor(AppTheme::background)));

    auto* root = new QVBoxLayout(q);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildHeader());
    root->addWidget(makeDivider());

    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(16);
    QWidget* left = buildLeftColumn();
    QWidget* middle = buildMiddleColumn();
    QWidget* right = buildRightColumn();
    for (QWidget* column : {left, middle, right})
        column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    columns->addWidget(left, 3);
    columns->addWidget(middle, 4);
    columns->addWidget(right, 3);
    root->addLayout(columns, 1);
}

QWidget* SalesScreenState::buildHeader()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("salesHeader"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#salesHeader { background: %1; }").arg(cssColor(AppTheme::surface)));
    bar->setFixedHeight(64);
    // The width rules hide items on narrow windows; the bar itself never holds the window wide.
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(14);

    title = makeLabel(QStringLiteral("Punto de Venta"), AppTheme::titleLarge(), AppTheme::textTitle);
    title->setObjectName(QStringLiteral("salesTitle"));
    row->addWidget(title);

    auto* chip = new QFrame;
    chip->setObjectName(QStringLiteral("storeChip"));
    chip->setStyleSheet(QStringLiteral("#storeChip { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(cssColor(AppTheme::background), cssColor(AppTheme::outline)));
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(10, 6, 8, 6);
    chipRow->setSpacing(6);
    chipRow->addWidget(makeIcon(Icons::storefront, 18, AppTheme::primary));
    chipRow->addWidget(makeLabel(QStringLiteral("Bodega Principal"), AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold),
                                 AppTheme::textBody));
    chipRow->addWidget(makeIcon(Icons::arrowDropDown, 18, AppTheme::iconMuted));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    storeChip = chip;
    row->addWidget(chip, 0, Qt::AlignVCenter);
    row->addStretch(1);

    headerSearch = new QLineEdit;
    headerSearch->setObjectName(QStringLiteral("headerSearch"));
    headerSearch->setPlaceholderText(QStringLiteral("Buscar..."));
    headerSearch->addAction(glyphIcon(Icons::search, AppTheme::textHint, 18), QLineEdit::LeadingPosition);
    headerSearch->addAction(badgeIcon(QStringLiteral("F2")), QLineEdit::TrailingPosition);
    headerSearch->setMaximumWidth(240);
    headerSearch->setMinimumWidth(140);
    headerSearch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(headerSearch, 1);

    auto* connection = new QWidget;
    auto* connectionRow = new QHBoxLayout(connection);
    connectionRow->setContentsMargins(0, 0, 0, 0);
    connectionRow->setSpacing(6);
    connectionDot = makeIcon(Icons::circle, 10, SalesColors::orange);
    connectionDot->setObjectName(QStringLiteral("connectionDot"));
    connectionText = makeLabel(QString(), AppTheme::font(AppTheme::bodyMediumSize, QFont::Medium), AppTheme::textBodySecondary);
    connectionText->setObjectName(QStringLiteral("connectionText"));
    connectionRow->addWidget(connectionDot);
    connectionRow->addWidget(connectionText);
    row->addWidget(connection);

    bell = makeIconButton(Icons::notifications, AppTheme::textBodySecondary, 24, QStringLiteral("stockBell"));
    bell->setFixedSize(40, 40);
    bellBadge = new QLabel(bell);
    bellBadge->setObjectName(QStringLiteral("stockBadge"));
    bellBadge->setTextFormat(Qt::PlainText);
    bellBadge->setAlignment(Qt::AlignCenter);
    bellBadge->setFont(AppTheme::font(10, QFont::Bold));
    bellBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    bellBadge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 9px; padding: 0 4px;")
                                 .arg(cssColor(AppTheme::error)));
    QObject::connect(bell, &QToolButton::clicked, q, [this] { q->showNotificationsDialog(); });
    row->addWidget(bell);

    userChip = makeFaceButton(QStringLiteral("userChip"));
    userChip->setStyleSheet(QStringLiteral("#userChip { background: transparent; border: none; border-radius: 10px; padding: 0; }"
                                           "#userChip:hover { background: %1; }")
                                .arg(cssColor(AppTheme::background)));
    auto* userRow = new QHBoxLayout(userChip);
    userRow->setContentsMargins(4, 2, 4, 2);
    userRow->setSpacing(8);
    auto* avatar = makeLabel(QStringLiteral("AD"), AppTheme::font(AppTheme::bodySmallSize, QFont::Bold), AppTheme::onPrimary);
    avatar->setFixedSize(34, 34);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 17px;").arg(cssColor(AppTheme::primary)));
    userRow->addWidget(avatar);
    userName = makeLabel(QStringLiteral("Administrador"), AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), AppTheme::textTitle);
    userName->setObjectName(QStringLiteral("userName"));
    userRow->addWidget(userName);
    userArrow = makeIcon(Icons::arrowDropDown, 18, AppTheme::iconMuted);
    userRow->addWidget(userArrow);
    letClicksThrough(userChip);
    QObject::connect(userChip, &QPushButton::clicked, q, [this] { q->showSessionInfoModal(); });
    row->addWidget(userChip);
    return bar;
}

QWidget* SalesScreenState::buildLeftColumn()
{
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    QFrame* scanCard = makeCard(QStringLiteral("scanCard"));
    auto* scan = new QVBoxLayout(scanCard);
    scan->setContentsMargins(14, 12, 14, 12);
    scan->setSpacing(6);
    scan->addWidget(makeLabel(QStringLiteral("Escanear código de barras"), AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold),
                              AppTheme::textTitle));
    QLabel* hint = makeLabel(QStringLiteral("Escanea con lector USB físico o usa la cámara integrada."),
                             AppTheme::font(AppTheme::bodySmallSize), AppTheme::textBodySecondary);
    hint->setWordWrap(true);
    scan->addWidget(hint);
    scanBox = makeFaceButton(QStringLiteral("scanBox"));
    scanBox->setStyleSheet(QStringLiteral("#scanBox { background: %1; border: 1px dashed %2; border-radius: 10px; padding: 10px; }"
                                          "#scanBox:hover { background: %3; }")
                               .arg(cssColor(AppTheme::background), cssColor(AppTheme::primary),
                                    cssColor(AppTheme::selectedItemBackground)));
    auto* scanRow = new QHBoxLayout(scanBox);
    scanRow->setContentsMargins(10, 8, 10, 8);
    scanRow->addWidget(makeIcon(Icons::qrScanner, 20, AppTheme::primary));
    scanBoxText = makeLabel(QString(), AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), AppTheme::primary);
    scanBoxText->setObjectName(QStringLiteral("scanBoxText"));
    scanRow->addWidget(scanBoxText, 1);
    letClicksThrough(scanBox);
    scanBox->setMinimumHeight(42);
    QObject::connect(scanBox, &QPushButton::clicked, q, [this] { services.triggerCameraScanner(*q); });
    scan->addWidget(scanBox);
    col->addWidget(scanCard);

    wifiButton = new QPushButton;
    wifiButton->setObjectName(QStringLiteral("wifiButton"));
    wifiButton->setCursor(Qt::PointingHandCursor);
    wifiButton->setFocusPolicy(Qt::NoFocus);
    QObject::connect(wifiButton, &QPushButton::clicked, q, [this] {
        services.triggerWifiScanner(*q);
        refreshHeader();
    });
    col->addWidget(wifiButton);

    QLabel* manual = makeLabel(QStringLiteral("o buscar manualmente"), AppTheme::font(AppTheme::bodySmallSize), AppTheme::textHint);
    manual->setAlignment(Qt::AlignCenter);
    col->addWidget(manual);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    leftSearch = new QLineEdit;
    leftSearch->setObjectName(QStringLiteral("leftSearch"));
    leftSearch->setPlaceholderText(QStringLiteral("Buscar por nombre o código"));
    leftSearch->addAction(glyphIcon(Icons::search, AppTheme::textHint, 18), QLineEdit::LeadingPosition);
    searchRow->addWidget(leftSearch, 1);
    QToolButton* filter = makeIconButton(Icons::filterList, AppTheme::textBodySecondary, 20, QStringLiteral("filterButton"));
    filter->setFixedSize(38, 38);
    searchRow->addWidget(filter);
    col->addLayout(searchRow);

    col->addWidget(makeLabel(QStringLiteral("Resultados de búsqueda"), AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold),
                             AppTheme::textBodySecondary));

    resultsStack = new QStackedWidget;
    loadingPage = new QWidget;
    loadingPage->setObjectName(QStringLiteral("resultsLoading"));
    auto* loadingCol = new QVBoxLayout(loadingPage);
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 4);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                      "QProgressBar::chunk { background: %2; }")
                           .arg(cssColor(AppTheme::outline), cssColor(AppTheme::primary)));
    loadingCol->addStretch(1);
    loadingCol->addWidget(bar, 0, Qt::AlignHCenter);
    loadingCol->addStretch(2);
    noResults = makeLabel(QStringLiteral("No se encontraron productos."), AppTheme::font(AppTheme::bodyMediumSize), AppTheme::textHint);
    noResults->setObjectName(QStringLiteral("noResults"));
    noResults->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    noResults->setContentsMargins(0, 24, 0, 0);
    results = new ProductResultList(&model);
    results->setObjectName(QStringLiteral("resultList"));
    QObject::connect(results, &ProductResultList::addRequested, q, [this](int row) {
        if (row >= 0 && row < model.filteredCount())
            model.addProductoToCart(model.filteredAt(row));
    });
    resultsStack->addWidget(loadingPage);
    resultsStack->addWidget(noResults);
    resultsStack->addWidget(results);
    col->addWidget(resultsStack, 1);

    QPushButton* verTodos = makeTextButton(QStringLiteral("Ver todos los productos"), AppTheme::primary);
    verTodos->setObjectName(QStringLiteral("verTodosProductos"));
    verTodos->setIcon(glyphIcon(Icons::arrowForward, AppTheme::primary, 16));
    verTodos->setLayoutDirection(Qt::RightToLeft);
    QObject::connect(verTodos, &QPushButton::clicked, q, [this] { verTodosLosProductos(); });
    col->addWidget(verTodos, 0, Qt::AlignLeft);
    return column;
}

QWidget* SalesScreenState::buildMiddleColumn()
{
    QFrame* column = makeCard(QStringLiteral("cartColumn"));
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(10);

    auto* status = new QFrame;
    status->setObjectName(QStringLiteral("scanStatusBox"));
    status->setStyleSheet(QStringLiteral("#scanStatusBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                              .arg(cssColor(AppTheme::background), cssColor(AppTheme::outline)));
    auto* statusCol = new QVBoxLayout(status);
    statusCol->setContentsMargins(12, 8, 12, 8);
    statusCol->setSpacing(2);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    statusRow->addWidget(makeIcon(Icons::documentScanner, 18, AppTheme::primary));
    statusRow->addWidget(makeLabel(QStringLiteral("Lector físico / Wi-Fi listo"), AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold),
                                   AppTheme::textTitle));
    statusRow->addWidget(makeIcon(Icons::circle, 10, SalesColors::green));
    statusRow->addStretch(1);
    statusCol->addLayout(statusRow);
    scanStatus = makeLabel(QString(), AppTheme::font(AppTheme::bodySmallSize), AppTheme::textBodySecondary);
    scanStatus->setObjectName(QStringLiteral("scanStatus"));
    scanStatus->setWordWrap(true);
    statusCol->addWidget(scanStatus);
    col->addWidget(status);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(makeLabel(QStringLiteral("Venta actual"), AppTheme::titleMedium(), AppTheme::textTitle));
    cartBadge = makeLabel(QString(), AppTheme::font(AppTheme::labelSmallSize, QFont::Bold), AppTheme::primary);
    cartBadge->setObjectName(QStringLiteral("cartBadge"));
    cartBadge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                                 .arg(cssColor(AppTheme::primary), cssColor(AppTheme::selectedItemBackground)));
    head->addWidget(cartBadge);
    head->addStretch(1);
    sweepButton = makeIconButton(Icons::cleaning, AppTheme::iconMuted, 20, QStringLiteral("sweepButton"));
    QObject::connect(sweepButton, &QToolButton::clicked, q, [this] { model.sweepCart(); });
    head->addWidget(sweepButton);
    col->addLayout(head);

    cartStack = new QStackedWidget;
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("cartEmpty"));
    auto* emptyCol = new QVBoxLayout(empty);
    emptyCol->addStretch(1);
    emptyCol->addWidget(makeIcon(Icons::shoppingCart, 56, AppTheme::outline), 0, Qt::AlignHCenter);
    QLabel* emptyTitle = makeLabel(QStringLiteral("El carrito está vacío"), AppTheme::titleMedium(), AppTheme::textBodySecondary);
    emptyCol->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    emptyCol->addWidget(makeLabel(QStringLiteral("Agrega productos desde la izquierda"), AppTheme::font(AppTheme::bodySmallSize),
                                  AppTheme::textHint),
                        0, Qt::AlignHCenter);
    emptyCol->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    cartLines = new QWidget;
    cartLines->setObjectName(QStringLiteral("cartLines"));
    cartLines->setStyleSheet(QStringLiteral("#cartLines { background: transparent; }"));
    cartLinesLayout = new QVBoxLayout(cartLines);
    cartLinesLayout->setContentsMargins(0, 0, 4, 0);
    cartLinesLayout->setSpacing(8);
    cartLinesLayout->addStretch(1);
    scroll->setWidget(cartLines);
    scroll->viewport()->setAutoFillBackground(false);
    cartStack->addWidget(empty);
    cartStack->addWidget(scroll);
    col->addWidget(cartStack, 1);

    col->addWidget(makeDivider());
    auto* frequentHead = new QHBoxLayout;
    frequentHead->addWidget(makeLabel(QStringLiteral("Productos frecuentes"), AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold),
                                      AppTheme::textTitle));
    frequentHead->addStretch(1);
    frequentHead->addWidget(makeTextButton(QStringLiteral("Ver todos"), AppTheme::primary));
    col->addLayout(frequentHead);
    frequentStrip = new QWidget;
    frequentStrip->setObjectName(QStringLiteral("frequentStrip"));
    frequentLayout = new QHBoxLayout(frequentStrip);
    frequentLayout->setContentsMargins(0, 0, 0, 0);
    frequentLayout->setSpacing(8);
    frequentStrip->setFixedHeight(96);
    col->addWidget(frequentStrip);
    return column;
}

namespace {

constexpr int kTileLookMs = 200;

QColor mixColor(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

void setTileLook(QPushButton* tile, const QColor& background, const QColor& border, int width)
{
    tile->setStyleSheet(QStringLiteral("#%1 { background: %2; border: %3px solid %4; border-radius: 10px; text-align: left; }"
                                       "#%1:hover { border-color: %5; }")
                            .arg(tile->objectName(), cssColor(background.rgb()))
                            .arg(width)
                            .arg(cssColor(border.rgb()), cssColor(AppTheme::primary)));
}

// Moves a payment tile to its selected or plain look over the given time.
void animateTileLook(QPushButton* tile, bool selected, int durationMs)
{
    const QColor plainBackground(AppTheme::surface), plainBorder(AppTheme::outline);
    const QColor selectedBackground(AppTheme::selectedItemBackground), selectedBorder(AppTheme::primary);
    const QColor toBackground = selected ? selectedBackground : plainBackground;
    const QColor toBorder = selected ? selectedBorder : plainBorder;
    const int width = selected ? 2 : 1;
    if (auto* running = tile->findChild<QVariantAnimation*>(QStringLiteral("tileLook")))
        delete running;
    if (durationMs <= 0) {
        setTileLook(tile, toBackground, toBorder, width);
        return;
    }
    const QColor fromBackground = selected ? plainBackground : selectedBackground;
    const QColor fromBorder = selected ? plainBorder : selectedBorder;
    auto* animation = new QVariantAnimation(tile);
    animation->setObjectName(QStringLiteral("tileLook"));
    animation->setDuration(durationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, tile, [=](const QVariant& value) {
        const double t = value.toDouble();
        setTileLook(tile, mixColor(fromBackground, toBackground, t), mixColor(fromBorder, toBorder, t), width);
    });
    setTileLook(tile, fromBackground, fromBorder, width);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

QPushButton* SalesScreenState::buildMethodTile(const QString& metodo, char32_t glyph)
{
    QPushButton* tile = makeFaceButton(QStringLiteral("metodo_%1").arg(methodTiles.size()));
    tile->setProperty("metodo", metodo);
    tile->setMinimumHeight(44);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(makeIcon(glyph, 20, AppTheme::primary));
    QLabel* text = makeElided(metodo, AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), AppTheme::textTitle);
    row->addWidget(text, 1);
    QLabel* check = makeIcon(Icons::checkCircle, 16, AppTheme::primary);
    check->setObjectName(QStringLiteral("check"));
    row->addWidget(check, 0, Qt::AlignTop | Qt::AlignRight);
    letClicksThrough(tile);
    QObject::connect(tile, &QPushButton::clicked, q, [this, metodo] { model.selectMetodo(metodo); });
    methodTiles.emplace_back(metodo, tile);
    return tile;
}

QWidget* SalesScreenState::buildPaymentCard()
{
    QFrame* card = makeCard(QStringLiteral("calculatorCard"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);
    col->addWidget(makeLabel(QStringLiteral("Calculadora Multimoneda"), AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold),
                             AppTheme::textTitle));
    const QFont rowFont = AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold);

    auto* cashRow = new QHBoxLayout;
    cashRow->setSpacing(8);
    QLabel* cashLabel = makeLabel(QStringLiteral("Efectivo:"), rowFont, AppTheme::textBody);
    cashLabel->setMinimumWidth(60);
    cashRow->addWidget(cashLabel);
    auto* toggle = new QFrame;
    toggle->setObjectName(QStringLiteral("currencyToggle"));
    toggle->setStyleSheet(QStringLiteral("#currencyToggle { background: %1; border-radius: 8px; }").arg(cssColor(AppTheme::background)));
    auto* toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(2, 2, 2, 2);
    toggleRow->setSpacing(2);
    usdButton = new QPushButton(SalesModel::kUsd);
    usdButton->setObjectName(QStringLiteral("currencyUsd"));
    bsButton = new QPushButton(SalesModel::kBs);
    bsButton->setObjectName(QStringLiteral("currencyBs"));
    for (QPushButton* b : {usdButton, bsButton}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(30);
        toggleRow->addWidget(b);
    }
    QObject::connect(usdButton, &QPushButton::clicked, q, [this] { model.selectCurrency(SalesModel::kUsd); });
    QObject::connect(bsButton, &QPushButton::clicked, q, [this] { model.selectCurrency(SalesModel::kBs); });
    cashRow->addWidget(toggle);
    efectivoField = new PrefixedLineEdit;
    efectivoField->setObjectName(QStringLiteral("efectivoField"));
    efectivoField->setMinimumWidth(60);
    QObject::connect(efectivoField, &QLineEdit::textEdited, q, [this](const QString& t) { model.setEfectivoText(t); });
    cashRow->addWidget(efectivoField, 1);
    col->addLayout(cashRow);

    chipsRow = new QWidget;
    chipsRow->setObjectName(QStringLiteral("quickCashChips"));
    chipsLayout = new QHBoxLayout(chipsRow);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    chipsLayout->setSpacing(4);
    col->addWidget(chipsRow);

    auto* pmRow = new QHBoxLayout;
    pmRow->setSpacing(8);
    pmRow->addWidget(makeLabel(QStringLiteral("Pago Móvil (Bs):"), rowFont, AppTheme::textBody));
    pagoMovilField = new PrefixedLineEdit;
    pagoMovilField->setObjectName(QStringLiteral("pagoMovilField"));
    pagoMovilField->setMinimumWidth(60);
    pagoMovilField->setPrefix(QStringLiteral("Bs "));
    QObject::connect(pagoMovilField, &QLineEdit::textEdited, q, [this](const QString& t) { model.setPagoMovilText(t); });
    pmRow->addWidget(pagoMovilField, 1);
    col->addLayout(pmRow);

    extraLinesBox = new QWidget;
    extraLinesLayout = new QVBoxLayout(extraLinesBox);
    extraLinesLayout->setContentsMargins(0, 0, 0, 0);
    extraLinesLayout->setSpacing(8);
    col->addWidget(extraLinesBox);

    addExtraButton = makeTextButton(QStringLiteral("Agregar Banco/Pago Móvil"), AppTheme::primary);
    addExtraButton->setObjectName(QStringLiteral("addExtraLine"));
    addExtraButton->setIcon(glyphIcon(Icons::addCircleOutline, AppTheme::primary, 16));
    QObject::connect(addExtraButton, &QPushButton::clicked, q, [this] { model.addExtraLine(); });
    col->addWidget(addExtraButton, 0, Qt::AlignLeft);

    auto* tasaRow = new QHBoxLayout;
    tasaRow->addWidget(makeLabel(QStringLiteral("Tasa BCV Usada:"), rowFont, AppTheme::textBodySecondary));
    tasaRow->addStretch(1);
    tasaUsada = makeLabel(QString(), AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), AppTheme::textTitle);
    tasaUsada->setObjectName(QStringLiteral("tasaUsada"));
    tasaRow->addWidget(tasaUsada);
    col->addLayout(tasaRow);

    changeBox = new QFrame;
    changeBox->setObjectName(QStringLiteral("changeBox"));
    auto* changeCol = new QVBoxLayout(changeBox);
    changeCol->setContentsMargins(12, 10, 12, 10);
    changeCol->setSpacing(2);
    changeLabel = makeLabel(QString(), AppTheme::font(AppTheme::labelSmallSize, QFont::Bold), AppTheme::iconMuted);
    changeLabel->setObjectName(QStringLiteral("changeLabel"));
    changeUsd = makeLabel(QString(), AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), SalesColors::green);
    changeUsd->setObjectName(QStringLiteral("changeUsd"));
    changeAmount = makeLabel(QString(), AppTheme::headlineMedium(), AppTheme::iconMuted);
    changeAmount->setObjectName(QStringLiteral("changeAmount"));
    changeCol->addWidget(changeLabel);
    changeCol->addWidget(changeUsd);
    changeCol->addWidget(changeAmount);
    col->addWidget(changeBox);
    return card;
}

QWidget* SalesScreenState::buildBuyerCard()
{
    QFrame* card = makeCard(QStringLiteral("buyerCard"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    QLabel* buyerTitle = makeLabel(QStringLiteral("Datos del Cliente / Facturación"), AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold),
                                   AppTheme::textTitle);
    buyerTitle->setWordWrap(true);
    head->addWidget(buyerTitle, 1);
    QPushButton* buscar = makeTextButton(QStringLiteral("Buscar"), AppTheme::primary);
    buscar->setObjectName(QStringLiteral("buscarCliente"));
    buscar->setIcon(glyphIcon(Icons::personSearch, AppTheme::primary, 16));
    QObject::connect(buscar, &QPushButton::clicked, q, [this] { [[maybe_unused]] auto t = q->showSearchClientDialog(); });
    head->addWidget(buscar);
    col->addLayout(head);

    const QFont rowFont = AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold);
    auto field = [&](const QString& label, const QString& hint, const QString& name, QWidget** rowOut) {
        auto* row = new QWidget;
        auto* r = new QVBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(4);
        r->addWidget(makeLabel(label, rowFont, AppTheme::textBodySecondary));
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        r->addWidget(edit);
        col->addWidget(row);
        if (rowOut)
            *rowOut = row;
        return edit;
    };
    buyerName = field(QStringLiteral("Razón Social:"), SalesModel::kDefaultBuyerName, QStringLiteral("buyerName"), nullptr);
    buyerRif = field(QStringLiteral("RIF / C.I.:"), SalesModel::kDefaultBuyerRif, QStringLiteral("buyerRif"), nullptr);
    buyerPhone = field(QStringLiteral("Teléfono:"), QStringLiteral("Ej. +584121234567"), QStringLiteral("buyerPhone"), &phoneRow);
    buyerPhone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    QObject::connect(buyerName, &QLineEdit::textEdited, q, [this](const QString& t) { model.setBuyerName(t); });
    QObject::connect(buyerRif, &QLineEdit::textEdited, q, [this](const QString& t) { model.setBuyerRif(t); });
    QObject::connect(buyerPhone, &QLineEdit::textEdited, q, [this](const QString& t) { model.setBuyerPhone(t); });
    return card;
}

QWidget* SalesScreenState::buildRightColumn()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("paymentColumn"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("paymentContent"));
    content->setStyleSheet(QStringLiteral("#paymentContent { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 6, 0);
    col->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->addWidget(makeLabel(QStringLiteral("Resumen de pago"), AppTheme::titleMedium(), AppTheme::textTitle), 1);
    auto* asistente = new QPushButton(QStringLiteral("Asistente F6"));
    asistente->setObjectName(QStringLiteral("asistenteButton"));
    asistente->setProperty("variant", QStringLiteral("outlined"));
    asistente->setIcon(glyphIcon(Icons::calculate, AppTheme::primary, 16));
    asistente->setFocusPolicy(Qt::NoFocus);
    asistente->setCursor(Qt::PointingHandCursor);
    asistente->setStyleSheet(QStringLiteral("padding: 6px 10px;"));
    QObject::connect(asistente, &QPushButton::clicked, q, [this] { services.openCashierAssistant(*q, model.totalUsd()); });
    head->addWidget(asistente);
    col->addLayout(head);

    auto* total = new QFrame;
    total->setObjectName(QStringLiteral("totalCard"));
    total->setStyleSheet(QStringLiteral("#totalCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); "
                                        "border-radius: 14px; }")
                             .arg(cssColor(AppTheme::logoGradientStart), cssColor(AppTheme::logoGradientEnd)));
    auto* totalCol = new QVBoxLayout(total);
    totalCol->setContentsMargins(16, 14, 16, 14);
    totalCol->setSpacing(2);
    QLabel* cobrar = makeLabel(QStringLiteral("TOTAL A COBRAR"), AppTheme::font(AppTheme::labelSmallSize, QFont::Bold), 0xFFDBEAFE);
    totalCol->addWidget(cobrar);
    totalBs = makeLabel(QString(), AppTheme::font(28, QFont::ExtraBold), AppTheme::onPrimary);
    totalBs->setObjectName(QStringLiteral("totalBs"));
    totalCol->addWidget(totalBs);
    totalUsd = makeLabel(QString(), AppTheme::font(AppTheme::bodyMediumSize, QFont::Medium), 0xFFDBEAFE);
    totalUsd->setObjectName(QStringLiteral("totalUsd"));
    totalCol->addWidget(totalUsd);
    col->addWidget(total);

    auto breakdownRow = [&](const QString& label, const QString& name, int size, bool bold, QRgb color) {
        auto* row = new QHBoxLayout;
        row->addWidget(makeLabel(label, AppTheme::font(size, bold ? QFont::Bold : QFont::Normal),
                                 bold ? color : AppTheme::textBodySecondary));
        row->addStretch(1);
        QLabel* value = makeLabel(QString(), AppTheme::font(size, QFont::Bold), color);
        value->setObjectName(name);
        row->addWidget(value);
        col->addLayout(row);
        return value;
    };
    subtotalValue = breakdownRow(QStringLiteral("Subtotal"), QStringLiteral("subtotalValue"), 12, false, AppTheme::textTitle);
    ivaValue = breakdownRow(QStringLiteral("IVA (16%)"), QStringLiteral("ivaValue"), 12, false, AppTheme::textTitle);
    col->addWidget(makeDivider());
    totalRowValue = breakdownRow(QStringLiteral("Total a cobrar"), QStringLiteral("totalRowValue"), 14, true, AppTheme::primary);

    col->addWidget(makeLabel(QStringLiteral("Método de pago"), AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold), AppTheme::textTitle));
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    const std::pair<const QString*, char32_t> methods[] = {{&SalesModel::kPagoMovil, Icons::smartphone},
                                                           {&SalesModel::kEfectivo, Icons::payments},
                                                           {&SalesModel::kTarjeta, Icons::creditCard},
                                                           {&SalesModel::kTransferencia, Icons::accountBalance},
                                                           {&SalesModel::kFiado, Icons::handshake}};
    int i = 0;
    for (const auto& [metodo, glyph] : methods) {
        grid->addWidget(buildMethodTile(*metodo, glyph), i / 2, i % 2);
        ++i;
    }
    col->addLayout(grid);

    col->addWidget(buildPaymentCard());
    col->addWidget(buildBuyerCard());

    notaLink = makeTextButton(QStringLiteral("Agregar nota a la venta"), AppTheme::primary);
    notaLink->setObjectName(QStringLiteral("notaLink"));
    notaLink->setIcon(glyphIcon(Icons::editNote, AppTheme::primary, 16));
    QObject::connect(notaLink, &QPushButton::clicked, q, [this] {
        model.setShowNota(true);
        notaField->setFocus();
    });
    col->addWidget(notaLink, 0, Qt::AlignLeft);
    notaBox = new QWidget;
    auto* notaCol = new QVBoxLayout(notaBox);
    notaCol->setContentsMargins(0, 0, 0, 0);
    notaCol->setSpacing(4);
    notaCol->addWidget(makeLabel(QStringLiteral("Notas (opcional)"), AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold),
                                 AppTheme::textBodySecondary));
    notaField = new QLineEdit;
    notaField->setObjectName(QStringLiteral("notaField"));
    notaField->setPlaceholderText(QStringLiteral("Agregar nota a la venta..."));
    QObject::connect(notaField, &QLineEdit::textEdited, q, [this](const QString& t) { model.setNotaText(t); });
    notaCol->addWidget(notaField);
    col->addWidget(notaBox);

    auto* finalizar = new QPushButton(QStringLiteral("Finalizar venta"));
    finalizar->setObjectName(QStringLiteral("finalizarVenta"));
    finalizar->setIcon(glyphIcon(Icons::check, AppTheme::onPrimary, 18));
    finalizar->setFocusPolicy(Qt::NoFocus);
    finalizar->setCursor(Qt::PointingHandCursor);
    finalizar->setMinimumHeight(46);
    finalizar->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 15px; }"
                                            "QPushButton:hover { background: #15803D; }")
                                 .arg(cssColor(SalesColors::checkoutGreen)));
    QObject::connect(finalizar, &QPushButton::clicked, q, [this] { startCheckout(); });
    col->addWidget(finalizar);

    auto* cancelar = new QPushButton(QStringLiteral("Cancelar venta"));
    cancelar->setObjectName(QStringLiteral("cancelarVenta"));
    cancelar->setFocusPolicy(Qt::NoFocus);
    cancelar->setCursor(Qt::PointingHandCursor);
    cancelar->setMinimumHeight(40);
    cancelar->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1; }"
                                           "QPushButton:hover { background: %2; }")
                                .arg(cssColor(SalesColors::red), cssColor(SalesColors::redTint)));
    QObject::connect(cancelar, &QPushButton::clicked, q, [this] { model.cancelSale(); });
    col->addWidget(cancelar);

    footer = makeLabel(QString(), AppTheme::font(AppTheme::labelSmallSize), AppTheme::textHint);
    footer->setObjectName(QStringLiteral("tasaFooter"));
    footer->setAlignment(Qt::AlignCenter);
    footer->setWordWrap(true);
    col->addWidget(footer);
    col->addStretch(1);

    scroll->setWidget(content);
    return scroll;
}

// ---------------------------------------------------------------------- keys

void SalesScreenState::bindKeys()
{
    const auto always = [] { return noDialogOpen(); };
    const auto bind = [this](QKeyCombination keys, std::function<void()> action, std::function<bool()> enabled) {
        KeyRouter::bind(q, keys, std::move(action), std::move(enabled));
    };
    bind(QKeyCombination(Qt::Key_F2), [this] { q->focusSearch(); }, always);
    bind(QKeyCombination(Qt::ControlModifier, Qt::Key_K), [this] { q->focusSearch(); }, always);
    bind(QKeyCombination(Qt::Key_F3), [this] { [[maybe_unused]] auto t = q->showSearchClientDialog(); }, always);
    bind(QKeyCombination(Qt::Key_F6), [this] { services.openCashierAssistant(*q, model.totalUsd()); }, always);
    bind(QKeyCombination(Qt::Key_F8), [this] { model.handleF8(); }, always);
    bind(QKeyCombination(Qt::Key_F10), [this] { model.selectEfectivo(); }, always);
    bind(QKeyCombination(Qt::Key_F11), [this] { model.selectPagoMovil(); }, always);
    bind(QKeyCombination(Qt::Key_F12), [this] { handleF12(); }, always);
    bind(QKeyCombination(Qt::Key_Escape), [this] { handleEscape(); }, always);
    const auto hasResults = [this] { return noDialogOpen() && model.filteredCount() > 0; };
    bind(QKeyCombination(Qt::Key_Up), [this] { model.keyboardMoveUp(); }, hasResults);
    bind(QKeyCombination(Qt::Key_Down), [this] { model.keyboardMoveDown(); }, hasResults);
    const auto hasSelection = [this] {
        return noDialogOpen() && model.selectedIndex() >= 0 && model.selectedIndex() < model.filteredCount();
    };
    for (QKeyCombination keys : {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter),
                                 QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)})
        bind(keys, [this] { model.keyboardAddSelected(); }, hasSelection);
}

void SalesScreenState::handleEscape()
{
    if (model.handleEscape() == SalesModel::EscapeStep::FocusPage)
        q->setFocus(Qt::ShortcutFocusReason);
}

void SalesScreenState::handleF12()
{
    if (model.handleF12())
        startCheckout();
}

void SalesScreenState::startCheckout()
{
    [[maybe_unused]] auto task = [](QPointer<SalesScreen> screen, SalesScreenServices* services) -> QCoro::Task<void> {
        try {
            if (screen)
                co_await services->processVenta(*screen);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error en el cobro: ") + QString::fromUtf8(e.what()));
        }
    }(QPointer<SalesScreen>(q), &services);
}

void SalesScreenState::verTodosLosProductos()
{
    if (onVerInventario)
        onVerInventario();
    else
        services.openStandaloneInventory(*q);
}

// ---------------------------------------------------------------------- refresh

namespace {
// Takes a widget out of the page at once; deleted later, since it may be the sender of the click
// being handled.
void discardItem(QLayoutItem* item)
{
    if (QWidget* w = item->widget()) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    }
    delete item;
}

void syncText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}
}  // namespace

void SalesScreenState::syncSearchFields(const QString& text)
{
    syncText(headerSearch, text);
    syncText(leftSearch, text);
}

void SalesScreenState::refresh()
{
    refreshHeader();
    refreshCart();
    refreshFrequent();
    refreshPayment();
}

void SalesScreenState::refreshHeader()
{
    ValueNotifier<bool>* online = services.onlineNotifier();
    const bool isOnline = online && online->value();
    setLabelColor(connectionDot, isOnline ? AppTheme::primary : SalesColors::orange);
    connectionText->setText(isOnline ? QStringLiteral("En línea") : QStringLiteral("Sin conexión"));

    const int alerts = model.stockAlertCount();
    bellBadge->setVisible(alerts > 0);
    bellBadge->setText(QString::number(alerts));
    bellBadge->adjustSize();
    bellBadge->resize(std::max(18, bellBadge->width()), 18);
    bellBadge->move(bell->width() - bellBadge->width(), 0);

    const bool serving = services.isWifiScannerServing(*q);
    wifiButton->setText(serving ? QStringLiteral("📱 Wi-Fi activo — Esperando iPhone...") : QStringLiteral("Conectar iPhone por Wi-Fi"));
    wifiButton->setIcon(serving ? glyphIcon(Icons::stopCircle, SalesColors::green, 18)
                                : glyphIcon(Icons::phoneIphone, AppTheme::textBodySecondary, 18));
    const QRgb face = serving ? SalesColors::green : AppTheme::textBodySecondary;
    wifiButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 9px 12px; }"
                                             "QPushButton:hover { background: %4; }")
                                  .arg(cssColor(serving ? SalesColors::greenTint : AppTheme::surface), cssColor(face),
                                       cssColor(serving ? SalesColors::greenBorder : AppTheme::outline),
                                       cssColor(serving ? SalesColors::greenTint : AppTheme::background)));

    const QStringList& log = model.scanLog();
    scanBoxText->setText(log.isEmpty() ? QStringLiteral("Abrir cámara / Ingreso manual") : log.front());
    if (const std::optional<QString> last = model.lastScannedCode()) {
        scanStatus->setText(QStringLiteral("Último escaneo: ") + *last);
        scanStatus->setFont(AppTheme::font(AppTheme::bodySmallSize, QFont::Bold));
        setLabelColor(scanStatus, SalesColors::green);
    } else {
        scanStatus->setText(QStringLiteral("Escanea códigos en cualquier momento sin hacer clic en buscar."));
        scanStatus->setFont(AppTheme::font(AppTheme::bodySmallSize));
        setLabelColor(scanStatus, AppTheme::textBodySecondary);
    }

    if (model.isLoadingProducts())
        resultsStack->setCurrentWidget(loadingPage);
    else if (model.filteredCount() == 0)
        resultsStack->setCurrentWidget(noResults);
    else
        resultsStack->setCurrentWidget(results);
    footer->setText(model.footerText());
}

void SalesScreenState::refreshCart()
{
    const std::vector<CartItem>& cart = model.cart();
    cartBadge->setText(QString::number(cart.size()) + QStringLiteral(" productos"));
    QString signature = QString::number(model.tasa(), 'g', 17);
    for (const CartItem& item : cart)
        signature += QLatin1Char('|') + item.producto.codigoBarras + QLatin1Char(':') + QString::number(item.cantidad);
    cartStack->setCurrentIndex(cart.empty() ? 0 : 1);
    if (signature == cartSignature)
        return;
    cartSignature = signature;

    while (cartLinesLayout->count() > 1)
        discardItem(cartLinesLayout->takeAt(0));
    for (size_t i = 0; i < cart.size(); ++i) {
        const CartItem& item = cart[i];
        const int line = int(i);
        QFrame* row = makeCard(QStringLiteral("cartLine%1").arg(i));
        row->setProperty("cartLine", line);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 6, 4, 6);
        h->setSpacing(4);
        QLabel* icon = makeIcon(Icons::ofKind(SalesModel::productKind(item.producto.nombre)), 18, AppTheme::primary);
        icon->setFixedSize(32, 32);
        icon->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px;")
                                .arg(cssColor(AppTheme::selectedItemBackground), cssColor(AppTheme::primary)));
        h->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel* name = makeElided(item.producto.nombre, AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), AppTheme::textTitle);
        name->setObjectName(QStringLiteral("lineName"));
        texts->addWidget(name);
        QLabel* unit = makeLabel(formatBs(item.producto.precioDolar * model.tasa()) + QStringLiteral(" c/u"),
                                 AppTheme::font(AppTheme::labelSmallSize), AppTheme::textBodySecondary);
        unit->setObjectName(QStringLiteral("lineUnit"));
        texts->addWidget(unit);
        h->addLayout(texts, 1);
        QToolButton* minus = makeIconButton(Icons::removeCircleOutline, AppTheme::iconMuted, 20, QStringLiteral("lineMinus"));
        QObject::connect(minus, &QToolButton::clicked, q, [this, line] { model.decrementLine(line); });
        h->addWidget(minus);
        auto* qty = new QPushButton(QString::number(item.cantidad));
        qty->setObjectName(QStringLiteral("lineQty"));
        qty->setFocusPolicy(Qt::NoFocus);
        qty->setCursor(Qt::PointingHandCursor);
        qty->setMinimumWidth(30);
        qty->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 4px 8px; "
                                          "border-radius: 8px; }")
                               .arg(cssColor(AppTheme::background), cssColor(AppTheme::textTitle), cssColor(AppTheme::outline)));
        QObject::connect(qty, &QPushButton::clicked, q, [this, line] { [[maybe_unused]] auto t = q->showQuantityDialog(line); });
        h->addWidget(qty);
        QToolButton* plus = makeIconButton(Icons::addCircleOutline, AppTheme::primary, 20, QStringLiteral("linePlus"));
        QObject::connect(plus, &QToolButton::clicked, q, [this, line] { model.incrementLine(line); });
        h->addWidget(plus);
        QLabel* subtotal = makeLabel(formatBs(item.producto.precioDolar * item.cantidad * model.tasa()),
                                     AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), AppTheme::textTitle);
        subtotal->setObjectName(QStringLiteral("lineTotal"));
        subtotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        subtotal->setContentsMargins(4, 0, 0, 0);
        h->addWidget(subtotal);
        QToolButton* remove = makeIconButton(Icons::deleteOutline, SalesColors::red, 20, QStringLiteral("lineDelete"));
        QObject::connect(remove, &QToolButton::clicked, q, [this, line] { model.removeLine(line); });
        h->addWidget(remove);
        cartLinesLayout->insertWidget(line, row);
    }
}

void SalesScreenState::refreshFrequent()
{
    const std::vector<Producto>& all = model.allProducts();
    const size_t n = std::min<size_t>(5, all.size());
    QString signature = QString::number(model.tasa(), 'g', 17) + QLatin1Char('#') + QString::number(n);
    for (size_t i = 0; i < n; ++i)
        signature += QLatin1Char('|') + all[i].id + all[i].nombre + QString::number(all[i].precioDolar, 'g', 17);
    if (signature == frequentSignature)
        return;
    frequentSignature = signature;
    while (QLayoutItem* item = frequentLayout->takeAt(0))
        discardItem(item);
    if (n == 0) {
        QLabel* seeding = makeLabel(QStringLiteral("Sembrando catálogo..."), AppTheme::font(AppTheme::bodySmallSize), AppTheme::textHint);
        seeding->setObjectName(QStringLiteral("frequentEmpty"));
        frequentLayout->addWidget(seeding);
        frequentLayout->addStretch(1);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const Producto& p = all[i];
        QPushButton* tile = makeFaceButton(QStringLiteral("frequentTile"));
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        tile->setStyleSheet(QStringLiteral("#frequentTile { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                           "#frequentTile:hover { border-color: %3; background: %4; }")
                                .arg(cssColor(AppTheme::surface), cssColor(AppTheme::outline), cssColor(AppTheme::primary),
                                     cssColor(AppTheme::selectedItemBackground)));
        auto* v = new QVBoxLayout(tile);
        v->setContentsMargins(6, 8, 6, 8);
        v->setSpacing(2);
        v->addWidget(makeIcon(Icons::ofKind(SalesModel::productKind(p.nombre)), 22, AppTheme::primary), 0, Qt::AlignHCenter);
        QLabel* name = makeElided(p.nombre, AppTheme::font(AppTheme::labelSmallSize, QFont::DemiBold), AppTheme::textTitle);
        name->setObjectName(QStringLiteral("tileName"));
        name->setAlignment(Qt::AlignCenter);
        v->addWidget(name);
        QLabel* price = makeLabel(formatBs(p.precioDolar * model.tasa()), AppTheme::font(AppTheme::labelSmallSize, QFont::Bold),
                                  AppTheme::primary);
        price->setObjectName(QStringLiteral("tilePrice"));
        price->setAlignment(Qt::AlignCenter);
        v->addWidget(price);
        letClicksThrough(tile);
        QObject::connect(tile, &QPushButton::clicked, q, [this, index = i, id = p.id] {
            // The tile adds the loaded object it stands for.
            const std::vector<Producto>& list = model.allProducts();
            if (index < list.size() && list[index].id == id)
                model.addProductoToCart(list[index]);
        });
        frequentLayout->addWidget(tile, 1);
    }
}

void SalesScreenState::refreshPayment()
{
    const TotalsDisplay t = model.totalsDisplay();
    totalBs->setText(t.totalBs);
    totalUsd->setText(t.equivalent);
    subtotalValue->setText(t.subtotal);
    ivaValue->setText(t.iva);
    totalRowValue->setText(t.totalRow);

    for (auto& [metodo, tile] : methodTiles) {
        const bool selected = metodo == model.metodoPago();
        const bool first = tile->styleSheet().isEmpty();
        if (tile->property("selected").toBool() == selected && !first)
            continue;
        tile->setProperty("selected", selected);
        animateTileLook(tile, selected, first ? 0 : kTileLookMs);
        if (auto* check = tile->findChild<QLabel*>(QStringLiteral("check")))
            check->setVisible(selected);
    }

    const bool usd = model.efectivoCurrency() == SalesModel::kUsd;
    const auto toggleStyle = [](bool on) {
        return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; padding: 4px 12px; "
                              "font-size: 12px; }")
            .arg(on ? cssColor(AppTheme::primary) : QStringLiteral("transparent"),
                 on ? cssColor(AppTheme::onPrimary) : cssColor(AppTheme::textBodySecondary));
    };
    usdButton->setStyleSheet(toggleStyle(usd));
    bsButton->setStyleSheet(toggleStyle(!usd));
    efectivoField->setPrefix(usd ? QStringLiteral("$ ") : QStringLiteral("Bs "));
    syncText(efectivoField, model.efectivoText());
    syncText(pagoMovilField, model.pagoMovilText());

    const std::vector<QuickCashChip> chips = model.quickCashChips();
    QString chipSig;
    for (const QuickCashChip& c : chips)
        chipSig += c.label + QLatin1Char('|');
    if (chipSig != chipsSignature) {
        chipsSignature = chipSig;
        while (QLayoutItem* item = chipsLayout->takeAt(0))
            discardItem(item);
        for (const QuickCashChip& c : chips) {
            auto* chip = new QPushButton(c.label);
            chip->setObjectName(QStringLiteral("quickCash"));
            chip->setFocusPolicy(Qt::NoFocus);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                                               "padding: 5px 2px; font-size: 11px; } QPushButton:hover { background: %4; }")
                                    .arg(cssColor(AppTheme::surface), cssColor(AppTheme::primary), cssColor(AppTheme::outline),
                                         cssColor(AppTheme::selectedItemBackground)));
            const double amount = c.amount;
            QObject::connect(chip, &QPushButton::clicked, q, [this, amount] { model.applyQuickCash(amount); });
            chipsLayout->addWidget(chip, 1);
        }
    }
    chipsRow->setVisible(!chips.empty());

    refreshExtraLines();
    addExtraButton->setVisible(model.canAddExtraLine());
    tasaUsada->setText(model.tasaUsadaText());

    const ChangeBox box = model.changeBox();
    changeLabel->setText(box.label);
    changeUsd->setText(box.usdLine);
    changeUsd->setVisible(!box.usdLine.isEmpty());
    changeAmount->setText(box.amount);
    QRgb tint = AppTheme::background, border = AppTheme::outline, labelColor = AppTheme::iconMuted, amountColor = AppTheme::iconMuted;
    if (box.look == ChangeBox::Look::Change) {
        tint = SalesColors::greenTint;
        border = SalesColors::greenBorder;
        amountColor = SalesColors::green;
        setLabelColor(changeUsd, SalesColors::green);
    } else if (box.look == ChangeBox::Look::Missing) {
        tint = SalesColors::redTint;
        border = SalesColors::redBorder;
        labelColor = SalesColors::red;
        amountColor = SalesColors::red;
        setLabelColor(changeUsd, SalesColors::red);
    }
    changeBox->setProperty("look", int(box.look));
    changeBox->setStyleSheet(QStringLiteral("#changeBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                 .arg(cssColor(tint), cssColor(border)));
    setLabelColor(changeLabel, labelColor);
    setLabelColor(changeAmount, amountColor);

    syncText(buyerName, model.buyerName());
    syncText(buyerRif, model.buyerRif());
    syncText(buyerPhone, model.buyerPhone());
    phoneRow->setVisible(model.metodoPago() == SalesModel::kFiado);
    notaLink->setVisible(!model.showNota());
    notaBox->setVisible(model.showNota());
    syncText(notaField, model.notaText());
}

void SalesScreenState::refreshExtraLines()
{
    const QStringList& texts = model.extraPagoMovilTexts();
    if (int(extraFields.size()) != texts.size()) {
        while (QLayoutItem* item = extraLinesLayout->takeAt(0))
            discardItem(item);
        extraFields.clear();
        for (int i = 0; i < texts.size(); ++i) {
            auto* row = new QWidget;
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            h->addWidget(makeLabel(SalesModel::extraLineLabel(i), AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold),
                                   AppTheme::textBody));
            auto* field = new PrefixedLineEdit;
            field->setObjectName(QStringLiteral("extraPagoMovil%1").arg(i));
            field->setPrefix(QStringLiteral("Bs "));
            QObject::connect(field, &QLineEdit::textEdited, q, [this, i](const QString& t) { model.setExtraLineText(i, t); });
            h->addWidget(field, 1);
            QToolButton* remove = makeIconButton(Icons::deleteOutline, SalesColors::red, 20, QStringLiteral("extraDelete%1").arg(i));
            QObject::connect(remove, &QToolButton::clicked, q, [this, i] { model.removeExtraLine(i); });
            h->addWidget(remove);
            extraLinesLayout->addWidget(row);
            extraFields.push_back(field);
        }
    }
    for (int i = 0; i < texts.size(); ++i)
        syncText(extraFields[size_t(i)], texts[i]);
    extraLinesBox->setVisible(!texts.isEmpty());
}

void SalesScreenState::applyWidthRules()
{
    const int width = q->window()->width();
    title->setVisible(width > SalesScreen::kTitleWidth);
    storeChip->setVisible(width > SalesScreen::kStoreChipWidth);
    connectionText->setVisible(width > SalesScreen::kConnectionTextWidth);
    userName->setVisible(width > SalesScreen::kUserNameWidth);
    userArrow->setVisible(width > SalesScreen::kUserNameWidth);
}

void SalesScreenState::watchWindow()
{
    QWidget* window = q->window();
    if (window == watchedWindow)
        return;
    if (watchedWindow)
        watchedWindow->removeEventFilter(q);
    watchedWindow = window;
    if (window != q)
        window->installEventFilter(q);
    applyWidthRules();
}

void SalesScreenState::listenActiveIndex(ValueNotifier<int>* notifier)
{
    QObject::disconnect(activeIndexConnection);
    activeIndexNotifier = notifier;
    if (notifier)
        activeIndexConnection = notifier->listen(q, [this] { onActiveIndexChanged(); });
}

void SalesScreenState::onActiveIndexChanged()
{
    refresh();
    if (activeIndexNotifier && activeIndexNotifier->value() == SalesScreen::kPageIndex) {
        services.requestTasa();
        [[maybe_unused]] auto t = q->loadProducts();
    }
}

void SalesScreenState::onFocusRequested(SalesFocus field)
{
    QLineEdit* edit = field == SalesFocus::Efectivo ? static_cast<QLineEdit*>(efectivoField)
                      : field == SalesFocus::PagoMovil ? static_cast<QLineEdit*>(pagoMovilField)
                                                       : buyerName;
    edit->setFocus(Qt::OtherFocusReason);
    if (field != SalesFocus::BuyerName)
        edit->selectAll();
}

// ====================================================================== screen

SalesScreen::SalesScreen(bool standalone, std::function<void()> onVerInventario, ValueNotifier<int>* activeIndexNotifier,
                         QWidget* parent, SalesScreenServices* services)
    : QWidget(parent),
      d(std::make_unique<SalesScreenState>(this, standalone, std::move(onVerInventario), activeIndexNotifier,
                                           services ? *services : SalesScreenServices::current()))
{
    d->build();
    SalesModel& m = d->model;
    connect(&m, &SalesModel::changed, this, [this] { d->refresh(); });
    connect(&m, &SalesModel::resultsChanged, this, [this] { d->refreshHeader(); });
    connect(&m, &SalesModel::searchTextChanged, this, [this](const QString& t) { d->syncSearchFields(t); });
    connect(&m, &SalesModel::toast, this,
            [this](const QString& message, ToastKind kind) { showToast(message, SalesColors::toastColor(kind)); });
    connect(&m, &SalesModel::focusRequested, this, [this](SalesFocus f) { d->onFocusRequested(f); });
    for (QLineEdit* search : {d->headerSearch, d->leftSearch})
        connect(search, &QLineEdit::textEdited, this, [this](const QString& t) { d->model.setSearchText(t); });

    // Start: rate first, then a fresh rate, the fields, the products and the page notifier.
    ValueNotifier<double>& tasa = d->services.tasaNotifier();
    d->tasaConnection = tasa.listen(this, [this, &tasa] { d->model.setTasa(tasa.value()); });
    d->model.setTasa(tasa.value());
    d->services.requestTasa();
    if (ValueNotifier<bool>* online = d->services.onlineNotifier())
        d->onlineConnection = online->listen(this, [this] { d->refreshHeader(); });
    d->bindKeys();
    d->services.installBarcodeListener(*this, [this] { return isScanningEnabled(); });
    d->refresh();
    d->watchWindow();
    [[maybe_unused]] auto load = loadProducts();
    d->listenActiveIndex(activeIndexNotifier);
}

SalesScreen::~SalesScreen()
{
    disconnect(d->tasaConnection);
    disconnect(d->activeIndexConnection);
    disconnect(d->onlineConnection);
    try {
        d->services.stopWifiScanner(*this);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al detener el escáner Wi-Fi: ") + QString::fromUtf8(e.what()));
    }
}

bool SalesScreen::standalone() const { return d->standalone; }

SalesModel& SalesScreen::model() { return d->model; }

SalesScreenServices& SalesScreen::services() { return d->services; }

void SalesScreen::setActiveIndexNotifier(ValueNotifier<int>* notifier)
{
    if (notifier != d->activeIndexNotifier)
        d->listenActiveIndex(notifier);
}

bool SalesScreen::isScanningEnabled() const
{
    return !d->checkoutRunning && (!d->activeIndexNotifier || d->activeIndexNotifier->value() == kPageIndex);
}

void SalesScreen::setCheckoutRunning(bool running) { d->checkoutRunning = running; }

bool SalesScreen::isCheckoutRunning() const { return d->checkoutRunning; }

void SalesScreen::showToast(const QString& message, const QColor& background)
{
    SnackMessage m;
    m.text = message;
    m.background = background;
    m.durationMs = kToastMs;
    m.style = SnackMessage::Style::Floating;
    m.infoIcon = true;
    m.boldText = true;
    SnackBar::of(this).show(m);
}

namespace {
constexpr int kFirstLoadDelayMs = 50;
}  // namespace

QCoro::Task<void> SalesScreen::loadProducts()
{
    QPointer<SalesScreen> self(this);
    if (d->model.allProducts().empty()) {
        d->model.setLoadingProducts(true);
        // Read after the window's first frame, so that start-up paints at once and the loading
        // bar shows before the read.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(kFirstLoadDelayMs);
        co_await qCoro(&timer, &QTimer::timeout);
        if (!self)
            co_return;
    }
    try {
        std::vector<Producto> products = d->services.loadProductos();
        if (self)
            d->model.setProducts(std::move(products));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al cargar productos: ") + QString::fromUtf8(e.what()));
        if (self)
            d->model.productsLoadFailed();
    } catch (...) {
        logLine(QStringLiteral("Error al cargar productos."));
        if (self)
            d->model.productsLoadFailed();
    }
}

void SalesScreen::focusSearch()
{
    d->headerSearch->setFocus(Qt::ShortcutFocusReason);
    d->headerSearch->selectAll();
}

void SalesScreen::refreshExternalState() { d->refreshHeader(); }

bool SalesScreen::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        d->watchWindow();
    return QWidget::event(event);
}

bool SalesScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->watchedWindow && event->type() == QEvent::Resize)
        d->applyWidthRules();
    return QWidget::eventFilter(watched, event);
}

void SalesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    d->watchWindow();
    d->applyWidthRules();
    d->refreshHeader();
    if (!d->firstShown) {
        d->firstShown = true;
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !isAncestorOf(focus))
            setFocus(Qt::OtherFocusReason);
    }
}

// ---------------------------------------------------------------------- dialogs

QCoro::Task<void> SalesScreen::showSearchClientDialog()
{
    QPointer<SalesScreen> self(this);
    std::vector<Cliente> clientes;
    try {
        clientes = d->services.loadClientes();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al leer clientes: ") + QString::fromUtf8(e.what()));
        co_return;
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;

    auto* dialog = new PopupDialog(this, QStringLiteral("buscarClienteDialog"), false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(460);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(20, 18, 20, 14);
    col->setSpacing(10);
    col->addWidget(makeLabel(QStringLiteral("Buscar Cliente"), AppTheme::titleLarge(), AppTheme::textTitle));
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("clientSearch"));
    search->setPlaceholderText(QStringLiteral("Buscar por nombre o RIF..."));
    search->addAction(glyphIcon(Icons::search, AppTheme::textHint, 18), QLineEdit::LeadingPosition);
    col->addWidget(search);
    QListWidget* list = makeEntryList(QStringLiteral("clientList"), dialog);
    list->setFixedHeight(320);
    for (const Cliente& c : clientes) {
        auto* item = new QListWidgetItem(c.nombre, list);
        item->setData(TwoLineDelegate::kSecondLineRole, QStringLiteral("RIF: ") + c.cedulaRif);
        item->setData(Qt::UserRole + 10, c.cedulaRif);
    }
    col->addWidget(list);
    QLabel* none = makeLabel(QStringLiteral("No se encontraron clientes"), AppTheme::font(AppTheme::bodyMediumSize), AppTheme::textHint);
    none->setObjectName(QStringLiteral("clientNone"));
    none->setAlignment(Qt::AlignCenter);
    none->setFixedHeight(320);
    col->addWidget(none);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel = makeTextButton(QStringLiteral("Cancelar"), AppTheme::primary);
    cancel->setObjectName(QStringLiteral("clientCancel"));
    actions->addWidget(cancel);
    col->addLayout(actions);

    const auto applyFilter = [list, none](const QString& text) {
        const QString needle = text.toLower();
        int shown = 0;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            const bool match = item->text().toLower().contains(needle) ||
                               item->data(Qt::UserRole + 10).toString().toLower().contains(needle);
            item->setHidden(!match);
            shown += match ? 1 : 0;
        }
        list->setVisible(shown > 0);
        none->setVisible(shown == 0);
    };
    applyFilter(QString());
    connect(search, &QLineEdit::textChanged, dialog, applyFilter);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(list, &QListWidget::itemClicked, dialog, [this, dialog](QListWidgetItem* item) {
        d->model.setBuyerName(item->text());
        d->model.setBuyerRif(item->data(Qt::UserRole + 10).toString());
        dialog->accept();
    });
    dialog->openCentered(this);
    search->setFocus();
    co_await qCoro(dialog, &QDialog::finished);
}

void SalesScreen::showNotificationsDialog()
{
    const StockAlerts alerts = d->model.stockAlerts();
    auto* dialog = new PopupDialog(this, QStringLiteral("notificacionesDialog"), false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(440);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(20, 18, 20, 14);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(makeIcon(Icons::notifications, 22, AppTheme::primary));
    head->addWidget(makeLabel(QStringLiteral("Notificaciones de Almacén"), AppTheme::titleLarge(), AppTheme::textTitle), 1);
    col->addLayout(head);
    if (alerts.agotados.empty() && alerts.bajos.empty()) {
        auto* ok = new QVBoxLayout;
        ok->setContentsMargins(0, 16, 0, 16);
        ok->addWidget(makeIcon(Icons::checkCircle, 48, SalesColors::green), 0, Qt::AlignHCenter);
        QLabel* text = makeLabel(QStringLiteral("Todo en orden. No hay alertas de inventario."), AppTheme::bodyLarge(), AppTheme::textBody);
        text->setObjectName(QStringLiteral("alertsNone"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        ok->addWidget(text);
        col->addLayout(ok);
    } else {
        QListWidget* list = makeEntryList(QStringLiteral("alertList"), dialog);
        const auto heading = [list](const QString& text, QRgb color) {
            auto* item = new QListWidgetItem(text, list);
            item->setData(TwoLineDelegate::kHeadingRole, true);
            item->setData(TwoLineDelegate::kColorRole, uint(color));
            item->setFlags(Qt::NoItemFlags);
        };
        const auto entry = [list](const Producto& p, char32_t glyph, QRgb color, const QString& second) {
            auto* item = new QListWidgetItem(p.nombre, list);
            item->setData(TwoLineDelegate::kSecondLineRole, second);
            item->setData(TwoLineDelegate::kGlyphRole, uint(glyph));
            item->setData(TwoLineDelegate::kColorRole, uint(color));
            item->setFlags(Qt::ItemIsEnabled);
        };
        if (!alerts.agotados.empty()) {
            heading(QStringLiteral("PRODUCTOS AGOTADOS"), SalesColors::red);
            for (const Producto& p : alerts.agotados)
                entry(p, Icons::block, SalesColors::red, QStringLiteral("Sin existencias disponibles"));
        }
        if (!alerts.bajos.empty()) {
            heading(QStringLiteral("STOCK BAJO (≤ 10 unidades)"), SalesColors::orange);
            for (const Producto& p : alerts.bajos)
                entry(p, Icons::warning, SalesColors::orange,
                      QStringLiteral("Quedan solo ") + QString::number(p.stockLocal) + QStringLiteral(" unidades"));
        }
        const int rows = list->count();
        list->setFixedHeight(std::min(420, rows * 52 + 8));
        col->addWidget(list);
    }
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* close = makeTextButton(QStringLiteral("Cerrar"), AppTheme::primary);
    close->setObjectName(QStringLiteral("alertsClose"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(close);
    col->addLayout(actions);
    dialog->openCentered(this);
}

void SalesScreen::showSessionInfoModal()
{
    auto* dialog = new PopupDialog(this, QStringLiteral("sesionDialog"), true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(380);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(22, 18, 22, 20);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(makeLabel(QStringLiteral("Información de Sesión"), AppTheme::titleLarge(), AppTheme::darkText), 1);
    QToolButton* closeButton = makeIconButton(Icons::close, AppTheme::darkTextMuted, 20, QStringLiteral("sesionClose"));
    closeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; border-radius: 8px; padding: 4px; }"
                                              "QToolButton:hover { background: %1; }")
                                   .arg(cssColor(AppTheme::darkSurface)));
    connect(closeButton, &QToolButton::clicked, dialog, &QDialog::reject);
    head->addWidget(closeButton);
    col->addLayout(head);
    auto* avatar = makeLabel(QStringLiteral("AD"), AppTheme::font(22, QFont::Bold), AppTheme::onPrimary);
    avatar->setFixedSize(72, 72);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 36px;").arg(cssColor(AppTheme::primary)));
    col->addWidget(avatar, 0, Qt::AlignHCenter);
    QLabel* name = makeLabel(QStringLiteral("Administrador"), AppTheme::titleMedium(), AppTheme::darkText);
    name->setAlignment(Qt::AlignCenter);
    col->addWidget(name);
    QLabel* role = makeLabel(QStringLiteral("Rol: Administrador de Bodega"), AppTheme::bodyMedium(), AppTheme::darkTextMuted);
    role->setAlignment(Qt::AlignCenter);
    col->addWidget(role);
    const auto detailRow = [col](char32_t glyph, const QString& label, const QString& value, bool isStatus) {
        auto* frame = new QFrame;
        frame->setObjectName(QStringLiteral("detailRow"));
        frame->setStyleSheet(QStringLiteral("#detailRow { background: %1; border-radius: 10px; }").arg(cssColor(AppTheme::darkSurface)));
        auto* h = new QHBoxLayout(frame);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(10);
        h->addWidget(makeIcon(glyph, 18, AppTheme::darkTextMuted));
        h->addWidget(makeLabel(label, AppTheme::bodyMedium(), AppTheme::darkTextMuted), 1);
        if (isStatus)
            h->addWidget(makeIcon(Icons::circle, 10, SalesColors::green));
        h->addWidget(makeLabel(value, AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), isStatus ? 0xFF4ADE80 : AppTheme::darkText));
        col->addWidget(frame);
    };
    detailRow(Icons::storefront, QStringLiteral("Sucursal"), QStringLiteral("Bodega Principal"), false);
    detailRow(Icons::receiptLong, QStringLiteral("Caja Activa"), QStringLiteral("Caja 01"), false);
    detailRow(Icons::wifi, QStringLiteral("Conectividad"), QStringLiteral("En Línea / Sincronizado"), true);
    auto* entendido = new QPushButton(QStringLiteral("Entendido"));
    entendido->setObjectName(QStringLiteral("sesionEntendido"));
    connect(entendido, &QPushButton::clicked, dialog, &QDialog::accept);
    col->addSpacing(4);
    col->addWidget(entendido);
    dialog->openCentered(this);
}

QCoro::Task<void> SalesScreen::showQuantityDialog(int line)
{
    if (line < 0 || line >= int(d->model.cart().size()))
        co_return;
    QPointer<SalesScreen> self(this);
    const CartItem item = d->model.cart()[size_t(line)];
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("cantidadDialog"));
    dialog->setWindowTitle(QStringLiteral("Modificar Cantidad"));
    dialog->setMinimumWidth(340);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(22, 18, 22, 16);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(makeIcon(Icons::edit, 22, AppTheme::primary));
    head->addWidget(makeLabel(QStringLiteral("Modificar Cantidad"), AppTheme::titleLarge(), AppTheme::textTitle), 1);
    col->addLayout(head);
    QLabel* name = makeLabel(item.producto.nombre, AppTheme::bodyLarge(), AppTheme::textBody);
    name->setWordWrap(true);
    col->addWidget(name);
    auto* field = new QLineEdit(QString::number(item.cantidad));
    field->setObjectName(QStringLiteral("cantidadField"));
    field->setAlignment(Qt::AlignCenter);
    field->setPlaceholderText(QStringLiteral("Ej. 5"));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    col->addWidget(field);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel = makeTextButton(QStringLiteral("Cancelar"), AppTheme::textBodySecondary);
    cancel->setObjectName(QStringLiteral("cantidadCancel"));
    cancel->setAutoDefault(false);
    auto* accept = new QPushButton(QStringLiteral("Aceptar"));
    accept->setObjectName(QStringLiteral("cantidadAccept"));
    accept->setAutoDefault(false);
    actions->addWidget(cancel);
    actions->addWidget(accept);
    col->addLayout(actions);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    field->setFocus();
    field->selectAll();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!self || !dialog)
        co_return;
    const QString text = field->text();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return;
    // The line may have moved while the dialog was open: find it again by barcode.
    const std::vector<CartItem>& cart = d->model.cart();
    for (size_t i = 0; i < cart.size(); ++i)
        if (cart[i].producto.codigoBarras == item.producto.codigoBarras) {
            d->model.applyQuantityText(int(i), text);
            break;
        }
}
