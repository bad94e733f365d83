/*
 * Looks up columns by name and cells by row and column, answering a miss with -1 or a shared null
 * value.
 */
#include "Result.h"
#include "Text.h"

namespace db {

int Result::columnIndex(std::string_view name) const
{
    // Of two columns with the same name the first is found.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (equalsNoCase(columns[i], name))
            return static_cast<int>(i);
    return -1;
}

const Value& Result::value(std::size_t row, std::string_view column) const
{
    // Static, because the returned reference must outlive the call.
    static const Value null;
    int c = columnIndex(column);
    if (c < 0 || row >= rows.size())
        return null;
    return rows[row][static_cast<std::size_t>(c)];
}

const Value& Result::value(std::size_t row, std::size_t column) const
{
    static const Value null;
    if (row >= rows.size() || column >= rows[row].size())
        return null;
    return rows[row][column];
}

} // namespace db
