#include "SchemaCatalogue.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#ifndef VTX_SCHEMA_DIR
#define VTX_SCHEMA_DIR "schema/catalogue"
#endif

namespace {

std::string lower(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Names compared as the database compares them, without copying either.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool isName(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isNameChar); }

// Structure kinds are words joined by hyphens ("detail-line").
bool isKind(std::string_view s)
{
    return !s.empty() && s.front() != '-' && s.back() != '-' &&
           std::all_of(s.begin(), s.end(), [](char c) { return isNameChar(c) || c == '-'; });
}

bool isNumber(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "A, B, C" -> names; nothing when any element is not a plain name.
std::optional<std::vector<std::string>> nameList(std::string_view s)
{
    std::vector<std::string> out;
    while (true) {
        auto comma = s.find(',');
        auto item = trim(s.substr(0, comma));
        if (!isName(item))
            return std::nullopt;
        out.emplace_back(item);
        if (comma == std::string_view::npos)
            return out;
        s.remove_prefix(comma + 1);
    }
}

// "A, B <rest>" -> the names and the text after the last of them.
bool namesThenRest(std::string_view s, std::vector<std::string>& names, std::string& rest)
{
    names.clear();
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        while (i < s.size() && isNameChar(s[i]))
            ++i;
        if (i == start)
            return false;
        names.emplace_back(s.substr(start, i - start));
        if (i < s.size() && s[i] == ',') {
            ++i;
            while (i < s.size() && s[i] == ' ')
                ++i;
            continue;
        }
        if (i >= s.size() || s[i] != ' ')
            return false;
        rest = std::string(trim(s.substr(i)));
        return !rest.empty();
    }
}

// "nvarchar(10)" -> {"nvarchar", "10"}; "int" -> {"int", ""}.
bool splitType(std::string_view word, std::string& type, std::string& size)
{
    auto open = word.find('(');
    if (open == std::string_view::npos) {
        type = std::string(word);
        size.clear();
        return isName(type);
    }
    if (word.back() != ')')
        return false;
    type = std::string(word.substr(0, open));
    size = std::string(word.substr(open + 1, word.size() - open - 2));
    return isName(type) && (isNumber(size) || lower(size) == "max");
}

bool isSizedText(const std::string& type) { return type == "nvarchar" || type == "varchar" || type == "char"; }

} // namespace

std::string schemaDefinitionText(std::string_view typeWord)
{
    typeWord = trim(typeWord);
    auto space = typeWord.find(' ');
    std::string_view base = typeWord.substr(0, space);
    std::string_view suffix = space == std::string_view::npos ? std::string_view{} : trim(typeWord.substr(space));
    std::string type, size;
    if (!splitType(base, type, size))
        return {};
    bool sized = isSizedText(type);
    if (sized != !size.empty() || (type == "char" && !isNumber(size)))
        return {};
    if (!suffix.empty()) {
        // Written with its own DEFAULT or NOT NULL: taken as it stands.
        if (type == "key" || !(startsWith(suffix, "DEFAULT ") || startsWith(suffix, "NOT NULL")))
            return {};
        return std::string(typeWord);
    }
    if (type == "key")
        return "int IDENTITY(1, 1) NOT NULL";
    if (type == "int" || type == "float")
        return type + " DEFAULT 0 NOT NULL";
    if (type == "ntext" || type == "image" || type == "sql_variant")
        return type + " NULL";
    if (sized)
        return std::string(typeWord);
    return {};
}

std::string schemaCreateTableText(std::string_view table, const std::vector<SchemaColumn>& columns)
{
    std::string sql = "CREATE TABLE [dbo].[" + std::string(table) + "] (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i)
            sql += ',';
        std::string name = "[" + columns[i].name + "]";
        if (name.size() < 25)
            name.append(25 - name.size(), ' ');
        sql += name + columns[i].definition;
    }
    return sql + " )";
}

namespace {

class Reader {
public:
    Reader(std::vector<SchemaTable>& tables, std::vector<SchemaStructure>& structures,
           std::map<std::string, std::vector<std::string>>& orders, std::vector<std::string>& errors)
        : tables_(tables), structures_(structures), orders_(orders), errors_(errors)
    {
    }

    void readFile(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            errors_.push_back(file.filename().string() + ": cannot be read");
            return;
        }
        file_ = file.filename().string();
        line_ = 0;
        block_ = Block::None;
        section_ = Section::None;
        std::string raw;
        while (std::getline(in, raw)) {
            ++line_;
            // Files saved by Windows editors: CR LF line ends, a UTF-8 byte-order mark.
            if (line_ == 1 && startsWith(raw, "\xEF\xBB\xBF"))
                raw.erase(0, 3);
            if (!raw.empty() && raw.back() == '\r')
                raw.pop_back();
            auto text = trim(raw);
            if (text.empty() || text.front() == '#')
                continue;
            if (!std::isspace(static_cast<unsigned char>(raw.front())))
                header(text);
            else
                content(text);
        }
    }

    // A structure's tables take its columns once everything is read, and
    // every name the upgrade steps use must have been defined: a file that is
    // missing shows here, once, instead of as one failure per table.
    void finish()
    {
        if (!tables_.empty() && !orders_.count("create"))
            errors_.push_back("catalogue: the upgrade order has no create list");
        for (const char* list : {"create", "change"}) {
            auto it = orders_.find(list);
            if (it != orders_.end())
                for (const auto& n : it->second)
                    if (!tableIndex_.count(lower(n)))
                        errors_.push_back("catalogue: order " + std::string(list) + " names table " + n +
                                          ", which no file defines");
        }
        for (const char* list : {"structure-create", "structure-change"}) {
            auto it = orders_.find(list);
            if (it != orders_.end())
                for (const auto& n : it->second)
                    if (!structureIndex_.count(lower(n)))
                        errors_.push_back("catalogue: order " + std::string(list) + " names structure " + n +
                                          ", which no file defines");
        }
        for (const auto& st : structures_)
            for (const auto& n : st.changeTables)
                if (!tableIndex_.count(lower(n)))
                    errors_.push_back("catalogue: structure " + st.name + " changes table " + n +
                                      ", which no file defines");
        for (auto& t : tables_) {
            if (t.structure.empty())
                continue;
            if (auto s = findStructure(t.structure)) {
                t.columns = s->columns;
                t.declaredColumns = s->declaredColumns;
            }
        }
    }

private:
    enum class Block { None, Skip, Table, Structure, Order }; // Skip: after a header in error
    enum class Section { None, Columns, Changes, Indexes, Items };

    void error(const std::string& what) { errors_.push_back(file_ + ":" + std::to_string(line_) + ": " + what); }

    SchemaStructure* findStructure(const std::string& name)
    {
        auto it = structureIndex_.find(lower(name));
        return it == structureIndex_.end() ? nullptr : &structures_[it->second];
    }

    // "(N columns)" or "(kind structure)" after the name.
    static bool parenthesised(std::string_view s, std::string& name, std::string& inner)
    {
        auto open = s.find(" (");
        if (open == std::string_view::npos || s.back() != ')')
            return false;
        name = std::string(s.substr(0, open));
        inner = std::string(s.substr(open + 2, s.size() - open - 3));
        return true;
    }

    static int columnCount(const std::string& inner)
    {
        const std::string suffix = " columns";
        if (inner.size() <= suffix.size() || inner.compare(inner.size() - suffix.size(), suffix.size(), suffix) != 0)
            return -1;
        auto n = inner.substr(0, inner.size() - suffix.size());
        return isNumber(n) ? std::stoi(n) : -1;
    }

    void header(std::string_view text)
    {
        block_ = Block::Skip;
        section_ = Section::None;
        std::string name, inner;
        if (startsWith(text, "table ")) {
            if (!parenthesised(trim(text.substr(6)), name, inner) || !isName(name))
                return error("expected: table <Name> (<N> columns) or table <Name> (<kind> structure)");
            auto key = lower(name);
            if (int n = columnCount(inner); n >= 0) {
                if (tableIndex_.count(key))
                    return error("table " + name + " is given twice");
                tableIndex_[key] = tables_.size();
                tables_.push_back(SchemaTable{name, n, {}, {}, {}, {}, {}});
                current_ = tables_.size() - 1;
                explicit_.insert(key);
                block_ = Block::Table;
                return;
            }
            const std::string suffix = " structure";
            if (inner.size() <= suffix.size() || inner.compare(inner.size() - suffix.size(), suffix.size(), suffix) != 0)
                return error("expected: table <Name> (<N> columns) or table <Name> (<kind> structure)");
            auto kind = inner.substr(0, inner.size() - suffix.size());
            auto it = tableIndex_.find(key);
            if (it == tableIndex_.end() || lower(tables_[it->second].structure) != lower(kind))
                return error("table " + name + " is not among the tables of the " + kind + " structure");
            if (explicit_.count(key))
                return error("table " + name + " is given twice");
            explicit_.insert(key);
            current_ = it->second;
            block_ = Block::Table;
            return;
        }
        if (startsWith(text, "structure ")) {
            int n = -1;
            if (!parenthesised(trim(text.substr(10)), name, inner) || !isKind(name) || (n = columnCount(inner)) < 0)
                return error("expected: structure <kind> (<N> columns)");
            if (structureIndex_.count(lower(name)))
                return error("structure " + name + " is given twice");
            structureIndex_[lower(name)] = structures_.size();
            structures_.push_back(SchemaStructure{name, n, {}, {}, {}, {}});
            current_ = structures_.size() - 1;
            block_ = Block::Structure;
            return;
        }
        if (startsWith(text, "order ")) {
            name = std::string(trim(text.substr(6)));
            static const std::vector<std::string> known = {"drop", "structure-create", "create", "structure-change", "change"};
            if (std::find(known.begin(), known.end(), name) == known.end())
                return error("unknown order list '" + name + "'");
            if (orders_.count(name))
                return error("order " + name + " is given twice");
            orders_[name];
            orderName_ = name;
            block_ = Block::Order;
            section_ = Section::Items;
            return;
        }
        error("expected a table, structure or order line");
    }

    std::vector<SchemaColumn>* columns()
    {
        if (block_ == Block::Structure)
            return &structures_[current_].columns;
        if (block_ == Block::Table && tables_[current_].structure.empty())
            return &tables_[current_].columns;
        return nullptr;
    }

    std::vector<SchemaChange>& changes()
    {
        return block_ == Block::Structure ? structures_[current_].changes : tables_[current_].changes;
    }

    void content(std::string_view text)
    {
        if (block_ == Block::Skip)
            return;
        if (block_ == Block::None)
            return error("line outside a table, structure or order block");
        if (block_ == Block::Order)
            return orderItem(text);
        if (text == "columns:") {
            if (!columns())
                return error("a table built on a structure takes the structure's columns");
            section_ = Section::Columns;
            return;
        }
        if (text == "changes:") {
            section_ = Section::Changes;
            return;
        }
        if (text == "indexes:") {
            if (block_ != Block::Table)
                return error("indexes belong to tables");
            section_ = Section::Indexes;
            return;
        }
        for (const char* key : {"tables:", "changes on:", "widened:"}) {
            if (!startsWith(text, key))
                continue;
            section_ = Section::None;
            auto names = nameList(text.substr(std::string_view(key).size()));
            if (!names)
                return error(std::string("expected names after '") + key + "'");
            return nameLine(key, *names);
        }
        switch (section_) {
        case Section::Columns:
            return columnItem(text);
        case Section::Changes:
            return changeItem(text);
        case Section::Indexes:
            return indexItem(text);
        default:
            return error("line outside a columns, changes or indexes list");
        }
    }

    void nameLine(std::string_view key, const std::vector<std::string>& names)
    {
        if (key == "widened:") {
            if (block_ != Block::Table)
                return error("widened columns belong to tables");
            auto& w = tables_[current_].widened;
            w.insert(w.end(), names.begin(), names.end());
            return;
        }
        if (block_ != Block::Structure)
            return error(std::string(key) + " belongs to structures");
        auto& s = structures_[current_];
        if (key == "changes on:") {
            s.changeTables.insert(s.changeTables.end(), names.begin(), names.end());
            return;
        }
        for (const auto& n : names) {
            if (tableIndex_.count(lower(n))) {
                error("table " + n + " is given twice");
                continue;
            }
            s.tables.push_back(n);
            tableIndex_[lower(n)] = tables_.size();
            tables_.push_back(SchemaTable{n, 0, s.name, {}, {}, {}, {}});
        }
    }

    void columnItem(std::string_view text)
    {
        std::vector<std::string> names;
        std::string word;
        if (!namesThenRest(text, names, word))
            return error("expected: <Column>[, <Column>...] <type word>");
        auto definition = schemaDefinitionText(word);
        if (definition.empty())
            return error("unknown type word '" + word + "'");
        auto& cols = *columns();
        bool key = word == "key";
        for (const auto& n : names) {
            if (key != cols.empty())
                return error(key ? "only the first column is the key" : "the first column must be the key");
            for (const auto& c : cols)
                if (sameName(c.name, n))
                    return error("column " + n + " is given twice");
            cols.push_back({n, definition});
        }
    }

    void changeItem(std::string_view text)
    {
        auto space = text.find(' ');
        auto op = text.substr(0, space);
        auto rest = space == std::string_view::npos ? std::string_view{} : trim(text.substr(space));
        SchemaChange change;
        if (op == "drop") {
            auto names = nameList(rest);
            if (!names)
                return error("expected: drop <Column>[, <Column>...]");
            change.op = SchemaChangeOp::Drop;
            for (const auto& n : *names) {
                change.column = n;
                changes().push_back(change);
            }
            return;
        }
        if (op != "add" && op != "alter")
            return error("a column change starts with add, alter or drop");
        change.op = op == "add" ? SchemaChangeOp::Add : SchemaChangeOp::Alter;
        std::vector<std::string> names;
        std::string typeAndDefault;
        if (!namesThenRest(rest, names, typeAndDefault))
            return error("expected: " + std::string(op) + " <Column>[, <Column>...] <type>");
        auto typeEnd = typeAndDefault.find(' ');
        if (!splitType(std::string_view(typeAndDefault).substr(0, typeEnd), change.type, change.size))
            return error("bad type in '" + typeAndDefault + "'");
        if (typeEnd != std::string::npos) {
            auto def = trim(std::string_view(typeAndDefault).substr(typeEnd));
            if (change.op != SchemaChangeOp::Add || def.size() < 2 || def.front() != '"' || def.back() != '"')
                return error("after the type only an add may give a default, in double quotes");
            change.defaultValue = std::string(def.substr(1, def.size() - 2));
        }
        for (const auto& n : names) {
            change.column = n;
            changes().push_back(change);
        }
    }

    void indexItem(std::string_view text)
    {
        std::string name, inner;
        if (!parenthesised(text, name, inner) || !isName(name))
            return error("expected: <Index> (<Column>[, <Column>...])");
        auto names = nameList(inner);
        if (!names)
            return error("expected index columns as names separated by commas");
        SchemaIndex index{name, *names, {}};
        for (const auto& c : *names)
            index.columnText += (index.columnText.empty() ? "[" : ", [") + c + "]";
        tables_[current_].indexes.push_back(std::move(index));
    }

    void orderItem(std::string_view text)
    {
        std::string name(text);
        if (orderName_.find("structure") != std::string::npos ? !isKind(name) : !isName(name))
            return error("expected one name a line");
        orders_[orderName_].push_back(name);
    }

    std::vector<SchemaTable>& tables_;
    std::vector<SchemaStructure>& structures_;
    std::map<std::string, std::vector<std::string>>& orders_;
    std::vector<std::string>& errors_;

    std::string file_;
    int line_ = 0;
    Block block_ = Block::None;
    Section section_ = Section::None;
    std::size_t current_ = 0;
    std::string orderName_;
    std::map<std::string, std::size_t> tableIndex_;     // lower-case name -> tables_
    std::map<std::string, std::size_t> structureIndex_; // lower-case kind -> structures_
    std::set<std::string> explicit_;                    // tables that had their own block
};

} // namespace

SchemaCatalogue SchemaCatalogue::load(const std::filesystem::path& folder)
{
    SchemaCatalogue cat;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".txt")
            files.push_back(it->path());
    if (ec || files.empty()) {
        cat.errors_.push_back(folder.string() + ": no catalogue files");
        return cat;
    }
    std::sort(files.begin(), files.end());
    Reader reader(cat.tables_, cat.structures_, cat.orders_, cat.errors_);
    for (const auto& f : files)
        reader.readFile(f);
    reader.finish();
    for (std::size_t i = 0; i < cat.tables_.size(); ++i)
        cat.tableIndex_.emplace(lower(cat.tables_[i].name), i);
    for (std::size_t i = 0; i < cat.structures_.size(); ++i)
        cat.structureIndex_.emplace(lower(cat.structures_[i].name), i);
    return cat;
}

std::filesystem::path SchemaCatalogue::defaultFolder()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(VTX_SCHEMA_DIR) : folderFor(exe.parent_path());
}

std::filesystem::path SchemaCatalogue::folderFor(const std::filesystem::path& programFolder)
{
    // Installed: <prefix>/share/vtxKWP/catalogue beside <prefix>/bin; in the
    // build tree: "catalogue" next to the program; else the source tree's.
    std::error_code ec;
    for (const auto& candidate : {programFolder / ".." / "share" / "vtxKWP" / "catalogue", programFolder / "catalogue"})
        if (std::filesystem::is_directory(candidate, ec))
            return candidate.lexically_normal();
    return VTX_SCHEMA_DIR;
}

const SchemaTable* SchemaCatalogue::table(std::string_view name) const
{
    auto it = tableIndex_.find(lower(name));
    return it == tableIndex_.end() ? nullptr : &tables_[it->second];
}

const SchemaStructure* SchemaCatalogue::structure(std::string_view name) const
{
    auto it = structureIndex_.find(lower(name));
    return it == structureIndex_.end() ? nullptr : &structures_[it->second];
}

const std::vector<std::string>& SchemaCatalogue::order(const std::string& name) const
{
    static const std::vector<std::string> none;
    auto it = orders_.find(name);
    return it == orders_.end() ? none : it->second;
}

std::string SchemaCatalogue::createTableText(std::string_view name) const
{
    const SchemaTable* t = table(name);
    return t ? schemaCreateTableText(t->name, t->columns) : std::string{};
}
