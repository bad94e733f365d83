#pragma once
// Named parameters (":name") of a statement text, as both backends find them:
// outside string literals, quoted identifiers and comments, names compared
// without regard to case.

#include "Error.h"
#include "Value.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

using Params = std::vector<std::pair<std::string, Value>>;

struct ParamToken {
    std::size_t pos = 0; // of the ':'
    std::size_t len = 0; // ':' and the name
    std::string name;    // without the ':'
};

// A character of a parameter name (after its first).
bool isParamNameChar(char c);

// The end of the string literal, quoted identifier or comment that starts at
// pos (an unclosed one runs to the end of the text); pos when none starts there.
std::size_t skipQuotedOrComment(std::string_view sql, std::size_t pos);

// Every ":name" token of the text, in order.
std::vector<ParamToken> findParamTokens(std::string_view sql);

// The parameter of that name (given with or without its ':'), or nullptr.
const Value* findParam(const Params& params, std::string_view name);
// Its index, looking at params[from] first; params.size() when there is none.
std::size_t findParamIndex(const Params& params, std::string_view name, std::size_t from = 0);

// "Must declare the scalar variable" for a token that has no value.
Error undeclaredParam(std::string_view name);

} // namespace db
