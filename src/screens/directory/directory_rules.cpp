#include "screens/directory/directory_rules.h"

namespace Directory {

QString normalizeQuery(const QString& text) { return text.toLower().trimmed(); }

bool matches(const QString& field, const QString& query)
{
    if (query.isEmpty())
        return true;
    return field.toLower().contains(query);
}

QString badgeLetter(const QString& name)
{
    if (name.isEmpty())
        return QString();
    // A letter outside the basic plane is two code units; a lone surrogate is kept as it is.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 && name.at(1).isLowSurrogate() ? 2 : 1;
    return name.left(length).toUpper();
}

std::optional<QString> present(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool AppliedQuery::apply(const QString& text)
{
    QString query = normalizeQuery(text);
    if (query == m_last)
        return false;
    m_last = std::move(query);
    return true;
}

}  // namespace Directory
