#pragma once
// A fully read result set: every row in memory, true record count,
// columns found by name without regard to case.

#include "Value.h"

#include <string>
#include <string_view>
#include <vector>

namespace db {

class Result {
public:
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;

    std::size_t recordCount() const { return rows.size(); }
    bool empty() const { return rows.empty(); }

    // -1 when the result has no such column.
    int columnIndex(std::string_view name) const;
    bool hasColumn(std::string_view name) const { return columnIndex(name) >= 0; }

    // Null value for a missing column or row, so readers never crash.
    const Value& value(std::size_t row, std::string_view column) const;
    const Value& value(std::size_t row, std::size_t column) const;
};

} // namespace db
