/*
 * A form dialog that creates or edits one product and saves it through the database service. The
 * constructor builds the fields, fills them from ProductForm::prefill, focuses the first empty one
 * and subscribes to scanner text, which replaces the barcode. save() parses the texts with
 * ProductForm::read, writes a copy of the product and awaits the caller's onSaved task before
 * closing. Errors show in an inline box, and the dialog stays open. isOpen() is backed by a
 * process-wide count of dialogs that exist.
 */
#include "screens/inventory/product_dialog.h"

#include "core/barcode_scanner_controller.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/uuid.h"
#include "services/database_service.h"
#include "theme/app_theme.h"
#include "widgets/dialogs.h"
#include "widgets/key_router.h"
#include "widgets/kit.h"
#include "widgets/progress_indicators.h"
#include "widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace {
int& openCount()
{
    // Raised in the constructor and lowered in the destructor. isOpen() therefore stays true until
    // the dialog object is deleted, even once it is hidden.
    static int count = 0;
    return count;
}

QLineEdit* field(const QString& name, Qt::InputMethodHints hints = Qt::ImhNone)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setInputMethodHints(hints);
    return edit;
}

QWidget* labelled(const QString& label, char32_t glyph, QLineEdit* edit)
{
    // The returned box has no parent until the caller adds it to a layout.
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(Kit::icon(glyph, 16, Tone::Secondary));
    head->addWidget(Kit::label(label, AppTheme::font(AppTheme::bodySmallSize, QFont::DemiBold), Tone::Secondary), 1);
    col->addLayout(head);
    col->addWidget(edit);
    return box;
}
}  // namespace

bool ProductDialogWidget::isOpen() { return openCount() > 0; }

ProductDialogWidget::ProductDialogWidget(QWidget* parent, std::optional<Producto> product,
                                         std::optional<QString> initialBarcode, DatabaseService& databaseService,
                                         OnSaved onSaved)
    : QDialog(parent), m_product(std::move(product)), m_db(databaseService), m_onSaved(std::move(onSaved))
{
    // Counted first, so isOpen() already reports true while build() runs.
    ++openCount();
    setObjectName(QStringLiteral("productDialog"));
    setWindowModality(Qt::WindowModal);
    build();
    const ProductFormTexts t = ProductForm::prefill(m_product, initialBarcode);
    m_barcode->setText(t.barcode);
    m_name->setText(t.name);
    m_cost->setText(t.cost);
    m_price->setText(t.price);
    m_stock->setText(t.stock);
    // The focus starts on the first field left to fill: the name after a scanned code.
    QLineEdit* first = m_barcode;
    // Fields are checked in form order. If all are filled, the focus stays on the barcode. For
    // example, a prefilled scanned code with an empty name puts the focus on the name.
    for (QLineEdit* edit : {m_barcode, m_name, m_cost, m_price, m_stock}) {
        if (edit->text().trimmed().isEmpty()) {
            first = edit;
            break;
        }
    }
    first->setFocus(Qt::OtherFocusReason);
    BarcodeScannerController::subscribe(this, [this](const QString& text) { onChannelText(text); });
}

ProductDialogWidget::~ProductDialogWidget() { --openCount(); }

void ProductDialogWidget::build()
{
    const QString title = isEditing() ? QStringLiteral("Editar Producto") : QStringLiteral("Registrar Producto Nuevo");
    setWindowTitle(title);
    setMinimumWidth(480);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 18);
    col->setSpacing(12);
    QLabel* heading = Kit::label(title, AppTheme::titleLarge(), Tone::Title);
    heading->setObjectName(QStringLiteral("productDialogTitle"));
    col->addWidget(heading);

    m_barcode = field(QStringLiteral("barcodeField"));
    KeyRouter::takeScannedCodes(m_barcode);
    col->addWidget(labelled(QStringLiteral("Código de Barras (EAN)"), Icons::qrScanner, m_barcode));
    QLabel* hint = Kit::label(QStringLiteral("Puedes escanear el código de barras ahora desde el iPhone o usar un lector físico."),
                              AppTheme::font(AppTheme::bodySmallSize), Tone::Hint);
    hint->setWordWrap(true);
    col->addWidget(hint);
    m_name = field(QStringLiteral("nameField"));
    col->addWidget(labelled(QStringLiteral("Nombre / Descripción"), Icons::inventory, m_name));

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_cost = field(QStringLiteral("costField"), Qt::ImhFormattedNumbersOnly);
    m_price = field(QStringLiteral("priceField"), Qt::ImhFormattedNumbersOnly);
    m_stock = field(QStringLiteral("stockField"), Qt::ImhDigitsOnly);
    // Selecting the whole amount on focus lets a typed number replace the prefilled one.
    for (QLineEdit* amount : {m_cost, m_price, m_stock})
        Kit::selectAllOnFocus(amount);
    row->addWidget(labelled(QStringLiteral("Costo USD"), Icons::attachMoney, m_cost));
    row->addWidget(labelled(QStringLiteral("Precio USD"), Icons::payments, m_price));
    row->addWidget(labelled(QStringLiteral("Stock"), Icons::inventory, m_stock));
    col->addLayout(row);

    QFrame* errorBox = Kit::frame(QStringLiteral("productError"), "panel");
    Kit::setStyleProperty(errorBox, "state", QStringLiteral("negative"));
    auto* errorRow = new QHBoxLayout(errorBox);
    errorRow->setContentsMargins(10, 8, 10, 8);
    errorRow->addWidget(Kit::icon(Icons::warning, 18, Tone::Danger));
    m_errorText = Kit::label(QString(), AppTheme::font(AppTheme::bodySmallSize), Tone::Danger);
    m_errorText->setObjectName(QStringLiteral("productErrorText"));
    m_errorText->setWordWrap(true);
    errorRow->addWidget(m_errorText, 1);
    // Hidden until setError receives a non-empty message.
    errorBox->hide();
    m_errorBox = errorBox;
    col->addWidget(errorBox);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = dialogButton(QStringLiteral("Cancelar"), QStringLiteral("productCancel"), false);
    m_main = dialogButton(isEditing() ? QStringLiteral("GUARDAR CAMBIOS") : QStringLiteral("REGISTRAR"),
                          QStringLiteral("productSave"), true);
    // Enter typed in any field saves, as on any form; a scanner's Enter reaches no dialog (the
    // key router takes it), so a code scanned into the barcode field does not save.
    m_cancel->setAutoDefault(false);
    m_main->setAutoDefault(false);
    m_main->setDefault(true);
    m_main->setMinimumWidth(140);
    // The spinner is laid out inside the save button. setSaving clears the button text so that the
    // spinner shows alone.
    auto* spinnerLayout = new QHBoxLayout(m_main);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(QColor::fromRgb(AppTheme::onPrimary), 18);
    m_spinner->setObjectName(QStringLiteral("productSpinner"));
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_spinner->hide();
    actions->addWidget(m_cancel);
    actions->addWidget(m_main);
    col->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The returned task is dropped. m_isSaving keeps a second click from starting another save
    // while one is pending.
    connect(m_main, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = save(); });
}

ProductFormTexts ProductDialogWidget::texts() const
{
    return {m_barcode->text(), m_name->text(), m_cost->text(), m_price->text(), m_stock->text()};
}

void ProductDialogWidget::setError(const QString& message)
{
    m_errorMessage = message;
    m_errorText->setText(message);
    // An empty message hides the box.
    m_errorBox->setVisible(!message.isEmpty());
}

void ProductDialogWidget::setSaving(bool saving)
{
    m_isSaving = saving;
    m_cancel->setEnabled(!saving);
    m_main->setEnabled(!saving);
    // While saving, both buttons are disabled. The label returns afterwards, chosen by whether a
    // product is being edited.
    m_main->setText(saving ? QString() : (isEditing() ? QStringLiteral("GUARDAR CAMBIOS") : QStringLiteral("REGISTRAR")));
    m_spinner->setVisible(saving);
}

void ProductDialogWidget::onChannelText(const QString& text)
{
    // Control messages, and any text arriving while the dialog is hidden, are ignored. A captured
    // code clears any shown error.
    if (BarcodeScannerController::isControlMessage(text) || !isVisible())
        return;
    m_barcode->setText(text);
    setError(QString());
    SnackMessage m;
    m.text = QStringLiteral("Código de barras capturado: ") + text;
    m.background = QColor::fromRgb(AppTheme::primary);
    m.durationMs = 1000;
    SnackBar::of(this).show(m);
}

QCoro::Task<void> ProductDialogWidget::save()
{
    if (m_isSaving)
        co_return;
    // The QPointer lets the code after the await notice that the dialog was deleted in the
    // meantime.
    QPointer<ProductDialogWidget> self(this);
    setSaving(true);
    setError(QString());
    const ProductForm::Outcome outcome = ProductForm::read(texts());
    // A parse failure shows its error and resets the saving state; nothing is written.
    if (!outcome.values) {
        setError(outcome.error);
        setSaving(false);
        co_return;
    }
    const ProductFormValues& v = *outcome.values;
    // A copy: the caller's product (or the one stored by an earlier try) changes only once stored.
    Producto p = m_saved ? *m_saved : (m_product ? *m_product : Producto{});
    // Only a new product gets a fresh id and is marked unsynced. An edited product keeps its id
    // and its sincronizado value as they were.
    if (!m_saved && !m_product) {
        p.id = newUuid();
        p.sincronizado = false;
    }
    p.codigoBarras = v.barcode;
    p.nombre = v.name;
    p.precioCompra = v.cost;
    p.precioDolar = v.price;
    p.stockLocal = v.stock;
    QString failure;
    QString shown;
    try {
        m_db.saveProducto(p);
        // Set right after the write, before the callback runs, so a failing callback still leaves
        // this product counted as stored.
        m_saved = p;
        if (m_onSaved) {
            // A copy: the callback's task reads its captures through it, and the dialog may go first.
            const OnSaved onSaved = m_onSaved;
            QCoro::Task<void> after = onSaved();
            co_await after;
        }
    } catch (const std::exception& e) {
        // The raw message goes to the log, and shownError's text goes to the user.
        failure = QString::fromUtf8(e.what());
        shown = shownError(e);
    } catch (...) {
        failure = QStringLiteral("error desconocido");
        shown = failure;
    }
    // If the dialog was destroyed during the await, nothing of it is touched.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        logLine(QStringLiteral("Error al guardar producto: ") + failure);
        setError(QStringLiteral("Error al registrar producto: ") + shown);
        setSaving(false);
        co_return;
    }
    // Closes with accept only if the dialog is still visible.
    if (isVisible())
        accept();
}
