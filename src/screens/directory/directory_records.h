#pragma once

#include "screens/directory/directory_shell.h"

#include <optional>
#include <vector>

// What a directory page holds: every record loaded, the ones the search keeps (as indices into
// the loaded list) and the selected one. `Same` tells whether two records are one and the same.
template <typename T, typename Same>
struct DirectoryRecords {
    std::vector<T> all;
    std::vector<size_t> filtered;
    std::optional<T> selected;

    // A reload shows every record; the selection is taken again from the fresh list when it is
    // still there (it stays as it was otherwise).
    void reload(std::vector<T> fresh)
    {
        all = std::move(fresh);
        filtered.resize(all.size());
        for (size_t i = 0; i < all.size(); ++i)
            filtered[i] = i;
        if (selected)
            for (const T& r : all)
                if (Same{}(r, *selected)) {
                    selected = r;
                    break;
                }
    }

    // The record of a list row, or null past the rows shown.
    const T* atRow(int row) const { return row >= 0 && size_t(row) < filtered.size() ? &all[filtered[size_t(row)]] : nullptr; }

    bool isSelected(const T& r) const { return selected && Same{}(r, *selected); }

    std::vector<T> filteredRecords() const
    {
        std::vector<T> out;
        out.reserve(filtered.size());
        for (size_t i : filtered)
            out.push_back(all[i]);
        return out;
    }

    // The list rows of the kept records: their name and "RIF: " with their tax id.
    template <typename Rif>
    std::vector<DirectoryRow> rows(Rif rif) const
    {
        std::vector<DirectoryRow> out;
        out.reserve(filtered.size());
        for (size_t i : filtered) {
            const T& r = all[i];
            out.push_back(DirectoryRow{r.nombre, QStringLiteral("RIF: ") + rif(r), isSelected(r)});
        }
        return out;
    }
};
