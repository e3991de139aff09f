#pragma once

#include "models/producto.h"
#include "screens/sales/product_search_index.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimer>
#include <optional>
#include <vector>

// One line of the cart. The line keeps a copy of the product it was first added with.
struct CartItem {
    Producto producto;
    int cantidad = 1;
    double subtotal() const { return producto.precioDolar * cantidad; }
};

// The meaning of a toast; the screen maps it to a colour of the theme.
enum class ToastKind { Success, Neutral, Warning, Error };

// A field of the page that an operation hands the keyboard focus to.
enum class SalesFocus { Efectivo, PagoMovil, BuyerName };

// The keyword group of a product name: category label and icon.
enum class ProductKind { Grain, Rice, Plate, Coffee, Drink, Bag };

// The change box under the payment fields.
struct ChangeBox {
    enum class Look { Change, Nothing, Missing };  // green, grey, red
    Look look = Look::Nothing;
    QString label;    // "VUELTO / CAMBIO" or "FALTA PAGAR"
    QString usdLine;  // "$x USD", empty when there is none
    QString amount;   // "Bs. x"
};

// The texts of the total card and the breakdown.
struct TotalsDisplay {
    QString totalBs;     // "Bs. x"
    QString equivalent;  // "Equivalente: $x USD"
    QString subtotal;    // "Bs. x"
    QString iva;         // "Bs. x"
    QString totalRow;    // "Bs. x"
};

struct QuickCashChip {
    QString label;
    double amount = 0.0;  // -1: the exact total
};

struct StockAlerts {
    std::vector<Producto> agotados;  // stock exactly 0
    std::vector<Producto> bajos;     // stock 1 to 10
};

// The state of the sales screen without widgets: products and search, cart, payment, buyer and
// note, with every figure derived from them on each use. Every change emits changed(); a change
// of the result list also emits resultsChanged(). UI thread only.
class SalesModel : public QObject {
    Q_OBJECT
public:
    static constexpr double kInitialTasa = 36.12;
    static constexpr double kIvaDivisor = 1.16;
    static constexpr double kTolerance = 0.005;
    static constexpr int kSearchDebounceMs = 180;
    static constexpr int kMaxExtraLines = 2;

    static const QString kPagoMovil;
    static const QString kEfectivo;
    static const QString kTarjeta;
    static const QString kTransferencia;
    static const QString kFiado;
    static const QString kUsd;
    static const QString kBs;
    static const QString kDefaultBuyerName;
    static const QString kDefaultBuyerRif;

    explicit SalesModel(QObject* parent = nullptr);

    // Products and search
    bool isLoadingProducts() const { return m_isLoadingProducts; }
    void setLoadingProducts(bool loading);
    // Takes a fresh product list (names lower-cased once here) and re-filters with the current
    // search text; clears the loading state. Neither the selection nor the last query changes.
    void setProducts(std::vector<Producto> products);
    // The same with the index of exactly these products, built elsewhere (a worker).
    void setProducts(std::vector<Producto> products, ProductSearchIndex index);
    // Lowers one product's stock by what was sold, within [min, max], in place: names and codes
    // stay, so the search index and the results stand.
    void lowerStock(const QString& productoId, qint64 sold, qint64 min, qint64 max);
    // A failed load: clears the loading state and leaves the lists as they were.
    void productsLoadFailed();
    const std::vector<Producto>& allProducts() const { return m_allProducts; }
    // The matching products, as indices into allProducts(), in their order.
    const std::vector<int>& filteredRows() const { return m_filtered; }
    int filteredCount() const { return int(m_filtered.size()); }
    const Producto& filteredAt(int row) const { return m_allProducts[size_t(m_filtered[size_t(row)])]; }
    std::vector<int> filterProducts(QStringView text) const;

    QString searchText() const { return m_searchText; }
    // Every edit restarts the debounce; the search runs when it fires (or runPendingSearch()).
    void setSearchText(const QString& text);
    bool isSearchPending() const { return m_searchDebounce.isActive(); }
    void runPendingSearch();
    QString lastQuery() const { return m_lastQuery; }

    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    void keyboardMoveUp();
    void keyboardMoveDown();
    // Enter: adds the selected result; "Agregado: " on success. False when nothing was added.
    bool keyboardAddSelected();

    // Cart
    const std::vector<CartItem>& cart() const { return m_cart; }
    // One unit, with the stock check and its warning; true when added.
    bool addProductoToCart(const Producto& producto);
    void incrementLine(int line);
    void decrementLine(int line);  // a line at 1 goes
    void removeLine(int line);
    void setLineQuantity(int line, int cantidad);
    // The quantity dialog's text: a whole number of at least 1 replaces the quantity.
    bool applyQuantityText(int line, const QString& text);
    void sweepCart();    // the sweep button: no message
    void clearCart();    // "Carrito vaciado."
    void cancelSale();   // "Cancelar venta": cart and the two main fields only
    void handleF8();
    // F12: true when the checkout should start; warns when the payment falls short.
    bool handleF12();
    enum class EscapeStep { ClearedSearch, ClearedCart, FocusPage };
    EscapeStep handleEscape();

    // Rate: a value that is not finite and above 0 is refused, logged and the old one kept.
    double tasa() const { return m_tasa; }
    bool setTasa(double tasa);

    // Method and currency
    QString metodoPago() const { return m_metodoPago; }
    void selectMetodo(const QString& metodo);
    void selectEfectivo() { selectMetodo(kEfectivo); }
    void selectPagoMovil() { selectMetodo(kPagoMovil); }
    QString efectivoCurrency() const { return m_efectivoCurrency; }
    void selectCurrency(const QString& currency);
    std::vector<QuickCashChip> quickCashChips() const;  // empty unless the method is "Efectivo"
    void applyQuickCash(double amount);

    // Amount fields
    QString efectivoText() const { return m_efectivoText; }
    void setEfectivoText(const QString& text);
    QString pagoMovilText() const { return m_pagoMovilText; }
    void setPagoMovilText(const QString& text);
    const QStringList& extraPagoMovilTexts() const { return m_extraPagoMovil; }
    bool canAddExtraLine() const { return m_extraPagoMovil.size() < kMaxExtraLines; }
    bool addExtraLine();
    void removeExtraLine(int index);
    void setExtraLineText(int index, const QString& text);
    static QString extraLineLabel(int index);  // "Pago Móvil #2 (Bs):"

    // Buyer and note
    QString buyerName() const { return m_buyerName; }
    void setBuyerName(const QString& text);
    QString buyerRif() const { return m_buyerRif; }
    void setBuyerRif(const QString& text);
    QString buyerPhone() const { return m_buyerPhone; }
    void setBuyerPhone(const QString& text);
    bool showNota() const { return m_showNota; }
    void setShowNota(bool show);
    QString notaText() const { return m_notaText; }
    void setNotaText(const QString& text);

    // Scan log shown by the page (newest first) and the last code handled; written by scan handling.
    const QStringList& scanLog() const { return m_scanLog; }
    std::optional<QString> lastScannedCode() const { return m_lastScannedCode; }
    void setScanLog(const QStringList& log, const std::optional<QString>& lastCode);

    // Figures, computed afresh on every call
    double totalUsd() const;
    double totalBs() const;
    double subtotalBs() const;
    double ivaBs() const;
    double pagoEfectivoDolar() const;
    double pagoMobileBs() const;
    double totalPagadoUsd() const;
    double vueltoUsd() const;
    double vueltoBs() const;
    bool pagoSuficiente() const;
    ChangeBox changeBox() const;
    TotalsDisplay totalsDisplay() const;
    QString tasaUsadaText() const;  // "36.12 Bs/$"
    QString footerText() const;     // "Tasa BCV: Bs. 36.12 por USD | Ref: BCV Oficial"

    // Stock alerts of the loaded products
    int stockAlertCount() const;
    StockAlerts stockAlerts() const;

    // Keyword table of product names
    static ProductKind productKind(QStringView nombre);
    static QString productCategory(QStringView nombre);
    // Shortest text that reads back as the same number, ".0" added to whole numbers.
    static QString shortestNumber(double value);

Q_SIGNALS:
    void changed();
    void resultsChanged();    // the filtered list was replaced
    void selectionChanged();  // the keyboard selection moved
    void searchTextChanged(const QString& text);
    void toast(const QString& message, ToastKind kind);
    void focusRequested(SalesFocus field);
    void lineAdded(int line);  // a unit added to this line (a new one or one already there), after changed()

private:
    void recalculatePayment();
    void setFilteredFromSearchText();
    void setSelectedIndexInternal(int index);
    int lineOfBarcode(const QString& codigoBarras) const;
    double exactTotalInCashCurrency() const;

    std::vector<Producto> m_allProducts;
    ProductSearchIndex m_searchIndex;
    std::vector<int> m_filtered;
    bool m_isLoadingProducts = true;

    QString m_searchText;
    QTimer m_searchDebounce;
    QString m_lastQuery;
    int m_selectedIndex = -1;

    std::vector<CartItem> m_cart;
    double m_tasa = kInitialTasa;
    QString m_metodoPago;
    QString m_efectivoCurrency;
    QString m_efectivoText;
    QString m_pagoMovilText;
    QStringList m_extraPagoMovil;
    QString m_buyerName;
    QString m_buyerRif;
    QString m_buyerPhone;
    bool m_showNota = false;
    QString m_notaText;
    QStringList m_scanLog;
    std::optional<QString> m_lastScannedCode;
};
