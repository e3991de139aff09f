/*
 * The settings page widget. A stack shows a spinner page while busy, and otherwise a scrolling
 * page with the header, fiscal, billing and LAN cards. Its coroutines do five jobs: load the
 * stored profile (pulling the cloud copy first when a session is complete), validate and save it
 * (then push it), reset it after a confirmation, store the LAN role and start or stop the server,
 * and run a manual update check. All storage and network work goes through SettingsServices, and
 * every decision about values goes through SettingsRules. Across each await, the coroutines guard
 * the widget with a QPointer, and each emits a finished signal when it ends.
 */
#include "screens/settings/settings_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/settings/settings_panels.h"
#include "screens/settings/settings_rules.h"
#include "screens/settings/settings_services.h"
#include "theme/app_theme.h"
#include "widgets/dialogs.h"
#include "widgets/progress_indicators.h"
#include "widgets/snack_bar.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Room under the content for a one-line toast, so that the last button can be scrolled clear of it.
int toastRoom() { return SnackBar::floatingRoom(); }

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
    // The spinner page is added before the scroll page, so setLoading's index 0 shows the spinner
    // and index 1 shows the cards.
    addSpinnerPage(m_stack);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(m_scroll);
    content->setProperty("variant", QStringLiteral("page"));
    auto* col = new QVBoxLayout(content);
    const int margin = SettingsRules::kPageMargin;
    col->setContentsMargins(margin, margin, margin, margin + toastRoom());
    col->setSpacing(20);
    auto* header = new SettingsHeader(content);
    col->addWidget(header);
    // Only arrangeCards fills this grid. The cards are created here without a grid position.
    m_cards = new QGridLayout;
    m_cards->setHorizontalSpacing(20);
    m_cards->setVerticalSpacing(20);
    m_fiscal = new FiscalCard(content);
    m_billing = new BillingCard(content);
    m_lan = new LanCard(content);
    col->addLayout(m_cards);
    col->addStretch(1);
    m_scroll->setWidget(content);
    m_stack->addWidget(m_scroll);

    connect(header, &SettingsHeader::resetRequested, this, [this] { resetSettings(); });
    connect(header, &SettingsHeader::saveRequested, this, [this] { saveSettings(); });
    connect(m_billing, &BillingCard::checkRequested, this, [this] { manualCheckForUpdate(); });
    connect(m_lan, &LanCard::saveRequested, this, [this] { saveLanConfig(); });
    showUpdateRow();
    // Places the cards once before the first load; resizeEvent rearranges them afterwards.
    arrangeCards();
    setLoading(true);
    loadSettings();
}

LanMode SettingsScreen::lanMode() const { return m_lan->mode(); }

void SettingsScreen::selectLanMode(LanMode mode) { m_lan->setMode(mode); }

void SettingsScreen::showUpdateRow() { m_billing->showUpdateRow(m_appVersion, m_isCheckingUpdate); }

void SettingsScreen::arrangeCards()
{
    const bool wide = SettingsRules::isWide(width());
    // The count check makes the first call place the cards, even though a narrow width already
    // matches m_wide's initial false.
    if (wide == m_wide && m_cards->count() == 3)
        return;
    m_wide = wide;
    m_cards->removeWidget(m_fiscal);
    m_cards->removeWidget(m_billing);
    m_cards->removeWidget(m_lan);
    // Column 1 stretches only when wide. Zeroing it in narrow mode keeps the now-empty second
    // column from taking space.
    m_cards->setColumnStretch(0, 1);
    m_cards->setColumnStretch(1, wide ? 1 : 0);
    if (wide) {
        m_cards->addWidget(m_fiscal, 0, 0);
        m_cards->addWidget(m_billing, 0, 1);
        // In the wide layout the LAN card spans both columns of the second row.
        m_cards->addWidget(m_lan, 1, 0, 1, 2);
    } else {
        m_cards->addWidget(m_fiscal, 0, 0);
        m_cards->addWidget(m_billing, 1, 0);
        m_cards->addWidget(m_lan, 2, 0);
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
    // Index 0 is the spinner page and index 1 is the scroll page.
    m_stack->setCurrentIndex(loading ? 0 : 1);
}

QString SettingsScreen::fieldError(const QString& key) const
{
    const QString fiscal = m_fiscal->errorText(key);
    // Falls back to the billing card when the fiscal card has no message for the key.
    return fiscal.isEmpty() ? m_billing->errorText(key) : fiscal;
}

void SettingsScreen::toast(const QString& text, QRgb color) { SnackBar::toast(this, text, AppTheme::color(color)); }

namespace {

SettingsRules::FiscalTexts typed(const FiscalCard* fiscal, const BillingCard* billing)
{
    // Reads the six fields in FiscalTexts order. The address comes from a plain-text edit.
    return SettingsRules::FiscalTexts{fiscal->nombre()->text(), fiscal->rif()->text(), fiscal->telefono()->text(),
                                      fiscal->direccion()->toPlainText(), billing->iva()->text(), billing->control()->text()};
}

void fill(FiscalCard* fiscal, BillingCard* billing, const SettingsRules::FiscalTexts& t)
{
    fiscal->nombre()->setText(t.nombre);
    fiscal->rif()->setText(t.rif);
    fiscal->direccion()->setPlainText(t.direccion);
    fiscal->telefono()->setText(t.telefono);
    billing->iva()->setText(t.iva);
    // The counter goes through BillingCard::setControl, the same call saveSettings uses after
    // storing a counter.
    billing->setControl(t.control);
}

}  // namespace

QCoro::Task<void> SettingsScreen::loadSettings()
{
    // self becomes null if the widget is destroyed while suspended. services is a local reference,
    // so it stays usable without going through this.
    QPointer<SettingsScreen> self(this);
    SettingsServices& services = m_services;
    setLoading(true);
    try {
        // LAN values are applied before the cloud pull, so they appear even if the pull fails.
        const SettingsRules::LanValues lan = services.storedLan();
        m_lan->setMode(lan.mode);
        m_lan->setValues(lan.ip, lan.port, lan.secret);

        const SettingsServices::Session session = services.session();
        if (session.complete()) {
            // A failed pull is only logged, and the locally stored profile is still shown.
            try {
                auto pull = services.pullProfile(session.token, session.tenant);
                co_await std::move(pull);
            } catch (const std::exception& e) {
                logLine(QStringLiteral("Error sincronizando configuración de la nube: ") + errorText(e));
            }
        }
        // The widget may be gone after the await, so no member is touched before this check.
        if (!self)
            co_return;
        m_appVersion = services.appVersion();
        showUpdateRow();
        fill(m_fiscal, m_billing, SettingsRules::textsFor(services.storedProfile()));
    } catch (const std::exception& e) {
        // A failure before the form is filled still ends loading below, leaving the fields as they
        // were.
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
    // Ignored while a load, save or reset is in progress, so a second click cannot start a
    // parallel save.
    if (m_isLoading)
        co_return;
    const SettingsRules::FiscalTexts texts = typed(m_fiscal, m_billing);
    const std::vector<SettingsRules::FieldCheck> checks = SettingsRules::check(texts);
    // Both cards receive every check, so they can show or clear messages before the decision to
    // stop.
    m_fiscal->showChecks(checks);
    m_billing->showChecks(checks);
    if (!SettingsRules::accepted(checks))
        co_return;
    QPointer<SettingsScreen> self(this);
    SettingsServices& services = m_services;
    // controlEdited decides whether the counter field is part of what gets stored.
    const SettingsRules::FiscalProfile profile = SettingsRules::toStore(texts, m_billing->controlEdited());
    setLoading(true);
    try {
        services.storeProfile(profile);
        if (profile.control)
            m_billing->setControl(m_billing->control()->text());
        const SettingsServices::Session session = services.session();
        if (session.complete()) {
            auto push = services.pushProfile(session.token, session.tenant);
            // The push runs only after the local store. A failed push reaches the catch below with
            // the local values already written.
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
    // Shows the tax id in its stored form, trimmed and upper-cased. This runs after a failed save
    // too.
    m_fiscal->rif()->setText(profile.rif);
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
    // The dialog is awaited, and the widget may be destroyed while it is open, so the answer is
    // checked together with self.
    const bool yes = co_await std::move(asked);
    if (!yes || !self)
        co_return;
    setLoading(true);
    try {
        // With the keys removed, textsFor falls back to its defaults on the reload below.
        m_services.clearProfile();
        // loadSettings catches its own errors and ends loading itself. This catch covers
        // clearProfile throwing, which would otherwise leave the spinner showing.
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
        // Values are read from the LAN card at save time. The installation's default key is
        // fetched even when a key was typed.
        const SettingsRules::LanValues values = SettingsRules::lanToStore(m_lan->mode(), m_lan->ip()->text(), m_lan->port()->text(),
                                                                          m_lan->secret()->text(), m_services.defaultLanKey());
        m_services.storeLan(values);
        // Only the server role runs the local server; client and standalone stop it.
        if (values.mode == LanMode::Server)
            m_services.startLanServer();
        else
            m_services.stopLanServer();
        toast(QStringLiteral("Configuración de red guardada."), AppTheme::successAlt);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error guardando configuración de red: ") + errorText(e));
    }
    // Emitted after both success and a caught failure.
    Q_EMIT lanSaveFinished();
    // With no co_await in the body, this co_return is what makes the function a coroutine.
    co_return;
}

QCoro::Task<void> SettingsScreen::manualCheckForUpdate()
{
    // The flag both blocks a second check and drives the billing card's update row.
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
        // The flag is cleared only after confirming the widget still exists.
        m_isCheckingUpdate = false;
        showUpdateRow();
        // An offer opens the update dialog through the services. No offer means the installed
        // version is current.
        if (offer)
            services.showUpdate(this, *offer);
        else
            toast(SettingsRules::upToDateText(m_appVersion), AppTheme::primary);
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
