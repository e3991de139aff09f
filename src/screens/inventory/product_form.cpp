/*
 * Turns a product into the dialog's five texts and reads edited texts back into checked values,
 * with no widgets involved. prefill fills the texts for an edit or a new product, using numberText
 * for the two money fields, and read trims and parses every text before checking barcode, name and
 * price in that order, stopping at the first failure.
 */
#include "screens/inventory/product_form.h"

#include "core/money.h"

#include <QLocale>
#include <cmath>

QString ProductForm::numberText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // QString::number writes 2.0 as "2", so ".0" is appended; a "." or an exponent already shows a
    // non-whole value, and inf or nan get nothing added.
    if (!text.contains(u'.') && !text.contains(u'e') && std::isfinite(value))
        text += QStringLiteral(".0");
    return text;
}

ProductFormTexts ProductForm::prefill(const std::optional<Producto>& product, const std::optional<QString>& initialBarcode)
{
    ProductFormTexts t;
    if (product) {
        t.barcode = product->codigoBarras;
        t.name = product->nombre;
        t.cost = numberText(product->precioCompra);
        t.price = numberText(product->precioDolar);
        t.stock = QString::number(product->stockLocal);
    } else {
        t.barcode = initialBarcode.value_or(QString());
        t.stock = QString::number(kNewProductStock);
    }
    return t;
}

ProductForm::Outcome ProductForm::read(const ProductFormTexts& texts)
{
    ProductFormValues v;
    v.barcode = texts.barcode.trimmed();
    v.name = texts.name.trimmed();
    const QString costText = texts.cost.trimmed();
    const QString priceText = texts.price.trimmed();
    // The strict reader refuses a comma, exponents, "inf", "nan" and anything not finite.
    v.cost = parseDecimal(costText).value_or(0.0);
    v.price = parseDecimal(priceText).value_or(0.0);
    // An unreadable stock becomes 0 instead of an error, and cost is never checked, so only
    // barcode, name and price can refuse the form.
    v.stock = parseWholeNumber(texts.stock.trimmed()).value_or(0);
    if (v.barcode.isEmpty())
        return {std::nullopt, QStringLiteral("El código de barras no puede estar vacío.")};
    if (v.name.isEmpty())
        return {std::nullopt, QStringLiteral("El nombre/descripción no puede estar vacío.")};
    // The negated comparison refuses zero, negatives and NaN alike.
    if (priceText.isEmpty() || !(v.price > 0.0))
        return {std::nullopt, QStringLiteral("Ingrese un precio en dólares válido (mayor a 0).")};
    return {v, QString()};
}
