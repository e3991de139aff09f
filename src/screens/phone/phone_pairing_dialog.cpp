/*
 * Builds the phone pairing dialog and the Wi-Fi button's action. The dialog lays out a banner, a
 * stacked QR area, four numbered steps and a link row, and keeps its link state only in
 * PairingLinkState: the constructor, a single-shot timer and the scanner channel subscription feed
 * that state, and refresh redraws every widget from it. triggerWifiScanner either stops a running
 * service or starts it, opens the dialog centred on the page's window, awaits its closing and then
 * deletes it.
 */
#include "screens/phone/phone_pairing_dialog.h"

#include "core/barcode_scanner_controller.h"
#include "screens/phone/qr_code_view.h"
#include "services/wifi_scanner_service.h"
#include "theme/app_theme.h"
#include "widgets/dialogs.h"
#include "widgets/kit.h"
#include "widgets/progress_indicators.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Passed to Kit::icon as the link row's glyph.
constexpr char32_t kLinkGlyph = 0xe157;

// refresh picks one of these two banner texts according to whether the tunnel is ready.
const QString kSecureText = QStringLiteral("Enlace HTTPS seguro activo (cámara en vivo habilitada)");
const QString kPendingText = QStringLiteral("Generando túnel HTTPS seguro para cámara en vivo...");

// One numbered instruction row: the number in a small blue disc, the text beside it.
QWidget* wifiStep(const QString& number, const QString& text)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Kit::setVariant tags the label so the style sheet can draw it as a disc; the fixed 22-pixel
    // square keeps every disc the same size whatever the digit.
    QLabel* disc = Kit::label(number, AppTheme::font(AppTheme::labelSmallSize, QFont::Bold), Tone::OnPrimary);
    disc->setAlignment(Qt::AlignCenter);
    disc->setFixedSize(22, 22);
    Kit::setVariant(disc, "stepDisc");
    layout->addWidget(disc, 0, Qt::AlignTop);
    QLabel* label = Kit::label(text, AppTheme::font(AppTheme::bodyMediumSize), Tone::DarkText);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

}  // namespace

// A link in a monospaced font over at most two lines, broken anywhere and cut with an ellipsis.
class TwoLineLinkLabel : public QWidget {
public:
    TwoLineLinkLabel()
    {
        setObjectName(QStringLiteral("pairingLink"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(AppTheme::bodySmallSize);
        setFont(mono);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Two line spacings plus two pixels reserve exactly the two lines paintEvent draws.
        setFixedHeight(fontMetrics().lineSpacing() * 2 + 2);
    }
    void setText(const QString& text)
    {
        m_text = text;
        update();
    }
    const QString& text() const { return m_text; }

protected:
    // Lays out only the first line, broken anywhere, to learn how many characters fit the width;
    // that prefix is drawn as is and everything left goes on the second line, cut with a right
    // ellipsis. Example: if 48 characters of an 80-character link fit, line one gets the first 48
    // and line two the last 32, elided if they overflow.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QColor::fromRgba(AppTheme::darkTextSoft));
        const QFontMetrics fm = fontMetrics();
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAnywhere);
        QTextLayout layout(m_text, font());
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        // An empty text yields no valid line, so nothing is drawn; endLayout must still close
        // beginLayout.
        if (!first.isValid()) {
            layout.endLayout();
            return;
        }
        first.setLineWidth(width());
        const QString firstText = m_text.left(first.textLength());
        layout.endLayout();
        p.drawText(QRect(0, 0, width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, firstText);
        const QString rest = m_text.mid(firstText.size());
        if (!rest.isEmpty())
            p.drawText(QRect(0, fm.lineSpacing(), width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(rest, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

// m_state starts from the service's current tunnel link, so a link already known opens the dialog
// straight on the QR code.
PhonePairingDialog::PhonePairingDialog(QWidget* parent, WifiScannerService& service, QString localLink, int fallbackMs)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_service(service), m_state(std::move(localLink), service.tunnelUrl())
{
    setObjectName(QStringLiteral("phonePairingDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("variant", QStringLiteral("popupDark"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(420);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(22, 18, 22, 20);
    col->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(Kit::icon(Icons::wifi, 26, Tone::DarkSuccess));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(Kit::label(QStringLiteral("Lector en Vivo Móvil"), AppTheme::titleLarge(), Tone::DarkText));
    titles->addWidget(Kit::label(QStringLiteral("Conecta tu iPhone para escaneo en tiempo real"), AppTheme::font(AppTheme::bodySmallSize),
                                 Tone::DarkMuted));
    header->addLayout(titles, 1);
    QToolButton* close = Kit::iconButton(Icons::close, AppTheme::darkTextMuted, 20, QStringLiteral("pairingClose"));
    close->setProperty("onDark", true);
    // The close button rejects, which runs done and so ends the channel subscription.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(header);

    m_banner = Kit::frame(QStringLiteral("pairingBanner"), "darkBanner");
    auto* banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(12, 8, 12, 8);
    banner->setSpacing(8);
    m_bannerIcon = Kit::icon(Icons::checkCircle, 18, Tone::DarkSuccess);
    // The icon and the spinner share the banner's left slot; refresh makes exactly one of them
    // visible.
    m_bannerSpinner = new Spinner(QColor::fromRgba(AppTheme::warningSpinner), 16);
    m_bannerText = Kit::label(QString(), AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::DarkText);
    m_bannerText->setObjectName(QStringLiteral("pairingBannerText"));
    m_bannerText->setWordWrap(true);
    banner->addWidget(m_bannerIcon);
    banner->addWidget(m_bannerSpinner);
    banner->addWidget(m_bannerText, 1);
    col->addWidget(m_banner);

    m_qrStack = new QStackedWidget;
    // The stack is the code's size plus the card's 12-pixel margins on both sides: 232 + 24 = 256
    // pixels square.
    m_qrStack->setFixedSize(kQrSize + 24, kQrSize + 24);
    QFrame* qrCard = Kit::frame(QStringLiteral("pairingQrCard"), "qrCard");
    auto* qrLayout = new QVBoxLayout(qrCard);
    qrLayout->setContentsMargins(12, 12, 12, 12);
    m_qr = new QrCodeView(kQrSize);
    qrLayout->addWidget(m_qr, 0, Qt::AlignCenter);
    // The placeholder is as large as the code itself, centred where the white card goes.
    auto* pending = new QWidget;
    auto* pendingBox = new QVBoxLayout(pending);
    pendingBox->setContentsMargins(0, 0, 0, 0);
    QFrame* placeholder = Kit::frame(QStringLiteral("pairingPlaceholder"), "darkCard");
    placeholder->setFixedSize(kQrSize, kQrSize);
    pendingBox->addWidget(placeholder, 0, Qt::AlignCenter);
    auto* ph = new QVBoxLayout(placeholder);
    ph->setAlignment(Qt::AlignCenter);
    ph->addWidget(new Spinner(QColor::fromRgba(AppTheme::primary), 32), 0, Qt::AlignHCenter);
    QLabel* generating = Kit::label(QStringLiteral("Generando enlace HTTPS seguro..."), AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold),
                                    Tone::DarkText);
    generating->setAlignment(Qt::AlignCenter);
    ph->addWidget(generating);
    QLabel* ios = Kit::label(QStringLiteral("Esto habilita la cámara en iOS"), AppTheme::font(AppTheme::bodySmallSize), Tone::DarkMuted);
    ios->setAlignment(Qt::AlignCenter);
    ph->addWidget(ios);
    // The order of these two pages gives the indices refresh selects: 0 is the placeholder, 1 the
    // QR card.
    m_qrStack->addWidget(pending);
    m_qrStack->addWidget(qrCard);
    col->addWidget(m_qrStack, 0, Qt::AlignHCenter);

    col->addWidget(wifiStep(QStringLiteral("1"), QStringLiteral("Escanea el código QR desde la cámara de tu iPhone")));
    col->addWidget(wifiStep(QStringLiteral("2"), QStringLiteral("Se abrirá un navegador seguro en HTTPS")));
    col->addWidget(wifiStep(QStringLiteral("3"), QStringLiteral("Permite el acceso a la cámara trasera")));
    col->addWidget(wifiStep(QStringLiteral("4"), QStringLiteral("¡El lector es continuo! Escanea directamente sin tocar nada")));

    QFrame* linkRow = Kit::frame(QStringLiteral("pairingLinkRow"), "darkPanel");
    auto* linkLayout = new QHBoxLayout(linkRow);
    linkLayout->setContentsMargins(10, 8, 10, 8);
    linkLayout->addWidget(Kit::icon(kLinkGlyph, 18, Tone::DarkMuted), 0, Qt::AlignTop);
    m_link = new TwoLineLinkLabel;
    linkLayout->addWidget(m_link, 1);
    col->addWidget(linkRow);
    QLabel* hint = Kit::label(QStringLiteral("Puedes ingresar este enlace seguro directamente en tu iPhone"),
                              AppTheme::font(AppTheme::bodySmallSize), Tone::DarkMuted);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    col->addWidget(hint);

    QPushButton* understood = new QPushButton(QStringLiteral("Entendido — Iniciar Escaneo"));
    understood->setObjectName(QStringLiteral("pairingUnderstood"));
    understood->setProperty("variant", QStringLiteral("success"));
    understood->setMinimumHeight(44);
    // With autoDefault off, this button does not become the default button when it gets focus, so
    // Enter does not accept the dialog through it.
    understood->setAutoDefault(false);
    connect(understood, &QPushButton::clicked, this, &QDialog::accept);
    col->addWidget(understood);

    // The wait for the tunnel; not stopped on closing (it then finds the dialog hidden).
    QTimer::singleShot(fallbackMs, this, [this] {
        // fallbackDue answers false once the tunnel is ready, so a secure link that came first is
        // never swapped for the local one.
        if (isVisible() && m_state.fallbackDue())
            refresh();
    });
    // Every channel text is offered to the state; only the tunnel control message changes it and
    // causes a redraw.
    m_subscription = BarcodeScannerController::subscribe(this, [this](const QString& text) {
        if (m_state.channelText(text))
            refresh();
    });
    // The first refresh sets banner, stack page and link text before the dialog is shown.
    refresh();
}

QString PhonePairingDialog::bannerText() const { return m_bannerText->text(); }

QString PhonePairingDialog::shownLinkText() const { return m_link->text(); }

void PhonePairingDialog::refresh()
{
    // The service's tunnel link is pulled on every redraw, so a link it got without a channel
    // message is still picked up.
    m_state.syncTunnel(m_service.tunnelUrl());
    const bool secure = m_state.tunnelReady();
    Kit::setStyleProperty(m_banner, "state", secure ? QStringLiteral("positive") : QStringLiteral("warning"));
    m_bannerIcon->setVisible(secure);
    m_bannerSpinner->setVisible(!secure);
    m_bannerText->setText(secure ? kSecureText : kPendingText);
    // Until the tunnel or the fallback, the shown link is still empty; the QR view then keeps its
    // text and the placeholder page stays in front.
    if (m_state.showsQr())
        m_qr->setText(m_state.shownLink());
    m_qrStack->setCurrentIndex(m_state.showsQr() ? 1 : 0);
    // The label shows the same link as the QR code, empty while waiting.
    m_link->setText(m_state.shownLink());
}

void PhonePairingDialog::done(int result)
{
    // Deleting the subscription stops channel delivery on any close; the QPointer then reads null,
    // so listening() turns false and a later done deletes nothing.
    delete m_subscription.data();
    QDialog::done(result);
}

QCoro::Task<void> PhonePairing::triggerWifiScanner(QPointer<QWidget> page, WifiScannerService& service, std::function<void()> refresh,
                                                   std::function<void(const QString&)> toastError, int fallbackMs)
{
    // The same button toggles: with the service already serving, it is stopped and no dialog
    // opens.
    if (service.isServing()) {
        service.stop();
        refresh();
        co_return;
    }
    // start gets a callback that ignores every text; the dialog reads channel texts through its
    // own subscription.
    const std::optional<QString> link = service.start([](const QString&) {});
    if (!link) {
        toastError(kStartFailed);
        co_return;
    }
    refresh();
    // If the page went away or was hidden while the service started, the service keeps running but
    // no dialog opens.
    if (!page || !page->isVisible())
        co_return;
    // A QPointer, because the dialog is a child of the page and can be destroyed with it during
    // the await.
    QPointer<PhonePairingDialog> dialog = new PhonePairingDialog(page, service, *link, fallbackMs);
    dialog->adjustSize();
    const QRect area = page->window()->geometry();
    // Centres the dialog on the page's top-level window, using its size after adjustSize.
    dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    // open() shows the window-modal dialog without blocking; the coroutine waits through
    // awaitDialog instead of an event loop.
    dialog->open();
    co_await awaitDialog(dialog);
    // Both pointers are checked after the await: the dialog is deleted only if it still exists,
    // and refresh runs only while the page does.
    if (dialog)
        dialog->deleteLater();
    if (page)
        refresh();
}
