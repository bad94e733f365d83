#include "ConnectionString.h"
#include "Text.h"


namespace db {

namespace {
constexpr std::string_view kEmbedded = "embedded:";
} // namespace

ConnectionString ConnectionString::parse(std::string_view text)
{
    // Values are taken up to the next ";"; "{...}" braces (ODBC driver names)
    // may hold a ";".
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
        if (j < text.size() && text[j] == '{') {
            std::size_t close = text.find('}', j);
            if (close == std::string_view::npos)
                close = text.size() - 1;
            value = std::string(text.substr(j, close - j + 1));
            j = close + 1;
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
