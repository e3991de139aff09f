/*
 * Builds the widgets of the settings screen. SettingsHeader turns its two button clicks into
 * signals. SettingsCard is the base of the fiscal and billing cards. It builds each field with its
 * label above it and, when the field has a key, a hidden message line below it. Those message
 * lines are kept by key so that showChecks can fill in the results from SettingsRules. LanCard
 * builds its own card with a three-way mode selector, and setMode asks SettingsRules::lanFields
 * which of its rows to show. The owner reads and writes the fields through the accessors and
 * listens to the signals; these widgets store nothing themselves.
 */
#include "screens/settings/settings_panels.h"

#include "widgets/kit.h"
#include "widgets/progress_indicators.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Filled buttons get an onPrimary icon. Outlined ones get the outlined icon colour and the
// "variant" property that the stylesheet can select on. The code point is also kept in the "glyph"
// property, so it can be read back from the button after construction.
QPushButton* headerButton(const QString& text, const QString& name, char32_t glyph, bool filled, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setIcon(Kit::glyphIcon(glyph, filled ? AppTheme::onPrimary : AppTheme::textOutlinedButton, 18));
    b->setProperty("glyph", uint(glyph));
    if (!filled)
        b->setProperty("variant", QStringLiteral("outlined"));
    return b;
}

// A 22 px primary-tone icon followed by the title, which has stretch 1 so it takes the rest of the
// row's width.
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

// Installs the card's vertical layout. A Qt widget takes only one layout, so every card calls this
// exactly once. The later static_casts of layout() to QVBoxLayout depend on this.
QVBoxLayout* cardColumn(QFrame* card)
{
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(14);
    return v;
}

// The width kept left of a multi-line field's text for its icon, as a line field's action takes.
constexpr int kLeadingIconRoom = 34;

// A multi-line field with room on the left for an icon inside it.
class LeadingIconTextEdit : public QPlainTextEdit {
public:
    // The icon is a child of the edit, not of its viewport, so it does not scroll with the text.
    // It sits at x 6 and is 28 px wide (34 − 6), ending at 34 px. The viewport margin pushes the
    // text 34 px to the right, which leaves the icon uncovered.
    explicit LeadingIconTextEdit(char32_t glyph)
    {
        QLabel* mark = Kit::icon(glyph, 18, Tone::Muted, this);
        mark->setProperty("glyph", uint(glyph));
        mark->setFixedSize(kLeadingIconRoom - 6, 28);
        mark->setAlignment(Qt::AlignCenter);
        mark->move(6, 6);
        mark->setObjectName(QStringLiteral("leadingIcon"));
        setViewportMargins(kLeadingIconRoom, 0, 0, 0);
    }
};

}  // namespace

// Titles stretch to fill the row, and the two buttons are top-aligned on the right. Clicks are
// forwarded unchanged as resetRequested and saveRequested; the header does nothing else with them.
SettingsHeader::SettingsHeader(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(Kit::label(QStringLiteral("Configuración"), AppTheme::headlineMedium(), Tone::Title, this));
    QLabel* line = Kit::label(QStringLiteral("Administra los datos fiscales y parámetros de facturación del negocio."),
                              AppTheme::bodyMedium(), Tone::Secondary, this);
    line->setWordWrap(true);
    titles->addWidget(line);
    row->addLayout(titles, 1);
    // Reset is outlined and save is filled, so each gets a different icon colour from
    // headerButton.
    m_reset = headerButton(QStringLiteral("Restaurar por Defecto"), QStringLiteral("resetButton"), Icons::restore, false, this);
    m_save = headerButton(QStringLiteral("Guardar Cambios"), QStringLiteral("saveButton"), Icons::save, true, this);
    row->addWidget(m_reset, 0, Qt::AlignTop);
    row->addWidget(m_save, 0, Qt::AlignTop);
    connect(m_reset, &QPushButton::clicked, this, &SettingsHeader::resetRequested);
    connect(m_save, &QPushButton::clicked, this, &SettingsHeader::saveRequested);
}

// The title row is added first, so every field that labelled adds later appears below it, in the
// order of the calls.
SettingsCard::SettingsCard(const QString& name, const QString& title, char32_t glyph, QWidget* parent) : QFrame(parent)
{
    setObjectName(name);
    setProperty("variant", QStringLiteral("card"));
    cardColumn(this)->addWidget(cardTitle(title, glyph, this));
}

// The edit is created without a parent; the caller hands it to labelled, which gives it one. A
// glyph of 0 means no leading icon. Callers pass the Icons constants as the glyph.
QLineEdit* SettingsCard::lineField(const QString& name, const QString& hint, char32_t glyph)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(40);
    if (glyph)
        edit->addAction(Kit::glyphIcon(glyph, AppTheme::iconMuted, 18), QLineEdit::LeadingPosition);
    return edit;
}

// Reparents the input into a box under its label and appends the box to the card's layout. The
// label is named key + "Label". With an empty key the label is just "Label" and no message line is
// made. The message line starts hidden and is stored under its key. QHash::insert replaces an
// earlier entry, so if a key is used twice only the last line is reachable.
QWidget* SettingsCard::labelled(const QString& key, const QString& label, QWidget* input)
{
    auto* box = new QWidget(this);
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
    layout()->addWidget(box);
    return box;
}

QString SettingsCard::errorText(const QString& key) const
{
    const QLabel* l = m_errors.value(key);
    // An unknown key or a hidden message both give an empty string.
    return l && !l->isHidden() ? l->text() : QString();
}

// Checks whose key has no message line on this card are skipped, so the same vector can be passed
// to every card. A check with no message clears the line and hides it; a check with a message
// fills the line and shows it.
void SettingsCard::showChecks(const std::vector<SettingsRules::FieldCheck>& checks)
{
    for (const SettingsRules::FieldCheck& c : checks)
        if (QLabel* l = m_errors.value(c.key)) {
            l->setText(c.message.value_or(QString()));
            l->setVisible(c.message.has_value());
        }
}

FiscalCard::FiscalCard(QWidget* parent)
    : SettingsCard(QStringLiteral("fiscalCard"), QStringLiteral("Datos Fiscales del Negocio"), Icons::storefront, parent)
{
    // Fields are added top to bottom in the order name, tax id, phone, address.
    m_nombre = lineField(QStringLiteral("nombreField"), QStringLiteral("Ingresa el nombre del comercio"), Icons::storefront);
    labelled(QStringLiteral("nombre"), QStringLiteral("Nombre o Razón Social"), m_nombre);
    m_rif = lineField(QStringLiteral("rifField"), QStringLiteral("Ej. J-12345678-9, V-12345678 o N/A"), Icons::receiptLong);
    labelled(QStringLiteral("rif"), QStringLiteral("RIF / Cédula / Identificación Fiscal"), m_rif);
    m_telefono = lineField(QStringLiteral("telefonoField"), QStringLiteral("Ej. 0412-1234567"), Icons::phoneIphone);
    labelled(QStringLiteral("telefono"), QStringLiteral("Teléfono de Contacto"), m_telefono);
    m_direccion = new LeadingIconTextEdit(Icons::locationOn);
    m_direccion->setObjectName(QStringLiteral("direccionField"));
    m_direccion->setPlaceholderText(QStringLiteral("Dirección física legal del negocio"));
    // Tab moves to the next widget instead of typing a tab into the address.
    m_direccion->setTabChangesFocus(true);
    // Three lines of the current font plus 20 px for the frame and padding. With an 18 px line
    // spacing, for example, that is 74 px.
    m_direccion->setFixedHeight(QFontMetrics(m_direccion->font()).lineSpacing() * 3 + 20);
    labelled(QStringLiteral("direccion"), QStringLiteral("Dirección Fiscal"), m_direccion);
    // The trailing stretch keeps the fields at the top when the card is taller than its content.
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
}

BillingCard::BillingCard(QWidget* parent)
    : SettingsCard(QStringLiteral("billingCard"), QStringLiteral("Parámetros de Facturación"), Icons::receipt, parent)
{
    auto* v = static_cast<QVBoxLayout*>(layout());
    m_iva = lineField(QStringLiteral("ivaField"), QStringLiteral("Ej: 16.0"), Icons::calculate);
    m_iva->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    labelled(QStringLiteral("iva"), QStringLiteral("Porcentaje de IVA (%)"), m_iva);
    m_control = lineField(QStringLiteral("controlField"), QStringLiteral("Ej: 1001"), Icons::receiptLong);
    m_control->setInputMethodHints(Qt::ImhDigitsOnly);
    // textEdited fires only for typing, not for setText. That means only the user's edits set the
    // flag, and setControl clears it.
    connect(m_control, &QLineEdit::textEdited, this, [this] { m_controlEdited = true; });
    labelled(QStringLiteral("control"), QStringLiteral("Número de Control Inicial (Siguiente Factura)"), m_control);

    v->addWidget(Kit::divider(this));
    v->addWidget(Kit::label(QStringLiteral("Actualización de Software"), AppTheme::font(14, QFont::Bold), Tone::Title, this));
    m_version = Kit::label(QString(), AppTheme::bodyMedium(), Tone::Secondary, this);
    m_version->setObjectName(QStringLiteral("versionLabel"));
    v->addWidget(m_version);
    m_check = new QPushButton(QStringLiteral("Buscar Actualizaciones"), this);
    m_check->setObjectName(QStringLiteral("checkUpdateButton"));
    m_check->setProperty("variant", QStringLiteral("outlined"));
    m_check->setIcon(Kit::glyphIcon(Icons::cloudSync, AppTheme::textOutlinedButton, 18));
    m_check->setCursor(Qt::PointingHandCursor);
    connect(m_check, &QPushButton::clicked, this, &BillingCard::checkRequested);
    v->addWidget(m_check, 0, Qt::AlignLeft);
    // The spinner row is added visible next to the check button, so both show until showUpdateRow
    // picks one of them.
    m_checking = new QWidget(this);
    m_checking->setObjectName(QStringLiteral("checkingUpdate"));
    auto* ch = new QHBoxLayout(m_checking);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(new Spinner(AppTheme::color(AppTheme::primary), 16, m_checking));
    ch->addWidget(Kit::label(QStringLiteral("Buscando actualizaciones..."), AppTheme::bodyMedium(), Tone::Secondary, m_checking), 1);
    v->addWidget(m_checking);
    v->addStretch(1);
}

// setText does not fire textEdited, so the flag is not set by this call, and clearing it
// afterwards marks the field as freshly filled.
void BillingCard::setControl(const QString& text)
{
    m_control->setText(text);
    m_controlEdited = false;
}

// While checking, the button is hidden and the spinner row is shown; otherwise the reverse. The
// version line is rewritten on every call.
void BillingCard::showUpdateRow(const QString& version, bool checking)
{
    m_version->setText(QStringLiteral("Versión actual: ") + version);
    m_check->setVisible(!checking);
    m_checking->setVisible(checking);
}

// Not a SettingsCard: it reuses the card helpers but has no keyed message lines, so showChecks
// does not apply to it.
LanCard::LanCard(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("lanCard"));
    setProperty("variant", QStringLiteral("card"));
    QVBoxLayout* v = cardColumn(this);
    v->addWidget(cardTitle(QStringLiteral("Modo de Red LAN"), Icons::wifi, this));
    QLabel* text = Kit::label(QStringLiteral("Configura si esta terminal es la Caja Principal (Servidor) o una Caja Secundaria "
                                             "(Cliente). En modo Independiente usa solo almacenamiento local."),
                              AppTheme::bodyMedium(), Tone::Secondary, this);
    text->setWordWrap(true);
    v->addWidget(text);

    QFrame* segments = Kit::frame(QStringLiteral("lanModeSelector"), "segmented", this);
    auto* sh = new QHBoxLayout(segments);
    sh->setContentsMargins(4, 4, 4, 4);
    sh->setSpacing(4);
    // The order of this table must match setMode's array. Index i is both m_modeButtons[i] and the
    // mode that setMode marks as selected.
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
        // The mode is captured by value, so each button sets its own mode.
        connect(b, &QPushButton::clicked, this, [this, mode] { setMode(mode); });
        sh->addWidget(b, 1);
        m_modeButtons[i] = b;
    }
    v->addWidget(segments);

    // Each row is added to the card layout as it is created. Every label here has the object name
    // "Label". The box and the label are returned so that setMode can hide the row and retitle the
    // label.
    auto row = [this, v](const QString& label, QLineEdit* input) {
        auto* box = new QWidget(this);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        QLabel* l = Kit::label(label, AppTheme::font(13, QFont::DemiBold), Tone::Body, box);
        l->setObjectName(QStringLiteral("Label"));
        col->addWidget(l);
        input->setParent(box);
        input->setMinimumHeight(40);
        col->addWidget(input);
        v->addWidget(box);
        return std::pair{box, l};
    };
    // Like lineField, but without the minimum height, which row sets instead.
    auto lineEdit = [](const QString& name, const QString& hint, char32_t glyph) {
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        if (glyph)
            edit->addAction(Kit::glyphIcon(glyph, AppTheme::iconMuted, 18), QLineEdit::LeadingPosition);
        return edit;
    };
    m_ip = lineEdit(QStringLiteral("serverIpField"), QStringLiteral("192.168.1.100"), Icons::wifi);
    m_ipRow = row(QStringLiteral("IP de la Caja 1 (Servidor)"), m_ip).first;
    m_port = lineEdit(QStringLiteral("serverPortField"), QStringLiteral("8080"), 0);
    // \d* accepts only digits and also the empty text. An empty port later falls back to the
    // default in SettingsForm::lanPortValue.
    m_port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_port));
    std::tie(m_portRow, m_portLabel) = row(QStringLiteral("Puerto del Servidor LAN"), m_port);
    m_secret = lineEdit(QStringLiteral("lanSecretField"), QString(), Icons::lock);
    m_secret->setEchoMode(QLineEdit::Password);
    // The password field has no context menu.
    m_secret->setContextMenuPolicy(Qt::NoContextMenu);
    std::tie(m_secretRow, m_secretLabel) = row(QStringLiteral("Clave compartida LAN (Seguridad)"), m_secret);
    m_serverNote = Kit::label(QStringLiteral("⚡ Esta terminal levantará un servidor en la red local. Asegúrate de que el firewall "
                                             "permita el puerto configurado."),
                              AppTheme::font(12, QFont::Medium), Tone::Success, this);
    m_serverNote->setObjectName(QStringLiteral("serverNote"));
    m_serverNote->setWordWrap(true);
    v->addWidget(m_serverNote);

    m_save = new QPushButton(QStringLiteral("Guardar Configuración de Red"), this);
    m_save->setObjectName(QStringLiteral("saveLanButton"));
    m_save->setMinimumHeight(40);
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setIcon(Kit::glyphIcon(Icons::save, AppTheme::onPrimary, 18));
    connect(m_save, &QPushButton::clicked, this, &LanCard::saveRequested);
    v->addWidget(m_save);
    // Called last because setMode touches every row and label pointer, which are only set above.
    // This also makes Standalone the mode shown at start.
    setMode(LanMode::Standalone);
}

// Stores the mode and marks only the matching segment as selected. SettingsRules::lanFields then
// decides which rows and the note are visible and what the port and key labels say. No signal is
// emitted.
void LanCard::setMode(LanMode mode)
{
    m_mode = mode;
    const LanMode modes[] = {LanMode::Standalone, LanMode::Server, LanMode::Client};
    for (int i = 0; i < 3; ++i)
        Kit::setStyleProperty(m_modeButtons[i], "selected", modes[i] == mode);
    const SettingsRules::LanFields shown = SettingsRules::lanFields(mode);
    m_ipRow->setVisible(shown.ip);
    m_portRow->setVisible(shown.port);
    m_secretRow->setVisible(shown.secret);
    m_serverNote->setVisible(shown.serverNote);
    m_portLabel->setText(shown.portLabel);
    m_secretLabel->setText(shown.secretLabel);
}

// The mode is left as it is. The port is written as decimal text, so 8080 shows as "8080".
void LanCard::setValues(const QString& ip, qint64 port, const QString& secret)
{
    m_ip->setText(ip);
    m_port->setText(QString::number(port));
    m_secret->setText(secret);
}
