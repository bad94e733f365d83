#pragma once
// Translates the program's T-SQL into a plan that the embedded engine runs:
// plain statements become SQLite statements; IF/ELSE, EXEC and the DDL that
// SQLite cannot express directly become steps of their own.

#include "Error.h"
#include "TsqlLexer.h"
#include "Value.h"

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db::tsql {

struct ColumnDef {
    std::string name;
    std::string type; // T-SQL type, lower case, with size: "nvarchar(50)", "int", "money"
    bool identity = false;
    bool notNull = false;
    std::optional<std::string> defaultExpr; // SQLite expression text
    std::string defaultName; // the default's CONSTRAINT name, if written
    bool primaryKey = false; // PRIMARY KEY written on the column itself
    std::string keyName;     // its CONSTRAINT name, if any
};

struct Step {
    enum class Kind {
        Sql,           // sql: one SQLite statement
        If,            // sql: query answering 1/0; thenSteps / elseSteps
        While,         // sql: query answering 1/0; thenSteps: the body
        Break,         // leave the innermost WHILE
        Continue,      // its next round
        Return,        // leave the batch
        Exec,          // name: procedure; args
        CreateTable,   // table, columns, keyName/keyColumns when declared inline
        AddColumns,    // table, columns
        AlterColumn,   // table, columns[0]
        DropColumns,   // table, names
        AddPrimaryKey, // table, name, names (key columns)
        AddDefault,    // table, name (empty: the engine names it), columns[0]: column and defaultExpr
        DropConstraint,// table, name
        DropTable,     // table, ifExists
        Truncate,      // table
        CreateIndex,   // table, name, names (column texts with ASC/DESC), unique; sql: filter;
                       // ifExists: the index of a UNIQUE constraint
        IdentityInsert,// SET IDENTITY_INSERT table ON (unique) / OFF
        CreateView,    // table, names (columns, may be empty), sql (the query); ifExists: ALTER VIEW
        DropView,      // table, ifExists
        Raise,         // name: message, args[0]: error number (RAISERROR, THROW)
        Use,           // name: database
        Nothing,       // SET options and the like
    };
    Kind kind = Kind::Nothing;
    std::string sql;
    std::vector<Step> thenSteps, elseSteps;
    std::string table;
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<std::string> names;
    std::vector<Value> args;
    std::vector<std::string> argParams; // Exec: the ":name" an argument takes its value from, or ""
    std::vector<std::string> argNames;  // Exec: the "@name" an argument is passed by, or "" by position
    bool unique = false;
    bool ifExists = false;
    bool readsCatalog = false; // Sql/If text reads INFORMATION_SCHEMA or SysIndexes
    // Sql/If: parameter ":n" of sql is literal lits[n-1] of the text (see Shape).
    std::vector<std::uint32_t> lits;
    // Exec: argument arg takes its value from literal lit, negated when neg.
    struct ArgLiteral {
        std::size_t arg;
        std::uint32_t lit;
        bool neg;
    };
    std::vector<ArgLiteral> argLits;

    bool isTemp() const { return !table.empty() && table[0] == '#'; }
};

struct Plan {
    std::vector<Step> steps;
    Error error; // set when the text could not be translated
    // Literals written into the plan as they stand (a column alias, an ORDER
    // BY ordinal, a type length, a DDL default): the plan serves only texts
    // with the same ones there.
    // Each as (literal number, its text at pinnedText[at, at + len)): one
    // buffer, however many (a long list keeps all of its literals written).
    struct Pin {
        std::uint32_t lit, at, len;
    };
    std::vector<Pin> pinned;
    std::string pinnedText;
    std::string_view textOf(const Pin& p) const { return std::string_view(pinnedText).substr(p.at, p.len); }
    // Lifted literals that stand where only a number may (TOP n): the plan
    // serves only texts with a number there, as a string there is an error.
    std::vector<std::uint32_t> numbers;
    // Set by the engine once every statement of the plan was prepared
    // without a syntax error (see EmbeddedBackend::checkWhole).
    mutable bool checked = false;
};

// A text split into its shape and its literals: the strings and the numbers
// that can travel as bound values. Texts that differ only in those share a
// key, and so one plan.
struct Shape {
    std::string_view sql;
    std::vector<std::string_view> literals; // each literal as written, in order
    std::string key;                        // the text with each literal replaced by a marker
    std::string error;                      // set for an unterminated literal or bracket
    // The text's tokens, read in the same pass, so that a plan made on a
    // cache miss does not read the text again; literalAt gives each
    // literal's token.
    std::vector<Token> tokens;
    std::vector<std::uint32_t> literalAt;
};

void shapeOf(std::string_view tsql, Shape& out);

// Literals stay in the statement text.
Plan translate(std::string_view tsql);
// Literals become parameters ":1", ":2" ... of their step (Step::lits), except
// where the statement needs them written (Plan::pinned).
Plan translate(const Shape& shape);

// Steps of work (tokens and items looked at) of every translation this
// thread has made: a text's translation costs steps in proportion to its
// length, which the tests check on any machine.
std::uint64_t translationSteps();

// What a literal of the text stands for.
enum class LiteralKind { Text, Integer, Decimal };
LiteralKind literalKind(std::string_view literal);
// The value of a literal procedure argument (EXEC p 'x', -5, 2.5).
bool literalArgument(const Token& t, bool neg, Value& out, Error& err);

// Type classes of T-SQL type texts ("nvarchar(50)" -> text, length 50).
bool isTextType(std::string_view type);
bool isNumericType(std::string_view type);
bool isIntegerType(std::string_view type);
// Declared length of a text type; -1 for max or none.
int textLength(std::string_view type);

// The SQLite column definition for a T-SQL column, with its column rules.
std::string sqliteColumnDef(const ColumnDef& c);
// The column rules alone (CHECK constraints), and the name one of them has:
// "_tsql_<kind>:<column>", quoted.
std::string columnRules(const ColumnDef& c);
std::string columnRuleName(std::string_view kind, const std::string& column);

} // namespace db::tsql
