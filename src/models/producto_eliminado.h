#pragma once

#include <QString>
#include <optional>

// Left behind when a product is deleted; pushed to the cloud as a deletion.
struct ProductoEliminado {
    std::optional<qint64> storeId;
    QString id;  // the deleted product's id
    bool sincronizado = false;
    qint64 storeRevision = 0;
};
