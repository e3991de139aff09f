/*
 * Runs CheckoutFlow::run end to end against FlowServices, which keeps products, the invoice
 * counter and the sync hooks in memory and logs each call, so tests can check what was stored and
 * in what order. prepare builds a SalesModel cart and payment from a short script, and runFlow
 * answers the cashier's confirmation with a fixed yes or no and blocks until the coroutine ends.
 * The data-driven tests cover each refusal before storing, each field of a stored sale, and
 * failures after the confirmation. A last test makes a second run while the first waits for the
 * cashier, then destroys the flow midway. init pins the clock to kNow so fechaVenta compares
 * exactly.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "screens/sales/checkout_flow.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen_services.h"
#include "support/records.h"
#include "support/test_env.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>
#include <stdexcept>

// Registering the enum lets it be a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(CheckoutOutcome::Kind)

namespace {

// Set as the clock's time in init; sold expects every stored fechaVenta to equal Timestamp(kNow).
constexpr qint64 kNow = 1772704023123456;

// The store, the invoice counter and the sync client in memory; records every call.
class FlowServices : public SalesScreenServices {
public:
    // Keys are "p-" plus the barcode, as product() builds ids; stops erases or edits entries after
    // prepare so only the flow's own recheck sees the change.
    std::map<QString, Producto> store;  // by id
    QStringList knownRifs;
    // Absent means takeInvoiceNumber starts at 1; tests compare it to nullopt to prove no number
    // was ever taken.
    std::optional<qint64> counter;
    // For these three strings, empty means the method behaves normally; any text makes it throw
    // with that text before it touches any state.
    QString failStockCheck;   // thrown by productoByUuid
    QString failStore;        // thrown by storeVenta
    QString failCounter;      // thrown by takeInvoiceNumber
    // stored, storedClients and storedQuantities grow together, one entry per successful
    // storeVenta call.
    std::vector<Venta> stored;
    std::vector<std::optional<Cliente>> storedClients;
    std::vector<QuantityMap> storedQuantities;
    // Order log of the flow's later steps; sold expects exactly "counter", "store", "pending",
    // "push".
    QStringList calls;

    // Returns a copy of the stored product, or nullopt for an id no longer present, which the flow
    // reports as a product that no longer exists.
    std::optional<Producto> productoByUuid(const QString& id) override
    {
        if (!failStockCheck.isEmpty())
            throw StoreError(failStockCheck);
        auto it = store.find(id);
        return it == store.end() ? std::nullopt : std::optional<Producto>(it->second);
    }
    // Only RIFs listed in knownRifs exist; sold adds "J-123", so that buyer yields no new client.
    bool clienteExists(const QString& rif) override { return knownRifs.contains(rif); }
    // Hands out the current number (1 when absent) and keeps the next one: counter 41 returns 41
    // and leaves 42. A set failCounter throws before the counter or the log changes, so the
    // counter stays absent.
    qint64 takeInvoiceNumber() override
    {
        if (!failCounter.isEmpty())
            throw PreferencesError(failCounter);
        const qint64 n = counter.value_or(1);
        counter = n + 1;
        calls << QStringLiteral("counter");
        return n;
    }
    // Throws before recording, so a failing store leaves stored empty while the counter has
    // already moved.
    void storeVenta(const std::optional<Cliente>& cliente, const QuantityMap& quantities, Venta& venta) override
    {
        if (!failStore.isEmpty())
            throw StateError(failStore);
        stored.push_back(venta);
        storedClients.push_back(cliente);
        storedQuantities.push_back(quantities);
        calls << QStringLiteral("store");
    }
    // Completes at once; it only proves the flow awaited it after storing.
    QCoro::Task<void> updatePendingCount() override
    {
        calls << QStringLiteral("pending");
        co_return;
    }
    void pushVentasIfOnline() override { calls << QStringLiteral("push"); }
};

// Builds a product with id "p-" + codigo, e.g. "7591" gives "p-7591", matching the store keys and
// the quantity map.
Producto product(const QString& codigo, const QString& nombre, double precio, qint64 stock)
{
    return makeProducto(QStringLiteral("p-") + codigo, codigo, nombre, precio, 0.0, stock);
}

// A cart and a payment on a model at a rate of 40, from a short script:
// "add CODE N", "metodo M", "cash TEXT", "bs TEXT", "movil TEXT", "buyer NAME|RIF|PHONE".
void prepare(SalesModel& model, const std::vector<Producto>& catalogue, const QStringList& script)
{
    // The rate of 40 is what tasaBcvUsada is checked against and what converts bolívares, e.g. "bs
    // 500" is 12.5 USD.
    model.setTasa(40.0);
    model.setProducts(catalogue);
    for (const QString& step : script) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        // rest keeps everything after the first space, padding included, so the "buyer" fields
        // reach the model untrimmed.
        const QString rest = step.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("add")) {
            const QString codigo = rest.section(QLatin1Char(' '), 0, 0);
            // toInt gives 0 for missing or bad text, so such a step adds nothing.
            const int n = rest.section(QLatin1Char(' '), 1, 1).toInt();
            // Looks up the barcode among the model's products; each add goes through QVERIFY, so a
            // refused add records a test failure.
            for (const Producto& p : model.allProducts())
                if (p.codigoBarras == codigo)
                    for (int i = 0; i < n; ++i)
                        QVERIFY(model.addProductoToCart(p));
        } else if (verb == QLatin1String("metodo")) {
            model.selectMetodo(rest);
        } else if (verb == QLatin1String("cash")) {
            model.setEfectivoText(rest);
        } else if (verb == QLatin1String("bs")) {
            // The currency switches before the text is set, so the amount is read in bolívares.
            model.selectCurrency(SalesModel::kBs);
            model.setEfectivoText(rest);
        } else if (verb == QLatin1String("movil")) {
            model.setPagoMovilText(rest);
        } else if (verb == QLatin1String("buyer")) {
            // value() gives an empty string for a missing field, so "buyer Pedro|J-123|" leaves
            // the phone blank.
            const QStringList parts = rest.split(QLatin1Char('|'));
            model.setBuyerName(parts.value(0));
            model.setBuyerRif(parts.value(1));
            model.setBuyerPhone(parts.value(2));
        }
    }
}

// The confirmation lambda counts its calls through asked when given and returns the fixed answer;
// waitFor blocks until run has produced its outcome.
CheckoutOutcome runFlow(CheckoutFlow& flow, const SalesModel& model, bool answer, int* asked = nullptr)
{
    CheckoutFlow::Confirm confirm = [answer, asked](const CheckoutSnapshot&) -> QCoro::Task<bool> {
        if (asked)
            ++*asked;
        co_return answer;
    };
    return QCoro::waitFor(flow.run(model, std::move(confirm)));
}

// Prices 1.5, 12.5 and 10 USD with stock 50, 20 and 5; each call returns a new vector, so the
// model and the store get separate products.
std::vector<Producto> catalogue()
{
    return {product("7591", "Harina PAN", 1.5, 50), product("7592", "Café Fama de América", 12.5, 20),
            product("7593", "Malta Polar", 10.0, 5)};
}

}  // namespace

class CheckoutFlowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;

private Q_SLOTS:
    void init()
    {
        // A fresh environment per test, dropped again in cleanup.
        m_env = std::make_unique<TestEnv>();
        Clock::setNowForTest(kNow);
    }
    void cleanup() { m_env.reset(); }

    // Every way a checkout stops before anything is stored: the message, its colour, whether the
    // cashier was asked, and that neither the counter nor the store moved.
    void stops_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("storeChange");  // "delete 7591", "stock 7591 2", "fail", ""
        QTest::addColumn<bool>("answer");
        QTest::addColumn<CheckoutOutcome::Kind>("kind");
        QTest::addColumn<QString>("message");
        // Compared as an int; it is read only for Refused rows.
        QTest::addColumn<int>("toast");
        // How many times the confirmation should have been called.
        QTest::addColumn<int>("asked");
        using K = CheckoutOutcome::Kind;
        const int warning = int(ToastKind::Warning), error = int(ToastKind::Error);
        // The empty cart is the one refusal shown as a warning rather than an error.
        QTest::newRow("empty cart") << QStringList{} << "" << true << K::Refused << "El carrito está vacío." << warning << 0;
        // Three at 1.5 USD is 4.5 USD, 180 Bs at 40; 179.79 Bs falls 0.21 Bs short.
        QTest::newRow("payment short") << QStringList{"add 7591 3", "movil 179.79"} << "" << true << K::Refused
                                       << "El monto pagado no cubre el total de la venta." << error << 0;
        // A name of only spaces counts as blank, and so does the padded default name in the next
        // row.
        QTest::newRow("credit, blank name") << QStringList{"add 7591 1", "metodo Fiado", "buyer    |V-1|0412"} << "" << true
                                            << K::Refused << "Ingrese el nombre del cliente para el fiado." << error << 0;
        QTest::newRow("credit, default name") << QStringList{"add 7591 1", "metodo Fiado", "buyer  CONSUMIDOR FINAL |V-1|0412"} << ""
                                              << true << K::Refused << "Ingrese el nombre del cliente para el fiado." << error << 0;
        // A phone of only spaces is refused the same way.
        QTest::newRow("credit, no phone") << QStringList{"add 7591 1", "metodo Fiado", "buyer María|V-1|  "} << "" << true << K::Refused
                                          << "Ingrese el teléfono del deudor para el fiado." << error << 0;
        // 180 Bs covers 4.5 USD exactly, so only the product removed after prepare stops this
        // sale.
        QTest::newRow("deleted meanwhile") << QStringList{"add 7591 3", "movil 180"} << "delete 7591" << true << K::Refused
                                           << "El producto Harina PAN ya no existe en inventario." << error << 0;
        // The store now holds 2 while the cart still asks for 3; the message shows the stored
        // stock.
        QTest::newRow("stock lowered meanwhile") << QStringList{"add 7591 3", "movil 180"} << "stock 7591 2" << true << K::Refused
                                                 << "Stock insuficiente para Harina PAN. Disponible: 2." << error << 0;
        // The exception text follows the prefix "Error al guardar la venta: ".
        QTest::newRow("store fails on the check") << QStringList{"add 7591 3", "movil 180"} << "fail" << true << K::Refused
                                                  << "Error al guardar la venta: disco ilegible" << error << 0;
        // Cancelled carries an empty message; the toast column is ignored for it.
        QTest::newRow("cashier says no") << QStringList{"add 7591 3", "movil 180"} << "" << false << K::Cancelled << "" << error << 1;
    }
    void stops()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, storeChange);
        QFETCH(bool, answer);
        QFETCH(CheckoutOutcome::Kind, kind);
        QFETCH(QString, message);
        QFETCH(int, toast);
        QFETCH(int, asked);
        FlowServices services;
        for (const Producto& p : catalogue())
            services.store[p.id] = p;
        SalesModel model;
        prepare(model, catalogue(), script);
        // Store changes come after prepare, so the model keeps the old product and stock.
        if (storeChange.startsWith(QLatin1String("delete ")))
            services.store.erase(QStringLiteral("p-") + storeChange.section(QLatin1Char(' '), 1, 1));
        else if (storeChange.startsWith(QLatin1String("stock ")))
            services.store[QStringLiteral("p-") + storeChange.section(QLatin1Char(' '), 1, 1)].stockLocal =
                storeChange.section(QLatin1Char(' '), 2, 2).toLongLong();
        else if (storeChange == QLatin1String("fail"))
            services.failStockCheck = QStringLiteral("disco ilegible");

        CheckoutFlow flow(services);
        QList<bool> running;
        // Records each processing change so the exact true/false sequence can be compared.
        flow.onProcessingChanged([&running](bool on) { running << on; });
        int confirmations = 0;
        const CheckoutOutcome outcome = runFlow(flow, model, answer, &confirmations);
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.message, message);
        if (kind == CheckoutOutcome::Kind::Refused)
            QCOMPARE(int(outcome.toast), toast);
        QCOMPARE(confirmations, asked);
        QVERIFY(services.stored.empty());
        // An unchanged nullopt proves no invoice number was taken on any stopping path.
        QCOMPARE(services.counter, std::nullopt);
        QVERIFY(!flow.isProcessing());
        // The page is told of a running checkout only once the checks before the store pass.
        const bool reachedStore = storeChange == QLatin1String("delete 7591") || storeChange.startsWith(QLatin1String("stock")) ||
                                  storeChange == QLatin1String("fail") || !answer;
        const QList<bool> expectedRunning = reachedStore ? QList<bool>{true, false} : QList<bool>{};
        QCOMPARE(running, expectedRunning);
    }

    // A confirmed checkout: the stored record, field by field, and what follows it.
    void sold_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<qint64>("counterBefore");  // 0: absent
        QTest::addColumn<qint64>("nroFactura");
        QTest::addColumn<double>("totalDolar");
        QTest::addColumn<double>("pagoEfectivoDolar");
        QTest::addColumn<double>("pagoMobileBs");
        QTest::addColumn<double>("vueltoBs");
        QTest::addColumn<bool>("esFiado");
        QTest::addColumn<QString>("buyerName");
        QTest::addColumn<QString>("buyerRif");
        QTest::addColumn<QString>("buyerPhone");  // "-": none
        QTest::addColumn<bool>("newClient");
        // 20 USD paid for 12.50 leaves 7.50 USD, 300 Bs at 40; with no counter the invoice is 1
        // and the buyer fields take the defaults.
        QTest::newRow("20 USD cash for 12.50, first invoice")
            << QStringList{"add 7592 1", "metodo Efectivo", "cash 20"} << qint64(0) << qint64(1) << 12.5 << 20.0 << 0.0 << 300.0 << false
            << "CONSUMIDOR FINAL" << "Venta Sin Identificación" << "-" << false;
        // 500 Bs is stored as 12.5 USD cash; 2.5 USD change is 100 Bs, and the counter at 41 gives
        // invoice 41.
        QTest::newRow("cash in bolívares, counter at 41")
            << QStringList{"add 7593 1", "metodo Efectivo", "bs 500"} << qint64(41) << qint64(41) << 10.0 << 12.5 << 0.0 << 100.0 << false
            << "CONSUMIDOR FINAL" << "Venta Sin Identificación" << "-" << false;
        // 5 USD plus 200 Bs (5 USD) pays 10 exactly; the padded buyer is trimmed, unknown V-77
        // makes a new client, and the phone of a sale that is not credit is not stored.
        QTest::newRow("mixed, new buyer trimmed")
            << QStringList{"add 7593 1", "cash 5", "movil 200", "buyer  Ana Díaz | V-77 |0414"} << qint64(7) << qint64(7) << 10.0 << 5.0
            << 200.0 << 0.0 << false << "Ana Díaz" << "V-77" << "-" << true;
        QTest::newRow("known buyer makes no client")
            << QStringList{"add 7593 1", "movil 400", "buyer Pedro|J-123|"} << qint64(0) << qint64(1) << 10.0 << 0.0 << 400.0 << 0.0
            << false << "Pedro" << "J-123" << "-" << false;
        // Two at 1.5 USD is 3 USD; on credit the typed cash is dropped, both payments and change
        // are 0, and the trimmed phone is kept.
        QTest::newRow("credit stores no payment and the phone")
            << QStringList{"add 7591 2", "metodo Fiado", "cash 20", "buyer María|V-9| 0412 "} << qint64(0) << qint64(1) << 3.0 << 0.0
            << 0.0 << 0.0 << true << "María" << "V-9" << "0412" << true;
        // 9.997 USD for a 10 USD total is accepted, with no change.
        QTest::newRow("0.003 short passes with no change")
            << QStringList{"add 7593 1", "metodo Efectivo", "cash 9.997"} << qint64(0) << qint64(1) << 10.0 << 9.997 << 0.0 << 0.0
            << false << "CONSUMIDOR FINAL" << "Venta Sin Identificación" << "-" << false;
    }
    void sold()
    {
        QFETCH(QStringList, script);
        QFETCH(qint64, counterBefore);
        QFETCH(qint64, nroFactura);
        QFETCH(double, totalDolar);
        QFETCH(double, pagoEfectivoDolar);
        QFETCH(double, pagoMobileBs);
        QFETCH(double, vueltoBs);
        QFETCH(bool, esFiado);
        QFETCH(QString, buyerName);
        QFETCH(QString, buyerRif);
        QFETCH(QString, buyerPhone);
        QFETCH(bool, newClient);
        FlowServices services;
        for (const Producto& p : catalogue())
            services.store[p.id] = p;
        services.knownRifs << QStringLiteral("J-123");
        // A counterBefore of 0 leaves the counter absent, so the first invoice is 1.
        if (counterBefore)
            services.counter = counterBefore;
        SalesModel model;
        prepare(model, catalogue(), script);
        CheckoutFlow flow(services);
        const CheckoutOutcome outcome = runFlow(flow, model, true);

        QCOMPARE(outcome.kind, CheckoutOutcome::Kind::Sold);
        // The invoice number is taken before storing; the pending count and the push only follow a
        // stored sale.
        const QStringList expectedCalls{"counter", "store", "pending", "push"};
        QCOMPARE(services.calls, expectedCalls);
        // Exactly one number is consumed per sale.
        QCOMPARE(services.counter, std::optional<qint64>(nroFactura + 1));
        QCOMPARE(services.stored.size(), size_t(1));
        const Venta& v = services.stored[0];
        QCOMPARE(outcome.venta.id, v.id);
        QCOMPARE(outcome.nroFactura, nroFactura);
        QCOMPARE(v.nroFactura, nroFactura);
        QCOMPARE(v.fechaVenta, Timestamp(kNow));
        QCOMPARE(v.sincronizado, false);
        QCOMPARE(v.totalDolar, totalDolar);
        QCOMPARE(v.pagoEfectivoDolar, pagoEfectivoDolar);
        QCOMPARE(v.pagoMobileBs, pagoMobileBs);
        // Change is a product of floating values, so it is compared within 1e-9 and printed with
        // 17 digits on failure.
        QVERIFY2(qAbs(v.vueltoBs - vueltoBs) < 1e-9, qPrintable(QString::number(v.vueltoBs, 'g', 17)));
        QCOMPARE(v.tasaBcvUsada, 40.0);
        QCOMPARE(v.esFiado, esFiado);
        QCOMPARE(v.fiadoSaldado, false);
        QCOMPARE(v.buyerName, std::optional<QString>(buyerName));
        QCOMPARE(v.buyerRif, std::optional<QString>(buyerRif));
        QCOMPARE(v.buyerPhone, buyerPhone == QLatin1String("-") ? std::nullopt : std::optional<QString>(buyerPhone));
        QCOMPARE(services.storedClients[0].has_value(), newClient);
        if (newClient) {
            QCOMPARE(services.storedClients[0]->cedulaRif, buyerRif);
            QCOMPARE(services.storedClients[0]->nombre, buyerName);
        }
        // The outcome has one line per cart entry, not per merged product.
        QCOMPARE(outcome.lines.size(), model.cart().size());
    }

    // Lines of one product add up in first-seen order; the items keep cart order and 2 as 2.0.
    void quantitiesAndItems()
    {
        // Product 7591 appears in two cart lines (2 and 3) with Malta between them.
        std::vector<CartItem> cart{{product("7591", "Harina \"PAN\"", 2.0, 9), 2}, {product("7593", "Malta", 1.25, 9), 1},
                                   {product("7591", "Harina \"PAN\"", 2.0, 9), 3}};
        const QuantityMap map = CheckoutFlow::quantities(cart);
        QCOMPARE(map.size(), size_t(2));
        // Both 7591 lines merge into 5 at the first position, so QuantityMap is an ordered list of
        // pairs, not keyed lookup.
        QCOMPARE(map[0], (std::pair<QString, qint64>(QStringLiteral("p-7591"), 5)));
        QCOMPARE(map[1], (std::pair<QString, qint64>(QStringLiteral("p-7593"), 1)));
        // Quotes in names are escaped, a price of 2 is written as 2.0, and keys run nombre,
        // codigoBarras, precioDolar, cantidad.
        const QString expected = QStringLiteral("[{\"nombre\":\"Harina \\\"PAN\\\"\",\"codigoBarras\":\"7591\",\"precioDolar\":2.0,"
                                                "\"cantidad\":2},{\"nombre\":\"Malta\",\"codigoBarras\":\"7593\","
                                                "\"precioDolar\":1.25,\"cantidad\":1}]");
        QCOMPARE(CheckoutFlow::itemsJson({cart[0], cart[1]}), expected);
        cart[1].producto.precioDolar = std::nan("");
        // A NaN price cannot be encoded, so itemsJson throws EncodingError.
        QVERIFY_THROWS_EXCEPTION(EncodingError, CheckoutFlow::itemsJson(cart));
    }

    // Failures after the confirmation: the counter was taken first, nothing is stored.
    void failsAfterConfirmation_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<qint64>>("counterAfter");
        // The counter went from absent to 2 because number 1 was taken before the store refused;
        // the message adds "Bad state: " before the thrown text.
        QTest::newRow("store refuses") << "store" << "Error al guardar la venta: Bad state: Stock insuficiente para Harina PAN"
                                       << std::optional<qint64>(2);
        // The counter throws before writing, so it stays absent.
        QTest::newRow("counter cannot be written") << "counter" << "Error al guardar la venta: disco lleno" << std::optional<qint64>();
    }
    void failsAfterConfirmation()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QFETCH(std::optional<qint64>, counterAfter);
        FlowServices services;
        const std::vector<Producto> products = catalogue();
        for (const Producto& p : products)
            services.store[p.id] = p;
        if (failure == QLatin1String("store"))
            services.failStore = QStringLiteral("Stock insuficiente para Harina PAN");
        if (failure == QLatin1String("counter"))
            services.failCounter = QStringLiteral("disco lleno");
        SalesModel model;
        // 1000 USD cash covers the 1.5 USD item, so only the injected failure can stop the sale.
        prepare(model, products, {"add 7591 1", "metodo Efectivo", "cash 1000"});
        CheckoutFlow flow(services);
        const CheckoutOutcome outcome = runFlow(flow, model, true);
        QCOMPARE(outcome.kind, CheckoutOutcome::Kind::Failed);
        QCOMPARE(outcome.message, message);
        QVERIFY(services.stored.empty());
        QCOMPARE(services.counter, counterAfter);
        QVERIFY(!services.calls.contains(QStringLiteral("push")));
        QVERIFY(!flow.isProcessing());
    }

    // A second run while the first waits for the cashier does nothing; a flow destroyed while the
    // confirmation is open stores nothing and never touches the page again.
    void oneAtATimeAndGoneMidway()
    {
        FlowServices services;
        for (const Producto& p : catalogue())
            services.store[p.id] = p;
        SalesModel model;
        prepare(model, catalogue(), {"add 7593 1", "movil 400"});
        // Held in a unique_ptr so it can be destroyed while the first run is suspended.
        auto flow = std::make_unique<CheckoutFlow>(services);
        QTimer answer;
        answer.setSingleShot(true);
        // Answers yes only after a 50 ms single-shot timer, keeping the first run suspended in the
        // confirmation.
        CheckoutFlow::Confirm slow = [&answer](const CheckoutSnapshot&) -> QCoro::Task<bool> {
            answer.start(50);
            co_await qCoro(&answer, &QTimer::timeout);
            co_return true;
        };
        // The task is kept but not awaited yet; run has already reached the confirmation, so
        // isProcessing is true.
        auto first = flow->run(model, slow);
        QVERIFY(flow->isProcessing());
        // The second run returns Busy at once, without asking the cashier.
        QCOMPARE(runFlow(*flow, model, true).kind, CheckoutOutcome::Kind::Busy);
        flow.reset();  // the page goes away during the confirmation
        // Waiting lets the timer fire; the first run then ends Cancelled despite the yes, storing
        // nothing and taking no number.
        const CheckoutOutcome outcome = QCoro::waitFor(std::move(first));
        QCOMPARE(outcome.kind, CheckoutOutcome::Kind::Cancelled);
        QVERIFY(services.stored.empty());
        QCOMPARE(services.counter, std::nullopt);
    }
};

// No widgets are needed, but the QCore event loop drives the timer and QCoro waits.
QTEST_GUILESS_MAIN(CheckoutFlowTest)
#include "checkout_flow_test.moc"
