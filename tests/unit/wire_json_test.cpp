/*
 * Checks the JSON wire format shared by the models. wire::numberText writes a double in the
 * shortest digits that read back exactly, in JavaScript's layout with ".0" on plain whole numbers,
 * and wire::dump writes whole documents with that number form plus the JSON library's string
 * escaping. Golden byte strings fix the key order and value forms for products, sales, clients and
 * suppliers, and Venta::fromJson is checked for what it accepts and refuses. Each test function
 * runs under a fixed time zone, set in init and reset in cleanup, because timestamps are written
 * as local wall-clock text.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "models/cliente.h"
#include "models/producto.h"
#include "models/proveedor.h"
#include "models/venta.h"

#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

using nlohmann::json;

namespace {

// Fills every Venta field, including a buyer name holding quotes, a literal backslash followed by
// "n" and a real newline, so that each escape is exercised.
Venta fullSale()
{
    Venta v;
    v.id = QStringLiteral("0f8e2b1c-7d4a-4e3f-9a21-5b6c7d8e9f00");
    v.totalDolar = 12.0;
    // The parsed optional is dereferenced without a check; fechaVenta carries six fractional
    // digits and fechaSaldo three.
    v.fechaVenta = *Timestamp::parseIso(QStringLiteral("2025-03-07T14:05:09.123456"));
    v.sincronizado = false;
    v.pagoEfectivoDolar = 10.5;
    v.pagoMobileBs = 54.18;
    v.vueltoBs = 0.1;
    v.tasaBcvUsada = 36.12;
    v.buyerName = QString::fromUtf8("José \"Pepe\" Pérez\\n\nx");
    v.buyerRif = QStringLiteral("V-12345678");
    v.nroFactura = 42;
    // items_json is itself JSON text held in a string, so it is escaped a second time inside the
    // sale's JSON.
    v.itemsJson = QStringLiteral("[{\"nombre\":\"Harina\",\"codigoBarras\":\"759\",\"precioDolar\":1.5,\"cantidad\":2}]");
    v.esFiado = true;
    v.fiadoSaldado = false;
    v.buyerPhone = QStringLiteral("0414-1234567");
    v.fechaSaldo = *Timestamp::parseIso(QStringLiteral("2025-03-08T09:00:00.120"));
    return v;
}

// Dumping and reparsing gives a plain json object that tests can copy and mutate before passing it
// to fromJson.
json saleJson()
{
    return json::parse(wire::dump(fullSale().toJson()));
}

}  // namespace

class WireJsonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A fixed zone makes fromLocal and the conversion of "Z" times give the same text on every
    // machine.
    void init() { Clock::setTimeZoneForTest(QTimeZone("America/Caracas")); }
    void cleanup() { Clock::resetForTest(); }

    // The one number writer: shortest round-trip digits in JavaScript's layout, ".0" on whole
    // numbers written in plain digits.
    void numberGoldens_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Whole numbers keep ".0", and -0.0 keeps its sign.
        QTest::newRow("12.0") << 12.0 << "12.0";
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("-0.0") << -0.0 << "-0.0";
        QTest::newRow("0.0") << 0.0 << "0.0";
        // Magnitudes up to 1e20 are written in plain digits with ".0"; from 1e21 the exponent form
        // "1e+21" is used.
        QTest::newRow("1e15") << 1e15 << "1000000000000000.0";
        QTest::newRow("1e20") << 1e20 << "100000000000000000000.0";
        QTest::newRow("123456789012345680000") << 123456789012345680000.0 << "123456789012345680000.0";
        QTest::newRow("1e21") << 1e21 << "1e+21";
        QTest::newRow("-1.5e300") << -1.5e300 << "-1.5e+300";
        // Plain decimals reach down to 1e-6; from 1e-7 the exponent form is used.
        QTest::newRow("1e-5") << 1e-5 << "0.00001";
        QTest::newRow("1e-6") << 1e-6 << "0.000001";
        QTest::newRow("1.25e-6") << 1.25e-6 << "0.00000125";
        QTest::newRow("1e-7") << 1e-7 << "1e-7";
        QTest::newRow("-1.5e-7") << -1.5e-7 << "-1.5e-7";
        QTest::newRow("5e-324") << 5e-324 << "5e-324";
        QTest::newRow("max") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
        // The product carries rounding error and must print as 4244.099999999999, distinct from
        // the literal 4244.1 on the next row.
        QTest::newRow("117.5 * 36.12") << 117.5 * 36.12 << "4244.099999999999";
        QTest::newRow("4244.1") << 4244.1 << "4244.1";
        QTest::newRow("-2.5") << -2.5 << "-2.5";
        QTest::newRow("2^53") << 9007199254740992.0 << "9007199254740992.0";
        QTest::newRow("1/3") << 1.0 / 3.0 << "0.3333333333333333";
    }
    void numberGoldens()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        // The standalone number text must match the golden text.
        QCOMPARE(QString::fromStdString(wire::numberText(value)), text);
        // ordered_json keeps insertion order, so "n" comes before "list" in the expected text.
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        o["n"] = value;
        o["list"] = nlohmann::ordered_json::array({value, 1, "t"});
        // The same text must appear when the number sits inside an object and an array, while the
        // integer 1 stays "1".
        QCOMPARE(QString::fromStdString(wire::dump(o)), QStringLiteral("{\"n\":%1,\"list\":[%1,1,\"t\"]}").arg(text));
        // The golden text must parse back to exactly the same double.
        QCOMPARE(std::strtod(text.toLatin1().constData(), nullptr), value);
    }

    void numberRefusesNonFinite()
    {
        // NaN and infinity throw EncodingError, both from numberText directly and from inside
        // dump.
        QVERIFY_THROWS_EXCEPTION(EncodingError, wire::numberText(std::nan("")));
        QVERIFY_THROWS_EXCEPTION(EncodingError, wire::dump(nlohmann::ordered_json::array({HUGE_VAL})));
    }

    // 100,000 random doubles (random bit patterns and amount-like products): each text reads back
    // as the same double, both with strtod and with the JSON reader, and no text with one
    // significant digit fewer does (checked with printf's own rounding, not with to_chars).
    void randomNumbersRoundTripShortest()
    {
        // A fixed seed makes the sequence of tested values repeatable.
        std::mt19937_64 rng(20251215);
        int checked = 0;
        // Only finite values are counted, so skipped bit patterns do not reduce the 100,000
        // checks.
        for (int i = 0; checked < 100000; ++i) {
            double value;
            // Even steps use raw bit patterns, which reach subnormals, extreme exponents and
            // negative zero; odd steps multiply two two-decimal amounts such as 123.45 by 67.89.
            if (i % 2 == 0) {
                const std::uint64_t bits = rng();
                std::memcpy(&value, &bits, sizeof value);
                if (!std::isfinite(value))
                    continue;
            } else {
                value = double(rng() % 100000) / 100.0 * (double(rng() % 10000) / 100.0);
            }
            ++checked;
            const std::string text = wire::numberText(value);
            const double back = std::strtod(text.c_str(), nullptr);
            // The signbit check catches -0.0 being written as "0.0", which would compare equal.
            QVERIFY2(back == value && std::signbit(back) == std::signbit(value), text.c_str());
            QVERIFY2(json::parse(text).get<double>() == value, text.c_str());
            // Significant digits of the text.
            const std::string mantissa = text.substr(0, text.find('e'));
            std::string digits;
            for (const char c : mantissa)
                if (c >= '0' && c <= '9')
                    digits += c;
            // A text with no exponent ending in ".0" had that zero appended; for example "12.0"
            // gives digits "120", which become "12".
            const bool plainWhole = text.find('e') == std::string::npos && text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0;
            if (plainWhole)
                digits.erase(digits.size() - 1);  // the ".0" appended
            // Strips leading zeros, then trailing zeros: "0.00001" gives "1", and
            // "1000000000000000.0" ends as "1".
            digits.erase(0, digits.find_first_not_of('0'));
            while (digits.size() > 1 && digits.back() == '0')
                digits.pop_back();
            // "0.0" loses all its digits in these steps, so at least 1 is counted.
            const int significant = std::max<int>(1, int(digits.size()));
            QVERIFY2(significant <= 17, text.c_str());
            if (significant > 1) {
                char shorter[64];
                // "%.*e" with precision significant-2 prints one digit fewer than the text has;
                // for "4244.1" it prints "4.244e+03", which must not read back as the same value.
                std::snprintf(shorter, sizeof shorter, "%.*e", significant - 2, value);
                QVERIFY2(std::strtod(shorter, nullptr) != value, (text + " vs " + shorter).c_str());
            }
        }
    }

    void dumpKeepsTheLibrarysTextRules()
    {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        // Holds raw UTF-8, a quote, a backslash, a newline and a control byte.
        o["z"] = "Caf\xc3\xa9 \"x\" \\ \n\x01";
        o["a"] = nlohmann::ordered_json::array({true, false, nullptr, -3, std::uint64_t(18446744073709551615ULL), 2.0});
        o["nested"] = nlohmann::ordered_json::object({{"k", nlohmann::ordered_json::array()}, {"o", nlohmann::ordered_json::object()}});
        QCOMPARE(QByteArray::fromStdString(wire::dump(o)),
                 QByteArray("{\"z\":\"Caf\xc3\xa9 \\\"x\\\" \\\\ \\n\\u0001\",\"a\":[true,false,null,-3,18446744073709551615,2.0],"
                            "\"nested\":{\"k\":[],\"o\":{}}}"));
        nlohmann::ordered_json bad = nlohmann::ordered_json::object();
        // The byte 0xff is invalid UTF-8: with the default handler dump throws type_error, and
        // with the replace handler it writes U+FFFD.
        bad["e"] = "a\xff";
        QVERIFY_THROWS_EXCEPTION(nlohmann::json::type_error, wire::dump(bad));
        QCOMPARE(QByteArray::fromStdString(wire::dump(bad, nlohmann::json::error_handler_t::replace)), QByteArray("{\"e\":\"a\xef\xbf\xbd\"}"));
    }

    void productGolden()
    {
        Producto p;
        // storeId and sincronizado are set but do not appear among the expected keys.
        p.storeId = 7;
        p.id = QStringLiteral("a1");
        p.codigoBarras = QStringLiteral("7591001002019");
        p.nombre = QString::fromUtf8("Café \"Fama\" \\ 250g\né");
        p.precioDolar = 12.0;
        p.precioCompra = 0.1;
        p.stockLocal = -3;
        p.sincronizado = true;
        QCOMPARE(QByteArray::fromStdString(wire::dump(p.toJson())),
                 QByteArray("{\"id\":\"a1\",\"codigo_barras\":\"7591001002019\",\"nombre\":\"Caf\xc3\xa9 \\\"Fama\\\" \\\\ 250g\\n\xc3\xa9\","
                            "\"precio_dolar\":12.0,\"precio_compra\":0.1,\"stock_local\":-3}"));
    }

    void saleGolden()
    {
        // es_fiado and fiado_saldado are written as 1 and 0, while sincronizado stays a JSON
        // boolean.
        QCOMPARE(QByteArray::fromStdString(wire::dump(fullSale().toJson())),
                 QByteArray("{\"id\":\"0f8e2b1c-7d4a-4e3f-9a21-5b6c7d8e9f00\",\"total_dolar\":12.0,"
                            "\"fecha_venta\":\"2025-03-07T14:05:09.123456\",\"sincronizado\":false,"
                            "\"pago_efectivo_dolar\":10.5,\"pago_mobile_bs\":54.18,\"vuelto_bs\":0.1,\"tasa_bcv_usada\":36.12,"
                            "\"buyer_name\":\"Jos\xc3\xa9 \\\"Pepe\\\" P\xc3\xa9rez\\\\n\\nx\",\"buyer_rif\":\"V-12345678\","
                            "\"nro_factura\":42,"
                            "\"items_json\":\"[{\\\"nombre\\\":\\\"Harina\\\",\\\"codigoBarras\\\":\\\"759\\\",\\\"precioDolar\\\":1.5,\\\"cantidad\\\":2}]\","
                            "\"es_fiado\":1,\"fiado_saldado\":0,\"buyer_phone\":\"0414-1234567\","
                            "\"fecha_saldo\":\"2025-03-08T09:00:00.120\"}"));
    }

    void saleWithoutOptionalsCarriesNulls()
    {
        Venta v;
        v.id = QStringLiteral("x");
        v.fechaVenta = Timestamp::fromLocal(QDate(2025, 1, 2), 3, 4, 5);
        // A default Venta writes 0.0 for the amounts and null for each absent optional; no key is
        // omitted.
        QCOMPARE(QByteArray::fromStdString(wire::dump(v.toJson())),
                 QByteArray("{\"id\":\"x\",\"total_dolar\":0.0,\"fecha_venta\":\"2025-01-02T03:04:05.000\",\"sincronizado\":false,"
                            "\"pago_efectivo_dolar\":0.0,\"pago_mobile_bs\":0.0,\"vuelto_bs\":0.0,\"tasa_bcv_usada\":0.0,"
                            "\"buyer_name\":null,\"buyer_rif\":null,\"nro_factura\":null,\"items_json\":null,"
                            "\"es_fiado\":0,\"fiado_saldado\":0,\"buyer_phone\":null,\"fecha_saldo\":null}"));
    }

    void clientAndSupplierForms()
    {
        Cliente c;
        c.id = QStringLiteral("c1");
        c.cedulaRif = QStringLiteral("V-1");
        c.nombre = QStringLiteral("Ana");
        c.direccion = QStringLiteral("Calle 1");
        // The last argument is in microseconds: 6000 is written as ".006".
        c.fechaRegistro = Timestamp::fromLocal(QDate(2025, 1, 2), 3, 4, 5, 6000);
        QCOMPARE(QByteArray::fromStdString(wire::dump(c.toJson())),
                 QByteArray("{\"id\":\"c1\",\"cedula_rif\":\"V-1\",\"nombre\":\"Ana\",\"telefono\":null,"
                            "\"direccion\":\"Calle 1\",\"fecha_registro\":\"2025-01-02T03:04:05.006\"}"));
        Proveedor p;
        p.id = QStringLiteral("p1");
        p.rif = QStringLiteral("J-2");
        p.nombre = QStringLiteral("Polar");
        p.email = QStringLiteral("a@b.c");
        p.fechaRegistro = c.fechaRegistro;
        // A supplier's absent optionals, notes included, are written as null, in a fixed key
        // order.
        QCOMPARE(QByteArray::fromStdString(wire::dump(p.toJson())),
                 QByteArray("{\"id\":\"p1\",\"rif\":\"J-2\",\"nombre\":\"Polar\",\"telefono\":null,\"direccion\":null,"
                            "\"email\":\"a@b.c\",\"contacto_nombre\":null,\"notas\":null,"
                            "\"fecha_registro\":\"2025-01-02T03:04:05.006\"}"));
    }

    void nonFiniteRefusesToEncode_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("nan") << std::nan("");
        QTest::newRow("infinity") << HUGE_VAL;
        QTest::newRow("minus infinity") << -HUGE_VAL;
    }
    void nonFiniteRefusesToEncode()
    {
        QFETCH(double, value);
        Producto p;
        p.id = QStringLiteral("nan-product");
        p.precioCompra = value;
        // The error text must name the product's id, so a failing record can be found.
        try {
            p.toJson();
            QFAIL("encoding should fail");
        } catch (const EncodingError& e) {
            QVERIFY(e.text().contains(QStringLiteral("nan-product")));
        }
        // A sale with the same non-finite value in tasaBcvUsada must also refuse to encode.
        Venta v = fullSale();
        v.tasaBcvUsada = value;
        QVERIFY_THROWS_EXCEPTION(EncodingError, v.toJson());
    }

    void roundTripKeepsEveryField()
    {
        const Venta original = fullSale();
        const Venta back = Venta::fromJson(saleJson());
        // storeId is not on the wire, so it is absent after reading back.
        QVERIFY(!back.storeId.has_value());
        QCOMPARE(back.id, original.id);
        QCOMPARE(back.totalDolar, original.totalDolar);
        QCOMPARE(back.fechaVenta, original.fechaVenta);
        QCOMPARE(back.sincronizado, original.sincronizado);
        QCOMPARE(back.pagoEfectivoDolar, original.pagoEfectivoDolar);
        QCOMPARE(back.pagoMobileBs, original.pagoMobileBs);
        QCOMPARE(back.vueltoBs, original.vueltoBs);
        QCOMPARE(back.tasaBcvUsada, original.tasaBcvUsada);
        QCOMPARE(back.buyerName, original.buyerName);
        QCOMPARE(back.buyerRif, original.buyerRif);
        QCOMPARE(back.nroFactura, original.nroFactura);
        QCOMPARE(back.itemsJson, original.itemsJson);
        // es_fiado, written as 1, reads back as true.
        QCOMPARE(back.esFiado, true);
        QCOMPARE(back.fiadoSaldado, false);
        QCOMPARE(back.buyerPhone, original.buyerPhone);
        QCOMPARE(back.fechaSaldo, original.fechaSaldo);
    }

    void fromJsonAccepts()
    {
        json o = saleJson();
        // An integer where a double is expected is accepted and widened.
        o["total_dolar"] = 5;  // an integer becomes a double
        // A UTC time is converted to local: 18:05:09Z becomes 14:05:09 in the test zone, with
        // milliseconds ".000".
        o["fecha_venta"] = "2025-03-07T18:05:09Z";
        // Only the integer 1 reads as true for es_fiado; a null fiado_saldado reads as false.
        o["es_fiado"] = 2;  // any integer but 1 is false
        o["fiado_saldado"] = nullptr;
        // Missing optional keys read as absent, and the unknown key is ignored.
        o.erase("buyer_name");
        o.erase("fecha_saldo");
        o["otra_clave"] = "ignored";
        const Venta v = Venta::fromJson(o);
        QCOMPARE(v.totalDolar, 5.0);
        QCOMPARE(v.fechaVenta.toWireText(), QStringLiteral("2025-03-07T14:05:09.000"));
        QVERIFY(!v.esFiado);
        QVERIFY(!v.fiadoSaldado);
        QVERIFY(!v.buyerName.has_value());
        QVERIFY(!v.fechaSaldo.has_value());
    }

    void fromJsonRefuses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");  // JSON text, or empty to remove the key
        QTest::newRow("id missing") << "id" << QByteArray();
        QTest::newRow("id null") << "id" << QByteArray("null");
        QTest::newRow("id number") << "id" << QByteArray("5");
        QTest::newRow("total missing") << "total_dolar" << QByteArray();
        QTest::newRow("total text") << "total_dolar" << QByteArray("\"5\"");
        QTest::newRow("fecha missing") << "fecha_venta" << QByteArray();
        QTest::newRow("fecha unparsable") << "fecha_venta" << QByteArray("\"07/03/2025\"");
        QTest::newRow("fecha number") << "fecha_venta" << QByteArray("1741356309");
        // sincronizado must be a JSON boolean, whereas es_fiado must be an integer, so 0 is
        // refused here and true is refused below.
        QTest::newRow("sincronizado integer") << "sincronizado" << QByteArray("0");
        QTest::newRow("sincronizado missing") << "sincronizado" << QByteArray();
        QTest::newRow("pago efectivo bool") << "pago_efectivo_dolar" << QByteArray("true");
        QTest::newRow("pago mobile missing") << "pago_mobile_bs" << QByteArray();
        QTest::newRow("vuelto null") << "vuelto_bs" << QByteArray("null");
        QTest::newRow("tasa text") << "tasa_bcv_usada" << QByteArray("\"36.12\"");
        QTest::newRow("buyer name number") << "buyer_name" << QByteArray("1");
        QTest::newRow("buyer rif array") << "buyer_rif" << QByteArray("[]");
        // nro_factura must be integer-typed and fit in a signed 64-bit value, so 2.0 and the
        // largest uint64 are both refused.
        QTest::newRow("nro factura decimal") << "nro_factura" << QByteArray("2.0");
        QTest::newRow("nro factura text") << "nro_factura" << QByteArray("\"2\"");
        QTest::newRow("nro factura past 64 bits") << "nro_factura" << QByteArray("18446744073709551615");
        QTest::newRow("items array") << "items_json" << QByteArray("[]");
        QTest::newRow("es fiado boolean") << "es_fiado" << QByteArray("true");
        QTest::newRow("fiado saldado decimal") << "fiado_saldado" << QByteArray("1.0");
        QTest::newRow("phone number") << "buyer_phone" << QByteArray("4141234567");
        QTest::newRow("fecha saldo bad") << "fecha_saldo" << QByteArray("\"mañana\"");
    }
    void fromJsonRefuses()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        json o = saleJson();
        // An empty value removes the key; anything else replaces it with the parsed JSON.
        if (value.isEmpty())
            o.erase(key.toStdString());
        else
            o[key.toStdString()] = json::parse(value.toStdString());
        // Each single change must by itself make fromJson throw FormatError.
        QVERIFY_THROWS_EXCEPTION(FormatError, Venta::fromJson(o));
    }

    void fromJsonRefusesNonObjects()
    {
        // A top-level array or string is refused before any key is read.
        QVERIFY_THROWS_EXCEPTION(FormatError, Venta::fromJson(json::array()));
        QVERIFY_THROWS_EXCEPTION(FormatError, Venta::fromJson(json("venta")));
    }
};

QTEST_GUILESS_MAIN(WireJsonTest)
#include "wire_json_test.moc"
