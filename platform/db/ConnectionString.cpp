#include "ConnectionString.h"
#include "Text.h"


namespace db {

namespace {

constexpr std::string_view kEmbedded = "embedded:";

// The value that starts at text[j] with an opening quote (or brace) and ends
// at its match; a doubled closing mark stands for one. Answers where the
// scan stopped; an unmatched opening takes the rest of the text.
std::size_t readEnclosed(std::string_view text, std::size_t j, char close, std::string& value)
{
    for (++j; j < text.size(); ++j) {
        if (text[j] != close) {
            value += text[j];
            continue;
        }
        if (j + 1 < text.size() && text[j + 1] == close) {
            value += close;
            ++j;
            continue;
        }
        return j + 1;
    }
    return j;
}

} // namespace

ConnectionString ConnectionString::parse(std::string_view text)
{
    ConnectionString cs;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ';' || static_cast<unsigned char>(text[i]) <= ' '))
            ++i; // empty items
        std::size_t eq = text.find('=', i);
        if (eq == std::string_view::npos)
            break;
        std::string key = trim(text.substr(i, eq - i));
        std::size_t j = eq + 1;
        std::string value;
        while (j < text.size() && text[j] == ' ')
            ++j;
        const char open = j < text.size() ? text[j] : '\0';
        if (open == '"' || open == '\'' || open == '{') {
            // Whatever follows the closing mark up to the ";" is not part of
            // the value.
            j = readEnclosed(text, j, open == '{' ? '}' : open, value);
            std::size_t semi = text.find(';', j);
            j = semi == std::string_view::npos ? text.size() : semi + 1;
        } else {
            std::size_t semi = text.find(';', j);
            std::size_t end = semi == std::string_view::npos ? text.size() : semi;
            value = trim(text.substr(j, end - j));
            j = end + 1;
        }
        if (!key.empty())
            cs.items_.emplace_back(std::move(key), std::move(value));
        i = j;
    }
    return cs;
}

std::string ConnectionString::quote(std::string_view value)
{
    const bool hasDouble = value.find('"') != std::string_view::npos;
    const bool hasSingle = value.find('\'') != std::string_view::npos;
    const bool needs = hasDouble || hasSingle || value.find(';') != std::string_view::npos ||
        (!value.empty() &&
         (value.front() == '{' || static_cast<unsigned char>(value.front()) <= ' ' ||
          static_cast<unsigned char>(value.back()) <= ' '));
    if (!needs)
        return std::string(value);
    // Double quotes unless the value holds one and no single quote; with
    // both, the double quotes inside are doubled.
    const char q = hasDouble && !hasSingle ? '\'' : '"';
    std::string out(1, q);
    for (char c : value) {
        out += c;
        if (c == q)
            out += q;
    }
    out += q;
    return out;
}

std::optional<std::string> ConnectionString::get(std::string_view key) const
{
    for (const auto& [k, v] : items_)
        if (equalsNoCase(k, key))
            return v;
    return std::nullopt;
}

std::optional<std::string> ConnectionString::getAny(std::initializer_list<std::string_view> keys) const
{
    for (auto k : keys)
        if (auto v = get(k))
            return v;
    return std::nullopt;
}

std::string ConnectionString::host() const
{
    return getAny({"Data Source", "Server", "Address", "Addr"}).value_or("");
}

std::string ConnectionString::database() const
{
    return getAny({"Initial Catalog", "Database"}).value_or("");
}

bool ConnectionString::isEmbedded() const
{
    std::string h = host();
    return startsWithNoCase(h, kEmbedded);
}

std::string ConnectionString::embeddedFolder() const
{
    return isEmbedded() ? trim(std::string_view(host()).substr(kEmbedded.size())) : std::string();
}

bool ConnectionString::createIfMissing() const
{
    const std::string v = get("Create If Missing").value_or("");
    return equalsNoCase(v, "True") || equalsNoCase(v, "Yes");
}

} // namespace db
