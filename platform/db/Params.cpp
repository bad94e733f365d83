/*
 * Finds ":name" parameters in statement text and looks up their values in a list of name and value
 * pairs. findParamTokens walks the text once, lets skipQuotedOrComment jump over literals, quoted
 * names and comments, and records position, length and name of each token in the rest. Lookups
 * strip one leading ':' from both sides, so "id" and ":ID" meet. undeclaredParam builds the error
 * for a name that has no value.
 */
#include "Params.h"
#include "Text.h"
#include "Result.h"

#include <algorithm>
#include <cctype>

namespace db {

bool isParamNameChar(char c)
{
    // The cast comes first because std::isalnum is undefined for a negative char; bytes from 0x80
    // on count, so UTF-8 names stay whole.
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '@' || c == '#' || c == '$' || u >= 0x80;
}

namespace {
// Stricter than isParamNameChar: no digit, '#' or '$', so the ":30" in 12:30 starts no parameter.
bool isIdentStart(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalpha(u) || c == '_' || c == '@' || u >= 0x80;
}
std::string_view bare(std::string_view name)
{
    if (!name.empty() && name.front() == ':')
        name.remove_prefix(1);
    return name;
}
} // namespace

std::size_t skipQuotedOrComment(std::string_view sql, std::size_t i)
{
    const std::size_t len = sql.size();
    if (i >= len)
        return i;
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '[') {
        // A doubled closer is an escaped one.
        char close = c == '[' ? ']' : c;
        std::size_t j = i + 1;
        while (j < len) {
            if (sql[j] == close) {
                // In 'it''s' the pair at 3 and 4 is stepped over and the quote at 6 closes, giving
                // 7.
                if (j + 1 < len && sql[j + 1] == close) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return len;
    }
    if (c == '-' && i + 1 < len && sql[i + 1] == '-') {
        std::size_t j = sql.find('\n', i);
        return j == std::string_view::npos ? len : j;
    }
    if (c == '/' && i + 1 < len && sql[i + 1] == '*') {
        int depth = 0; // T-SQL block comments nest
        std::size_t j = i;
        while (j < len) {
            if (sql[j] == '/' && j + 1 < len && sql[j + 1] == '*') {
                ++depth;
                j += 2;
            } else if (sql[j] == '*' && j + 1 < len && sql[j + 1] == '/') {
                j += 2;
                if (--depth == 0)
                    break;
            } else {
                ++j;
            }
        }
        return std::min(j, len);
    }
    return i;
}

std::vector<ParamToken> findParamTokens(std::string_view sql)
{
    std::vector<ParamToken> out;
    const std::size_t len = sql.size();
    std::size_t i = 0;
    while (i < len) {
        char c = sql[i];
        if (std::size_t skip = skipQuotedOrComment(sql, i); skip != i) {
            i = skip;
        } else if (c == ':' && i + 1 < len && isIdentStart(sql[i + 1]) &&
                   (i == 0 || (sql[i - 1] != ':' && !isParamNameChar(sql[i - 1])))) {
            // The character before the ':' counts too: geography::Parse and a:b give no token,
            // while "x=:id" gives pos 2, len 3 and name "id".
            std::size_t j = i + 1;
            while (j < len && isParamNameChar(sql[j]))
                ++j;
            out.push_back({i, j - i, std::string(sql.substr(i + 1, j - i - 1))});
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

const Value* findParam(const Params& params, std::string_view name)
{
    const std::size_t i = findParamIndex(params, name);
    return i < params.size() ? &params[i].second : nullptr;
}

std::size_t findParamIndex(const Params& params, std::string_view name, std::size_t from)
{
    name = bare(name);
    // A caller whose tokens follow the order of params skips the scan; with duplicate names
    // params[from] wins over an earlier one.
    if (from < params.size() && equalsNoCase(bare(params[from].first), name))
        return from;
    for (std::size_t i = 0; i < params.size(); ++i)
        if (equalsNoCase(bare(params[i].first), name))
            return i;
    return params.size();
}

Error undeclaredParam(std::string_view name)
{
    return {"Must declare the scalar variable \":" + std::string(bare(name)) + "\".", 137, "42000"};
}

} // namespace db
