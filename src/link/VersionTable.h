// Tables whose rows apply by firmware version: a row holds from its `fromVersion` on, until the next row's.
#pragma once

#include <iterator>

namespace sd {

// The row for this version: the one with the highest fromVersion not above it; below every row, the lowest.
// Rows may stand in either order, so each table can read like its reference table.
template <typename Table>
constexpr const auto& rowForVersion(const Table& table, unsigned version) {
    const auto* lowest = &*std::begin(table);
    const decltype(lowest) none = nullptr;
    auto best = none;
    for (const auto& row : table) {
        if (row.fromVersion < lowest->fromVersion)
            lowest = &row;
        if (version >= row.fromVersion && (!best || row.fromVersion > best->fromVersion))
            best = &row;
    }
    return best ? *best : *lowest;
}

}  // namespace sd
