/*
 * Builds the sales page's own popups: client search, stock alerts, session info and line quantity.
 * The client search loads the stored clients through the services and puts them in a list that
 * shares one stacked area with a no-match label. It filters the list by name or RIF on each text
 * change, and ClientPickerKeys sends arrow and Enter keys from the search field to that list; a
 * pick writes buyer name and RIF into the model. The quantity dialog waits for finished, checks
 * that page and dialog still exist, then finds its cart line again by barcode before applying the
 * typed text.
 */
#include "screens/sales/sales_dialogs.h"

#include "core/log.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "widgets/dialogs.h"
#include "widgets/entry_list.h"
#include "widgets/info_widgets.h"
#include "widgets/key_router.h"
#include "widgets/kit.h"
#include "widgets/session_info_dialog.h"

#include <QCoroSignal>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>

namespace {

// The client dialog has a fixed width. Its result area may shrink from kClientListHeight down to
// kClientListMinHeight when the window is short.
constexpr int kClientDialogWidth = 460;
constexpr int kClientListHeight = 320;
constexpr int kClientListMinHeight = 104;

// The place of the client list: as tall as the list's usual height, less when the window is short.
class ClientResults : public QStackedWidget {
public:
    // The preferred height is always kClientListHeight, whichever page is shown. Swapping between
    // the list and the no-match label therefore never changes what the layout asks for.
    QSize sizeHint() const override { return {QStackedWidget::sizeHint().width(), kClientListHeight}; }
};

// Up, Down and Enter of the client search field, acting on the list under it.
class ClientPickerKeys : public QObject {
public:
    // Parented to the search field, so it is deleted with the field. pick is the same callback
    // used for clicks, so keyboard and mouse picks behave alike.
    ClientPickerKeys(QLineEdit* field, QListWidget* list, std::function<void(QListWidgetItem*)> pick)
        : QObject(field), m_list(list), m_pick(std::move(pick))
    {
    }

protected:
    // Up, Down, Return and Enter are consumed by returning true, so the line edit never sees them.
    // All other keys pass through, so typing still reaches the field and its filter.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            move(key->key() == Qt::Key_Down);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The current item may be null or hidden; pick ignores both.
            m_pick(m_list->currentItem());
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    // Down: the next shown entry, after the last the first; Up: the previous one, staying on the
    // first. Without a highlight both go to the first.
    void move(bool down)
    {
        // Only visible rows count. For example, with rows 1, 4 and 7 shown and row 7 current, Down
        // goes to row 1; Up from row 1 stays on row 1.
        QList<int> shown;
        for (int i = 0; i < m_list->count(); ++i)
            if (!m_list->item(i)->isHidden())
                shown << i;
        // With every entry filtered out there is nothing to highlight.
        if (shown.isEmpty())
            return;
        // at is the position among the shown rows, not the list row. It is -1 when nothing is
        // current or the current row is hidden.
        const int at = m_list->currentItem() && !m_list->currentItem()->isHidden() ? shown.indexOf(m_list->currentRow()) : -1;
        int next = 0;
        if (at >= 0)
            next = down ? (at < shown.size() - 1 ? at + 1 : 0) : std::max(at - 1, 0);
        m_list->setCurrentRow(shown[next]);
        // Scrolling keeps the new highlight visible in the fixed-height list.
        m_list->scrollToItem(m_list->currentItem());
    }

    QListWidget* m_list;
    std::function<void(QListWidgetItem*)> m_pick;
};

}  // namespace

// The client load is synchronous. Any exception ends the search without a dialog; only
// std::exception messages are logged.
QCoro::Task<void> SalesDialogs::searchClient(SalesScreen& page, SalesModel& model, SalesScreenServices& services)
{
    QPointer<SalesScreen> self(&page);
    std::vector<Cliente> clientes;
    try {
        clientes = services.loadClientes();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al leer clientes: ") + QString::fromUtf8(e.what()));
        co_return;
    } catch (...) {
        co_return;
    }
    // Stops before building anything if the page is no longer there.
    if (!self)
        co_return;

    // WA_DeleteOnClose lets the dialog free itself; this coroutine never deletes it.
    auto* dialog = new PopupDialog(&page, QStringLiteral("buscarClienteDialog"), false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(kClientDialogWidth);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(20, 18, 20, 14);
    col->setSpacing(10);
    QLabel* title = Kit::label(QStringLiteral("Buscar Cliente"), AppTheme::titleLarge(), Tone::Title);
    title->setObjectName(QStringLiteral("clientTitle"));
    col->addWidget(title);
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("clientSearch"));
    KeyRouter::takeScannedCodes(search);
    search->setPlaceholderText(QStringLiteral("Buscar por nombre o RIF..."));
    search->addAction(Kit::glyphIcon(Icons::search, AppTheme::textHint, 18), QLineEdit::LeadingPosition);
    col->addWidget(search);
    // The list and the no-match text share one place of one size, so filtering never resizes
    // the dialog; the list scrolls.
    auto* results = new ClientResults;
    results->setObjectName(QStringLiteral("clientResults"));
    results->setMinimumHeight(kClientListMinHeight);
    results->setMaximumHeight(kClientListHeight);
    results->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    QListWidget* list = makeEntryList(QStringLiteral("clientList"), dialog);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFocusPolicy(Qt::StrongFocus);
    list->setMinimumHeight(0);
    for (const Cliente& c : clientes) {
        auto* item = new QListWidgetItem(c.nombre, list);
        item->setData(TwoLineDelegate::kSecondLineRole, QStringLiteral("RIF: ") + c.cedulaRif);
        // The raw RIF is kept in its own role so filtering and picking use it without the display
        // prefix. Matching against the second-line text would make typing "rif" match every entry.
        item->setData(Qt::UserRole + 10, c.cedulaRif);
    }
    results->addWidget(list);
    QLabel* none = Kit::label(QStringLiteral("No se encontraron clientes"), AppTheme::font(AppTheme::bodyMediumSize), Tone::Hint);
    none->setObjectName(QStringLiteral("clientNone"));
    none->setAlignment(Qt::AlignCenter);
    results->addWidget(none);
    col->addWidget(results, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel = Kit::textButton(QStringLiteral("Cancelar"));
    cancel->setObjectName(QStringLiteral("clientCancel"));
    cancel->setAutoDefault(false);
    actions->addWidget(cancel);
    col->addLayout(actions);

    // Case-insensitive substring match on name or RIF, e.g. "v12" matches the RIF "V12345678". An
    // empty needle matches every entry, and zero matches switches the area to the no-match label.
    const auto applyFilter = [list, none, results](const QString& text) {
        const QString needle = text.toLower();
        int shown = 0;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            const bool match = item->text().toLower().contains(needle) ||
                               item->data(Qt::UserRole + 10).toString().toLower().contains(needle);
            item->setHidden(!match);
            shown += match ? 1 : 0;
        }
        // A new filter starts without a highlighted entry.
        list->setCurrentRow(-1);
        list->clearSelection();
        results->setCurrentWidget(shown > 0 ? static_cast<QWidget*>(list) : none);
    };
    // The first call shows every client with nothing highlighted. If no clients were loaded, it
    // shows the no-match label instead.
    applyFilter(QString());
    // Null, hidden or late calls are ignored. If both itemClicked and itemActivated fire for one
    // click, the second finds the dialog already hidden by accept and does nothing.
    const auto pick = [&model, dialog](QListWidgetItem* item) {
        if (!item || item->isHidden() || !dialog->isVisible())
            return;
        model.setBuyerName(item->text());
        model.setBuyerRif(item->data(Qt::UserRole + 10).toString());
        dialog->accept();
    };
    // Every connection uses the dialog as context, so it ends when the dialog is destroyed.
    QObject::connect(search, &QLineEdit::textChanged, dialog, applyFilter);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemClicked, dialog, pick);
    QObject::connect(list, &QListWidget::itemActivated, dialog, pick);
    // From the search field, as in the page's result list: the arrows move the highlight among
    // the shown entries and Enter picks the highlighted one.
    auto* keys = new ClientPickerKeys(search, list, pick);
    search->installEventFilter(keys);
    dialog->openCentered(&page);
    search->setFocus();
    // Waits for accept or reject. The buyer fields have already been written by pick at this
    // point, so nothing is left to do on resume.
    co_await qCoro(dialog, &QDialog::finished);
}

// Opens the stock alert dialog and returns without waiting; it deletes itself on close.
void SalesDialogs::notifications(SalesScreen& page, const StockAlerts& alerts)
{
    auto* dialog = new PopupDialog(&page, QStringLiteral("notificacionesDialog"), false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(440);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(20, 18, 20, 14);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(Kit::icon(Icons::notifications, 22, Tone::Primary));
    head->addWidget(Kit::label(QStringLiteral("Notificaciones de Almacén"), AppTheme::titleLarge(), Tone::Title), 1);
    col->addLayout(head);
    // Shows a single all-clear block when neither list has products.
    if (alerts.agotados.empty() && alerts.bajos.empty()) {
        auto* ok = new QVBoxLayout;
        ok->setContentsMargins(0, 16, 0, 16);
        ok->addWidget(Kit::icon(Icons::checkCircle, 48, Tone::Success), 0, Qt::AlignHCenter);
        QLabel* text = Kit::label(QStringLiteral("Todo en orden. No hay alertas de inventario."), AppTheme::bodyLarge(), Tone::Body);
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
            // Heading rows get no item flags, so they can be neither selected nor activated.
            item->setFlags(Qt::NoItemFlags);
        };
        const auto entry = [list](const Producto& p, char32_t glyph, QRgb color, const QString& second) {
            auto* item = new QListWidgetItem(p.nombre, list);
            item->setData(TwoLineDelegate::kSecondLineRole, second);
            item->setData(TwoLineDelegate::kGlyphRole, uint(glyph));
            item->setData(TwoLineDelegate::kColorRole, uint(color));
            // Product rows are enabled but not selectable.
            item->setFlags(Qt::ItemIsEnabled);
        };
        if (!alerts.agotados.empty()) {
            heading(QStringLiteral("PRODUCTOS AGOTADOS"), AppTheme::negative);
            for (const Producto& p : alerts.agotados)
                entry(p, Icons::block, AppTheme::negative, QStringLiteral("Sin existencias disponibles"));
        }
        if (!alerts.bajos.empty()) {
            // The ≤ 10 in this heading matches the 1 to 10 range of stockAlerts.
            heading(QStringLiteral("STOCK BAJO (≤ 10 unidades)"), AppTheme::caution);
            for (const Producto& p : alerts.bajos)
                entry(p, Icons::warning, AppTheme::caution,
                      QStringLiteral("Quedan solo ") + QString::number(p.stockLocal) + QStringLiteral(" unidades"));
        }
        const int rows = list->count();
        // Each row takes 52 pixels plus 8 in total, capped at 420. For example, 3 rows give 164,
        // and from 8 rows on (8 × 52 + 8 = 424) the cap applies.
        list->setFixedHeight(std::min(420, rows * 52 + 8));
        col->addWidget(list);
    }
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* close = Kit::textButton(QStringLiteral("Cerrar"));
    close->setObjectName(QStringLiteral("alertsClose"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(close);
    col->addLayout(actions);
    dialog->openCentered(&page);
}

// Delegates to the shared session card, passing the sales page's success tones.
void SalesDialogs::sessionInfo(SalesScreen& page) { showSessionInfo(&page, {Tone::Success, Tone::DarkSuccess}); }

// An out-of-range line opens nothing. The line is copied so its name and barcode stay valid
// however the cart changes while the dialog is open.
QCoro::Task<void> SalesDialogs::quantity(SalesScreen& page, SalesModel& model, int line)
{
    if (line < 0 || line >= int(model.cart().size()))
        co_return;
    QPointer<SalesScreen> self(&page);
    const CartItem item = model.cart()[size_t(line)];
    // Held in a QPointer because the page may delete its child dialog while this coroutine waits.
    QPointer<QDialog> dialog = new QDialog(&page);
    dialog->setObjectName(QStringLiteral("cantidadDialog"));
    dialog->setWindowTitle(QStringLiteral("Modificar Cantidad"));
    dialog->setMinimumWidth(340);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(22, 18, 22, 16);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(Kit::icon(Icons::edit, 22, Tone::Primary));
    head->addWidget(Kit::label(QStringLiteral("Modificar Cantidad"), AppTheme::titleLarge(), Tone::Title), 1);
    col->addLayout(head);
    QLabel* name = Kit::label(item.producto.nombre, AppTheme::bodyLarge(), Tone::Body);
    name->setWordWrap(true);
    col->addWidget(name);
    auto* field = new QLineEdit(QString::number(item.cantidad));
    field->setObjectName(QStringLiteral("cantidadField"));
    field->setAlignment(Qt::AlignCenter);
    field->setPlaceholderText(QStringLiteral("Ej. 5"));
    // This is only an input hint. The real check is applyQuantityText, which accepts whole numbers
    // from 1 to INT_MAX.
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    col->addWidget(field);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel = Kit::textButton(QStringLiteral("Cancelar"), Tone::Secondary);
    cancel->setObjectName(QStringLiteral("cantidadCancel"));
    cancel->setAutoDefault(false);
    auto* accept = new QPushButton(QStringLiteral("Aceptar"));
    accept->setObjectName(QStringLiteral("cantidadAccept"));
    // Neither button is auto-default, so Enter in the field is handled only by returnPressed.
    accept->setAutoDefault(false);
    actions->addWidget(cancel);
    actions->addWidget(accept);
    col->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    field->setFocus();
    field->selectAll();
    // The result is Accepted or Rejected; pressing Enter in the field counts as Accepted.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!self || !dialog)
        co_return;
    // The text is read before deleteLater. The field belongs to the dialog, so it still exists
    // until control returns to the event loop.
    const QString text = field->text();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return;
    // The line may have moved while the dialog was open: find it again by barcode.
    const std::vector<CartItem>& cart = model.cart();
    for (size_t i = 0; i < cart.size(); ++i)
        if (cart[i].producto.codigoBarras == item.producto.codigoBarras) {
            // If the product's line was removed, nothing changes. Invalid text leaves the quantity
            // unchanged, because applyQuantityText returns false.
            model.applyQuantityText(int(i), text);
            break;
        }
}
