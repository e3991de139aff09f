/*
 * Holds the sales page's state: products with their search index, the filtered results and
 * keyboard selection, the cart, payment method and amounts, buyer fields and scan log. From these
 * it derives totals, change and stock alerts. Most mutators emit changed, plus resultsChanged or
 * selectionChanged when those parts move, so views refresh from signals. Search text is applied
 * through a single-shot debounce timer that calls runPendingSearch. Cart edits call
 * recalculatePayment, which replaces the typed amounts with the exact total for the selected
 * method.
 */
#include "screens/sales/sales_model.h"

#include "core/log.h"
#include "core/money.h"

#include <QLocale>
#include <QStringMatcher>
#include <algorithm>
#include <climits>
#include <cmath>

// selectMetodo compares methods to these strings by value, and only these five are accepted.
const QString SalesModel::kPagoMovil = QStringLiteral("Pago Móvil");
const QString SalesModel::kEfectivo = QStringLiteral("Efectivo");
const QString SalesModel::kTarjeta = QStringLiteral("Tarjeta");
const QString SalesModel::kTransferencia = QStringLiteral("Transferencia");
const QString SalesModel::kFiado = QStringLiteral("Fiado");
const QString SalesModel::kUsd = QStringLiteral("USD");
const QString SalesModel::kBs = QStringLiteral("Bs");
const QString SalesModel::kDefaultBuyerName = QStringLiteral("CONSUMIDOR FINAL");
const QString SalesModel::kDefaultBuyerRif = QStringLiteral("Venta Sin Identificación");

namespace {
// kZero is the empty-amount text used to reset every payment field.
const QString kZero = QStringLiteral("0.00");
}  // namespace

SalesModel::SalesModel(QObject* parent)
    : QObject(parent),
      m_metodoPago(kPagoMovil),
      m_efectivoCurrency(kUsd),
      m_efectivoText(kZero),
      m_pagoMovilText(kZero),
      m_buyerName(kDefaultBuyerName),
      m_buyerRif(kDefaultBuyerRif)
{
    // The timer is single-shot, so a burst of typing produces a single search after the last
    // change.
    m_searchDebounce.setSingleShot(true);
    m_searchDebounce.setInterval(kSearchDebounceMs);
    connect(&m_searchDebounce, &QTimer::timeout, this, &SalesModel::runPendingSearch);
}

// ---------------------------------------------------------------- products and search

void SalesModel::setLoadingProducts(bool loading)
{
    // An unchanged flag emits nothing.
    if (m_isLoadingProducts == loading)
        return;
    m_isLoadingProducts = loading;
    Q_EMIT resultsChanged();
    Q_EMIT changed();
}

// The index is built from the products before they are moved into the other overload.
void SalesModel::setProducts(std::vector<Producto> products)
{
    ProductSearchIndex index;
    index.build(products);
    setProducts(std::move(products), std::move(index));
}

void SalesModel::setProducts(std::vector<Producto> products, ProductSearchIndex index)
{
    m_allProducts = std::move(products);
    m_searchIndex = std::move(index);
    // The current search text is applied to the new list. The selection index is left as it was.
    m_filtered = filterProducts(m_searchText);
    m_isLoadingProducts = false;
    Q_EMIT resultsChanged();
    Q_EMIT changed();
}

// Only the first product with that id is changed, clamped to [min, max]; for example, 3 in stock
// with 5 sold and min 0 gives 0. No signal is emitted, so the caller must emit one; an unknown id
// changes nothing.
void SalesModel::lowerStock(const QString& productoId, qint64 sold, qint64 min, qint64 max)
{
    for (Producto& p : m_allProducts)
        if (p.id == productoId) {
            p.stockLocal = std::clamp<qint64>(p.stockLocal - sold, min, max);
            return;
        }
}

void SalesModel::productsLoadFailed()
{
    setLoadingProducts(false);
}

std::vector<int> SalesModel::filterProducts(QStringView text) const { return m_searchIndex.filter(text); }

void SalesModel::setSearchText(const QString& text)
{
    // The searchTextChanged signal fires only on a real change. The timer is restarted on every
    // call, so the search runs kSearchDebounceMs after the last call.
    if (text != m_searchText) {
        m_searchText = text;
        Q_EMIT searchTextChanged(m_searchText);
    }
    m_searchDebounce.start();
}

void SalesModel::runPendingSearch()
{
    // Stopping the timer means a direct call replaces any pending run.
    m_searchDebounce.stop();
    const QString query = m_searchText.toLower().trimmed();
    // The query is compared after lowering and trimming, so "Arroz " after "arroz" neither filters
    // again nor emits.
    if (query == m_lastQuery)
        return;
    m_lastQuery = query;
    m_filtered = filterProducts(query);
    // A new result list selects its first entry, or -1 when it is empty.
    m_selectedIndex = m_filtered.empty() ? -1 : 0;
    Q_EMIT resultsChanged();
    Q_EMIT selectionChanged();
    Q_EMIT changed();
}

void SalesModel::setSelectedIndexInternal(int index)
{
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    Q_EMIT selectionChanged();
    Q_EMIT changed();
}

void SalesModel::setSelectedIndex(int index)
{
    setSelectedIndexInternal(index);
}

void SalesModel::keyboardMoveUp()
{
    const int n = filteredCount();
    if (n <= 0)
        return;
    // Up stops at the first entry. From -1 the clamp gives 0.
    setSelectedIndexInternal(std::clamp(m_selectedIndex - 1, 0, n - 1));
}

void SalesModel::keyboardMoveDown()
{
    const int n = filteredCount();
    if (n <= 0)
        return;
    // Down wraps from the last entry to the first; from -1 it also gives 0.
    setSelectedIndexInternal(m_selectedIndex < n - 1 ? m_selectedIndex + 1 : 0);
}

bool SalesModel::keyboardAddSelected()
{
    if (m_selectedIndex < 0 || m_selectedIndex >= filteredCount())
        return false;
    // The product is copied so its name is still available for the success toast after the add.
    const Producto producto = filteredAt(m_selectedIndex);
    if (!addProductoToCart(producto))
        return false;
    Q_EMIT toast(QStringLiteral("Agregado: ") + producto.nombre, ToastKind::Success);
    return true;
}

// ---------------------------------------------------------------- cart

int SalesModel::lineOfBarcode(const QString& codigoBarras) const
{
    for (size_t i = 0; i < m_cart.size(); ++i)
        if (m_cart[i].producto.codigoBarras == codigoBarras)
            return int(i);
    return -1;
}

bool SalesModel::addProductoToCart(const Producto& producto)
{
    // Cart lines are keyed by barcode. The stock check uses the stock of the product passed in:
    // with 2 in stock and 2 already in the cart, wanted is 3 and the add is refused with a
    // warning.
    const int line = lineOfBarcode(producto.codigoBarras);
    const qint64 wanted = line < 0 ? 1 : qint64(m_cart[size_t(line)].cantidad) + 1;
    if (producto.stockLocal < 1 || producto.stockLocal < wanted) {
        Q_EMIT toast(QStringLiteral("Stock insuficiente para ") + producto.nombre + QStringLiteral(". Disponible: ") +
                         QString::number(producto.stockLocal),
                     ToastKind::Warning);
        return false;
    }
    if (line < 0)
        m_cart.push_back(CartItem{producto, 1});
    else
        m_cart[size_t(line)].cantidad += 1;
    recalculatePayment();
    Q_EMIT changed();
    // Reports the index of the new or increased line, so a view can show it.
    Q_EMIT lineAdded(line < 0 ? int(m_cart.size()) - 1 : line);
    return true;
}

void SalesModel::incrementLine(int line)
{
    // Stops at INT_MAX so the int quantity cannot overflow.
    if (line < 0 || line >= int(m_cart.size()) || m_cart[size_t(line)].cantidad == INT_MAX)
        return;
    m_cart[size_t(line)].cantidad += 1;
    recalculatePayment();
    Q_EMIT changed();
}

void SalesModel::decrementLine(int line)
{
    if (line < 0 || line >= int(m_cart.size()))
        return;
    // Decrementing a quantity of 1 removes the line.
    if (m_cart[size_t(line)].cantidad <= 1)
        m_cart.erase(m_cart.begin() + line);
    else
        m_cart[size_t(line)].cantidad -= 1;
    recalculatePayment();
    Q_EMIT changed();
}

void SalesModel::removeLine(int line)
{
    if (line < 0 || line >= int(m_cart.size()))
        return;
    m_cart.erase(m_cart.begin() + line);
    recalculatePayment();
    Q_EMIT changed();
}

void SalesModel::setLineQuantity(int line, int cantidad)
{
    // A quantity below 1 is ignored rather than removing the line.
    if (line < 0 || line >= int(m_cart.size()) || cantidad < 1)
        return;
    m_cart[size_t(line)].cantidad = cantidad;
    recalculatePayment();
    Q_EMIT changed();
}

bool SalesModel::applyQuantityText(int line, const QString& text)
{
    const std::optional<qint64> number = parseWholeNumber(text.trimmed());
    // The range is checked on the 64-bit value before narrowing to int.
    if (!number || *number < 1 || *number > INT_MAX || line < 0 || line >= int(m_cart.size()))
        return false;
    setLineQuantity(line, int(*number));
    return true;
}

// Empties the cart and recalculates payment, with no toast.
void SalesModel::sweepCart()
{
    m_cart.clear();
    recalculatePayment();
    Q_EMIT changed();
}

// Also resets both amounts and the nota, and tells the user with a toast.
void SalesModel::clearCart()
{
    m_cart.clear();
    m_efectivoText = kZero;
    m_pagoMovilText = kZero;
    m_notaText.clear();
    Q_EMIT changed();
    Q_EMIT toast(QStringLiteral("Carrito vaciado."), ToastKind::Neutral);
}

// Clears the cart and both amounts silently, without touching the nota.
void SalesModel::cancelSale()
{
    m_cart.clear();
    m_efectivoText = kZero;
    m_pagoMovilText = kZero;
    Q_EMIT changed();
}

void SalesModel::handleF8()
{
    if (!m_cart.empty())
        clearCart();
}

bool SalesModel::handleF12()
{
    // An empty cart refuses without a toast; otherwise the payment must cover the total, and Fiado
    // always does.
    if (m_cart.empty())
        return false;
    if (pagoSuficiente())
        return true;
    Q_EMIT toast(QStringLiteral("Ingresa el monto de pago antes de cobrar."), ToastKind::Warning);
    return false;
}

// Each press undoes one layer: first the search text, then the cart, and then focus goes to the
// page.
SalesModel::EscapeStep SalesModel::handleEscape()
{
    if (!m_searchText.isEmpty()) {
        setSearchText(QString());
        Q_EMIT changed();
        return EscapeStep::ClearedSearch;
    }
    if (!m_cart.empty()) {
        clearCart();
        return EscapeStep::ClearedCart;
    }
    return EscapeStep::FocusPage;
}

void SalesModel::recalculatePayment()
{
    // Extra Pago Móvil lines are dropped. Efectivo gets the exact total in its currency; every
    // other method puts the Bs total into Pago Móvil, e.g. 10 USD at 36.5 gives 365.
    m_extraPagoMovil.clear();
    if (m_metodoPago == kEfectivo) {
        m_efectivoText = formatMoney(exactTotalInCashCurrency());
        m_pagoMovilText = kZero;
    } else {
        m_efectivoText = kZero;
        m_pagoMovilText = formatMoney(totalBs());
    }
}

// ---------------------------------------------------------------- rate, method, currency

bool SalesModel::setTasa(double tasa)
{
    // NaN, infinities, zero and negative rates are logged and the previous rate kept, so any rate
    // set here is finite and positive.
    if (!std::isfinite(tasa) || tasa <= 0.0) {
        logLine(QStringLiteral("Tasa no válida ignorada (") + QString::number(tasa) + QStringLiteral("); se mantiene ") +
                shortestNumber(m_tasa));
        return false;
    }
    if (tasa != m_tasa) {
        m_tasa = tasa;
        Q_EMIT changed();
    }
    return true;
}

double SalesModel::exactTotalInCashCurrency() const
{
    return m_efectivoCurrency == kUsd ? totalUsd() : totalBs();
}

void SalesModel::selectMetodo(const QString& metodo)
{
    if (metodo != kPagoMovil && metodo != kEfectivo && metodo != kTarjeta && metodo != kTransferencia && metodo != kFiado)
        return;
    m_metodoPago = metodo;
    std::optional<SalesFocus> focus;
    if (metodo == kEfectivo) {
        m_efectivoText = formatMoney(exactTotalInCashCurrency());
        m_pagoMovilText = kZero;
        focus = SalesFocus::Efectivo;
    } else if (metodo == kFiado) {
        m_efectivoText = kZero;
        m_pagoMovilText = kZero;
        if (m_buyerName == kDefaultBuyerName)
            m_buyerName.clear();
        focus = SalesFocus::BuyerName;
    } else {
        m_efectivoText = kZero;
        m_pagoMovilText = formatMoney(totalBs());
        // Tarjeta and Transferencia request no focus.
        if (metodo == kPagoMovil)
            focus = SalesFocus::PagoMovil;
    }
    Q_EMIT changed();
    if (focus)
        Q_EMIT focusRequested(*focus);
}

void SalesModel::selectCurrency(const QString& currency)
{
    // Converts the typed cash amount to the new currency, e.g. 365 Bs at 36.5 becomes 10 USD, and
    // back. A repeated or unknown currency is ignored.
    if (currency == m_efectivoCurrency || (currency != kUsd && currency != kBs))
        return;
    const double value = readAmount(m_efectivoText);
    m_efectivoCurrency = currency;
    m_efectivoText = formatMoney(currency == kUsd ? value / m_tasa : value * m_tasa);
    Q_EMIT changed();
}

std::vector<QuickCashChip> SalesModel::quickCashChips() const
{
    // Chips appear only for Efectivo. Their amounts are in the current cash currency, and -1 marks
    // the exact total.
    if (m_metodoPago != kEfectivo)
        return {};
    if (m_efectivoCurrency == kUsd)
        return {{QStringLiteral("Exacto"), -1}, {QStringLiteral("$1"), 1},   {QStringLiteral("$5"), 5},
                {QStringLiteral("$10"), 10},    {QStringLiteral("$20"), 20}, {QStringLiteral("$50"), 50}};
    return {{QStringLiteral("Exacto"), -1},   {QStringLiteral("Bs 50"), 50},   {QStringLiteral("Bs 100"), 100},
            {QStringLiteral("Bs 200"), 200}, {QStringLiteral("Bs 500"), 500}, {QStringLiteral("Bs 1000"), 1000}};
}

void SalesModel::applyQuickCash(double amount)
{
    // A negative amount, the Exacto chip, means the exact total.
    m_efectivoText = formatMoney(amount < 0 ? exactTotalInCashCurrency() : amount);
    Q_EMIT changed();
}

// ---------------------------------------------------------------- fields

void SalesModel::setEfectivoText(const QString& text)
{
    if (text == m_efectivoText)
        return;
    m_efectivoText = text;
    Q_EMIT changed();
}

void SalesModel::setPagoMovilText(const QString& text)
{
    if (text == m_pagoMovilText)
        return;
    m_pagoMovilText = text;
    Q_EMIT changed();
}

bool SalesModel::addExtraLine()
{
    if (!canAddExtraLine())
        return false;
    m_extraPagoMovil.append(kZero);
    Q_EMIT changed();
    return true;
}

void SalesModel::removeExtraLine(int index)
{
    if (index < 0 || index >= m_extraPagoMovil.size())
        return;
    m_extraPagoMovil.removeAt(index);
    Q_EMIT changed();
}

void SalesModel::setExtraLineText(int index, const QString& text)
{
    if (index < 0 || index >= m_extraPagoMovil.size() || m_extraPagoMovil[index] == text)
        return;
    m_extraPagoMovil[index] = text;
    Q_EMIT changed();
}

QString SalesModel::extraLineLabel(int index)
{
    // The number is index + 2 because the main Pago Móvil field counts as #1, so index 0 is
    // labelled #2.
    return QStringLiteral("Pago Móvil #") + QString::number(index + 2) + QStringLiteral(" (Bs):");
}

void SalesModel::setBuyerName(const QString& text)
{
    if (text == m_buyerName)
        return;
    m_buyerName = text;
    Q_EMIT changed();
}

void SalesModel::setBuyerRif(const QString& text)
{
    if (text == m_buyerRif)
        return;
    m_buyerRif = text;
    Q_EMIT changed();
}

void SalesModel::setBuyerPhone(const QString& text)
{
    if (text == m_buyerPhone)
        return;
    m_buyerPhone = text;
    Q_EMIT changed();
}

void SalesModel::setShowNota(bool show)
{
    if (show == m_showNota)
        return;
    m_showNota = show;
    Q_EMIT changed();
}

void SalesModel::setNotaText(const QString& text)
{
    if (text == m_notaText)
        return;
    m_notaText = text;
    Q_EMIT changed();
}

void SalesModel::setScanLog(const QStringList& log, const std::optional<QString>& lastCode)
{
    m_scanLog = log;
    m_lastScannedCode = lastCode;
    Q_EMIT changed();
}

// ---------------------------------------------------------------- figures

double SalesModel::totalUsd() const
{
    double total = 0.0;
    for (const CartItem& item : m_cart)
        total += item.producto.precioDolar * item.cantidad;
    return total;
}

double SalesModel::totalBs() const { return totalUsd() * m_tasa; }

double SalesModel::subtotalBs() const { return totalUsd() * m_tasa / kIvaDivisor; }

// IVA is the total minus the subtotal, so the subtotal and IVA always add up to totalBs.
double SalesModel::ivaBs() const { return totalUsd() * m_tasa - totalUsd() * m_tasa / kIvaDivisor; }

double SalesModel::pagoEfectivoDolar() const
{
    const double value = readAmount(m_efectivoText);
    // A cash amount entered in Bs is converted to USD at the current rate.
    return m_efectivoCurrency == kUsd ? value : value / m_tasa;
}

double SalesModel::pagoMobileBs() const
{
    double total = readAmount(m_pagoMovilText);
    for (const QString& text : m_extraPagoMovil)
        total += readAmount(text);
    return total;
}

// Everything paid, expressed in USD: cash plus every Pago Móvil line divided by the rate.
double SalesModel::totalPagadoUsd() const { return pagoEfectivoDolar() + pagoMobileBs() / m_tasa; }

double SalesModel::vueltoUsd() const { return totalPagadoUsd() - totalUsd(); }

double SalesModel::vueltoBs() const { return vueltoUsd() * m_tasa; }

bool SalesModel::pagoSuficiente() const
{
    if (m_metodoPago == kFiado)
        return true;
    // Fiado always counts as sufficient. Otherwise kTolerance lets a payment a little under the
    // total pass.
    return totalPagadoUsd() >= totalUsd() - kTolerance;
}

ChangeBox SalesModel::changeBox() const
{
    // A shortfall beyond the tolerance shows what is missing. A Bs change beyond it shows the
    // change, with a USD line only when the USD change also exceeds the tolerance. Anything else
    // shows zero change.
    const double usd = vueltoUsd();
    const double bs = vueltoBs();
    ChangeBox box;
    if (usd < -kTolerance) {
        box.look = ChangeBox::Look::Missing;
        box.label = QStringLiteral("FALTA PAGAR");
        box.usdLine = formatUsd(-usd) + QStringLiteral(" USD");
        box.amount = formatBs(-usd * m_tasa);
    } else if (bs > kTolerance) {
        box.look = ChangeBox::Look::Change;
        box.label = QStringLiteral("VUELTO / CAMBIO");
        if (usd > kTolerance)
            box.usdLine = formatUsd(usd) + QStringLiteral(" USD");
        box.amount = formatBs(bs);
    } else {
        box.look = ChangeBox::Look::Nothing;
        box.label = QStringLiteral("VUELTO / CAMBIO");
        box.amount = formatBs(0.0);
    }
    return box;
}

TotalsDisplay SalesModel::totalsDisplay() const
{
    TotalsDisplay d;
    d.totalBs = formatBs(totalBs());
    d.equivalent = QStringLiteral("Equivalente: ") + formatUsd(totalUsd()) + QStringLiteral(" USD");
    d.subtotal = formatBs(subtotalBs());
    d.iva = formatBs(ivaBs());
    // Same expression as totalBs, formatted again for the totals row.
    d.totalRow = formatBs(totalUsd() * m_tasa);
    return d;
}

QString SalesModel::tasaUsadaText() const { return formatMoney(m_tasa) + QStringLiteral(" Bs/$"); }

QString SalesModel::footerText() const
{
    return QStringLiteral("Tasa BCV: Bs. ") + shortestNumber(m_tasa) + QStringLiteral(" por USD | Ref: BCV Oficial");
}

QString SalesModel::shortestNumber(double value)
{
    // Shortest round-trip text, with ".0" added to plain integers: 36 becomes "36.0", while 36.5,
    // exponent forms, inf and nan stay as they are.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf")) &&
        !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

// ---------------------------------------------------------------- stock and keywords

int SalesModel::stockAlertCount() const
{
    // Counts the same products that stockAlerts lists (0 as agotados, 1 to 10 as bajos); negative
    // stock is in neither.
    int count = 0;
    for (const Producto& p : m_allProducts)
        if (p.stockLocal >= 0 && p.stockLocal <= 10)
            ++count;
    return count;
}

StockAlerts SalesModel::stockAlerts() const
{
    StockAlerts alerts;
    for (const Producto& p : m_allProducts) {
        if (p.stockLocal == 0)
            alerts.agotados.push_back(p);
        else if (p.stockLocal >= 1 && p.stockLocal <= 10)
            alerts.bajos.push_back(p);
    }
    return alerts;
}

ProductKind SalesModel::productKind(QStringView nombre)
{
    // The first match wins, so order matters: "Café con pan" is Grain, because "pan" is tested
    // before the coffee words.
    const QString lower = nombre.toString().toLower();
    if (lower.contains(QLatin1String("harina")) || lower.contains(QLatin1String("pan")))
        return ProductKind::Grain;
    if (lower.contains(QLatin1String("arroz")))
        return ProductKind::Rice;
    if (lower.contains(QLatin1String("pasta")))
        return ProductKind::Plate;
    if (lower.contains(QStringLiteral("café")) || lower.contains(QLatin1String("cafe")))
        return ProductKind::Coffee;
    if (lower.contains(QLatin1String("malta")) || lower.contains(QLatin1String("polar")) ||
        lower.contains(QLatin1String("refresco")))
        return ProductKind::Drink;
    return ProductKind::Bag;
}

QString SalesModel::productCategory(QStringView nombre)
{
    // Plate and Coffee share Despensa; Bag, the fallback kind, maps to General.
    switch (productKind(nombre)) {
    case ProductKind::Grain:
        return QStringLiteral("Harinas");
    case ProductKind::Rice:
        return QStringLiteral("Granos");
    case ProductKind::Plate:
    case ProductKind::Coffee:
        return QStringLiteral("Despensa");
    case ProductKind::Drink:
        return QStringLiteral("Bebidas");
    case ProductKind::Bag:
        break;
    }
    return QStringLiteral("General");
}
