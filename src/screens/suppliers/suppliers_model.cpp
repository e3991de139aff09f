/*
 * Holds the suppliers page's rules that need no widgets: filtering the list by a query,
 * normalizing the dialog's text, and building the record to save for a new supplier, an edited one
 * or a notes change. New and edited records both go through setOptional, so the name and the
 * optional fields are filled the same way in both.
 */
#include "screens/suppliers/suppliers_model.h"

#include "screens/directory/directory_rules.h"

#include <optional>

namespace Suppliers {

namespace {

// The name and the optional fields from the form.
void setOptional(Proveedor& p, const SupplierForm& form)
{
    p.nombre = form.nombre;
    p.telefono = Directory::present(form.telefono);
    p.direccion = Directory::present(form.direccion);
    p.email = Directory::present(form.email);
    p.contactoNombre = Directory::present(form.contacto);
}

}  // namespace

std::vector<size_t> filter(const std::vector<Proveedor>& suppliers, const QString& query)
{
    std::vector<size_t> out;
    // Reserves for the case where every supplier matches, which is what an empty query gives.
    out.reserve(suppliers.size());
    for (size_t i = 0; i < suppliers.size(); ++i) {
        const Proveedor& p = suppliers[i];
        // A supplier with no contact person is matched against an empty string for that field.
        if (query.isEmpty() || Directory::matches(p.nombre, query) || Directory::matches(p.rif, query)
            || Directory::matches(p.contactoNombre.value_or(QString()), query))
            out.push_back(i);
    }
    return out;
}

SupplierForm readForm(const QString& nombre, const QString& rif, const QString& contacto, const QString& telefono, const QString& email,
                      const QString& direccion)
{
    // Only the tax id is upper-cased, so an entry typed as j-123 is stored and looked up as J-123.
    return SupplierForm{nombre.trimmed(), rif.trimmed().toUpper(), contacto.trimmed(), telefono.trimmed(), email.trimmed(), direccion.trimmed()};
}

Proveedor newSupplier(const SupplierForm& form, const QString& id, const Timestamp& now)
{
    Proveedor p = Directory::newRecord<Proveedor>(id, now);
    p.rif = form.rif;
    p.notas = QString(QLatin1String(""));
    setOptional(p, form);
    return p;
}

Proveedor editedSupplier(const Proveedor& original, const SupplierForm& form)
{
    Proveedor p = Directory::withIdentityOf(original);
    p.rif = original.rif;
    p.notas = original.notas;
    setOptional(p, form);
    return p;
}

Proveedor withNotes(const Proveedor& supplier, const QString& notesText)
{
    Proveedor p = supplier;
    p.notas = notesText.trimmed();
    return p;
}

}  // namespace Suppliers
