#pragma once

#include "core/timestamp.h"

#include <QString>
#include <optional>

// Rules shared by the register pages (clients, suppliers): the search query and the row badge.
namespace Directory {

// Debounce of the search field, in milliseconds.
constexpr int kSearchDebounceMs = 180;

// The field's text lower-cased, then trimmed.
QString normalizeQuery(const QString& text);

// Whether a field, lower-cased, contains an already normalized query.
bool matches(const QString& field, const QString& query);

// The first character of a name, upper-cased; an empty name gives an empty text.
QString badgeLetter(const QString& name);

// A trimmed optional field as stored: absent when empty.
std::optional<QString> present(const QString& text);

// What an edit never changes: the record's store number, id, registration date and revision.
template <typename T>
T withIdentityOf(const T& original)
{
    T out;
    out.storeId = original.storeId;
    out.id = original.id;
    out.fechaRegistro = original.fechaRegistro;
    out.storeRevision = original.storeRevision;
    return out;
}

// A new record: its id and its registration time.
template <typename T>
T newRecord(const QString& id, const Timestamp& now)
{
    T out;
    out.id = id;
    out.fechaRegistro = now;
    return out;
}

// The query last applied: a new text applies only when its normalized form differs.
class AppliedQuery {
public:
    // True when the text gives another query than the last one (which it then becomes).
    bool apply(const QString& text);
    const QString& last() const { return m_last; }

private:
    QString m_last;
};

}  // namespace Directory
