#include "screens/settings/settings_screen.h"

#include "core/errors.h"
#include "core/install_settings.h"
#include "core/lan_config.h"
#include "core/log.h"
#include "core/settings.h"
#include "screens/settings/settings_form.h"
#include "screens/settings/settings_services.h"
#include "widgets/dialogs.h"
#include "widgets/kit.h"
#include "widgets/progress_indicators.h"
#include "widgets/snack_bar.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

struct Session {
    QString token;
    QString tenant;
    bool complete() const { return !token.isEmpty() && !tenant.isEmpty(); }
};

Session readSession()
{
    return Session{Settings::secret(Setting::AuthToken).value_or(QString()), Settings::text(Setting::TenantId).value_or(QString())};
}

QPushButton* headerButton(const QString& text, const QString& name, char32_t glyph, bool filled)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setIcon(Kit::glyphIcon(glyph, filled ? AppTheme::onPrimary : AppTheme::textOutlinedButton, 18));
    if (!filled)
        b->setProperty("variant", QStringLiteral("outlined"));
    return b;
}

QWidget* cardTitle(const QString& text, char32_t glyph, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(Kit::icon(glyph, 22, Tone::Primary, row));
    h->addWidget(Kit::label(text, AppTheme::titleMedium(), Tone::Title, row), 1);
    return row;
}

}  // namespace

SettingsScreen::SettingsScreen(SettingsServices& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("settingsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("variant", QStringLiteral("page"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    auto* spinnerPage = new QWidget(m_stack);
    auto* sp = new QVBoxLayout(spinnerPage);
    auto* spinner = new Spinner(AppTheme::color(AppTheme::primary), 36, spinnerPage);
    spinner->setObjectName(QStringLiteral("settingsSpinner"));
    sp->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(m_scroll);
    content->setProperty("variant", QStringLiteral("page"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(20);
    col->addWidget(buildHeader());
    m_cards = new QGridLayout;
    m_cards->setHorizontalSpacing(20);
    m_cards->setVerticalSpacing(20);
    m_fiscalCard = buildFiscalCard();
    m_billingCard = buildBillingCard();
    m_lanCard = buildLanCard();
    col->addLayout(m_cards);
    col->addStretch(1);
    m_scroll->setWidget(content);
    m_stack->addWidget(m_scroll);
    arrangeCards();
    setLoading(true);
    loadSettings();
}

QWidget* SettingsScreen::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(Kit::label(QStringLiteral("Configuración"), AppTheme::headlineMedium(), Tone::Title, header));
    QLabel* line = Kit::label(QStringLiteral("Administra los datos fiscales y parámetros de facturación del negocio."),
                              AppTheme::bodyMedium(), Tone::Secondary, header);
    line->setWordWrap(true);
    titles->addWidget(line);
    row->addLayout(titles, 1);
    QPushButton* reset = headerButton(QStringLiteral("Restaurar por Defecto"), QStringLiteral("resetButton"), Icons::refresh, false);
    QPushButton* save = headerButton(QStringLiteral("Guardar Cambios"), QStringLiteral("saveButton"), Icons::save, true);
    row->addWidget(reset, 0, Qt::AlignTop);
    row->addWidget(save, 0, Qt::AlignTop);
    connect(reset, &QPushButton::clicked, this, [this] { resetSettings(); });
    connect(save, &QPushButton::clicked, this, [this] { saveSettings(); });
    return header;
}

QLineEdit* SettingsScreen::lineEdit(const QString& name, const QString& hint, char32_t glyph)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(40);
    if (glyph)
        edit->addAction(Kit::glyphIcon(glyph, AppTheme::iconMuted, 18), QLineEdit::LeadingPosition);
    return edit;
}

QWidget* SettingsScreen::field(QWidget* parent, const QString& key, const QString& label, QWidget* input)
{
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    QLabel* l = Kit::label(label, AppTheme::font(13, QFont::DemiBold), Tone::Body, box);
    l->setObjectName(key + QStringLiteral("Label"));
    v->addWidget(l);
    input->setParent(box);
    v->addWidget(input);
    if (!key.isEmpty()) {
        QLabel* error = Kit::label(QString(), AppTheme::font(12), Tone::Danger, box);
        error->setObjectName(key + QStringLiteral("Error"));
        error->hide();
        v->addWidget(error);
        m_errors.insert(key, error);
    }
    return box;
}

QWidget* SettingsScreen::buildFiscalCard()
{
    QFrame* card = Kit::card(QStringLiteral("fiscalCard"), this);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(14);
    v->addWidget(cardTitle(QStringLiteral("Datos Fiscales del Negocio"), Icons::storefront, card));
    m_nombre = lineEdit(QStringLiteral("nombreField"), QStringLiteral("Ingresa el nombre del comercio"), Icons::storefront);
    v->addWidget(field(card, QStringLiteral("nombre"), QStringLiteral("Nombre o Razón Social"), m_nombre));
    m_rif = lineEdit(QStringLiteral("rifField"), QStringLiteral("Ej. J-12345678-9, V-12345678 o N/A"), Icons::receiptLong);
    v->addWidget(field(card, QStringLiteral("rif"), QStringLiteral("RIF / Cédula / Identificación Fiscal"), m_rif));
    m_telefono = lineEdit(QStringLiteral("telefonoField"), QStringLiteral("Ej. 0412-1234567"), Icons::phoneIphone);
    v->addWidget(field(card, QStringLiteral("telefono"), QStringLiteral("Teléfono de Contacto"), m_telefono));
    m_direccion = new QPlainTextEdit;
    m_direccion->setObjectName(QStringLiteral("direccionField"));
    m_direccion->setPlaceholderText(QStringLiteral("Dirección física legal del negocio"));
    m_direccion->setTabChangesFocus(true);
    m_direccion->setFixedHeight(QFontMetrics(m_direccion->font()).lineSpacing() * 3 + 20);
    v->addWidget(field(card, QStringLiteral("direccion"), QStringLiteral("Dirección Fiscal"), m_direccion));
    v->addStretch(1);
    return card;
}

QWidget* SettingsScreen::buildBillingCard()
{
    QFrame* card = Kit::card(QStringLiteral("billingCard"), this);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(14);
    v->addWidget(cardTitle(QStringLiteral("Parámetros de Facturación"), Icons::receipt, card));
    m_iva = lineEdit(QStringLiteral("ivaField"), QStringLiteral("Ej: 16.0"), Icons::calculate);
    m_iva->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    v->addWidget(field(card, QStringLiteral("iva"), QStringLiteral("Porcentaje de IVA (%)"), m_iva));
    m_controlInicial = lineEdit(QStringLiteral("controlField"), QStringLiteral("Ej: 1001"), Icons::receiptLong);
    m_controlInicial->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(m_controlInicial, &QLineEdit::textEdited, this, [this] { m_controlEdited = true; });
    v->addWidget(field(card, QStringLiteral("control"), QStringLiteral("Número de Control Inicial (Siguiente Factura)"), m_controlInicial));

    v->addWidget(Kit::divider(card));
    v->addWidget(Kit::label(QStringLiteral("Actualización de Software"), AppTheme::font(14, QFont::Bold), Tone::Title, card));
    m_versionLabel = Kit::label(QString(), AppTheme::bodyMedium(), Tone::Secondary, card);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    v->addWidget(m_versionLabel);
    m_checkButton = new QPushButton(QStringLiteral("Buscar Actualizaciones"), card);
    m_checkButton->setObjectName(QStringLiteral("checkUpdateButton"));
    m_checkButton->setProperty("variant", QStringLiteral("outlined"));
    m_checkButton->setIcon(Kit::glyphIcon(Icons::cloudSync, AppTheme::textOutlinedButton, 18));
    m_checkButton->setCursor(Qt::PointingHandCursor);
    connect(m_checkButton, &QPushButton::clicked, this, [this] { manualCheckForUpdate(); });
    v->addWidget(m_checkButton, 0, Qt::AlignLeft);
    m_checking = new QWidget(card);
    m_checking->setObjectName(QStringLiteral("checkingUpdate"));
    auto* ch = new QHBoxLayout(m_checking);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(new Spinner(AppTheme::color(AppTheme::primary), 16, m_checking));
    ch->addWidget(Kit::label(QStringLiteral("Buscando actualizaciones..."), AppTheme::bodyMedium(), Tone::Secondary, m_checking), 1);
    v->addWidget(m_checking);
    v->addStretch(1);
    showUpdateRow();
    return card;
}

QWidget* SettingsScreen::buildLanCard()
{
    QFrame* card = Kit::card(QStringLiteral("lanCard"), this);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(14);
    v->addWidget(cardTitle(QStringLiteral("Modo de Red LAN"), Icons::wifi, card));
    QLabel* text = Kit::label(QStringLiteral("Configura si esta terminal es la Caja Principal (Servidor) o una Caja Secundaria "
                                             "(Cliente). En modo Independiente usa solo almacenamiento local."),
                              AppTheme::bodyMedium(), Tone::Secondary, card);
    text->setWordWrap(true);
    v->addWidget(text);

    QFrame* segments = Kit::frame(QStringLiteral("lanModeSelector"), "segmented", card);
    auto* sh = new QHBoxLayout(segments);
    sh->setContentsMargins(4, 4, 4, 4);
    sh->setSpacing(4);
    const struct {
        LanMode mode;
        const char* text;
        const char* name;
    } modes[] = {{LanMode::Standalone, "Independiente", "modeStandalone"},
                 {LanMode::Server, "Servidor (Caja 1)", "modeServer"},
                 {LanMode::Client, "Cliente LAN", "modeClient"}};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(modes[i].text), segments);
        b->setObjectName(QString::fromLatin1(modes[i].name));
        b->setProperty("variant", QStringLiteral("segment"));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(32);
        const LanMode mode = modes[i].mode;
        connect(b, &QPushButton::clicked, this, [this, mode] { selectLanMode(mode); });
        sh->addWidget(b, 1);
        m_modeButtons[i] = b;
    }
    v->addWidget(segments);

    m_serverIp = lineEdit(QStringLiteral("serverIpField"), QStringLiteral("192.168.1.100"), Icons::wifi);
    m_ipRow = field(card, QString(), QStringLiteral("IP de la Caja 1 (Servidor)"), m_serverIp);
    v->addWidget(m_ipRow);
    m_serverPort = lineEdit(QStringLiteral("serverPortField"), QStringLiteral("8080"), 0);
    m_serverPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_serverPort));
    m_portRow = field(card, QString(), QStringLiteral("Puerto del Servidor LAN"), m_serverPort);
    m_portLabel = m_portRow->findChild<QLabel*>(QStringLiteral("Label"));
    v->addWidget(m_portRow);
    m_lanSecret = lineEdit(QStringLiteral("lanSecretField"), QString(), Icons::lock);
    m_lanSecret->setEchoMode(QLineEdit::Password);
    m_lanSecret->setContextMenuPolicy(Qt::NoContextMenu);
    m_secretRow = field(card, QString(), QStringLiteral("Clave compartida LAN (Seguridad)"), m_lanSecret);
    m_secretLabel = m_secretRow->findChild<QLabel*>(QStringLiteral("Label"));
    v->addWidget(m_secretRow);
    m_serverNote = Kit::label(QStringLiteral("⚡ Esta terminal levantará un servidor en la red local. Asegúrate de que el firewall "
                                             "permita el puerto configurado."),
                              AppTheme::font(12, QFont::Medium), Tone::Success, card);
    m_serverNote->setObjectName(QStringLiteral("serverNote"));
    m_serverNote->setWordWrap(true);
    v->addWidget(m_serverNote);

    auto* save = new QPushButton(QStringLiteral("Guardar Configuración de Red"), card);
    save->setObjectName(QStringLiteral("saveLanButton"));
    save->setMinimumHeight(40);
    save->setCursor(Qt::PointingHandCursor);
    save->setIcon(Kit::glyphIcon(Icons::save, AppTheme::onPrimary, 18));
    connect(save, &QPushButton::clicked, this, [this] { saveLanConfig(); });
    v->addWidget(save);
    showLanFields();
    return card;
}

void SettingsScreen::selectLanMode(LanMode mode)
{
    m_lanMode = mode;
    showLanFields();
}

void SettingsScreen::showLanFields()
{
    const LanMode modes[] = {LanMode::Standalone, LanMode::Server, LanMode::Client};
    for (int i = 0; i < 3; ++i)
        Kit::setStyleProperty(m_modeButtons[i], "selected", modes[i] == m_lanMode);
    const bool server = m_lanMode == LanMode::Server;
    const bool client = m_lanMode == LanMode::Client;
    m_ipRow->setVisible(client);
    m_portRow->setVisible(server || client);
    m_secretRow->setVisible(server || client);
    m_serverNote->setVisible(server);
    if (m_portLabel)
        m_portLabel->setText(server ? QStringLiteral("Puerto del Servidor LAN") : QStringLiteral("Puerto del Servidor"));
    if (m_secretLabel)
        m_secretLabel->setText(server ? QStringLiteral("Clave compartida LAN (Seguridad)") : QStringLiteral("Clave compartida LAN"));
}

void SettingsScreen::showUpdateRow()
{
    m_versionLabel->setText(QStringLiteral("Versión actual: ") + m_appVersion);
    m_checkButton->setVisible(!m_isCheckingUpdate);
    m_checking->setVisible(m_isCheckingUpdate);
}

void SettingsScreen::arrangeCards()
{
    // The page's width less the content's margins.
    const int available = width() - 48;
    const bool wide = available > kWideWidth;
    if (wide == m_wide && m_cards->count() == 3)
        return;
    m_wide = wide;
    m_cards->removeWidget(m_fiscalCard);
    m_cards->removeWidget(m_billingCard);
    m_cards->removeWidget(m_lanCard);
    m_cards->setColumnStretch(0, 1);
    m_cards->setColumnStretch(1, wide ? 1 : 0);
    if (wide) {
        m_cards->addWidget(m_fiscalCard, 0, 0);
        m_cards->addWidget(m_billingCard, 0, 1);
        m_cards->addWidget(m_lanCard, 1, 0, 1, 2);
    } else {
        m_cards->addWidget(m_fiscalCard, 0, 0);
        m_cards->addWidget(m_billingCard, 1, 0);
        m_cards->addWidget(m_lanCard, 2, 0);
    }
}

void SettingsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeCards();
}

void SettingsScreen::setLoading(bool loading)
{
    m_isLoading = loading;
    m_stack->setCurrentIndex(loading ? 0 : 1);
}

QString SettingsScreen::fieldError(const QString& key) const
{
    const QLabel* l = m_errors.value(key);
    return l && !l->isHidden() ? l->text() : QString();
}

void SettingsScreen::toast(const QString& text, QRgb color)
{
    SnackMessage m;
    m.text = text;
    m.background = AppTheme::color(color);
    m.durationMs = kToastMs;
    m.style = SnackMessage::Style::Floating;
    m.infoIcon = true;
    m.boldText = true;
    SnackBar::of(this).show(m);
}

bool SettingsScreen::validate()
{
    const std::pair<QString, std::optional<QString>> checks[] = {
        {QStringLiteral("nombre"), SettingsForm::checkNombre(m_nombre->text())},
        {QStringLiteral("rif"), SettingsForm::checkRif(m_rif->text())},
        {QStringLiteral("telefono"), SettingsForm::checkTelefono(m_telefono->text())},
        {QStringLiteral("direccion"), SettingsForm::checkDireccion(m_direccion->toPlainText())},
        {QStringLiteral("iva"), SettingsForm::checkIva(m_iva->text())},
        {QStringLiteral("control"), SettingsForm::checkControlInicial(m_controlInicial->text())},
    };
    bool ok = true;
    for (const auto& [key, message] : checks) {
        QLabel* l = m_errors.value(key);
        l->setText(message.value_or(QString()));
        l->setVisible(message.has_value());
        ok = ok && !message;
    }
    return ok;
}

void SettingsScreen::fillFromPreferences()
{
    m_nombre->setText(Settings::text(Setting::FiscalNombre).value_or(QString()));
    m_rif->setText(Settings::text(Setting::FiscalRif).value_or(QString()));
    m_direccion->setPlainText(Settings::text(Setting::FiscalDireccion).value_or(QString()));
    m_telefono->setText(Settings::text(Setting::FiscalTelefono).value_or(QString()));
    m_iva->setText(SettingsForm::ivaText(Settings::decimal(Setting::FiscalIva).value_or(16)));
    m_controlInicial->setText(QString::number(Settings::integer(Setting::FiscalControlInicial).value_or(1)));
    m_controlEdited = false;
}

QCoro::Task<void> SettingsScreen::loadSettings()
{
    QPointer<SettingsScreen> self(this);
    SettingsServices& services = m_services;
    setLoading(true);
    try {
        // LAN settings.
        const LanMode mode = LanConfig::getMode();
        const QString ip = LanConfig::getServerIp();
        const qint64 port = LanConfig::getServerPort();
        const QString secret = LanConfig::getLanSecret();
        m_lanMode = mode;
        m_serverIp->setText(ip);
        m_serverPort->setText(QString::number(port));
        m_lanSecret->setText(secret);
        showLanFields();

        const Session session = readSession();
        if (session.complete()) {
            try {
                auto pull = services.pullProfile(session.token, session.tenant);
                co_await std::move(pull);
            } catch (const std::exception& e) {
                logLine(QStringLiteral("Error sincronizando configuración de la nube: ") + errorText(e));
            }
        }
        if (!self)
            co_return;
        m_appVersion = services.appVersion();
        showUpdateRow();
        fillFromPreferences();
    } catch (const std::exception& e) {
        if (self)
            toast(QStringLiteral("Error al cargar la configuración: ") + shownError(e), AppTheme::errorAccent);
    }
    if (!self)
        co_return;
    setLoading(false);
    Q_EMIT loadFinished();
}

QCoro::Task<void> SettingsScreen::saveSettings()
{
    if (m_isLoading || !validate())
        co_return;
    QPointer<SettingsScreen> self(this);
    SettingsServices& services = m_services;
    const QString nombre = m_nombre->text().trimmed();
    const QString rif = m_rif->text().trimmed().toUpper();
    const QString direccion = m_direccion->toPlainText().trimmed();
    const QString telefono = m_telefono->text().trimmed();
    const double iva = SettingsForm::ivaValue(m_iva->text());
    const qint64 control = SettingsForm::controlInicialValue(m_controlInicial->text());
    const bool storeControl = m_controlEdited;
    setLoading(true);
    try {
        Settings::setText(Setting::FiscalNombre, nombre);
        Settings::setText(Setting::FiscalRif, rif);
        Settings::setText(Setting::FiscalDireccion, direccion);
        Settings::setText(Setting::FiscalTelefono, telefono);
        Settings::setDecimal(Setting::FiscalIva, iva);
        // Only a number the user typed: sales made meanwhile advanced the stored one.
        if (storeControl) {
            Settings::setInteger(Setting::FiscalControlInicial, control);
            m_controlEdited = false;
        }
        const Session session = readSession();
        if (session.complete()) {
            auto push = services.pushProfile(session.token, session.tenant);
            co_await std::move(push);
        }
        if (self)
            toast(QStringLiteral("Configuración guardada exitosamente."), AppTheme::primary);
    } catch (const std::exception& e) {
        if (self)
            toast(QStringLiteral("Error al guardar la configuración: ") + shownError(e), AppTheme::errorAccent);
    }
    if (!self)
        co_return;
    m_rif->setText(rif);
    setLoading(false);
    Q_EMIT saveFinished();
}

QCoro::Task<void> SettingsScreen::resetSettings()
{
    if (m_isLoading)
        co_return;
    QPointer<SettingsScreen> self(this);
    Confirmation question;
    question.name = QStringLiteral("resetDialog");
    question.title = QStringLiteral("Restaurar Valores");
    question.message = QStringLiteral("¿Está seguro de que desea restaurar los datos fiscales a los valores predeterminados?");
    question.actionText = QStringLiteral("Restaurar");
    question.destructive = true;
    auto asked = confirm(this, question);
    const bool yes = co_await std::move(asked);
    if (!yes || !self)
        co_return;
    setLoading(true);
    try {
        for (Setting s : {Setting::FiscalNombre, Setting::FiscalRif, Setting::FiscalDireccion, Setting::FiscalTelefono,
                          Setting::FiscalIva, Setting::FiscalControlInicial})
            Settings::remove(s);
        auto load = loadSettings();
        co_await std::move(load);
        if (self)
            toast(QStringLiteral("Valores restaurados por defecto."), AppTheme::info);
    } catch (const std::exception& e) {
        if (self) {
            toast(QStringLiteral("Error al restaurar valores: ") + shownError(e), AppTheme::errorAccent);
            setLoading(false);
        }
    }
}

QCoro::Task<void> SettingsScreen::saveLanConfig()
{
    // Caught here: a failed store or a port that cannot be listened on ends the save quietly.
    try {
        LanConfig::setMode(m_lanMode);
        LanConfig::setServerIp(m_serverIp->text().trimmed());
        LanConfig::setServerPort(SettingsForm::lanPortValue(m_serverPort->text()));
        const QString secret = m_lanSecret->text().trimmed();
        LanConfig::setLanSecret(secret.isEmpty() ? InstallSettings::current().defaultLanKey : secret);
        if (m_lanMode == LanMode::Server)
            m_services.startLanServer();
        else
            m_services.stopLanServer();
        toast(QStringLiteral("Configuración de red guardada."), AppTheme::successAlt);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error guardando configuración de red: ") + errorText(e));
    }
    Q_EMIT lanSaveFinished();
    co_return;
}

QCoro::Task<void> SettingsScreen::manualCheckForUpdate()
{
    if (m_isCheckingUpdate)
        co_return;
    QPointer<SettingsScreen> self(this);
    SettingsServices& services = m_services;
    m_isCheckingUpdate = true;
    showUpdateRow();
    try {
        auto check = services.checkForUpdate();
        const std::optional<UpdateOffer> offer = co_await std::move(check);
        if (!self)
            co_return;
        m_isCheckingUpdate = false;
        showUpdateRow();
        if (offer)
            services.showUpdate(this, *offer);
        else
            toast(QStringLiteral("VedovuvIZI está actualizado a la última versión (") + m_appVersion + QStringLiteral(")."),
                  AppTheme::primary);
    } catch (const std::exception&) {
        if (!self)
            co_return;
        m_isCheckingUpdate = false;
        showUpdateRow();
        toast(QStringLiteral("No se pudo verificar la actualización. Revisa tu conexión a internet."), AppTheme::errorAccent);
    }
    if (self)
        Q_EMIT updateCheckFinished();
}
