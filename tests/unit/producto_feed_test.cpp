/*
 * Checks that the direct JSON writers match the reference byte for byte: productoJson for one
 * Producto, and productosJsonArray for a list. The reference is the Producto's own toJson() passed
 * through wire::dump. Rows probe hard cases: number formatting, escaping, NUL characters and lone
 * surrogates. Non-finite amounts must fail with the same EncodingError text the record gives.
 * product() fills one record with a fixed id, and reference() turns it into the expected bytes.
 */
#include "core/errors.h"
#include "models/producto.h"
#include "services/producto_feed.h"

#include <QTest>
#include <cmath>
#include <limits>

namespace {

// Only these fields are set: the id is always "p-1" and the barcode defaults to "7591". Every
// other field keeps Producto's default.
Producto product(const QString& name, double price, double cost, qint64 stock, const QString& barcode = QStringLiteral("7591"))
{
    Producto p;
    p.id = QStringLiteral("p-1");
    p.codigoBarras = barcode;
    p.nombre = name;
    p.precioDolar = price;
    p.precioCompra = cost;
    p.stockLocal = stock;
    return p;
}

QByteArray reference(const Producto& p) { return QByteArray::fromStdString(wire::dump(p.toJson())); }

}  // namespace

class ProductoFeedTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The direct writer must give the record's own encoding byte for byte.
    void sameBytesAsRecordEncoding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("cost");
        QTest::addColumn<qint64>("stock");

        const QString b = QStringLiteral("7591");
        QTest::newRow("plain") << QStringLiteral("Harina PAN") << b << 1.5 << 1.0 << qint64(10);
        // The number rows test that integral doubles keep ".0", that the shortest round-trip
        // digits are used, that -0.0 is handled, and that extreme doubles and the qint64 limits
        // are written.
        QTest::newRow("integral doubles keep .0") << QStringLiteral("x") << b << 12.0 << 0.0 << qint64(0);
        QTest::newRow("shortest round trip") << QStringLiteral("x") << b << 0.1 << 0.07 << qint64(1);
        QTest::newRow("negative zero and negative stock") << QStringLiteral("x") << b << -0.0 << -2.5 << qint64(-3);
        QTest::newRow("large and tiny") << QStringLiteral("x") << b << 1e21 << 5e-324 << std::numeric_limits<qint64>::max();
        QTest::newRow("exponent boundaries") << QStringLiteral("x") << b << 1e-5 << 123456789012345680.0 << std::numeric_limits<qint64>::min();
        QTest::newRow("money with many digits") << QStringLiteral("x") << b << 36.123456789 << 1.0 / 3.0 << qint64(7);
        QTest::newRow("quotes, backslash, html") << QStringLiteral("Café \"Añejo\" \\ <b>x</b>") << QStringLiteral("a\"b\\c") << 1.0 << 1.0 << qint64(1);
        // The explicit length of 2 keeps the leading NUL in the barcode; QString::fromUtf8 without
        // a size would stop at it.
        QTest::newRow("control characters") << QString::fromUtf8("a\b\f\n\r\tb\x01\x1f\x7f") << QString::fromUtf8("\x00z", 2) << 1.0 << 1.0 << qint64(1);
        QTest::newRow("non-ASCII and emoji") << QStringLiteral("ñandú ¡°Ó €😀") << QStringLiteral("ÑÑ") << 1.0 << 1.0 << qint64(1);
        // The unpaired surrogate is added as a QChar because a string literal cannot hold one.
        QTest::newRow("lone surrogate") << (QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b")) << b << 1.0 << 1.0 << qint64(1);
        QTest::newRow("empty texts") << QString() << QString() << 0.5 << 0.25 << qint64(0);
    }

    void sameBytesAsRecordEncoding()
    {
        QFETCH(QString, name);
        QFETCH(QString, barcode);
        QFETCH(double, price);
        QFETCH(double, cost);
        QFETCH(qint64, stock);
        const Producto p = product(name, price, cost, stock, barcode);
        QCOMPARE(productoJson(p), reference(p));
    }

    void arrayInOrder()
    {
        std::vector<Producto> list = {product(QStringLiteral("a"), 1.0, 1.0, 1), product(QStringLiteral("b"), 2.5, 1.0, 2),
                                      product(QStringLiteral("c"), 3.0, 1.0, 3)};
        // The expected array joins the records in list order with commas and no blanks; an empty
        // list gives "[]".
        QCOMPARE(productosJsonArray(list), "[" + reference(list[0]) + "," + reference(list[1]) + "," + reference(list[2]) + "]");
        QCOMPARE(productosJsonArray({}), QByteArray("[]"));
    }

    void nonFiniteFailsLikeTheRecord_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("cost");
        QTest::newRow("NaN price") << std::nan("") << 1.0;
        QTest::newRow("infinite cost") << 1.0 << std::numeric_limits<double>::infinity();
    }

    void nonFiniteFailsLikeTheRecord()
    {
        QFETCH(double, price);
        QFETCH(double, cost);
        const Producto p = product(QStringLiteral("x"), price, cost, 1);
        QString expected;
        try {
            // The record's own error text becomes the expected one.
            p.toJson();
        } catch (const EncodingError& e) {
            expected = e.text();
        }
        // The record itself must throw. Otherwise both texts would stay empty and the comparison
        // below would pass without testing anything.
        QVERIFY(!expected.isEmpty());
        QString thrown;
        try {
            // The bad record comes after a good one, so the failure must surface mid-array with
            // the record's own message.
            productosJsonArray({product(QStringLiteral("ok"), 1.0, 1.0, 1), p});
        } catch (const EncodingError& e) {
            thrown = e.text();
        }
        QCOMPARE(thrown, expected);
    }
};

QTEST_GUILESS_MAIN(ProductoFeedTest)
#include "producto_feed_test.moc"
