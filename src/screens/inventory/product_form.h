#pragma once

#include "models/producto.h"

#include <QString>
#include <optional>

// The product dialog's five texts, their prefill and their checks; no widgets.
struct ProductFormTexts {
    QString barcode;
    QString name;
    QString cost;
    QString price;
    QString stock;
};

struct ProductFormValues {
    QString barcode;
    QString name;
    double cost = 0.0;
    double price = 0.0;
    qint64 stock = 0;
};

class ProductForm {
public:
    static constexpr qint64 kNewProductStock = 15;

    // Editing shows the product; a new product shows the initial barcode (or nothing) and stock 15.
    static ProductFormTexts prefill(const std::optional<Producto>& product, const std::optional<QString>& initialBarcode);
    // A price or cost in its shortest round-trip form, ".0" after whole numbers (2 -> "2.0").
    static QString numberText(double value);
    // The values read from the texts, or the first check's message. Prices and costs use the
    // strict decimal reader (unreadable: 0), the stock the whole-number reader (unreadable: 0).
    struct Outcome {
        std::optional<ProductFormValues> values;
        QString error;
    };
    static Outcome read(const ProductFormTexts& texts);
};
