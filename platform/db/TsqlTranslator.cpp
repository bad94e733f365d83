// T-SQL to SQLite, token by token. The rules, in one place:
//
//  Names      [x] and "x" become "x"; dbo./[dbo]. prefixes go; #temp names are
//             quoted and resolve to the connection's temp schema;
//             INFORMATION_SCHEMA.X becomes the engine's view "INFORMATION_SCHEMA.X",
//             sys.x its view "sys.x";
//             every other bare name is quoted, so SQLite keywords stay names.
//  Literals   'x' pass through unchanged; N'x' loses its N; 0x0102 becomes
//             the binary literal X'0102'.
//  Hints      WITH (NOLOCK ...) and a bare (NOLOCK) after a table are dropped.
//  TOP        SELECT TOP(n) / TOP n becomes LIMIT n at the end of that SELECT.
//  Operators  a + b -> tsql_add(a, b) (concatenates text, adds numbers);
//             a * b -> tsql_mul(a, b), a - b -> tsql_sub(a, b) (raise on
//             bigint overflow), -a -> tsql_neg(a); a whole-number literal
//             operand -> tsql_lit(n), an int when in int's range: arithmetic
//             of two ints (literals, CAST/CONVERT to int) overflows past int;
//             SCOPE_IDENTITY() -> tsql_scope_identity(); DATALENGTH(x) gets
//             x's type when a column, literal or conversion shows it;
//             a / b -> tsql_div(a, b), a % b -> tsql_mod(a, b) (raise on
//             division by zero); TOP n -> LIMIT tsql_top(n) (raises when negative).
//  Decimals   a column or decimal literal that arithmetic, SUM, AVG, ROUND,
//             ABS, CAST/CONVERT or a stored value takes -> tsql_col(c,
//             'tables', 'col') / tsql_dec('12.50'): exact decimals of their
//             type (a lifted one is bound exact); where SQLite's own
//             operators take such a value, tsql_num() gives its number.
//  Functions  only T-SQL's (kFunctions; any other name is 195, another
//             count of arguments 174): ISNULL->ifnull, LEN->tsql_len, GETDATE()
//             and current_timestamp -> tsql_now(), SUBSTRING->tsql_substring, CHARINDEX, LEFT, RIGHT,
//             DATEADD/DATEDIFF/DATEPART (first argument quoted), CAST and
//             CONVERT -> tsql_convert, OBJECT_ID, FULLTEXTSERVICEPROPERTY ...
//             (table kFunctions below).
//  Values     a value stored into a column (INSERT ... VALUES/SELECT with a
//             column list) -> tsql_put(v, 'table', 'col'), by UPDATE ... SET
//             -> tsql_set(v, 'table', 'col'): converted, rounded to a decimal
//             column's scale and checked against its range; the identity
//             takes a value only under SET IDENTITY_INSERT ON, never by UPDATE;
//             a literal or parameter compared with a column ->
//             tsql_cmpv(v, 'tables', 'col'): both convert at run time by the
//             column's declared type, as SQL Server does. A literal lifted
//             into a parameter goes through tsql_cmpl instead, which leaves a
//             number as it stands (written, a number is compared as it is).
//  Text      a literal, parameter, function's, CASE's or +'s value gets
//             COLLATE NOCASE (the engine's collation: case and trailing
//             blanks ignored), as text columns have it, so that every
//             comparison, grouping and order of text is the server's default
//             collation's; COLLATE ..._CI_... is the same, another refused.
//  Joins      UPDATE/DELETE t ... FROM list: t's rows keyed by rowid from the
//             list's join as a query of its own (see update()).
//  Statements INSERT without INTO and DELETE without FROM get them;
//             IF <cond> <stmt> [ELSE <stmt>] and BEGIN..END become steps;
//             EXEC <proc> args becomes a call of an engine procedure;
//             WHILE <cond> <stmt> with BREAK and CONTINUE, and RETURN, too;
//             SET IDENTITY_INSERT t ON/OFF becomes a step; SET ROWCOUNT n
//             other than 0 is refused (40517); other SET options do
//             nothing where the engine runs as they ask, else are refused
//             (see sessionOption); PRINT does nothing; RAISERROR (severity 11 and
//             up) and THROW become an error step; USE names the database.
//             Every reserved statement word ends the statement before it;
//             those the engine does not run (GOTO, MERGE, COMMIT, DECLARE
//             ...) refuse the whole text with 40517. Nesting deeper than
//             kMaxNesting is error 191.
//  DDL        CREATE TABLE, ALTER TABLE ADD / ALTER COLUMN / DROP COLUMN /
//             ADD CONSTRAINT PRIMARY KEY / ADD [CONSTRAINT] DEFAULT .. FOR /
//             DROP CONSTRAINT, CREATE INDEX
//             (WITH options and ON [PRIMARY] dropped), DROP TABLE,
//             TRUNCATE TABLE, CREATE / ALTER VIEW (alone in their text, else
//             111) and DROP VIEW become steps that the engine carries out with the
//             type rules of SQL Server (see EmbeddedSchema.cpp).

#include "TsqlTranslator.h"
#include "Decimal.h"
#include "Text.h"
#include "TsqlLexer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <functional>
#include <initializer_list>
#include <unordered_set>
#include <utility>

namespace db::tsql {

namespace {

// Words that end an operand: clause and operator keywords.
const std::unordered_set<std::string>& boundaryKeywords()
{
    static const std::unordered_set<std::string> k = {
        "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "AS", "ON", "JOIN", "INNER", "LEFT", "RIGHT",
        "OUTER", "CROSS", "FULL", "GROUP", "BY", "ORDER", "HAVING", "UNION", "ALL", "DISTINCT", "INTO",
        "VALUES", "SET", "UPDATE", "INSERT", "DELETE", "IN", "IS", "LIKE", "BETWEEN", "EXISTS", "WHEN",
        "THEN", "ELSE", "END", "ASC", "DESC", "ESCAPE", "COLLATE", "INTERSECT", "EXCEPT", "TOP",
        "PERCENT", "TIES", "WITH", "OVER", "PARTITION", "DEFAULT", "ANY", "SOME", "OUTPUT",
    };
    return k;
}

// Words that stand for a value (kept unquoted).
const std::unordered_set<std::string>& valueKeywords()
{
    static const std::unordered_set<std::string> k = {"NULL"};
    return k;
}

enum class FnKind { Rename, DatePart, Convert, Cast, NoArgs, DataLength };
struct FnInfo {
    const char* target;
    FnKind kind;
};

const std::unordered_map<std::string, FnInfo>& kFunctions()
{
    static const std::unordered_map<std::string, FnInfo> f = {
        {"ISNULL", {"ifnull", FnKind::Rename}},
        {"LEN", {"tsql_len", FnKind::Rename}},
        {"DATALENGTH", {"tsql_datalength", FnKind::DataLength}},
        {"GETDATE", {"tsql_now", FnKind::NoArgs}},
        {"SYSDATETIME", {"tsql_now", FnKind::NoArgs}},
        {"CURRENT_TIMESTAMP", {"tsql_now", FnKind::NoArgs}},
        {"SUBSTRING", {"tsql_substring", FnKind::Rename}},
        {"CHARINDEX", {"tsql_charindex", FnKind::Rename}},
        {"LEFT", {"tsql_left", FnKind::Rename}},
        {"RIGHT", {"tsql_right", FnKind::Rename}},
        {"ISNUMERIC", {"tsql_isnumeric", FnKind::Rename}},
        {"REPLICATE", {"tsql_replicate", FnKind::Rename}},
        {"SPACE", {"tsql_space", FnKind::Rename}},
        {"STR", {"tsql_str", FnKind::Rename}},
        {"ROUND", {"tsql_round", FnKind::Rename}},
        {"FORMAT", {"tsql_format", FnKind::Rename}},
        {"OBJECT_ID", {"tsql_object_id", FnKind::Rename}},
        {"FULLTEXTSERVICEPROPERTY", {"tsql_fulltextserviceproperty", FnKind::Rename}},
        {"YEAR", {"tsql_year", FnKind::Rename}},
        {"MONTH", {"tsql_month", FnKind::Rename}},
        {"DAY", {"tsql_day", FnKind::Rename}},
        {"NEWID", {"tsql_newid", FnKind::Rename}},
        {"SCOPE_IDENTITY", {"tsql_scope_identity", FnKind::NoArgs}},
        {"CEILING", {"tsql_ceiling", FnKind::Rename}},
        {"FLOOR", {"tsql_floor", FnKind::Rename}},
        {"POWER", {"tsql_power", FnKind::Rename}},
        {"SQUARE", {"tsql_square", FnKind::Rename}},
        {"SQRT", {"tsql_sqrt", FnKind::Rename}},
        {"DATEADD", {"tsql_dateadd", FnKind::DatePart}},
        {"DATEDIFF", {"tsql_datediff", FnKind::DatePart}},
        {"DATEPART", {"tsql_datepart", FnKind::DatePart}},
        {"DATENAME", {"tsql_datename", FnKind::DatePart}},
        {"CONVERT", {"tsql_convert", FnKind::Convert}},
        {"TRY_CONVERT", {"tsql_try_convert", FnKind::Convert}},
        {"CAST", {"tsql_convert", FnKind::Cast}},
        {"TRY_CAST", {"tsql_try_convert", FnKind::Cast}},
        {"IIF", {"iif", FnKind::Rename}},
        // Same name and meaning in both dialects.
        {"ABS", {"tsql_abs", FnKind::Rename}},
        {"COALESCE", {"coalesce", FnKind::Rename}},
        {"NULLIF", {"nullif", FnKind::Rename}},
        {"COUNT", {"count", FnKind::Rename}},
        {"SUM", {"tsql_sum", FnKind::Rename}},
        {"MAX", {"max", FnKind::Rename}},
        {"MIN", {"min", FnKind::Rename}},
        {"AVG", {"tsql_avg", FnKind::Rename}},
        {"UPPER", {"tsql_upper", FnKind::Rename}},
        {"LOWER", {"tsql_lower", FnKind::Rename}},
        {"REPLACE", {"tsql_replace", FnKind::Rename}},
        {"LTRIM", {"ltrim", FnKind::Rename}},
        {"RTRIM", {"rtrim", FnKind::Rename}},
        {"TRIM", {"trim", FnKind::Rename}},
        {"SIGN", {"sign", FnKind::Rename}},
        {"REVERSE", {"tsql_reverse", FnKind::Rename}},
        {"CONCAT", {"tsql_concat", FnKind::Rename}},
        {"LOG", {"tsql_log", FnKind::Rename}},
        {"LOG10", {"tsql_log10", FnKind::Rename}},
        {"EXP", {"tsql_exp", FnKind::Rename}},
        {"PI", {"tsql_pi", FnKind::NoArgs}},
        {"CHAR", {"tsql_char", FnKind::Rename}},
        {"NCHAR", {"tsql_nchar", FnKind::Rename}},
        {"ASCII", {"tsql_ascii", FnKind::Rename}},
        {"UNICODE", {"tsql_unicode", FnKind::Rename}},
        {"ISDATE", {"tsql_isdate", FnKind::Rename}},
    };
    return f;
}

// How many arguments each function takes (SQL Server's 174 otherwise): the
// SQLite function a name is given to may take others, with another meaning.
struct Arity {
    int min, max;
};
const std::unordered_map<std::string, Arity>& kArity()
{
    static const std::unordered_map<std::string, Arity> a = {
        {"ISNULL", {2, 2}}, {"LEN", {1, 1}}, {"DATALENGTH", {1, 1}}, {"GETDATE", {0, 0}}, {"SYSDATETIME", {0, 0}},
        {"SUBSTRING", {3, 3}}, {"CHARINDEX", {2, 3}}, {"LEFT", {2, 2}}, {"RIGHT", {2, 2}}, {"ISNUMERIC", {1, 1}},
        {"REPLICATE", {2, 2}}, {"SPACE", {1, 1}}, {"STR", {1, 3}}, {"ROUND", {2, 3}}, {"FORMAT", {2, 2}},
        {"OBJECT_ID", {1, 2}}, {"FULLTEXTSERVICEPROPERTY", {1, 1}}, {"YEAR", {1, 1}}, {"MONTH", {1, 1}},
        {"DAY", {1, 1}}, {"NEWID", {0, 0}}, {"SCOPE_IDENTITY", {0, 0}}, {"CEILING", {1, 1}}, {"FLOOR", {1, 1}},
        {"POWER", {2, 2}}, {"SQUARE", {1, 1}}, {"SQRT", {1, 1}}, {"DATEADD", {3, 3}}, {"DATEDIFF", {3, 3}},
        {"DATEPART", {2, 2}}, {"DATENAME", {2, 2}}, {"IIF", {3, 3}}, {"ABS", {1, 1}}, {"COALESCE", {2, 1000}},
        {"NULLIF", {2, 2}}, {"COUNT", {1, 1}}, {"SUM", {1, 1}}, {"MAX", {1, 1}}, {"MIN", {1, 1}}, {"AVG", {1, 1}},
        {"UPPER", {1, 1}}, {"LOWER", {1, 1}}, {"REPLACE", {3, 3}}, {"LTRIM", {1, 2}}, {"RTRIM", {1, 2}},
        {"TRIM", {1, 1}}, {"SIGN", {1, 1}}, {"REVERSE", {1, 1}}, {"CONCAT", {2, 254}}, {"LOG", {1, 2}},
        {"LOG10", {1, 1}}, {"EXP", {1, 1}}, {"PI", {0, 0}}, {"CHAR", {1, 1}}, {"NCHAR", {1, 1}}, {"ASCII", {1, 1}},
        {"UNICODE", {1, 1}}, {"ISDATE", {1, 1}},
    };
    return a;
}

// Words that may stand before a parenthesis without being a function: a
// table or view named with its columns (INSERT INTO T (...), a common table
// expression) and the clauses of DDL.
bool nameBeforeColumns(const Token& prev)
{
    static const std::unordered_set<std::string> w = {
        "INTO", "INSERT", "TABLE", "VIEW", "REFERENCES", "INDEX", "KEY", "UNIQUE", "CHECK", "IDENTITY", "PRIMARY",
        "FOREIGN", "CONSTRAINT", "CLUSTERED", "NONCLUSTERED", "DEFAULT", "OPTION", "PROCEDURE", "PROC", "FUNCTION",
    };
    return prev.kind == Tok::Word && w.count(upper(prev.text)) > 0;
}

// Reserved words a parenthesis may follow in DDL and clauses: never functions.
bool clauseWord(const std::string& up)
{
    static const std::unordered_set<std::string> w = {
        "KEY", "UNIQUE", "CHECK", "IDENTITY", "REFERENCES", "PRIMARY", "FOREIGN", "CONSTRAINT", "INCLUDE", "OPTION",
        "TABLE", "INDEX", "CLUSTERED", "NONCLUSTERED", "NOCHECK", "FOR", "APPLY", "PIVOT", "UNPIVOT",
    };
    return w.count(up) > 0;
}

const std::unordered_set<std::string>& hintWords()
{
    static const std::unordered_set<std::string> h = {
        "NOLOCK", "READUNCOMMITTED", "ROWLOCK", "UPDLOCK", "HOLDLOCK", "TABLOCK", "TABLOCKX", "PAGLOCK",
        "READPAST", "NOWAIT", "XLOCK", "INDEX", "FORCESEEK", "FORCESCAN", "SERIALIZABLE", "READCOMMITTED",
        "REPEATABLEREAD", "READCOMMITTEDLOCK", "NOEXPAND", "SNAPSHOT",
    };
    return h;
}

// The reserved words that begin a statement: each ends the statement before
// it (a SET or PRINT takes no word of the next statement along).
const std::unordered_set<std::string>& statementKeywords()
{
    static const std::unordered_set<std::string> s = {
        "UPDATE", "INSERT", "DELETE", "DROP", "CREATE", "ALTER", "SELECT", "EXEC", "EXECUTE",
        "BEGIN", "TRUNCATE", "SET", "IF", "PRINT", "RETURN", "WITH", "DECLARE", "WHILE", "BREAK",
        "CONTINUE", "GOTO", "WAITFOR", "RAISERROR", "MERGE", "COMMIT", "ROLLBACK", "SAVE", "USE",
        "DBCC", "GRANT", "REVOKE", "DENY", "BACKUP", "RESTORE", "CHECKPOINT", "KILL", "SHUTDOWN",
        "RECONFIGURE", "BULK", "OPEN", "CLOSE", "FETCH", "DEALLOCATE", "READTEXT", "WRITETEXT",
        "UPDATETEXT", "SETUSER", "REVERT", "DUMP", "LOAD",
    };
    return s;
}

// Statements the engine does not run: refused whole, wherever they stand.
const std::unordered_set<std::string>& unsupportedStatements()
{
    static const std::unordered_set<std::string> s = {
        "DECLARE", "GOTO", "WAITFOR", "MERGE", "COMMIT", "ROLLBACK",
        "SAVE", "DBCC", "GRANT", "REVOKE", "DENY", "BACKUP", "RESTORE", "CHECKPOINT", "KILL",
        "SHUTDOWN", "RECONFIGURE", "BULK", "OPEN", "CLOSE", "FETCH", "DEALLOCATE", "READTEXT",
        "WRITETEXT", "UPDATETEXT", "SETUSER", "REVERT", "DUMP", "LOAD", "ENABLE",
        "DISABLE", "GET", "MOVE", "SEND", "RECEIVE", "ADD",
    };
    return s;
}

bool isBinaryLiteral(std::string_view t) { return t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'); }

// A decimal literal (12.50, not 1e5 or 0x..), with the precision and scale
// it has written.
bool decimalLiteral(std::string_view t, int& p, int& s)
{
    if (t.find('.') == std::string_view::npos || t.find_first_of("eExX") != std::string_view::npos)
        return false;
    dec::Dec d;
    if (!dec::parse(t, d))
        return false;
    p = d.p;
    s = d.s;
    return true;
}

bool isDecimalTypeText(const std::string& type)
{
    const std::string base = type.substr(0, type.find('('));
    return base == "decimal" || base == "numeric" || base == "money" || base == "smallmoney" || base == "dec";
}

bool isArithOp(const Token& t) { return t.isOp('+') || t.isOp('-') || t.isOp('*') || t.isOp('/') || t.isOp('%'); }

// 0x0102 is binary of any length: SQLite's X'0102' (an odd digit count gets
// a leading 0, as SQL Server reads it).
std::string binaryLiteral(std::string_view t)
{
    std::string hex(t.substr(2));
    if (hex.size() % 2)
        hex.insert(hex.begin(), '0');
    return "X'" + hex + "'";
}

Blob binaryValue(std::string_view t)
{
    std::string hex(t.substr(2));
    if (hex.size() % 2)
        hex.insert(hex.begin(), '0');
    Blob b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

struct TranslateError {
    Error err;
};

[[noreturn]] void syntaxError(std::string_view near)
{
    throw TranslateError{{"Incorrect syntax near '" + std::string(near) + "'.", 102, "42000"}};
}

// Deeper than this, a text is refused as SQL Server refuses it, before the
// recursion below could run out of stack.
constexpr int kMaxNesting = 128;
// Operands one + or / chain may join (the engine's own expression limit is 1000).
constexpr int kMaxChain = 900;
// Operands of one tsql_add call (the engine takes at most 127 arguments).
constexpr int kAddArgs = 100;
// Literals one statement lifts at most.
constexpr std::size_t kMaxLifted = 256;

[[noreturn]] void nestedTooDeeply()
{
    throw TranslateError{{"Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries.",
                          191, "42000"}};
}

[[noreturn]] void unsupported(std::string_view what)
{
    throw TranslateError{{"Keyword or statement option '" + upper(what) + "' is not supported in this version of SQL Server.",
                          40517, "42000"}};
}

// The types CAST and CONVERT make here; SQL Server's others (time, xml,
// sql_variant ...) are refused rather than made text.
void checkConversionType(const std::string& type)
{
    static const std::unordered_set<std::string> known = {
        "int",   "bigint", "smallint", "tinyint", "bit",  "float",     "real",    "decimal",       "numeric",
        "dec",   "money",  "smallmoney", "char",  "varchar", "nchar",  "nvarchar", "text",         "ntext",
        "binary", "varbinary", "image", "datetime", "smalldatetime", "date", "datetime2", "uniqueidentifier",
    };
    std::string base = type.substr(0, type.find('('));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    if (!known.count(base))
        throw TranslateError{{"Keyword or statement option '" + upper(base) + "' is not supported in this version of SQL Server.",
                              40517, "42000"}};
}

class Nest {
public:
    explicit Nest(int& depth) : d_(depth)
    {
        if (++d_ > kMaxNesting)
            nestedTooDeeply();
    }
    ~Nest() { --d_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

private:
    int& d_;
};

// The tokens as the translator reads them, and the items of a rewrite: each
// look counts one step of work (see translationSteps).
class Tokens {
public:
    Tokens(const std::vector<Token>& v, std::uint64_t& steps) : v_(v), steps_(steps) {}
    const Token& operator[](std::size_t i) const
    {
        ++steps_;
        return v_[i];
    }

private:
    const std::vector<Token>& v_;
    std::uint64_t& steps_;
};

thread_local std::uint64_t translationStepsDone = 0;

// A plan of one step, moved in (a braced list would copy it, columns and all).
std::vector<Step> single(Step&& s)
{
    std::vector<Step> out;
    out.push_back(std::move(s));
    return out;
}

struct Item {
    enum Cls { Operand, Operator, Boundary };
    Item(Cls c, std::string t) : cls(c), text(std::move(t)) {}
    Cls cls;
    std::string text;
    std::string column;    // Operand that is a column name: the name
    std::string qualifier; // and the table or alias before it
    bool value = false;    // Operand that is a string literal or a parameter
    bool lifted = false;   // Operand that is a literal lifted into a parameter
    bool mayDec = false;   // Operand that may give an exact decimal (see emit)
    bool decimal = false;  // a decimal literal written (12.50): tsql_dec('12.50') where exact
};

class Items : public std::vector<Item> {
public:
    explicit Items(std::uint64_t& steps) : steps_(steps) {}
    Item& operator[](std::size_t k)
    {
        ++steps_;
        return std::vector<Item>::operator[](k);
    }
    const Item& operator[](std::size_t k) const
    {
        ++steps_;
        return std::vector<Item>::operator[](k);
    }
    Item& back()
    {
        ++steps_;
        return std::vector<Item>::back();
    }
    const Item& back() const
    {
        ++steps_;
        return std::vector<Item>::back();
    }

private:
    std::uint64_t& steps_;
};

class Translator {
public:
    explicit Translator(const std::vector<Token>& t) : t_(t, steps_) {}
    ~Translator() { translationStepsDone += steps_; }
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // Lift the literals: litOf gives, per token, its index among the shape's
    // literals or -1.
    void liftLiterals(const std::vector<int>* litOf, std::size_t count)
    {
        litOf_ = litOf;
        lifted_.assign(count, false);
    }
    const std::vector<bool>& lifted() const { return lifted_; }
    const std::vector<std::uint32_t>& numbers() const { return numbers_; }

    std::vector<Step> statements(std::size_t b, std::size_t e);

private:
    std::uint64_t steps_ = 0;
    Tokens t_;
    bool catalog_ = false; // the text rewritten since the last step reads the catalogue
    int depth_ = 0;        // nesting of the routines below, see kMaxNesting
    bool viewAlone_ = false; // the statement being read is the whole batch (CREATE VIEW may stand there)
    int loops_ = 0;          // WHILE bodies the statement being read is in
    const std::vector<int>* litOf_ = nullptr;
    bool noLift_ = false;               // rewriting what SQLite takes only as text (DDL defaults)
    bool noCollate_ = false;            // rewriting a DDL default: stored as written
    // " COLLATE NOCASE" after a text value that is no bare column (a literal,
    // a parameter, a function's, CASE's or +'s result), so that every text
    // comparison, grouping and order is the server's default collation's.
    std::string ci() const { return noCollate_ ? std::string() : std::string(" COLLATE NOCASE"); }
    // The next rewrite's value goes to a function of the engine that takes
    // exact decimals (arithmetic, SUM, CAST, a stored value): it may stay one.
    bool typedNext_ = false;
    std::vector<std::uint32_t> stepLits_; // literals lifted since the last step
    std::vector<bool> lifted_;
    std::vector<std::uint32_t> numbers_; // lifted where only a number may stand

    // ":n" for the literal at token i, or "" when it stays written.
    std::string lift(std::size_t i);
    void takeLits(Step& s) { s.lits = std::exchange(stepLits_, {}); }
    // Tables the statement being rewritten names: by alias and by name (lower
    // case), and all of them as "T1,T2" for a column named without a table.
    std::unordered_map<std::string, std::string> tables_;
    std::string allTables_;

    std::size_t match(std::size_t open, std::size_t e) const;
    std::size_t matchCaseEnd(std::size_t caseIdx, std::size_t e) const;
    bool isHintGroup(std::size_t open, std::size_t close) const;

    std::string rewrite(std::size_t b, std::size_t e);
    std::string emit(Items& items, bool typed);
    std::string operandText(const Item& it) const;
    void collectTables(std::size_t b, std::size_t e);
    std::string tableOf(const std::string& qualifier) const;
    void typeComparedValues(Items& items) const;
    std::string typedInList(const Items& items, std::size_t open, std::size_t close);
    std::string writtenList(std::size_t open, std::size_t close) const;
    bool isAliasWord(std::size_t i) const;
    std::string insert(std::size_t b, std::size_t e);
    std::string update(std::size_t b, std::size_t e);
    std::string remove(std::size_t b, std::size_t e);
    // The tables of a FROM list at its top level: each with the name the
    // statement calls it by (its alias, else its own name).
    struct Source {
        std::string table, ref;
        bool aliased = false, derived = false;
    };
    std::vector<Source> fromSources(std::size_t from, std::size_t end) const;
    const Source* targetSource(const std::vector<Source>& sources, const std::string& written) const;
    std::size_t topLevel(std::size_t b, std::size_t e, std::initializer_list<std::string_view> words) const;
    std::string function(std::size_t nameIdx, std::size_t open, std::size_t close, const FnInfo& fn, bool typedCall);
    std::string dataLengthType(std::size_t b, std::size_t e);
    Step setOption(std::size_t b, std::size_t e);
    void sessionOption(std::size_t b, std::size_t e) const;
    static std::string collation(const std::string& name);
    std::string typeText(std::size_t b, std::size_t e) const;
    std::vector<std::pair<std::size_t, std::size_t>> splitCommas(std::size_t b, std::size_t e) const;

    std::vector<Step> statement(std::size_t b, std::size_t e);
    std::vector<Step> ifStatement(std::size_t b, std::size_t e);
    Step condition(std::size_t b, std::size_t condEnd, Step::Kind kind);
    std::vector<Step> whileStatement(std::size_t b, std::size_t e);
    Step exec(std::size_t b, std::size_t e);
    std::vector<Step> create(std::size_t b, std::size_t e);
    std::vector<Step> alter(std::size_t b, std::size_t e);
    std::vector<Step> drop(std::size_t b, std::size_t e);
    std::string objectName(std::size_t& i, std::size_t e) const;
    ColumnDef columnDef(std::size_t b, std::size_t e);
    // The expression of a DEFAULT starting at i; i moves past it.
    std::string defaultExpr(std::size_t& i, std::size_t e);
    std::vector<std::string> columnList(std::size_t open, std::size_t close) const;
    std::size_t extent(std::size_t b, std::size_t e, int depth = 0) const;
    bool beginsStatement(std::size_t i, std::size_t e) const;
    std::vector<Step> raise(std::size_t b, std::size_t e);
    std::vector<Step> throwError(std::size_t b, std::size_t e);
    std::vector<Step> view(std::size_t b, std::size_t e);
    Value constant(std::size_t b, std::size_t e) const;
    std::size_t signedToken(std::size_t b, std::size_t e, bool& neg) const;
    std::size_t blockEnd(std::size_t b, std::size_t e) const;
    std::size_t conditionEnd(std::size_t b, std::size_t e) const;
    std::size_t simpleEnd(std::size_t b, std::size_t e) const;
    // filter: an index's WHERE condition, as the token range it takes (else left empty).
    void storageClauses(std::size_t i, std::size_t e, bool index, std::pair<std::size_t, std::size_t>* filter = nullptr) const;
    void uniqueOfColumn(std::size_t b, std::size_t e, const std::string& table, std::vector<Step>& out) const;
    Step uniqueConstraint(const std::string& table, std::string name, std::size_t open, std::size_t e) const;
};

// What may follow a table's column list or an index's key list: storage
// clauses that have no meaning here. Anything else is an error, never dropped.
void Translator::storageClauses(std::size_t i, std::size_t e, bool index, std::pair<std::size_t, std::size_t>* filter) const
{
    while (i < e) {
        if ((t_[i].is("ON") || t_[i].is("TEXTIMAGE_ON") || t_[i].is("FILESTREAM_ON")) && i + 1 < e && t_[i + 1].isName()) {
            i += 2;
            if (i < e && t_[i].isOp('('))
                i = match(i, e) + 1;
        } else if ((t_[i].is("WITH") || (index && t_[i].is("INCLUDE"))) && i + 1 < e && t_[i + 1].isOp('(')) {
            i = match(i + 1, e) + 1;
        } else if (index && filter && filter->first == filter->second && t_[i].is("WHERE") && i + 1 < e) {
            // A filter: the rows the index covers, up to its storage clauses.
            std::size_t k = i + 1;
            while (k < e && !(t_[k].is("WITH") || t_[k].is("ON")))
                k = t_[k].isOp('(') ? match(k, e) + 1 : k + 1;
            if (k == i + 1)
                syntaxError("WHERE");
            *filter = {i + 1, k};
            i = k;
        } else {
            syntaxError(t_[i].text);
        }
    }
}

std::string Translator::lift(std::size_t i)
{
    if (!litOf_ || noLift_ || (*litOf_)[i] < 0)
        return {};
    const auto lit = static_cast<std::uint32_t>((*litOf_)[i]);
    lifted_[lit] = true;
    stepLits_.push_back(lit);
    return ":" + std::to_string(stepLits_.size());
}

std::size_t Translator::match(std::size_t open, std::size_t e) const
{
    int depth = 0;
    for (std::size_t i = open; i < e; ++i) {
        if (t_[i].isOp('('))
            ++depth;
        else if (t_[i].isOp(')') && --depth == 0)
            return i;
    }
    syntaxError(t_[open].text);
}

std::size_t Translator::matchCaseEnd(std::size_t caseIdx, std::size_t e) const
{
    int depth = 0;
    for (std::size_t i = caseIdx; i < e; ++i) {
        if (t_[i].is("CASE"))
            ++depth;
        else if (t_[i].is("END") && --depth == 0)
            return i;
        else if (t_[i].isOp('('))
            i = match(i, e);
    }
    syntaxError("CASE");
}

bool Translator::isHintGroup(std::size_t open, std::size_t close) const
{
    if (close <= open + 1)
        return false;
    const Token& first = t_[open + 1];
    return first.kind == Tok::Word && hintWords().count(upper(first.text));
}

std::vector<std::pair<std::size_t, std::size_t>> Translator::splitCommas(std::size_t b, std::size_t e) const
{
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::size_t start = b;
    for (std::size_t i = b; i < e; ++i) {
        if (t_[i].isOp('('))
            i = match(i, e);
        else if (t_[i].isOp(',')) {
            parts.emplace_back(start, i);
            start = i + 1;
        }
    }
    if (start < e || !parts.empty())
        parts.emplace_back(start, e);
    return parts;
}

std::string Translator::typeText(std::size_t b, std::size_t e) const
{
    std::string s;
    for (std::size_t i = b; i < e; ++i)
        s += lower(t_[i].kind == Tok::QuotedId ? t_[i].value() : std::string(t_[i].text));
    return s;
}

// The type DATALENGTH's argument has, as further arguments of
// tsql_datalength: a column's ('tables', 'column'), a string literal's
// ('varchar' or 'nvarchar'), a conversion's (its type); else nothing.
std::string Translator::dataLengthType(std::size_t b, std::size_t e)
{
    if (e == b + 1 && t_[b].kind == Tok::String)
        return std::string(", ") + (t_[b].text[0] == '\'' ? "'varchar'" : "'nvarchar'");
    if ((e == b + 1 && t_[b].isName()) || (e == b + 3 && t_[b].isName() && t_[b + 1].isOp('.') && t_[b + 2].isName())) {
        const std::string qualifier = e == b + 3 ? t_[b].value() : std::string();
        const std::string tables = tableOf(qualifier);
        if (!tables.empty())
            return ", " + quoteString(tables) + ", " + quoteString(t_[e - 1].value());
    }
    if (e > b + 2 && t_[b + 1].isOp('(') && match(b + 1, e) == e - 1) {
        if (t_[b].is("CAST") || t_[b].is("TRY_CAST")) {
            std::size_t as = e - 1;
            for (std::size_t i = b + 2; i < e - 1; ++i) {
                if (t_[i].isOp('('))
                    i = match(i, e - 1);
                else if (t_[i].is("AS"))
                    as = i;
            }
            if (as < e - 1)
                return ", " + quoteString(lower(typeText(as + 1, e - 1)));
        } else if (t_[b].is("CONVERT") || t_[b].is("TRY_CONVERT")) {
            auto args = splitCommas(b + 2, e - 1);
            if (!args.empty())
                return ", " + quoteString(lower(typeText(args[0].first, args[0].second)));
        }
    }
    return {};
}

std::string Translator::function(std::size_t nameIdx, std::size_t open, std::size_t close, const FnInfo& fn, bool typedCall)
{
    std::string out = fn.target;
    out += '(';
    const std::string name = upper(t_[nameIdx].text);
    if (auto ar = kArity().find(name); ar != kArity().end() && fn.kind != FnKind::Cast) {
        const std::size_t n = close == open + 1 ? 0 : splitCommas(open + 1, close).size();
        if (n < static_cast<std::size_t>(ar->second.min) || n > static_cast<std::size_t>(ar->second.max))
            throw TranslateError{{"The " + lower(name) + " function requires " + std::to_string(ar->second.min) +
                                      " argument(s).",
                                  174, "42000"}};
    }
    // Functions that take and give exact decimals: their arguments stay exact,
    // and what they give is a number unless arithmetic or the like takes it.
    const bool exact = name == "SUM" || name == "AVG" || name == "ROUND" || name == "ABS";
    const bool passing = typedCall && (name == "MIN" || name == "MAX" || name == "ISNULL" || name == "COALESCE" ||
                                       name == "NULLIF" || name == "IIF");
    bool givesDec = exact;
    switch (fn.kind) {
    case FnKind::NoArgs: break;
    case FnKind::Rename:
        if (exact || passing) {
            auto args = splitCommas(open + 1, close);
            for (std::size_t a = 0; a < args.size(); ++a) {
                typedNext_ = name == "ROUND" ? a == 0 : name == "IIF" ? a > 0 : true;
                out += (a ? ", " : "") + rewrite(args[a].first, args[a].second);
            }
        } else {
            out += rewrite(open + 1, close);
        }
        break;
    case FnKind::DataLength: out += rewrite(open + 1, close) + dataLengthType(open + 1, close); break;
    case FnKind::DatePart: {
        auto args = splitCommas(open + 1, close);
        for (std::size_t a = 0; a < args.size(); ++a) {
            if (a)
                out += ", ";
            if (a == 0)
                out += quoteString(lower(typeText(args[a].first, args[a].second)));
            else
                out += rewrite(args[a].first, args[a].second);
        }
        break;
    }
    case FnKind::Convert: {
        auto args = splitCommas(open + 1, close);
        if (args.size() < 2)
            syntaxError(t_[nameIdx].text);
        out += quoteString(typeText(args[0].first, args[0].second));
        givesDec = isDecimalTypeText(typeText(args[0].first, args[0].second));
        checkConversionType(lower(typeText(args[0].first, args[0].second)));
        for (std::size_t a = 1; a < args.size(); ++a) {
            typedNext_ = a == 1;
            out += ", " + rewrite(args[a].first, args[a].second);
        }
        break;
    }
    case FnKind::Cast: {
        std::size_t as = close;
        for (std::size_t i = open + 1; i < close; ++i) {
            if (t_[i].isOp('('))
                i = match(i, close);
            else if (t_[i].is("AS"))
                as = i;
        }
        if (as == close)
            syntaxError(t_[nameIdx].text);
        givesDec = isDecimalTypeText(typeText(as + 1, close));
        checkConversionType(lower(typeText(as + 1, close)));
        out += quoteString(typeText(as + 1, close)) + ", ";
        typedNext_ = true;
        out += rewrite(open + 1, as);
        break;
    }
    }
    out += ')';
    if (givesDec && !typedCall)
        out = "tsql_num(" + out + ")";
    return out;
}

// Rewrites a token range (an expression, a clause list or a whole DML
// statement) into SQLite text.
std::string Translator::rewrite(std::size_t b, std::size_t e)
{
    const bool typed = std::exchange(typedNext_, false);
    Nest nest(depth_);
    // A lone number that is not lifted (DEFAULT 0) stands as it is.
    if (e == b + 1 && t_[b].kind == Tok::Number && !isBinaryLiteral(t_[b].text) && (!litOf_ || noLift_ || (*litOf_)[b] < 0))
        return std::string(t_[b].text);
    Items items(steps_);
    items.reserve(e - b);
    std::string limit;
    auto prevIsOperand = [&] { return !items.empty() && items.back().cls == Item::Operand; };
    // Whether the operand at tokens [from, to) goes to a function that takes
    // exact decimals: arithmetic, or the value a typed range gives.
    auto typedOperand = [&](std::size_t from, std::size_t to) {
        if ((!items.empty() && items.back().cls == Item::Operator) || (to < e && isArithOp(t_[to])))
            return true;
        if (!typed)
            return false;
        if (items.empty())
            return from == b && to == e;
        const std::string& lead = items.back().text;
        return items.back().cls == Item::Boundary &&
               (lead == "THEN" || lead == "ELSE" || lead == "SELECT" || lead == "DISTINCT" || lead == "ALL") &&
               (to == e || t_[to].is("WHEN") || t_[to].is("ELSE") || t_[to].is("FROM"));
    };

    // A number standing alone in an ORDER BY or GROUP BY list is a column's
    // position: it stays written. The last keyword that is not part of such a
    // list is followed as items are added, so each look costs the items
    // added since the one before (a long list stays linear).
    std::size_t keySeen = 0;
    std::size_t lastKey = SIZE_MAX;
    auto isOrdinalPlace = [&] {
        for (; keySeen < items.size(); ++keySeen) {
            const Item& it = items[keySeen];
            if (it.cls == Item::Boundary && it.text != "," && it.text != "ASC" && it.text != "DESC" && it.text != "COLLATE")
                lastKey = keySeen;
        }
        std::size_t end = items.size();
        if (end > 0 && items[end - 1].cls == Item::Operator && (items[end - 1].text == "-" || items[end - 1].text == "+"))
            --end; // ORDER BY -1 is a position too (out of range)
        if (end == 0 || items[end - 1].cls != Item::Boundary ||
            (items[end - 1].text != "BY" && items[end - 1].text != ","))
            return false;
        return lastKey != SIZE_MAX && lastKey < end && items[lastKey].text == "BY";
    };

    for (std::size_t i = b; i < e; ++i) {
        const Token& tk = t_[i];
        switch (tk.kind) {
        case Tok::String:
            // After an operand a string is that column's alias: SQLite takes no parameter there.
            // In an ORDER BY position it stays written: the number that may
            // come there instead is a column's position.
            if (!prevIsOperand() && !isOrdinalPlace()) {
                const bool alias = !items.empty() && items.back().cls == Item::Boundary && items.back().text == "AS";
                if (std::string p = lift(i); !p.empty()) {
                    items.push_back({Item::Operand, std::move(p) + (alias ? std::string() : ci())});
                    // Texts of the same shape may have a decimal here.
                    items.back().value = items.back().lifted = items.back().mayDec = true;
                    break;
                }
                if (!alias) {
                    items.push_back({Item::Operand, std::string(tk.text[0] == '\'' ? tk.text : tk.text.substr(1)) + ci()});
                    items.back().value = true;
                    break;
                }
            }
            items.push_back({Item::Operand, std::string(tk.text[0] == '\'' ? tk.text : tk.text.substr(1))});
            items.back().value = true;
            break;
        case Tok::Number:
            if (!isOrdinalPlace()) {
                if (std::string p = lift(i); !p.empty()) {
                    // The text that may come here instead reads as the column's type.
                    items.push_back({Item::Operand, std::move(p)});
                    // A decimal comes as an exact one (see emit).
                    items.back().value = items.back().lifted = items.back().mayDec = true;
                    break;
                }
            }
            items.push_back({Item::Operand, isBinaryLiteral(tk.text) ? binaryLiteral(tk.text) : std::string(tk.text)});
            if (int dp = 0, ds = 0; tk.text.find('.') != std::string_view::npos && decimalLiteral(tk.text, dp, ds))
                items.back().mayDec = items.back().decimal = true;
            break;
        case Tok::Param:
            items.push_back({Item::Operand, std::string(tk.text) + ci()});
            items.back().value = true;
            break;
        case Tok::Op: {
            if (tk.isOp('(')) {
                std::size_t close = match(i, e);
                if (prevIsOperand() && isHintGroup(i, close)) { // T (NOLOCK)
                    i = close;
                    break;
                }
                if (std::string in = typedInList(items, i, close); !in.empty())
                    items.push_back({Item::Operand, in});
                else if (std::string list = writtenList(i, close); !list.empty())
                    items.push_back({Item::Operand, std::move(list)});
                else {
                    const bool exact = typedOperand(i, close + 1);
                    typedNext_ = exact;
                    items.push_back({Item::Operand, "(" + rewrite(i + 1, close) + ")"});
                    items.back().mayDec = exact;
                }
                i = close;
            } else if (tk.isOp('+') || tk.isOp('-') || tk.isOp('/') || tk.isOp('%') ||
                       (tk.isOp('*') && prevIsOperand())) {
                items.push_back({Item::Operator, std::string(tk.text)});
            } else if (tk.isOp('*')) {
                items.push_back({Item::Operand, "*"});
            } else if (tk.isOp('.') && prevIsOperand() && i + 1 < e &&
                       (t_[i + 1].isName() || t_[i + 1].isOp('*'))) {
                // Qualified name: T0.[Col], T0.*
                const Token& nx = t_[++i];
                items.back().text += '.';
                items.back().text += nx.isOp('*') ? std::string("*") : quoteIdent(nx.kind == Tok::QuotedId ? nx.value() : std::string(nx.text));
                items.back().qualifier = std::exchange(items.back().column, nx.isOp('*') ? std::string() : nx.value());
            } else if (tk.isOp(')')) {
                syntaxError(")");
            } else {
                items.push_back({Item::Boundary, std::string(tk.text)});
            }
            break;
        }
        case Tok::QuotedId:
        case Tok::Word: {
            std::string name = tk.kind == Tok::QuotedId ? tk.value() : std::string(tk.text);
            bool dotNext = i + 2 < e && t_[i + 1].isOp('.') && t_[i + 2].isName();
            if (dotNext && (equalsNoCase(name, "dbo"))) {
                ++i; // schema prefix
                break;
            }
            if (dotNext && equalsNoCase(name, "INFORMATION_SCHEMA")) {
                catalog_ = true;
                const Token& view = t_[i + 2];
                items.push_back({Item::Operand,
                                 quoteIdent("INFORMATION_SCHEMA." + upper(view.kind == Tok::QuotedId ? view.value() : std::string(view.text)))});
                i += 2;
                break;
            }
            // Only the catalogue views served: "sys" may be an alias too.
            if (dotNext && equalsNoCase(name, "sys")) {
                const Token& view = t_[i + 2];
                const std::string v = lower(view.kind == Tok::QuotedId ? view.value() : std::string(view.text));
                if (v == "default_constraints" || v == "columns") {
                    catalog_ = true;
                    items.push_back({Item::Operand, quoteIdent("sys." + v)});
                    i += 2;
                    break;
                }
            }
            if (equalsNoCase(name, "SysIndexes"))
                catalog_ = true;
            const bool calls = i + 1 < e && t_[i + 1].isOp('(');
            if (const std::string up = calls && tk.kind == Tok::Word ? upper(tk.text) : std::string();
                calls && (tk.kind == Tok::QuotedId || (!kFunctions().count(up) && !boundaryKeywords().count(up) && !statementKeywords().count(up) &&
                !valueKeywords().count(up) && !hintWords().count(up) && !clauseWord(up) && up != "CASE" && up != "CURRENT_TIMESTAMP"))) {
                // A name and a parenthesis: a function SQL Server knows, else refused (never SQLite's own).
                std::size_t first = i;
                while (first >= 2 && t_[first - 1].isOp('.') && t_[first - 2].isName())
                    first -= 2;
                const std::size_t close = match(i + 1, e);
                const bool table = (first > 0 && (nameBeforeColumns(t_[first - 1]) ||
                                                  (t_[first - 1].isOp(',') && close + 1 < e && t_[close + 1].is("AS")))) ||
                                   isHintGroup(i + 1, close) || (close + 1 < e && t_[close + 1].is("AS") && first > 0 &&
                                                                 t_[first - 1].is("WITH"));
                if (!table)
                    throw TranslateError{{"'" + name + "' is not a recognized built-in function name.", 195, "42000"}};
            }
            if (tk.kind == Tok::QuotedId) {
                items.push_back({Item::Operand, quoteIdent(name)});
                items.back().column = name;
                items.back().mayDec = true;
                break;
            }
            std::string up = upper(tk.text);
            bool callNext = i + 1 < e && t_[i + 1].isOp('(');
            if (callNext) {
                auto fn = kFunctions().find(up);
                if (fn != kFunctions().end()) {
                    std::size_t close = match(i + 1, e);
                    if (close + 2 < e && t_[close + 1].is("OVER") && t_[close + 2].isOp('(')) {
                        // f(...) OVER (...): a number unless arithmetic or the like takes the whole.
                        const std::size_t over = match(close + 2, e);
                        const bool exact = typedOperand(i, over + 1);
                        std::string call = function(i, i + 1, close, fn->second, true);
                        call += " OVER (" + rewrite(close + 3, over) + ")";
                        items.push_back({Item::Operand, exact ? std::move(call) : "tsql_num(" + call + ")"});
                        items.back().mayDec = exact;
                        i = over;
                        break;
                    }
                    // An aggregate's WITHIN GROUP (...) must follow the call itself.
                    const bool within = close + 1 < e && (t_[close + 1].is("OVER") || t_[close + 1].is("WITHIN"));
                    const bool exact = typedOperand(i, close + 1);
                    items.push_back({Item::Operand, function(i, i + 1, close, fn->second, exact) + (within ? std::string() : ci())});
                    items.back().mayDec = exact;
                    i = close;
                    break;
                }
            }
            if (up == "CURRENT_TIMESTAMP") {
                items.push_back({Item::Operand, "tsql_now()"});
            } else if (up == "CASE" && !(!items.empty() && items.back().cls == Item::Boundary && items.back().text == "AS")) {
                std::size_t end = matchCaseEnd(i, e);
                const bool exact = typedOperand(i, end + 1);
                typedNext_ = exact;
                items.push_back({Item::Operand, "CASE " + rewrite(i + 1, end) + " END" + ci()});
                items.back().mayDec = exact;
                i = end;
            } else if (up == "WITH" && callNext && isHintGroup(i + 1, match(i + 1, e))) {
                i = match(i + 1, e); // table hints
            } else if (up == "SELECT") {
                items.push_back({Item::Boundary, "SELECT"});
                if (i + 1 < e && (t_[i + 1].is("DISTINCT") || t_[i + 1].is("ALL")))
                    items.push_back({Item::Boundary, upper(t_[++i].text)});
                if (i + 1 < e && t_[i + 1].is("TOP")) {
                    ++i;
                    if (i + 1 < e && t_[i + 1].isOp('(')) {
                        std::size_t close = match(i + 1, e);
                        limit = rewrite(i + 2, close);
                        i = close;
                    } else if (i + 1 < e && t_[i + 1].kind == Tok::Number) {
                        ++i;
                        limit = lift(i);
                        if (limit.empty())
                            limit = std::string(t_[i].text);
                        else
                            numbers_.push_back(static_cast<std::uint32_t>((*litOf_)[i]));
                    } else {
                        syntaxError("TOP");
                    }
                    if (i + 1 < e && t_[i + 1].is("PERCENT"))
                        syntaxError("PERCENT");
                    if (i + 2 < e && t_[i + 1].is("WITH") && t_[i + 2].is("TIES"))
                        i += 2;
                }
            } else if (!items.empty() && items.back().cls == Item::Boundary && items.back().text == "COLLATE") {
                items.push_back({Item::Operand, collation(name)});
            } else if (!items.empty() && items.back().cls == Item::Boundary && items.back().text == "AS") {
                items.push_back({Item::Operand, quoteIdent(name)}); // alias, even a keyword
            } else if (valueKeywords().count(up)) {
                items.push_back({Item::Operand, up});
            } else if (boundaryKeywords().count(up)) {
                items.push_back({Item::Boundary, up});
            } else {
                items.push_back({Item::Operand, quoteIdent(name)});
                if (name[0] != '@') {
                    items.back().column = name;
                    items.back().mayDec = true;
                }
            }
            break;
        }
        }
    }
    if (!limit.empty())
        items.push_back({Item::Boundary, "LIMIT tsql_top(" + limit + ")"});
    typeComparedValues(items);
    return emit(items, typed);
}

// An operand as a function taking exact decimals gets it: a column through
// tsql_col, which gives a decimal or money column's value as an exact
// decimal; a decimal literal through tsql_dec.
std::string Translator::operandText(const Item& it) const
{
    if (it.decimal)
        return "tsql_dec('" + it.text + "')";
    if (!it.column.empty() && it.mayDec && it.cls == Item::Operand)
        return "tsql_col(" + it.text + ", " + quoteString(tableOf(it.qualifier)) + ", " + quoteString(it.column) + ")";
    return it.text;
}

// Joins items, turning + and / into function calls with their true operands.
std::string Translator::emit(Items& items, bool typed)
{
    std::string out;
    std::size_t i = 0, n = items.size();
    auto append = [&](const std::string& s) {
        if (!out.empty())
            out += ' ';
        out += s;
    };
    while (i < n) {
        if (items[i].cls == Item::Boundary) {
            append(items[i++].text);
            continue;
        }
        std::size_t j = i;
        bool needsParse = false;
        bool mayDec = false;
        // The segment is the value a typed range gives: it may stay an exact decimal.
        auto valueSegment = [&] {
            if (!typed)
                return false;
            if (i == 0)
                return j == n;
            const std::string& lead = items[i - 1].text;
            if (lead != "THEN" && lead != "ELSE" && lead != "SELECT" && lead != "DISTINCT" && lead != "ALL")
                return false;
            return j == n || items[j].text == "WHEN" || items[j].text == "ELSE" || items[j].text == "FROM";
        };
        while (j < n && items[j].cls != Item::Boundary) {
            mayDec = mayDec || items[j].mayDec;
            if (items[j].cls == Item::Operator && (items[j].text == "+" || items[j].text == "/" || items[j].text == "%" ||
                                                   items[j].text == "*" || items[j].text == "-"))
                needsParse = true;
            ++j;
        }
        if (!needsParse && j == i + 1 && items[i].mayDec && valueSegment()) {
            append(operandText(items[i]));
            i = j;
            continue;
        }
        if (!needsParse) {
            for (; i < j; ++i) {
                // Keep "- -5" from turning into a comment.
                if (items[i].cls == Item::Operator && !out.empty() && out.back() == '-' && items[i].text == "-")
                    out += ' ';
                // A lifted decimal is bound exact: SQLite's own operators see its number.
                if (items[i].lifted && items[i].text[0] == ':')
                    append("tsql_num(" + items[i].text + ")");
                else
                    append(items[i].text);
            }
            continue;
        }
        // Precedence climbing over the segment [i, j).
        std::size_t pos = i;
        std::function<std::string(int)> parseExpr;
        int chain = 0;
        std::function<std::string()> parseUnary = [&]() -> std::string {
            if (pos >= j)
                syntaxError(items[j - 1].text);
            if (items[pos].cls == Item::Operator) {
                std::string op = items[pos++].text;
                if (op != "-" && op != "+" && op != "~")
                    syntaxError(op);
                Nest nest(depth_);
                // A number written stays one; any other value is negated as
                // SQL Server does (the least bigint has no positive).
                const bool number = pos < j && items[pos].cls != Item::Operator && !items[pos].text.empty() &&
                                    (!items[pos].mayDec || items[pos].lifted) &&
                                    (std::isdigit(static_cast<unsigned char>(items[pos].text[0])) ||
                                     items[pos].text[0] == '.' || items[pos].lifted);
                if (op == "-" && (!number || items[pos].lifted))
                    return "tsql_neg(" + parseUnary() + ")";
                return "(" + op + " " + parseUnary() + ")";
            }
            const Item& it = items[pos++];
            return it.mayDec ? operandText(it) : it.text;
        };
        // A whole-number literal (written or lifted) as an operand: an int
        // at run time when it is in int's range (tsql_lit).
        auto typedLiteral = [](std::string t) {
            const std::size_t from = !t.empty() && t[0] == ':' ? 1 : 0;
            if (t.size() > from && std::all_of(t.begin() + static_cast<std::ptrdiff_t>(from), t.end(),
                                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
                return "tsql_lit(" + t + ")";
            return t;
        };
        parseExpr = [&](int minPrec) -> std::string {
            std::string left = parseUnary();
            if (pos < j && items[pos].cls == Item::Operator)
                left = typedLiteral(std::move(left));
            int addArgs = 0; // left is a tsql_add(...) of this many operands that may take more
            while (pos < j && items[pos].cls == Item::Operator) {
                const std::string& op = items[pos].text;
                int prec = (op == "*" || op == "/" || op == "%") ? 2 : 1;
                if (prec < minPrec)
                    break;
                std::string o = op;
                ++pos;
                if ((o == "+" || o == "/" || o == "*" || o == "-") && ++chain > kMaxChain)
                    nestedTooDeeply();
                std::string right = typedLiteral(parseExpr(prec + 1));
                // One call takes a whole run of +, so the text stays flat.
                if (o == "+" && addArgs > 0 && addArgs < kAddArgs) {
                    left.pop_back();
                    left += ", " + right + ")";
                    ++addArgs;
                } else if (o == "+") {
                    left = "tsql_add(" + left + ", " + right + ")";
                    addArgs = 2;
                } else {
                    left = o == "/"   ? "tsql_div(" + left + ", " + right + ")"
                           : o == "%" ? "tsql_mod(" + left + ", " + right + ")"
                           : o == "*" ? "tsql_mul(" + left + ", " + right + ")"
                           : o == "-" ? "tsql_sub(" + left + ", " + right + ")"
                                      : left + " " + o + " " + right;
                    addArgs = 0;
                }
            }
            return addArgs > 0 ? left + ci() : left; // + may join text
        };
        const bool wrap = mayDec && !valueSegment();
        while (pos < j)
            append(wrap ? "tsql_num(" + parseExpr(0) + ")" : parseExpr(0));
        i = j;
    }
    return out;
}

// A word after a table that names it again (an alias), not a clause.
bool Translator::isAliasWord(std::size_t i) const
{
    const Token& t = t_[i];
    if (t.kind == Tok::QuotedId)
        return true;
    if (t.kind != Tok::Word || t.text[0] == '@')
        return false;
    std::string up = upper(t.text);
    return !boundaryKeywords().count(up) && !statementKeywords().count(up) && !hintWords().count(up) && up != "OPTION";
}

// The tables after FROM, JOIN, UPDATE, INTO and DELETE of the whole text,
// subqueries included, with their aliases.
void Translator::collectTables(std::size_t b, std::size_t e)
{
    tables_.clear();
    allTables_.clear();
    for (std::size_t i = b; i < e; ++i) {
        bool list = t_[i].is("FROM");
        if (!(list || t_[i].is("JOIN") || t_[i].is("UPDATE") || t_[i].is("INTO") || t_[i].is("DELETE") ||
              (t_[i].is("INSERT") && i + 1 < e && t_[i + 1].isName() && !t_[i + 1].is("INTO"))))
            continue;
        std::size_t k = i + 1;
        while (k < e && t_[k].isName() && isAliasWord(k)) {
            std::string name = objectName(k, e);
            auto hints = [&] {
                if (k + 1 < e && t_[k].is("WITH") && t_[k + 1].isOp('('))
                    k = match(k + 1, e) + 1;
                else if (k < e && t_[k].isOp('(') && isHintGroup(k, match(k, e)))
                    k = match(k, e) + 1;
            };
            hints();
            if (k + 1 < e && t_[k].is("AS") && t_[k + 1].isName())
                ++k;
            std::string key = lower(name);
            if (!tables_.count(key)) {
                tables_[key] = name;
                allTables_ += (allTables_.empty() ? "" : ",") + name;
            }
            if (k < e && isAliasWord(k) && !(k + 1 < e && t_[k + 1].isOp('.'))) {
                tables_.emplace(lower(t_[k].value()), name);
                ++k;
                hints();
            }
            if (!(list && k < e && t_[k].isOp(',')))
                break;
            ++k;
        }
    }
}

std::string Translator::tableOf(const std::string& qualifier) const
{
    if (qualifier.empty())
        return allTables_;
    auto it = tables_.find(lower(qualifier));
    return it == tables_.end() ? qualifier : it->second;
}

// A literal or parameter compared with a column (col = 'x', 'x' < col,
// col BETWEEN 'a' AND 'b'; IN lists see typedInList) reads as that column's type does, at run time:
// tsql_cmpv('x', 'tables', 'col'). It stays a constant, so an index on the
// column still serves the comparison.
void Translator::typeComparedValues(Items& items) const
{
    if (allTables_.empty())
        return;
    static const std::unordered_set<std::string> cmp = {"=", "<", ">", "<=", ">=", "<>", "!=", "!<", "!>"};
    auto alone = [&](std::size_t k) { // items[k] is a whole side: boundaries around it
        return (k == 0 || items[k - 1].cls == Item::Boundary) && (k + 1 == items.size() || items[k + 1].cls == Item::Boundary);
    };
    auto typed = [&](Item& v, const Item& col) {
        v.text = (v.lifted ? "tsql_cmpl(" : "tsql_cmpv(") + v.text + ", " + quoteString(tableOf(col.qualifier)) + ", " +
                 quoteString(col.column) + ")";
        v.value = false;
    };
    for (std::size_t k = 1; k + 1 < items.size(); ++k) {
        Item& l = items[k - 1];
        Item& r = items[k + 1];
        if (items[k].cls != Item::Boundary || l.cls != Item::Operand || r.cls != Item::Operand || !alone(k - 1))
            continue;
        if (cmp.count(items[k].text) && alone(k + 1)) {
            if (!l.column.empty() && r.value)
                typed(r, l);
            else if (!r.column.empty() && l.value)
                typed(l, r);
        } else if (items[k].text == "BETWEEN" && !l.column.empty() && k + 3 < items.size() && items[k + 2].text == "AND" &&
                   items[k + 2].cls == Item::Boundary && items[k + 3].cls == Item::Operand &&
                   (k + 4 == items.size() || items[k + 4].cls == Item::Boundary)) {
            if (r.value)
                typed(r, l);
            if (items[k + 3].value)
                typed(items[k + 3], l);
        }
    }
}

// col IN ('a', :p, 2): each literal or parameter of the list reads as the
// column's type, as a comparison does; "" when the list is of another form.
// Its literals are lifted as any other: lists of as many items share a plan.
std::string Translator::typedInList(const Items& items, std::size_t open, std::size_t close)
{
    std::size_t n = items.size();
    if (n >= 3 && items[n - 2].cls == Item::Boundary && items[n - 2].text == "NOT")
        --n; // col NOT IN (...)
    if (allTables_.empty() || n < 2 || items.back().cls != Item::Boundary || items.back().text != "IN" ||
        items[n - 2].column.empty() || (n > 2 && items[n - 3].cls != Item::Boundary))
        return {};
    const Item& col = items[n - 2];
    const auto parts = splitCommas(open + 1, close);
    for (auto [vb, ve] : parts)
        if (ve != vb + 1 || !(t_[vb].kind == Tok::String || t_[vb].kind == Tok::Param || t_[vb].kind == Tok::Number))
            return {};
    const std::string typeArgs = ", " + quoteString(tableOf(col.qualifier)) + ", " + quoteString(col.column) + ")";
    std::string out;
    for (auto [vb, ve] : parts) {
        const Token& v = t_[vb];
        std::string text;
        if (v.kind != Tok::Param && !(text = lift(vb)).empty())
            text = "tsql_cmpl(" + text + typeArgs; // '5' or 5 may come here
        else if (v.kind == Tok::Number)
            text = isBinaryLiteral(v.text) ? binaryLiteral(v.text) : std::string(v.text);
        else
            text = "tsql_cmpv(" + std::string(v.kind == Tok::String && v.text[0] != '\'' ? v.text.substr(1) : v.text) + typeArgs;
        out += (out.empty() ? "(" : ", ") + text;
    }
    return out.empty() ? std::string() : out + ")";
}

// (1, 'a', N'b', 0x01, :p) whose literals all stay written, as SQLite
// writes it; "" for any other group. A long list (a filter of many codes)
// costs no more than its bytes.
std::string Translator::writtenList(std::size_t open, std::size_t close) const
{
    if (close == open + 1 || (close - open) % 2 != 0) // () or a list ending in ','
        return {};
    for (std::size_t i = open + 1; i < close; i += 2) {
        const Token& v = t_[i];
        const bool written = noLift_ || !litOf_ || (*litOf_)[i] < 0;
        if (!(v.kind == Tok::Param || ((v.kind == Tok::String || v.kind == Tok::Number) && written)) ||
            (i + 1 < close && !t_[i + 1].isOp(',')))
            return {};
    }
    std::string out = "(";
    out.reserve(static_cast<std::size_t>(t_[close].text.data() - t_[open].text.data()) + 8);
    for (std::size_t i = open + 1; i < close; i += 2) {
        const Token& v = t_[i];
        if (i > open + 1)
            out += ", ";
        if (v.kind == Tok::String && v.text[0] != '\'')
            out += v.text.substr(1); // N'x'
        else if (isBinaryLiteral(v.text))
            out += binaryLiteral(v.text);
        else
            out += v.text;
    }
    return out + ")";
}

// INSERT [INTO] T (cols) VALUES (...), ... | SELECT ...: each value goes
// through tsql_put(value, 'T', 'col'), which gives it the column's type as
// SQL Server converts it (text that is not a whole number into an int
// column fails). Forms without a column list pass unchanged.
std::string Translator::insert(std::size_t b, std::size_t e)
{
    std::string plain = "INSERT INTO ";
    std::size_t k = b;
    if (k >= e || !t_[k].isName())
        return plain + rewrite(b, e);
    std::string table = objectName(k, e);
    if (k >= e || !t_[k].isOp('('))
        return plain + rewrite(b, e);
    std::size_t close = match(k, e);
    std::vector<std::string> cols;
    for (auto [cb, ce] : splitCommas(k + 1, close)) {
        if (ce != cb + 1 || !t_[cb].isName())
            return plain + rewrite(b, e);
        cols.push_back(t_[cb].value());
    }
    auto put = [&](std::size_t vb, std::size_t ve, std::size_t c) {
        typedNext_ = true;
        return "tsql_put(" + rewrite(vb, ve) + ", " + quoteString(table) + ", " + quoteString(cols[c]) + ")";
    };
    std::size_t v = close + 1;
    if (v < e && t_[v].is("VALUES")) {
        std::string out = plain + rewrite(b, close + 1) + " VALUES ";
        std::size_t i = v + 1;
        while (i < e) {
            if (!t_[i].isOp('('))
                return plain + rewrite(b, e);
            std::size_t rc = match(i, e);
            auto vals = splitCommas(i + 1, rc);
            if (vals.size() != cols.size())
                return plain + rewrite(b, e);
            out += "(";
            for (std::size_t c = 0; c < vals.size(); ++c)
                out += (c ? ", " : "") + put(vals[c].first, vals[c].second, c);
            out += ")";
            i = rc + 1;
            if (i < e && t_[i].isOp(',')) {
                out += ", ";
                ++i;
            } else if (i < e) {
                syntaxError(t_[i].text);
            }
        }
        return out;
    }
    if (v < e && t_[v].is("SELECT")) {
        // One SELECT with its list before FROM (or WHERE); TOP and compound forms pass unchanged.
        std::size_t from = e;
        for (std::size_t i = v + 1; i < e; ++i) {
            if (t_[i].isOp('('))
                i = match(i, e);
            else if (t_[i].is("UNION") || t_[i].is("EXCEPT") || t_[i].is("INTERSECT") || t_[i].is("TOP") ||
                     t_[i].is("INTO"))
                return plain + rewrite(b, e);
            else if ((t_[i].is("FROM") || t_[i].is("WHERE")) && from == e)
                from = i; // the list ends there (SELECT 1 WHERE ... has no FROM)
        }
        std::size_t ls = v + 1;
        std::string head = "SELECT ";
        if (ls < e && (t_[ls].is("DISTINCT") || t_[ls].is("ALL")))
            head += upper(t_[ls++].text) + " ";
        auto items = splitCommas(ls, from);
        if (items.size() != cols.size())
            return plain + rewrite(b, e);
        std::string list;
        for (std::size_t c = 0; c < items.size(); ++c) {
            auto [ib, ie] = items[c];
            if (ib >= ie || (ie == ib + 1 && t_[ib].isOp('*')))
                return plain + rewrite(b, e);
            std::size_t exprEnd = ie;
            for (std::size_t i = ib; i < ie; ++i) {
                if (t_[i].isOp('('))
                    i = match(i, ie);
                else if (t_[i].is("AS"))
                    exprEnd = i;
            }
            // A bare alias: a name straight after a value, not after an operator or a dot.
            if (exprEnd == ie && ie - ib >= 2 && isAliasWord(ie - 1) && !t_[ie - 2].isOp('.') &&
                (t_[ie - 2].kind != Tok::Op || t_[ie - 2].isOp(')')) && !t_[ie - 2].is("CASE"))
                exprEnd = ie - 1;
            list += (c ? ", " : "") + put(ib, exprEnd, c);
            if (exprEnd < ie)
                list += " " + rewrite(exprEnd, ie);
        }
        return plain + rewrite(b, close + 1) + " " + head + list + (from < e ? " " + rewrite(from, e) : std::string());
    }
    return plain + rewrite(b, e);
}

// UPDATE T SET col = value, ... [FROM ...] [WHERE ...]: each value through
// tsql_set as INSERT does. With a FROM list T is one of its tables (by alias
// or name) or, named nowhere there, a table joined to it: every row of T the
// join finds is updated once, from one of its matches, as SQL Server does.
// SQLite would read T as a table of its own, joined to the FROM list without
// a condition, so the statement is written as a correlated one keyed by
// rowid: the FROM list and WHERE stay a query of their own, where every name
// means what it means in SQL Server.
std::string Translator::update(std::size_t b, std::size_t e)
{
    std::size_t k = b + 1;
    if (k >= e || !t_[k].isName())
        return rewrite(b, e);
    const std::string written = objectName(k, e);
    std::string target = tableOf(written);
    if (k + 1 < e && t_[k].is("WITH") && t_[k + 1].isOp('('))
        k = match(k + 1, e) + 1;
    else if (k < e && t_[k].isOp('(') && isHintGroup(k, match(k, e)))
        k = match(k, e) + 1;
    if (k >= e || !t_[k].is("SET"))
        return rewrite(b, e);
    std::size_t set = k, end = e;
    for (std::size_t i = set + 1; i < e; ++i) {
        if (t_[i].isOp('('))
            i = match(i, e);
        else if (t_[i].is("FROM") || t_[i].is("WHERE") || t_[i].is("OPTION")) {
            end = i;
            break;
        }
    }
    const bool joined = end < e && t_[end].is("FROM");
    const Source* inst = nullptr;
    std::vector<Source> sources;
    std::size_t where = e;
    if (joined) {
        where = topLevel(end + 1, e, {"WHERE"});
        sources = fromSources(end, where);
        inst = targetSource(sources, written);
        if (inst)
            target = inst->table;
    }
    std::string cols, vals, list;
    std::size_t count = 0;
    for (auto [ab, ae] : splitCommas(set + 1, end)) {
        std::size_t eq = ab + 1;
        if (eq + 2 < ae && t_[ab].isName() && t_[ab + 1].isOp('.'))
            eq = ab + 3;
        if (eq + 1 >= ae || !t_[eq].isOp('=') || !t_[eq - 1].isName())
            return rewrite(b, e);
        const std::string col = quoteIdent(t_[eq - 1].value());
        typedNext_ = true;
        const std::string val = "tsql_set(" + rewrite(eq + 1, ae) + ", " + quoteString(target) + ", " +
                                quoteString(t_[eq - 1].value()) + ")";
        cols += (cols.empty() ? "" : ", ") + col;
        vals += (vals.empty() ? "" : ", ") + val;
        list += (list.empty() ? "" : ", ") + col + " = " + val;
        ++count;
    }
    if (!joined)
        return rewrite(b, set + 1) + " " + list + (end < e ? " " + rewrite(end, e) : std::string());
    // The FROM list as a query of its own; a target it does not name joins it.
    const std::string ref = quoteIdent(inst ? inst->ref : target);
    const std::string from = inst ? rewrite(end, where) : "FROM " + quoteIdent(target) + ", " + rewrite(end + 1, where);
    const std::string cond = where < e ? rewrite(where + 1, e) : std::string();
    const std::string u = quoteIdent("_tsql_u");
    const std::string one = from + " WHERE " + (cond.empty() ? "" : "(" + cond + ") AND ") + ref + ".rowid = " + u + ".rowid";
    return "UPDATE " + quoteIdent(target) + " AS " + u + " SET " + (count > 1 ? "(" + cols + ")" : cols) + " = (SELECT " +
           vals + " " + one + ") WHERE rowid IN (SELECT " + ref + ".rowid " + from + (cond.empty() ? "" : " WHERE " + cond) + ")";
}

// DELETE [FROM] T [FROM ...] [WHERE ...]: with a FROM list, the rows of T
// (one of its tables, or joined to it) that the join finds, as UPDATE.
std::string Translator::remove(std::size_t b, std::size_t e)
{
    std::size_t k = b + 1 < e && t_[b + 1].is("FROM") ? b + 2 : b + 1;
    const std::size_t head = k;
    if (k >= e || !t_[k].isName())
        return "DELETE FROM " + rewrite(head, e);
    const std::string written = objectName(k, e);
    if (k + 1 < e && t_[k].is("WITH") && t_[k + 1].isOp('('))
        k = match(k + 1, e) + 1;
    else if (k < e && t_[k].isOp('(') && isHintGroup(k, match(k, e)))
        k = match(k, e) + 1;
    if (k >= e || !t_[k].is("FROM"))
        return "DELETE FROM " + rewrite(head, e);
    const std::size_t where = topLevel(k + 1, e, {"WHERE"});
    const std::vector<Source> sources = fromSources(k, where);
    const Source* inst = targetSource(sources, written);
    const std::string target = inst ? inst->table : tableOf(written);
    const std::string ref = quoteIdent(inst ? inst->ref : target);
    const std::string from = inst ? rewrite(k, where) : "FROM " + quoteIdent(target) + ", " + rewrite(k + 1, where);
    const std::string cond = where < e ? rewrite(where + 1, e) : std::string();
    return "DELETE FROM " + quoteIdent(target) + " WHERE rowid IN (SELECT " + ref + ".rowid " + from +
           (cond.empty() ? "" : " WHERE " + cond) + ")";
}

// The first of words at the top level of [b, e) (not in parentheses), or e.
std::size_t Translator::topLevel(std::size_t b, std::size_t e, std::initializer_list<std::string_view> words) const
{
    for (std::size_t i = b; i < e; ++i) {
        if (t_[i].isOp('('))
            i = match(i, e);
        else
            for (std::string_view w : words)
                if (t_[i].is(w))
                    return i;
    }
    return e;
}

std::vector<Translator::Source> Translator::fromSources(std::size_t from, std::size_t end) const
{
    std::vector<Source> out;
    std::size_t i = from + 1;
    while (i < end) {
        Source s;
        if (t_[i].isOp('(')) {
            s.derived = true;
            i = match(i, end) + 1;
        } else if (t_[i].isName()) {
            s.table = objectName(i, end);
            s.ref = s.table;
            if (i + 1 < end && t_[i].is("WITH") && t_[i + 1].isOp('('))
                i = match(i + 1, end) + 1;
            else if (i < end && t_[i].isOp('(') && isHintGroup(i, match(i, end)))
                i = match(i, end) + 1;
        } else {
            syntaxError(t_[i].text);
        }
        if (i + 1 < end && t_[i].is("AS") && t_[i + 1].isName())
            ++i;
        if (i < end && isAliasWord(i) && !(i + 1 < end && t_[i + 1].isOp('.'))) {
            s.ref = t_[i].value();
            s.aliased = true;
            ++i;
            if (i + 1 < end && t_[i].is("WITH") && t_[i + 1].isOp('('))
                i = match(i + 1, end) + 1;
            else if (i < end && t_[i].isOp('(') && isHintGroup(i, match(i, end)))
                i = match(i, end) + 1;
        }
        out.push_back(std::move(s));
        // On to the next table: after a ',' or JOIN at this level.
        for (; i < end; ++i) {
            if (t_[i].isOp('(')) {
                i = match(i, end);
            } else if (t_[i].isOp(',') || t_[i].is("JOIN")) {
                ++i;
                break;
            }
        }
    }
    return out;
}

// The table of the FROM list that an UPDATE or DELETE names as its target:
// by alias, else the one reference of that table (or its one reference
// without an alias); nullptr when the list does not name it.
const Translator::Source* Translator::targetSource(const std::vector<Source>& sources, const std::string& written) const
{
    for (const Source& s : sources)
        if (s.aliased && equalsNoCase(s.ref, written)) {
            if (s.derived)
                unsupported("UPDATE or DELETE of a derived table");
            return &s;
        }
    const Source* bare = nullptr;
    const Source* aliased = nullptr;
    int bareCount = 0, aliasedCount = 0;
    for (const Source& s : sources) {
        if (s.derived || !equalsNoCase(s.table, written))
            continue;
        if (s.aliased) {
            aliased = &s;
            ++aliasedCount;
        } else {
            bare = &s;
            ++bareCount;
        }
    }
    if (bareCount > 1 || (bareCount == 0 && aliasedCount > 1))
        throw TranslateError{{"The table '" + written + "' is ambiguous.", 8154, "42000"}};
    return bare ? bare : aliased;
}

std::string Translator::objectName(std::size_t& i, std::size_t e) const
{
    // [db.][schema.]name, with "db..name" allowed; answers the last part.
    std::string name;
    while (i < e) {
        if (t_[i].isName()) {
            name = t_[i].kind == Tok::QuotedId ? t_[i].value() : std::string(t_[i].text);
            ++i;
            if (i < e && t_[i].isOp('.')) {
                ++i;
                while (i < e && t_[i].isOp('.'))
                    ++i;
                continue;
            }
            return name;
        }
        break;
    }
    if (name.empty())
        syntaxError(i < e ? t_[i].text : std::string_view("end of statement"));
    return name;
}

std::vector<std::string> Translator::columnList(std::size_t open, std::size_t close) const
{
    std::vector<std::string> cols;
    for (auto [b, e] : splitCommas(open + 1, close)) {
        if (b >= e || !t_[b].isName())
            syntaxError(b < e ? t_[b].text : std::string_view(","));
        std::string c = quoteIdent(t_[b].kind == Tok::QuotedId ? t_[b].value() : std::string(t_[b].text));
        if (b + 1 < e && t_[b + 1].is("DESC"))
            c += " DESC";
        cols.push_back(std::move(c));
    }
    return cols;
}

std::string Translator::defaultExpr(std::size_t& i, std::size_t e)
{
    // A default is part of the table's definition: its literals stay written.
    struct NoLift {
        bool& f;
        bool was;
        ~NoLift() { f = was; }
    } guard{noLift_, std::exchange(noLift_, true)}, keep{noCollate_, std::exchange(noCollate_, true)};
    if (i < e && t_[i].isOp('(')) {
        std::size_t close = match(i, e);
        std::string expr = "(" + rewrite(i + 1, close) + ")";
        i = close + 1;
        return expr;
    }
    std::size_t s = i;
    if (i < e && (t_[i].isOp('-') || t_[i].isOp('+')))
        ++i;
    if (i >= e)
        syntaxError("DEFAULT");
    ++i;
    if (i < e && t_[i].isOp('(') && t_[i - 1].isName()) // a function: DEFAULT GETDATE()
        i = match(i, e) + 1;
    return "(" + rewrite(s, i) + ")";
}

ColumnDef Translator::columnDef(std::size_t b, std::size_t e)
{
    ColumnDef c;
    std::size_t i = b;
    if (i >= e || !t_[i].isName())
        syntaxError(i < e ? t_[i].text : std::string_view(","));
    c.name = t_[i].kind == Tok::QuotedId ? t_[i].value() : std::string(t_[i].text);
    ++i;
    if (i >= e || !t_[i].isName())
        syntaxError(c.name);
    std::string type = lower(t_[i].kind == Tok::QuotedId ? t_[i].value() : std::string(t_[i].text));
    ++i;
    using namespace std::string_view_literals; // compared by size first
    if (type == "integer"sv)
        type = "int";
    if (type == "double"sv && i < e && t_[i].is("PRECISION")) {
        type = "float";
        ++i;
    }
    if (i < e && t_[i].isOp('(')) {
        std::size_t close = match(i, e);
        type += "(" + typeText(i + 1, close) + ")";
        i = close + 1;
    } else if (type == "nvarchar"sv || type == "varchar"sv || type == "char"sv || type == "nchar"sv) {
        type += "(1)";
    }
    c.type = std::move(type);
    std::string constraintName;
    while (i < e) {
        const Token& tk = t_[i];
        if (tk.is("IDENTITY")) {
            c.identity = true;
            ++i;
            if (i < e && t_[i].isOp('(')) {
                // Numbered from 1 by 1 only (SQLite's own numbering).
                const std::size_t close = match(i, e);
                const auto parts = splitCommas(i + 1, close);
                for (auto [pb, pe] : parts)
                    if (pe != pb + 1 || t_[pb].kind != Tok::Number)
                        syntaxError(t_[pb < pe ? pb : i].text);
                if (parts.size() != 2)
                    syntaxError("IDENTITY");
                for (auto [pb, pe] : parts)
                    if (std::strtod(std::string(t_[pb].text).c_str(), nullptr) != 1)
                        unsupported("IDENTITY(" + std::string(t_[parts[0].first].text) + ", " +
                                    std::string(t_[parts[1].first].text) + ")");
                i = close + 1;
            }
        } else if (tk.is("NOT") && i + 1 < e && t_[i + 1].is("NULL")) {
            c.notNull = true;
            i += 2;
        } else if (tk.is("NULL")) {
            c.notNull = false;
            ++i;
        } else if (tk.is("DEFAULT")) {
            c.defaultExpr = defaultExpr(++i, e);
            c.defaultName = std::exchange(constraintName, std::string());
        } else if (tk.is("CONSTRAINT")) {
            // Names the constraint written next: a default or a key.
            if (i + 1 < e && t_[i + 1].isName())
                constraintName = t_[i + 1].kind == Tok::QuotedId ? t_[i + 1].value() : std::string(t_[i + 1].text);
            i += 2;
        } else if (tk.is("PRIMARY") && i + 1 < e && t_[i + 1].is("KEY")) {
            c.primaryKey = true;
            c.keyName = std::exchange(constraintName, std::string());
            i += 2;
            if (i < e && (t_[i].is("CLUSTERED") || t_[i].is("NONCLUSTERED")))
                ++i;
        } else if (tk.is("COLLATE")) {
            if (i + 1 < e)
                (void)collation(t_[i + 1].value());
            i += 2;
        } else if (tk.is("ROWGUIDCOL") || tk.is("SPARSE") || tk.is("UNIQUE") || tk.is("CLUSTERED") ||
                   tk.is("NONCLUSTERED")) {
            ++i; // UNIQUE: see uniqueOfColumn
        } else if (tk.is("CHECK") || tk.is("REFERENCES") || tk.is("FOREIGN")) {
            unsupported(std::string(tk.text) + " constraint");
        } else {
            syntaxError(tk.text);
        }
    }
    return c;
}

std::vector<Step> Translator::create(std::size_t b, std::size_t e)
{
    std::size_t i = b + 1;
    bool unique = false;
    if (i < e && t_[i].is("UNIQUE")) {
        unique = true;
        ++i;
    }
    if (i < e && (t_[i].is("CLUSTERED") || t_[i].is("NONCLUSTERED")))
        ++i;
    if (i < e && t_[i].is("INDEX")) {
        Step s;
        s.kind = Step::Kind::CreateIndex;
        s.unique = unique;
        ++i;
        s.name = objectName(i, e);
        if (i >= e || !t_[i].is("ON"))
            syntaxError(i < e ? t_[i].text : std::string_view("INDEX"));
        ++i;
        s.table = objectName(i, e);
        if (i >= e || !t_[i].isOp('('))
            syntaxError(s.table);
        std::size_t close = match(i, e);
        s.names = columnList(i, close);
        std::pair<std::size_t, std::size_t> filter{0, 0};
        storageClauses(close + 1, e, true, &filter);
        if (filter.second > filter.first) {
            // Part of the index's definition: its literals stay written.
            tables_.clear();
            tables_[lower(s.table)] = s.table;
            allTables_ = s.table;
            const bool was = std::exchange(noLift_, true);
            s.sql = rewrite(filter.first, filter.second);
            noLift_ = was;
        }
        return single(std::move(s));
    }
    if (unique || i >= e || !t_[i].is("TABLE"))
        syntaxError(i < e ? t_[i].text : std::string_view("CREATE"));
    ++i;
    Step s;
    s.kind = Step::Kind::CreateTable;
    s.table = objectName(i, e);
    if (i >= e || !t_[i].isOp('('))
        syntaxError(s.table);
    std::size_t close = match(i, e);
    storageClauses(close + 1, e, false);
    auto parts = splitCommas(i + 1, close);
    s.columns.reserve(parts.size());
    std::vector<Step> uniques; // UNIQUE constraints: their indexes, once the table is there
    for (auto [cb, ce] : parts) {
        if (cb >= ce)
            syntaxError(",");
        if (t_[cb].is("CONSTRAINT") || t_[cb].is("PRIMARY") || t_[cb].is("UNIQUE") || t_[cb].is("CHECK") ||
            t_[cb].is("FOREIGN")) {
            std::size_t k = cb;
            std::string cname;
            if (t_[k].is("CONSTRAINT")) {
                ++k;
                cname = objectName(k, ce);
            }
            if (k < ce && t_[k].is("UNIQUE")) {
                uniques.push_back(uniqueConstraint(s.table, cname, k + 1, ce));
                continue;
            }
            if (k < ce && (t_[k].is("CHECK") || t_[k].is("FOREIGN")))
                unsupported(std::string(t_[k].text) + " constraint");
            if (k + 1 >= ce || !t_[k].is("PRIMARY") || !t_[k + 1].is("KEY"))
                syntaxError(k < ce ? t_[k].text : std::string_view(cname));
            if (k + 1 < ce && t_[k].is("PRIMARY") && t_[k + 1].is("KEY")) {
                k += 2;
                if (k < ce && (t_[k].is("CLUSTERED") || t_[k].is("NONCLUSTERED")))
                    ++k;
                if (k >= ce || !t_[k].isOp('('))
                    syntaxError("KEY");
                s.name = cname.empty() ? "PK_" + s.table : cname;
                s.names = columnList(k, match(k, ce));
            }
            continue;
        }
        s.columns.push_back(columnDef(cb, ce));
        const ColumnDef& c = s.columns.back();
        if (c.primaryKey) {
            s.name = c.keyName.empty() ? "PK_" + s.table : c.keyName;
            s.names = {quoteIdent(c.name)};
        }
        uniqueOfColumn(cb, ce, s.table, uniques);
    }
    if (s.columns.empty())
        syntaxError(")");
    std::vector<Step> out = single(std::move(s));
    for (Step& u : uniques)
        out.push_back(std::move(u));
    return out;
}

// [CONSTRAINT name] UNIQUE [CLUSTERED | NONCLUSTERED] (columns), from just
// after UNIQUE: the unique index that keeps it, named as the constraint.
Step Translator::uniqueConstraint(const std::string& table, std::string name, std::size_t k, std::size_t e) const
{
    if (k < e && (t_[k].is("CLUSTERED") || t_[k].is("NONCLUSTERED")))
        ++k;
    if (k >= e || !t_[k].isOp('('))
        syntaxError("UNIQUE");
    const std::size_t close = match(k, e);
    Step u;
    u.kind = Step::Kind::CreateIndex;
    u.unique = u.ifExists = true;
    u.table = table;
    u.names = columnList(k, close);
    storageClauses(close + 1, e, false);
    if (name.empty()) {
        name = "UQ__" + table;
        for (const std::string& c : u.names)
            name += "__" + c.substr(1, c.find('"', 1) - 1);
    }
    u.name = std::move(name);
    return u;
}

// A column written UNIQUE: its unique index, after the table's step.
void Translator::uniqueOfColumn(std::size_t b, std::size_t e, const std::string& table, std::vector<Step>& out) const
{
    for (std::size_t k = b + 2; k < e; ++k) {
        if (t_[k].isOp('('))
            k = match(k, e);
        else if (t_[k].is("UNIQUE")) {
            Step u;
            u.kind = Step::Kind::CreateIndex;
            u.unique = u.ifExists = true;
            u.table = table;
            const std::string column = t_[b].kind == Tok::QuotedId ? t_[b].value() : std::string(t_[b].text);
            u.names = {quoteIdent(column)};
            u.name = k >= b + 2 && t_[k - 2].is("CONSTRAINT") ? t_[k - 1].value() : "UQ__" + table + "__" + column;
            out.push_back(std::move(u));
        }
    }
}

std::vector<Step> Translator::alter(std::size_t b, std::size_t e)
{
    std::size_t i = b + 1;
    if (i >= e || !t_[i].is("TABLE"))
        syntaxError(i < e ? t_[i].text : std::string_view("ALTER"));
    ++i;
    std::string table = objectName(i, e);
    if (i >= e)
        syntaxError(table);
    std::vector<Step> out;
    if (t_[i].is("ADD")) {
        ++i;
        std::string cname;
        if (i < e && t_[i].is("CONSTRAINT")) {
            ++i;
            cname = objectName(i, e);
        }
        if (i < e && t_[i].is("DEFAULT")) { // [CONSTRAINT name] DEFAULT expr FOR column
            Step s;
            s.kind = Step::Kind::AddDefault;
            s.table = table;
            s.name = cname;
            ColumnDef c;
            c.defaultExpr = defaultExpr(++i, e);
            if (i >= e || !t_[i].is("FOR"))
                syntaxError(i < e ? t_[i].text : std::string_view("DEFAULT"));
            ++i;
            c.name = objectName(i, e);
            if (i < e)
                syntaxError(t_[i].text);
            s.columns.push_back(std::move(c));
            out.push_back(std::move(s));
            return out;
        }
        if (i < e && (t_[i].is("UNIQUE") || t_[i].is("CHECK") || t_[i].is("FOREIGN"))) {
            if (!t_[i].is("UNIQUE"))
                unsupported(std::string(t_[i].text) + " constraint");
            out.push_back(uniqueConstraint(table, cname, i + 1, e));
            return out;
        }
        if (!cname.empty()) {
            Step s;
            s.kind = Step::Kind::AddPrimaryKey;
            s.table = table;
            s.name = cname;
            if (!(i + 1 < e && t_[i].is("PRIMARY") && t_[i + 1].is("KEY")))
                syntaxError(i < e ? t_[i].text : std::string_view(s.name));
            i += 2;
            if (i < e && (t_[i].is("CLUSTERED") || t_[i].is("NONCLUSTERED")))
                ++i;
            if (i >= e || !t_[i].isOp('('))
                syntaxError("KEY");
            std::size_t close = match(i, e);
            s.names = columnList(i, close);
            storageClauses(close + 1, e, false);
            out.push_back(std::move(s));
            return out;
        }
        Step s;
        s.kind = Step::Kind::AddColumns;
        s.table = table;
        std::vector<Step> uniques;
        for (auto [cb, ce] : splitCommas(i, e)) {
            s.columns.push_back(columnDef(cb, ce));
            uniqueOfColumn(cb, ce, table, uniques);
        }
        if (s.columns.empty())
            syntaxError("ADD");
        out.push_back(std::move(s));
        for (Step& u : uniques)
            out.push_back(std::move(u));
        return out;
    }
    if (t_[i].is("ALTER") && i + 1 < e && t_[i + 1].is("COLUMN")) {
        Step s;
        s.kind = Step::Kind::AlterColumn;
        s.table = table;
        s.columns.push_back(columnDef(i + 2, e));
        out.push_back(std::move(s));
        return out;
    }
    if (t_[i].is("DROP")) {
        ++i;
        if (i < e && t_[i].is("CONSTRAINT")) {
            ++i;
            Step s;
            s.kind = Step::Kind::DropConstraint;
            s.table = table;
            s.name = objectName(i, e);
            if (i < e)
                syntaxError(t_[i].text);
            out.push_back(std::move(s));
            return out;
        }
        if (i < e && t_[i].is("COLUMN"))
            ++i;
        Step s;
        s.kind = Step::Kind::DropColumns;
        s.table = table;
        for (auto [cb, ce] : splitCommas(i, e)) {
            std::size_t k = cb;
            s.names.push_back(objectName(k, ce));
            if (k < ce)
                syntaxError(t_[k].text);
        }
        if (s.names.empty())
            syntaxError("DROP");
        out.push_back(std::move(s));
        return out;
    }
    syntaxError(t_[i].text);
}

// DROP TABLE | VIEW [IF EXISTS] name [, name ...]
std::vector<Step> Translator::drop(std::size_t b, std::size_t e)
{
    std::size_t i = b + 1;
    if (i >= e || !(t_[i].is("TABLE") || t_[i].is("VIEW")))
        syntaxError(i < e ? t_[i].text : std::string_view("DROP"));
    const bool view = t_[i].is("VIEW");
    ++i;
    bool ifExists = false;
    if (i + 1 < e && t_[i].is("IF") && t_[i + 1].is("EXISTS")) {
        ifExists = true;
        i += 2;
    }
    std::vector<Step> out;
    for (auto [cb, ce] : splitCommas(i, e)) {
        std::size_t k = cb;
        Step s;
        s.kind = view ? Step::Kind::DropView : Step::Kind::DropTable;
        s.ifExists = ifExists;
        s.table = objectName(k, ce);
        if (k != ce)
            syntaxError(t_[k].text);
        out.push_back(std::move(s));
    }
    if (out.empty())
        syntaxError(view ? "VIEW" : "TABLE");
    return out;
}

Step Translator::exec(std::size_t b, std::size_t e)
{
    std::size_t i = b + 1;
    Step s;
    s.kind = Step::Kind::Exec;
    s.name = objectName(i, e);
    for (auto [ab, ae] : splitCommas(i, e)) {
        std::size_t k = ab;
        std::string argName;
        if (k + 1 < ae && t_[k].kind == Tok::Word && t_[k].text[0] == '@' && t_[k + 1].isOp('=')) {
            argName = std::string(t_[k].text); // @name = value: bound by name
            k += 2;
        } else if (!s.argNames.empty() && !s.argNames.back().empty()) {
            throw TranslateError{{"Must pass parameter number " + std::to_string(s.args.size() + 1) +
                                      " and subsequent parameters as '@name = value'. After the form '@name = value' has "
                                      "been used, all subsequent parameters must be passed in the form '@name = value'.",
                                  119, "42000"}};
        }
        s.argNames.push_back(argName);
        bool neg = false;
        k = signedToken(k, ae, neg);
        const Token& v = t_[k];
        if (v.kind == Tok::String || v.kind == Tok::Number) {
            if (litOf_ && (*litOf_)[k] >= 0) {
                const auto lit = static_cast<std::uint32_t>((*litOf_)[k]);
                lifted_[lit] = true;
                s.argLits.push_back({s.args.size(), lit, neg});
                s.args.emplace_back();
                continue;
            }
            Value val;
            Error err;
            if (!literalArgument(v, neg, val, err))
                throw TranslateError{err};
            s.args.push_back(std::move(val));
        } else if (v.is("NULL")) {
            s.args.emplace_back();
        } else if (v.kind == Tok::Param && !neg) {
            s.argParams.resize(s.args.size());
            s.argParams.emplace_back(v.text.substr(1));
            s.args.emplace_back();
        } else if (v.kind == Tok::Word || v.kind == Tok::QuotedId) {
            s.args.emplace_back(v.value()); // bare words are text arguments
        } else {
            syntaxError(v.text);
        }
    }
    return s;
}

// Where one statement that starts at b ends, as SQL Server reads a batch:
// a BEGIN block at its END; an IF after its body and the ELSE part; any
// other statement before ';', before an ELSE or END that is not its own,
// or before the word that starts the next statement (';' is optional
// between statements).
std::size_t Translator::extent(std::size_t b, std::size_t e, int depth) const
{
    if (depth > kMaxNesting)
        nestedTooDeeply();
    if (t_[b].is("BEGIN") && !(b + 1 < e && (t_[b + 1].is("TRAN") || t_[b + 1].is("TRANSACTION"))))
        return blockEnd(b, e);
    if (t_[b].is("IF") || t_[b].is("WHILE")) {
        std::size_t body = conditionEnd(b, e);
        if (body == e)
            return e;
        std::size_t end = extent(body, e, depth + 1);
        if (t_[b].is("IF") && end < e && t_[end].is("ELSE") && end + 1 < e)
            return extent(end + 1, e, depth + 1);
        return end;
    }
    return simpleEnd(b, e);
}

// Whether the word at i begins a statement: a reserved statement word, or a
// word SQL Server reads as a statement only before what that statement
// takes (THROW 50001, ..., ENABLE TRIGGER, GET CONVERSATION ...), else a name.
bool Translator::beginsStatement(std::size_t i, std::size_t e) const
{
    const Token& t = t_[i];
    if (t.kind != Tok::Word)
        return false;
    const std::string w = upper(t.text);
    if (statementKeywords().count(w))
        return true;
    const Token* next = i + 1 < e ? &t_[i + 1] : nullptr;
    if (w == "THROW")
        return next ? next->isOp(';') || next->kind == Tok::Number || next->kind == Tok::Param ||
                          (next->kind == Tok::Word && next->text[0] == '@')
                    : true; // THROW at the end: the rethrow form
    if (w == "ENABLE" || w == "DISABLE")
        return next && next->is("TRIGGER");
    if (w == "GET" || w == "MOVE")
        return next && next->is("CONVERSATION");
    if (w == "SEND")
        return next && next->is("ON");
    if (w == "ADD") // ADD [COUNTER] SIGNATURE
        return next && (next->is("SIGNATURE") || next->is("COUNTER"));
    if (w == "RECEIVE")
        return next && (next->is("TOP") || next->isOp('*'));
    return false;
}

// Just past the END that closes the BEGIN at b.
std::size_t Translator::blockEnd(std::size_t b, std::size_t e) const
{
    int depth = 0;
    for (std::size_t i = b; i < e; ++i) {
        if (t_[i].isOp('('))
            i = match(i, e);
        else if (i > b && (t_[i - 1].is("AS") || t_[i - 1].isOp('.')))
            continue; // a name, even when it is a keyword
        else if ((t_[i].is("BEGIN") && !(i + 1 < e && (t_[i + 1].is("TRAN") || t_[i + 1].is("TRANSACTION")))) ||
                 t_[i].is("CASE"))
            ++depth;
        else if (t_[i].is("END") && --depth == 0)
            return i + 1;
    }
    syntaxError("BEGIN");
}

// The first statement word after the condition of the IF at b (e: none).
std::size_t Translator::conditionEnd(std::size_t b, std::size_t e) const
{
    for (std::size_t k = b + 1; k < e; ++k) {
        if (t_[k].isOp('('))
            k = match(k, e);
        else if (beginsStatement(k, e))
            return k;
    }
    return e;
}

std::size_t Translator::simpleEnd(std::size_t b, std::size_t e) const
{
    const std::string first = t_[b].kind == Tok::Word ? upper(t_[b].text) : std::string();
    // The statement a WITH (common table expressions) leads to.
    std::string main = first == "WITH" ? std::string() : first;
    bool sawSet = false, sawSource = false; // UPDATE's SET; INSERT's SELECT, VALUES or EXEC
    int caseDepth = 0;
    for (std::size_t i = b + 1; i < e; ++i) {
        const Token& tk = t_[i];
        if (tk.isOp('(')) {
            i = match(i, e);
            continue;
        }
        if (tk.isOp(';') && caseDepth == 0)
            return i;
        if (tk.kind != Tok::Word || t_[i - 1].is("AS") || t_[i - 1].isOp('.'))
            continue;
        const std::string w = upper(tk.text);
        if (w == "CASE") {
            ++caseDepth;
            continue;
        }
        if (w == "END" && caseDepth > 0) {
            --caseDepth;
            continue;
        }
        if (caseDepth > 0)
            continue;
        if (w == "ELSE" || w == "END")
            return i;
        if (w == "VALUES" || w == "DEFAULT")
            sawSource = true;
        if (!beginsStatement(i, e))
            continue;
        const std::string prev = t_[i - 1].kind == Tok::Word ? upper(t_[i - 1].text) : std::string();
        bool starts = true;
        if (w == "SELECT") {
            starts = !(prev == "UNION" || prev == "ALL" || prev == "EXCEPT" || prev == "INTERSECT" ||
                       (main == "INSERT" && !sawSource) || main.empty());
            sawSource = true;
        } else if (w == "WITH") {
            // A new statement only as common table expressions: WITH name AS ( / WITH name (cols) AS (
            starts = i + 2 < e && t_[i + 1].isName() && (t_[i + 2].is("AS") || t_[i + 2].isOp('(')) &&
                     !t_[i + 1].is("TIES") && !t_[i + 1].is("ROLLUP") && !t_[i + 1].is("CUBE");
        } else if (w == "SET") {
            starts = !(main == "UPDATE" && !sawSet);
            sawSet = true;
        } else if (w == "EXEC" || w == "EXECUTE") {
            starts = !(main == "INSERT" && !sawSource);
            sawSource = true;
        } else if ((w == "INSERT" || w == "UPDATE" || w == "DELETE") && main.empty()) {
            starts = false;
        } else if (w == "IF") {
            starts = first != "DROP"; // DROP TABLE IF EXISTS
        } else if (w == "DROP" || w == "ALTER") {
            starts = first != "ALTER"; // ALTER TABLE ... DROP COLUMN / ALTER COLUMN
        } else if (w == "DELETE" || w == "UPDATE") {
            starts = !(prev == "ON" && (first == "CREATE" || first == "ALTER")); // ON DELETE CASCADE
        } else if (w == "FETCH") {
            starts = prev != "ROWS" && prev != "ROW"; // OFFSET n ROWS FETCH NEXT m ROWS ONLY
        } else if (w == "MERGE") {
            starts = !(i + 1 < e && t_[i + 1].is("JOIN")); // INNER MERGE JOIN
        } else if (w == "ADD") {
            starts = first != "ALTER"; // ALTER TABLE ... ADD Counter int
        }
        if (starts)
            return i;
        if (main.empty() && (w == "SELECT" || w == "INSERT" || w == "UPDATE" || w == "DELETE"))
            main = w;
    }
    return e;
}

// The step of an IF or WHILE at b: its condition as a query answering 1/0.
Step Translator::condition(std::size_t b, std::size_t condEnd, Step::Kind kind)
{
    if (condEnd == b + 1)
        syntaxError(t_[condEnd].text);
    Step s;
    s.kind = kind;
    collectTables(b + 1, condEnd);
    s.sql = "SELECT CASE WHEN " + rewrite(b + 1, condEnd) + " THEN 1 ELSE 0 END";
    s.readsCatalog = std::exchange(catalog_, false);
    takeLits(s);
    return s;
}

std::vector<Step> Translator::whileStatement(std::size_t b, std::size_t e)
{
    const std::size_t condEnd = conditionEnd(b, e);
    if (condEnd == e)
        syntaxError("WHILE");
    Step s = condition(b, condEnd, Step::Kind::While);
    ++loops_;
    s.thenSteps = statement(condEnd, e);
    --loops_;
    return single(std::move(s));
}

std::vector<Step> Translator::ifStatement(std::size_t b, std::size_t e)
{
    std::size_t condEnd = conditionEnd(b, e);
    if (condEnd == e)
        syntaxError("IF");
    Step s = condition(b, condEnd, Step::Kind::If);
    std::size_t thenEnd = extent(condEnd, e);
    s.thenSteps = statement(condEnd, thenEnd);
    if (thenEnd < e && t_[thenEnd].is("ELSE")) {
        if (thenEnd + 1 >= e)
            syntaxError("ELSE");
        s.elseSteps = statement(thenEnd + 1, e);
    } else if (thenEnd < e) {
        syntaxError(t_[thenEnd].text);
    }
    return single(std::move(s));
}

std::vector<Step> Translator::statement(std::size_t b, std::size_t e)
{
    Nest nest(depth_);
    if (b >= e)
        return {};
    const Token& first = t_[b];
    std::string kw = first.kind == Tok::Word ? upper(first.text) : std::string();
    if (kw == "IF")
        return ifStatement(b, e);
    if (kw == "BEGIN") {
        if (b + 1 < e && (t_[b + 1].is("TRAN") || t_[b + 1].is("TRANSACTION")))
            unsupported("BEGIN TRANSACTION"); // transactions belong to the layer
        if (b + 1 < e && (t_[b + 1].is("TRY") || t_[b + 1].is("CATCH")))
            unsupported("BEGIN " + std::string(t_[b + 1].text));
        std::size_t end = blockEnd(b, e);
        if (end != e)
            syntaxError(t_[end].text);
        return statements(b + 1, end - 1);
    }
    if (kw == "EXEC" || kw == "EXECUTE")
        return single(exec(b, e));
    if ((kw == "CREATE" || kw == "ALTER") && b + 1 < e && t_[b + 1].is("VIEW"))
        return view(b, e);
    if (kw == "WHILE")
        return whileStatement(b, e);
    if (kw == "BREAK" || kw == "CONTINUE" || kw == "RETURN") {
        if (kw == "RETURN" && b + 1 < e)
            throw TranslateError{{"A RETURN statement with a return value cannot be used in this context.", 178, "42000"}};
        if (kw != "RETURN" && loops_ == 0)
            throw TranslateError{{"Cannot use a " + kw + " statement outside the scope of a WHILE statement.",
                                  kw == "BREAK" ? 135 : 136, "42000"}};
        if (b + 1 < e)
            syntaxError(t_[b + 1].text);
        Step s;
        s.kind = kw == "BREAK" ? Step::Kind::Break : kw == "CONTINUE" ? Step::Kind::Continue : Step::Kind::Return;
        return single(std::move(s));
    }
    if (kw == "RAISERROR")
        return raise(b, e);
    if (kw == "THROW" && beginsStatement(b, e))
        return throwError(b, e);
    if (kw == "USE") {
        std::size_t i = b + 1;
        Step s;
        s.kind = Step::Kind::Use;
        s.name = objectName(i, e);
        if (i < e)
            syntaxError(t_[i].text);
        return single(std::move(s));
    }
    if (unsupportedStatements().count(kw))
        unsupported(kw);
    if (kw == "CREATE")
        return create(b, e);
    if (kw == "ALTER")
        return alter(b, e);
    if (kw == "DROP")
        return drop(b, e);
    if (kw == "TRUNCATE") {
        std::size_t i = b + 1;
        if (i >= e || !t_[i].is("TABLE"))
            syntaxError("TRUNCATE");
        ++i;
        Step s;
        s.kind = Step::Kind::Truncate;
        s.table = objectName(i, e);
        if (i < e)
            syntaxError(t_[i].text);
        return single(std::move(s));
    }
    if (kw == "SET" || kw == "PRINT") {
        // Session options and messages change nothing here; a variable
        // could only be one the text never declared.
        if (b + 1 >= e)
            syntaxError(first.text);
        if (kw == "SET" && t_[b + 1].kind == Tok::Word && t_[b + 1].text[0] == '@')
            throw TranslateError{{"Must declare the scalar variable \"" + std::string(t_[b + 1].text) + "\".", 137, "42000"}};
        if (kw == "SET")
            return single(setOption(b, e));
        return single(Step{});
    }
    Step s;
    s.kind = Step::Kind::Sql;
    collectTables(b, e);
    auto emit = [&]() -> std::string {
        if (kw == "SELECT" || kw == "WITH")
            return rewrite(b, e);
        if (kw == "UPDATE")
            return update(b, e);
        if (kw == "INSERT")
            return insert(b + 1 < e && t_[b + 1].is("INTO") ? b + 2 : b + 1, e);
        if (kw == "DELETE")
            return remove(b, e);
        syntaxError(first.text);
    };
    // So many literals (a multi-row INSERT, a long IN list) stay written:
    // such a text comes once, and SQLite finds parameters by a search per
    // parameter.
    std::size_t candidates = 0;
    for (std::size_t i = b; litOf_ && i < e && candidates <= kMaxLifted; ++i)
        candidates += (*litOf_)[i] >= 0;
    const bool was = std::exchange(noLift_, noLift_ || candidates > kMaxLifted);
    s.sql = emit();
    noLift_ = was;
    s.readsCatalog = std::exchange(catalog_, false);
    takeLits(s);
    return single(std::move(s));
}

// SET <option>: IDENTITY_INSERT becomes a step; ROWCOUNT other than 0
// (rows cut short) is refused, as the engine does not count rows so; any
// other option does nothing.
Step Translator::setOption(std::size_t b, std::size_t e)
{
    Step s;
    if (t_[b + 1].is("IDENTITY_INSERT")) {
        std::size_t i = b + 2;
        s.kind = Step::Kind::IdentityInsert;
        s.table = objectName(i, e);
        if (s.table.empty() || i + 1 != e || !(t_[i].is("ON") || t_[i].is("OFF")))
            syntaxError(i < e ? t_[i].text : t_[e - 1].text);
        s.unique = t_[i].is("ON");
    } else if (t_[b + 1].is("ROWCOUNT")) {
        if (!(e == b + 3 && t_[b + 2].kind == Tok::Number && std::strtod(std::string(t_[b + 2].text).c_str(), nullptr) == 0))
            unsupported("SET ROWCOUNT");
    } else {
        sessionOption(b, e);
    }
    return s;
}

// Any other SET: accepted where it leaves the session as the engine runs
// it (SQL Server's defaults, or what has no meaning here: messages, locks,
// plans' statistics); an option that would change what statements mean is
// refused (40517), an unknown name is error 195.
void Translator::sessionOption(std::size_t b, std::size_t e) const
{
    // ON/OFF options: the values accepted ("" none, "ON", "OFF", "*" both).
    static const std::unordered_map<std::string, std::string> onOff = {
        {"ANSI_NULLS", "ON"}, {"ANSI_PADDING", "ON"}, {"ANSI_WARNINGS", "ON"}, {"CONCAT_NULL_YIELDS_NULL", "ON"},
        {"QUOTED_IDENTIFIER", "ON"}, {"ANSI_NULL_DFLT_ON", "ON"}, {"ANSI_NULL_DFLT_OFF", "OFF"},
        {"NUMERIC_ROUNDABORT", "OFF"}, {"IMPLICIT_TRANSACTIONS", "OFF"}, {"NOEXEC", "OFF"}, {"FMTONLY", "OFF"},
        {"PARSEONLY", "OFF"}, {"SHOWPLAN_TEXT", "OFF"}, {"SHOWPLAN_ALL", "OFF"}, {"SHOWPLAN_XML", "OFF"},
        {"STATISTICS", ""}, {"FORCEPLAN", "OFF"}, {"CURSOR_CLOSE_ON_COMMIT", "OFF"}, {"ANSI_DEFAULTS", ""},
        {"REMOTE_PROC_TRANSACTIONS", "OFF"}, {"NOCOUNT", "*"}, {"XACT_ABORT", "*"}, {"ARITHABORT", "*"},
        {"ARITHIGNORE", "OFF"}, {"NO_BROWSETABLE", "OFF"},
    };
    // Options with a value: those accepted ("*" any).
    static const std::unordered_map<std::string, std::vector<std::string>> valued = {
        {"DATEFIRST", {"7"}}, {"DATEFORMAT", {"MDY"}}, {"LANGUAGE", {"US_ENGLISH", "ENGLISH"}},
        {"LOCK_TIMEOUT", {"*"}}, {"DEADLOCK_PRIORITY", {"*"}}, {"TEXTSIZE", {"*"}},
        {"QUERY_GOVERNOR_COST_LIMIT", {"0"}}, {"CONTEXT_INFO", {}}, {"OFFSETS", {}},
    };
    const Token& name = t_[b + 1];
    const std::string opt = name.kind == Tok::Word ? upper(name.text) : std::string();
    if (opt == "TRANSACTION") { // ISOLATION LEVEL ...: SQLite's own is stronger than any, with one writer
        if (!(b + 4 < e && t_[b + 2].is("ISOLATION") && t_[b + 3].is("LEVEL")))
            syntaxError(b + 2 < e ? t_[b + 2].text : name.text);
        return;
    }
    if (auto v = valued.find(opt); v != valued.end()) {
        if (b + 2 >= e)
            syntaxError(name.text);
        std::string val;
        for (std::size_t i = b + 2; i < e; ++i)
            val += upper(t_[i].kind == Tok::String || t_[i].kind == Tok::QuotedId ? t_[i].value() : std::string(t_[i].text));
        if (opt == "TEXTSIZE" && !(e == b + 3 && t_[b + 2].kind == Tok::Number))
            syntaxError(t_[b + 2].text);
        for (const std::string& ok : v->second)
            if (ok == "*" || ok == val)
                return;
        unsupported("SET " + opt + " " + val);
    }
    // One or more ON/OFF options, then ON or OFF: SET ANSI_NULLS, QUOTED_IDENTIFIER ON.
    if (e < b + 3 || !(t_[e - 1].is("ON") || t_[e - 1].is("OFF")))
        syntaxError(t_[e - 1].text);
    const bool on = t_[e - 1].is("ON");
    for (std::size_t i = b + 1; i < e - 1; i += 2) {
        const std::string o = t_[i].kind == Tok::Word ? upper(t_[i].text) : std::string();
        auto it = onOff.find(o);
        if (it == onOff.end() && valued.count(o))
            syntaxError(t_[i].text);
        if (it == onOff.end())
            throw TranslateError{{"'" + std::string(t_[i].text) + "' is not a recognized SET option.", 195, "42000"}};
        if (o == "STATISTICS") { // STATISTICS IO | TIME | PROFILE | XML
            const std::string what = i + 1 < e - 1 ? upper(t_[++i].text) : std::string();
            if (what != "IO" && what != "TIME" && what != "PROFILE" && what != "XML")
                syntaxError(t_[i].text);
            if (on && (what == "PROFILE" || what == "XML")) // extra result sets
                unsupported("SET STATISTICS " + what + " ON");
        } else if (it->second != "*" && it->second != (on ? "ON" : "OFF")) {
            unsupported("SET " + o + (on ? " ON" : " OFF"));
        }
        if (i + 1 < e - 1 && !t_[i + 1].isOp(','))
            syntaxError(t_[i + 1].text);
        if (i + 1 < e - 1 && i + 2 >= e - 1)
            syntaxError(",");
    }
}

// COLLATE name: a case-insensitive collation is the engine's own (case and
// trailing blanks ignored); one that tells case apart is refused.
std::string Translator::collation(const std::string& name)
{
    const std::string up = upper(name);
    if (up.find("_CI") != std::string::npos && up.find("_BIN") == std::string::npos)
        return "NOCASE";
    if (up.find("_CS") != std::string::npos || up.find("_BIN") != std::string::npos)
        unsupported("COLLATE " + name);
    throw TranslateError{{"Invalid collation '" + name + "'.", 448, "42000"}};
}

// An argument written as one token, a minus before it or not: the token's
// index (neg tells of the minus); anything else is a syntax error.
std::size_t Translator::signedToken(std::size_t b, std::size_t e, bool& neg) const
{
    neg = b < e && t_[b].isOp('-');
    if (neg)
        ++b;
    if (b + 1 != e)
        syntaxError(b < e ? t_[b].text : std::string_view(","));
    return b;
}

// A constant argument: a literal, -number or NULL (literals stay written:
// the plan serves only texts with the same ones).
Value Translator::constant(std::size_t b, std::size_t e) const
{
    bool neg = false;
    const Token& v = t_[signedToken(b, e, neg)];
    if (v.kind == Tok::Word && v.text[0] == '@')
        throw TranslateError{{"Must declare the scalar variable \"" + std::string(v.text) + "\".", 137, "42000"}};
    if (v.is("NULL") && !neg)
        return Value();
    if (v.kind != Tok::String && v.kind != Tok::Number)
        syntaxError(v.text);
    Value out;
    Error err;
    if (!literalArgument(v, neg, out, err))
        throw TranslateError{err};
    return out;
}

// RAISERROR's message with its arguments put in as printf puts them: %s,
// %d, %i, %u, %o, %x, %X (flags, width and precision read and passed
// over); %% is a percent sign, a missing argument "(null)".
std::string raiseMessage(const std::string& fmt, const std::vector<Value>& args)
{
    std::string out;
    std::size_t a = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%' || i + 1 >= fmt.size()) {
            out += fmt[i];
            continue;
        }
        if (fmt[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t k = i + 1;
        while (k < fmt.size() && std::strchr("-+ #0123456789.lhI", fmt[k]))
            ++k;
        const char c = k < fmt.size() ? fmt[k] : '\0';
        if (!c || !std::strchr("sdiuoxX", c)) {
            out += fmt[i];
            continue;
        }
        const Value* v = a < args.size() ? &args[a] : nullptr;
        ++a;
        if (!v || v->isNull()) {
            out += "(null)";
        } else if (c == 's') {
            out += v->toString();
        } else if (c == 'o' || c == 'x' || c == 'X') {
            char buf[32];
            std::snprintf(buf, sizeof buf, c == 'o' ? "%llo" : c == 'x' ? "%llx" : "%llX",
                          static_cast<unsigned long long>(v->toInt()));
            out += buf;
        } else {
            out += std::to_string(c == 'u' ? static_cast<long long>(static_cast<std::uint32_t>(v->toInt())) : v->toInt());
        }
        i = k;
    }
    return out;
}

// RAISERROR (message, severity, state [, argument ...]) [WITH option, ...]:
// severity 11 and up fails the batch with the message (error 50000); 10
// and below is a message only, as PRINT is.
std::vector<Step> Translator::raise(std::size_t b, std::size_t e)
{
    std::size_t i = b + 1;
    if (i >= e || !t_[i].isOp('('))
        syntaxError(i < e ? t_[i].text : std::string_view("RAISERROR"));
    const std::size_t close = match(i, e);
    if (close + 1 < e) {
        if (!t_[close + 1].is("WITH") || close + 2 >= e)
            syntaxError(t_[close + 1].text);
        for (std::size_t k = close + 2; k < e; ++k)
            if (!(t_[k].is("LOG") || t_[k].is("NOWAIT") || t_[k].is("SETERROR") || (t_[k].isOp(',') && k + 1 < e)))
                syntaxError(t_[k].text);
    }
    auto parts = splitCommas(i + 1, close);
    if (parts.size() < 3)
        syntaxError(")");
    std::vector<Value> vals;
    for (auto [ab, ae] : parts)
        vals.push_back(constant(ab, ae));
    const long long severity = vals[1].toInt(), state = vals[2].toInt();
    if (severity <= 10)
        return single(Step{});
    Step s;
    s.kind = Step::Kind::Raise;
    if (vals[0].type() == ValueType::Text) {
        s.name = raiseMessage(vals[0].text(), std::vector<Value>(vals.begin() + 3, vals.end()));
        s.args = {Value(50000LL)};
    } else {
        const long long id = vals[0].toInt();
        s.name = "Error " + std::to_string(id) + ", severity " + std::to_string(severity) + ", state " +
                 std::to_string(state) + " was raised, but no message with that error number was found in sys.messages.";
        s.args = {Value(18054LL)};
    }
    return single(std::move(s));
}

// THROW number, message, state: fails the batch with that error.
std::vector<Step> Translator::throwError(std::size_t b, std::size_t e)
{
    auto parts = splitCommas(b + 1, e);
    if (parts.empty())
        throw TranslateError{{"To rethrow an error, a THROW statement must be used inside a CATCH block. Insert the THROW "
                              "statement inside a CATCH block, or add error parameters to the THROW statement.",
                              10704, "42000"}};
    if (parts.size() != 3)
        syntaxError(parts.size() > 3 ? std::string_view(",") : t_[parts.back().second - 1].text);
    const Value number = constant(parts[0].first, parts[0].second);
    const Value message = constant(parts[1].first, parts[1].second);
    (void)constant(parts[2].first, parts[2].second);
    if (number.type() != ValueType::Integer || message.type() != ValueType::Text)
        syntaxError(t_[parts[number.type() != ValueType::Integer ? 0 : 1].first].text);
    if (number.toInt() < 50000 || number.toInt() > 2147483647)
        throw TranslateError{{"Error number " + number.toString() +
                                  " in the THROW statement is outside the valid range. Specify an error number in the "
                                  "valid range of 50000 to 2147483647.",
                              35100, "42000"}};
    Step s;
    s.kind = Step::Kind::Raise;
    s.name = message.text();
    s.args = {number};
    return single(std::move(s));
}

// CREATE VIEW / ALTER VIEW name [(columns)] [WITH options] AS query
// [WITH CHECK OPTION]: the query translated as any other, its literals
// written (a view takes no parameters).
std::vector<Step> Translator::view(std::size_t b, std::size_t e)
{
    const bool alter = t_[b].is("ALTER");
    auto notAlone = [alter] {
        throw TranslateError{{std::string("'") + (alter ? "ALTER" : "CREATE") + " VIEW' must be the first statement in a query batch.",
                              111, "42000"}};
    };
    if (!viewAlone_)
        notAlone();
    std::size_t i = b + 2;
    Step s;
    s.kind = Step::Kind::CreateView;
    s.ifExists = alter; // ALTER: the view must be there
    s.table = objectName(i, e);
    if (s.table[0] == '#')
        throw TranslateError{{"'" + s.table + "': Temporary views are not allowed.", 4103, "42000"}};
    if (i < e && t_[i].isOp('(')) {
        const std::size_t close = match(i, e);
        s.names = columnList(i, close);
        i = close + 1;
    }
    if (i < e && t_[i].is("WITH"))
        for (++i; i < e && (t_[i].is("SCHEMABINDING") || t_[i].is("ENCRYPTION") || t_[i].is("VIEW_METADATA") ||
                            t_[i].isOp(','));
             ++i) {
        }
    if (i >= e || !t_[i].is("AS"))
        syntaxError(i < e ? t_[i].text : std::string_view("VIEW"));
    ++i;
    std::size_t end = e;
    if (end >= i + 3 && t_[end - 3].is("WITH") && t_[end - 2].is("CHECK") && t_[end - 1].is("OPTION"))
        end -= 3;
    if (i >= end || !(t_[i].is("SELECT") || t_[i].is("WITH") || t_[i].isOp('(')))
        syntaxError(i < end ? t_[i].text : std::string_view("AS"));
    if (simpleEnd(i, end) < end) // another statement after the query
        notAlone();
    bool top = false, order = false; // of the query itself, not of a subquery
    for (std::size_t k = i; k < end; ++k) {
        if (t_[k].isOp('('))
            k = match(k, end);
        else if (t_[k].is("TOP"))
            top = true;
        else if (t_[k].is("ORDER") && k + 1 < end && t_[k + 1].is("BY"))
            order = true;
    }
    if (order && !top)
        throw TranslateError{{"The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, and "
                              "common table expressions, unless TOP, OFFSET or FOR XML is also specified.",
                              1033, "42000"}};
    for (std::size_t k = i; k < end; ++k)
        if (t_[k].isName() && t_[k].value().rfind('#', 0) == 0)
            throw TranslateError{{"Views or functions are not allowed on temporary tables. Table names that begin with '#' "
                                  "denote temporary tables.",
                                  4508, "42000"}};
    collectTables(i, end);
    const bool was = std::exchange(noLift_, true);
    s.sql = rewrite(i, end);
    noLift_ = was;
    s.readsCatalog = std::exchange(catalog_, false);
    takeLits(s);
    return single(std::move(s));
}

std::vector<Step> Translator::statements(std::size_t b, std::size_t e)
{
    std::vector<Step> out;
    const bool top = depth_ == 0;
    std::size_t i = b, count = 0;
    while (i < e) {
        if (t_[i].isOp(';')) {
            ++i;
            continue;
        }
        std::size_t end;
        if ((t_[i].is("CREATE") || t_[i].is("ALTER")) && i + 1 < e && t_[i + 1].is("VIEW")) {
            // A view's query runs to the batch's end (or a ';'); it may only
            // be the batch's one statement.
            for (end = i; end < e && !t_[end].isOp(';'); ++end)
                if (t_[end].isOp('('))
                    end = match(end, e);
            std::size_t rest = end;
            while (rest < e && t_[rest].isOp(';'))
                ++rest;
            viewAlone_ = top && count == 0 && rest == e;
        } else {
            end = std::max(extent(i, e), i + 1);
        }
        ++count;
        auto steps = statement(i, end);
        viewAlone_ = false;
        out.insert(out.end(), std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
        i = end;
    }
    return out;
}

} // namespace

std::uint64_t translationSteps() { return translationStepsDone; }

bool literalArgument(const Token& v, bool neg, Value& out, Error& err)
{
    if (v.kind == Tok::String) {
        out = Value(v.value());
        return true;
    }
    std::string txt = (neg ? "-" : "") + std::string(v.text);
    bool isFloat = txt.find_first_of(".eE") != std::string::npos;
    errno = 0;
    if (isBinaryLiteral(v.text) && !neg) {
        out = Value(binaryValue(v.text));
    } else if (isBinaryLiteral(v.text)) {
        err = {"Incorrect syntax near '" + std::string(v.text) + "'.", 102, "42000"};
        return false;
    } else if (!isFloat) {
        long long n = std::strtoll(txt.c_str(), nullptr, 10);
        if (errno == ERANGE) {
            err = {"Arithmetic overflow error converting expression to data type bigint.", 8115, "22003"};
            return false;
        }
        out = Value(n);
    } else {
        double d = std::strtod(txt.c_str(), nullptr);
        if (errno == ERANGE && std::isinf(d)) {
            err = {"Arithmetic overflow error converting expression to data type float.", 8115, "22003"};
            return false;
        }
        out = Value(d);
    }
    return true;
}

LiteralKind literalKind(std::string_view t)
{
    if (t.empty() || t[0] == '\'' || ((t[0] == 'N' || t[0] == 'n') && t.size() > 1 && t[1] == '\''))
        return LiteralKind::Text;
    for (char c : t)
        if (c == '.' || c == 'e' || c == 'E')
            return LiteralKind::Decimal;
    return LiteralKind::Integer;
}

namespace {

// Whether a literal token can travel as a bound value with the meaning it has
// written: strings; whole numbers that fit 64 bits (SQLite reads a larger one
// as a real, and -9223372036854775808 only written); decimals other than zero
// (-0.0 written is a negative zero, 0 - ? is not). Binary 0x.. stays written.
bool liftable(Tok kind, std::string_view x)
{
    if (kind == Tok::String)
        return true;
    if (kind != Tok::Number)
        return false;
    if (x.size() > 1 && (x[1] == 'x' || x[1] == 'X'))
        return false;
    // By hand: find_first_of looks each character up with a call of its own.
    bool fraction = false, nonZero = false;
    for (char c : x) {
        if (c == 'e' || c == 'E')
            return nonZero;
        fraction |= c == '.';
        nonZero |= c >= '1' && c <= '9';
    }
    if (fraction)
        return nonZero;
    if (x.size() < 19)
        return true;
    return x.size() == 19 && x <= std::string_view("9223372036854775807");
}

void appendKeyText(std::string& key, std::string_view part)
{
    // The marker byte is doubled where the text itself holds it.
    for (;;) {
        std::size_t at = part.find('\x01');
        if (at == std::string_view::npos) {
            key.append(part);
            return;
        }
        key.append(part.substr(0, at + 1));
        key += '\x01';
        part.remove_prefix(at + 1);
    }
}

} // namespace

void shapeOf(std::string_view sql, Shape& out)
{
    // A long text once does not keep its buffers for every short one after.
    if (out.tokens.capacity() > (1u << 16) && out.tokens.capacity() > sql.size()) {
        std::vector<Token>().swap(out.tokens); // "= {}" would keep the capacity
        std::vector<std::string_view>().swap(out.literals);
        std::vector<std::uint32_t>().swap(out.literalAt);
        std::string().swap(out.key);
    }
    out.sql = sql;
    out.literals.clear();
    out.literalAt.clear();
    out.tokens.clear();
    out.key.clear();
    out.key.reserve(sql.size() + 8);
    // Room for a list of short literals ("1, 22, 333"): growing copies them all.
    out.literals.reserve(sql.size() / 6 + 8);
    out.literalAt.reserve(sql.size() / 6 + 8);
    struct Scan {
        Shape& out;
        std::size_t from = 0;
        bool marker = false; // the text holds the marker byte itself
    } scan{out, 0, sql.find('\x01') != std::string_view::npos};
    out.error = lexInto(
        sql, out.tokens,
        [](void* ctx, Tok kind, std::string_view text) {
            if (!liftable(kind, text))
                return;
            auto& sc = *static_cast<Scan*>(ctx);
            const std::size_t at = static_cast<std::size_t>(text.data() - sc.out.sql.data());
            if (sc.marker)
                appendKeyText(sc.out.key, sc.out.sql.substr(sc.from, at - sc.from));
            else
                sc.out.key.append(sc.out.sql.substr(sc.from, at - sc.from));
            sc.out.key.append("\x01L", 2);
            sc.from = at + text.size();
            sc.out.literals.push_back(text);
            sc.out.literalAt.push_back(static_cast<std::uint32_t>(sc.out.tokens.size() - 1));
        },
        &scan);
    appendKeyText(out.key, sql.substr(scan.from));
}

Plan translate(const Shape& shape)
{
    Plan p;
    if (!shape.error.empty()) {
        p.error = {shape.error, 105, "42000"};
        return p;
    }
    const std::vector<Token>& tokens = shape.tokens;
    std::vector<int> litOf(tokens.size(), -1);
    for (std::size_t k = 0; k < shape.literals.size(); ++k) {
        const std::size_t i = k < shape.literalAt.size() ? shape.literalAt[k] : tokens.size();
        if (i >= tokens.size() || tokens[i].text.data() != shape.literals[k].data()) {
            p.error = {"The statement could not be translated: its literals were not found again.", 50000, "HY000"};
            return p;
        }
        litOf[i] = static_cast<int>(k);
    }
    try {
        Translator tr(tokens);
        tr.liftLiterals(&litOf, shape.literals.size());
        p.steps = tr.statements(0, tokens.size());
        p.numbers = tr.numbers();
        std::size_t count = 0, bytes = 0;
        for (std::size_t n = 0; n < shape.literals.size(); ++n)
            if (!tr.lifted()[n]) {
                ++count;
                bytes += shape.literals[n].size();
            }
        p.pinned.reserve(count);
        p.pinnedText.reserve(bytes);
        for (std::size_t n = 0; n < shape.literals.size(); ++n)
            if (!tr.lifted()[n]) {
                p.pinned.push_back({static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(p.pinnedText.size()),
                                    static_cast<std::uint32_t>(shape.literals[n].size())});
                p.pinnedText += shape.literals[n];
            }
    } catch (const TranslateError& te) {
        p.error = te.err;
        p.steps.clear();
    } catch (const std::exception& ex) {
        p.error = {std::string("The statement could not be translated: ") + ex.what(), 50000, "HY000"};
        p.steps.clear();
    }
    return p;
}

Plan translate(std::string_view sql)
{
    Plan p;
    LexResult lx = tokenize(sql);
    if (!lx.error.empty()) {
        p.error = {lx.error, 105, "42000"};
        return p;
    }
    try {
        Translator tr(lx.tokens);
        p.steps = tr.statements(0, lx.tokens.size());
    } catch (const TranslateError& te) {
        p.error = te.err;
        p.steps.clear();
    } catch (const std::exception& ex) {
        p.error = {std::string("The statement could not be translated: ") + ex.what(), 50000, "HY000"};
        p.steps.clear();
    }
    return p;
}

namespace {
std::string_view baseType(std::string_view type)
{
    auto p = type.find('(');
    return p == std::string_view::npos ? type : type.substr(0, p);
}
} // namespace

bool isTextType(std::string_view type)
{
    std::string b = lower(baseType(type));
    return b == "nvarchar" || b == "varchar" || b == "char" || b == "nchar" || b == "ntext" || b == "text" ||
           b == "sysname" || b == "xml";
}

bool isNumericType(std::string_view type)
{
    std::string b = lower(baseType(type));
    return b == "int" || b == "bigint" || b == "smallint" || b == "tinyint" || b == "bit" || b == "float" ||
           b == "real" || b == "money" || b == "smallmoney" || b == "decimal" || b == "numeric" || b == "integer";
}

bool isIntegerType(std::string_view type)
{
    std::string b = lower(baseType(type));
    return b == "int" || b == "bigint" || b == "smallint" || b == "tinyint" || b == "bit" || b == "integer";
}

int textLength(std::string_view type)
{
    auto p = type.find('(');
    if (p == std::string_view::npos || !isTextType(type))
        return -1;
    std::string inner(type.substr(p + 1, type.find(')', p) - p - 1));
    if (inner.empty() || !std::isdigit(static_cast<unsigned char>(inner[0])))
        return -1;
    return std::atoi(inner.c_str());
}

std::string sqliteColumnDef(const ColumnDef& c)
{
    if (c.identity)
        return quoteIdent(c.name) + " INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT";
    // SQLite type names take numbers only: nvarchar(max) is kept as nvarchar(-1).
    std::string type = c.type;
    if (auto p = type.find("(max)"); p != std::string::npos)
        type.replace(p, 5, "(-1)");
    std::string s = quoteIdent(c.name) + " " + type;
    if (c.notNull)
        s += " NOT NULL";
    if (c.defaultExpr)
        s += " DEFAULT " + *c.defaultExpr;
    if (isTextType(c.type))
        s += " COLLATE NOCASE";
    return s + columnRules(c);
}

std::string columnRuleName(std::string_view kind, const std::string& column)
{
    return quoteIdent("_tsql_" + std::string(kind) + ":" + column);
}

// SQL Server's rules of a column as CHECK constraints, which SQLite checks
// in the statement itself: text no longer than declared, no text in a
// number column (a value stored through tsql_put is converted already) and
// no number past a whole-number type's range. Only built-in functions, so
// the file stays writable by any SQLite.
std::string columnRules(const ColumnDef& c)
{
    if (c.identity)
        return {};
    const std::string q = quoteIdent(c.name);
    if (int len = textLength(c.type); len >= 0)
        return " CONSTRAINT " + columnRuleName("len", c.name) + " CHECK (length(" + q + ") <= " + std::to_string(len) + ")";
    if (!isNumericType(c.type))
        return {};
    if (!isIntegerType(c.type))
        return " CONSTRAINT " + columnRuleName("num", c.name) + " CHECK (typeof(" + q + ") <> 'text')";
    std::string s = " CONSTRAINT " + columnRuleName("num", c.name) + " CHECK (typeof(" + q + ") IN ('integer', 'null'))";
    const std::string base = lower(baseType(c.type));
    const char* range = base == "int" || base == "integer" ? "-2147483648 AND 2147483647"
                        : base == "smallint"               ? "-32768 AND 32767"
                        : base == "tinyint"                ? "0 AND 255"
                        : base == "bit"                    ? "0 AND 1"
                                                           : nullptr;
    if (range)
        s += " CONSTRAINT " + columnRuleName("range:" + base, c.name) + " CHECK (" + q + " BETWEEN " + range + ")";
    return s;
}

} // namespace db::tsql
