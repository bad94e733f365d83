#pragma once
// The ADO-style connection string: "Key=Value;" items, keys compared
// without regard to case. A value may be quoted as ADO quotes it ('...' or
// "...", the enclosing quote doubled inside) or braced as ODBC does
// ({...}, "}}" for "}"): then it may hold ";" and quotes, and it is kept
// exactly; a plain value runs to the next ";" and loses its outer blanks.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

class ConnectionString {
public:
    static ConnectionString parse(std::string_view text);
    // The value as an item of a connection string carries it: as it is
    // when it needs no quotes, else quoted as ADO does.
    static std::string quote(std::string_view value);

    // The value of the first item with this key, if any, without its quotes.
    std::optional<std::string> get(std::string_view key) const;
    // The first of several synonyms that is present.
    std::optional<std::string> getAny(std::initializer_list<std::string_view> keys) const;

    const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }

    // "embedded:<folder>" in Data Source / Server selects the embedded engine.
    bool isEmbedded() const;
    std::string embeddedFolder() const;
    std::string host() const;
    std::string database() const;
    // "Create If Missing=True": the embedded engine may make the database
    // file (and its folder) when there is none. Without it a missing file is
    // the server's "Cannot open database". The ODBC backend ignores it.
    bool createIfMissing() const;

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

} // namespace db
