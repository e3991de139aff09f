#include "screens/suppliers/suppliers_model.h"

#include "screens/directory/directory_rules.h"

#include <optional>

namespace Suppliers {

namespace {

std::optional<QString> present(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void setOptional(Proveedor& p, const SupplierForm& form)
{
    p.telefono = present(form.telefono);
    p.direccion = present(form.direccion);
    p.email = present(form.email);
    p.contactoNombre = present(form.contacto);
}

}  // namespace

std::vector<size_t> filter(const std::vector<Proveedor>& suppliers, const QString& query)
{
    std::vector<size_t> out;
    out.reserve(suppliers.size());
    for (size_t i = 0; i < suppliers.size(); ++i) {
        const Proveedor& p = suppliers[i];
        if (query.isEmpty() || Directory::matches(p.nombre, query) || Directory::matches(p.rif, query)
            || Directory::matches(p.contactoNombre.value_or(QString()), query))
            out.push_back(i);
    }
    return out;
}

SupplierForm readForm(const QString& nombre, const QString& rif, const QString& contacto, const QString& telefono, const QString& email,
                      const QString& direccion)
{
    return SupplierForm{nombre.trimmed(), rif.trimmed().toUpper(), contacto.trimmed(), telefono.trimmed(), email.trimmed(), direccion.trimmed()};
}

Proveedor newSupplier(const SupplierForm& form, const QString& id, const Timestamp& now)
{
    Proveedor p;
    p.id = id;
    p.rif = form.rif;
    p.nombre = form.nombre;
    setOptional(p, form);
    p.notas = QString(QLatin1String(""));
    p.fechaRegistro = now;
    return p;
}

Proveedor editedSupplier(const Proveedor& original, const SupplierForm& form)
{
    Proveedor p;
    p.storeId = original.storeId;
    p.id = original.id;
    p.rif = original.rif;
    p.notas = original.notas;
    p.fechaRegistro = original.fechaRegistro;
    p.storeRevision = original.storeRevision;
    p.nombre = form.nombre;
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
