#pragma once

#include "core/timestamp.h"
#include "models/proveedor.h"

#include <QString>
#include <vector>

// The suppliers page's rules, without widgets.
namespace Suppliers {

// The positions, in list order, of the suppliers whose name, tax id or contact person contains
// the normalized query; an empty query keeps them all.
std::vector<size_t> filter(const std::vector<Proveedor>& suppliers, const QString& query);

// The supplier dialog's fields as they are saved: trimmed, the tax id upper-cased.
struct SupplierForm {
    QString nombre;
    QString rif;
    QString contacto;
    QString telefono;
    QString email;
    QString direccion;
    bool isComplete() const { return !nombre.isEmpty() && !rif.isEmpty(); }
};
SupplierForm readForm(const QString& nombre, const QString& rif, const QString& contacto, const QString& telefono, const QString& email,
                      const QString& direccion);
// A new supplier from a complete form: empty notes, registered now.
Proveedor newSupplier(const SupplierForm& form, const QString& id, const Timestamp& now);
// The edited supplier: its identity, tax id, notes and registration date stay as the original
// holds them; empty optional fields go.
Proveedor editedSupplier(const Proveedor& original, const SupplierForm& form);
// The supplier with the notes field's text as its notes, trimmed.
Proveedor withNotes(const Proveedor& supplier, const QString& notesText);

}  // namespace Suppliers
