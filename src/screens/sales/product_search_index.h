#pragma once

#include "models/producto.h"

#include <QString>
#include <QStringView>
#include <vector>

// Finds products by a piece of their name (any case) or barcode. Built once per product list;
// a query is one pass over one text that holds every product's lower-cased name and barcode.
class ProductSearchIndex {
public:
    ProductSearchIndex();

    void build(const std::vector<Producto>& products);
    // The matching products, as indices into the built list, in its order; all for a blank query.
    std::vector<int> filter(QStringView text) const;

private:
    // Per product its lower-cased name and barcode in one text, separated by kSeparator and
    // ending with it; m_keyStarts[i] is where product i begins.
    QString m_searchKeys;
    std::vector<qsizetype> m_keyStarts;
    std::vector<QString> m_lowerNames;
    std::vector<QString> m_barcodes;
};
