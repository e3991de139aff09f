#include "screens/sales/product_search_index.h"

#include <QStringMatcher>
#include <algorithm>

namespace {
// Never part of a query that reaches the fast path (such a query takes the slow one).
constexpr QChar kSeparator = QChar(0);
}  // namespace

ProductSearchIndex::ProductSearchIndex() { m_keyStarts.push_back(0); }

void ProductSearchIndex::build(const std::vector<Producto>& products)
{
    m_lowerNames.clear();
    m_lowerNames.reserve(products.size());
    m_barcodes.clear();
    m_barcodes.reserve(products.size());
    m_keyStarts.clear();
    m_keyStarts.reserve(products.size() + 1);
    qsizetype total = 0;
    for (const Producto& p : products) {
        m_lowerNames.push_back(p.nombre.toLower());
        m_barcodes.push_back(p.codigoBarras);
        total += m_lowerNames.back().size() + p.codigoBarras.size() + 2;
    }
    m_searchKeys.clear();
    m_searchKeys.reserve(total);
    for (size_t i = 0; i < products.size(); ++i) {
        m_keyStarts.push_back(m_searchKeys.size());
        m_searchKeys.append(m_lowerNames[i]);
        m_searchKeys.append(kSeparator);
        m_searchKeys.append(products[i].codigoBarras);
        m_searchKeys.append(kSeparator);
    }
    m_keyStarts.push_back(m_searchKeys.size());
}

std::vector<int> ProductSearchIndex::filter(QStringView text) const
{
    const QString query = text.toString().toLower().trimmed();
    std::vector<int> out;
    const int n = int(m_lowerNames.size());
    if (query.isEmpty()) {
        out.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = i;
        return out;
    }
    if (query.contains(kSeparator)) {
        for (int i = 0; i < n; ++i)
            if (m_lowerNames[size_t(i)].contains(query) || m_barcodes[size_t(i)].contains(query))
                out.push_back(i);
        return out;
    }
    // One pass over all keys; after a hit the scan resumes at the next product. A hit never
    // spans two fields because the query holds no separator.
    const QStringView keys(m_searchKeys);
    const QStringMatcher matcher(query);
    const bool single = query.size() == 1;
    const QChar first = query.front();
    auto begin = m_keyStarts.cbegin();
    qsizetype from = 0;
    for (;;) {
        const qsizetype pos = single ? keys.indexOf(first, from) : matcher.indexIn(keys, from);
        if (pos < 0)
            break;
        // The product holding pos: a few steps forward first (hits are often dense), then a binary search.
        auto it = begin;
        for (int step = 0; step < 8 && *(it + 1) <= pos; ++step)
            ++it;
        if (*(it + 1) <= pos)
            it = std::upper_bound(it + 1, m_keyStarts.cend() - 1, pos) - 1;
        const int index = int(it - m_keyStarts.cbegin());
        out.push_back(index);
        begin = it + 1;
        from = *(it + 1);
    }
    return out;
}
