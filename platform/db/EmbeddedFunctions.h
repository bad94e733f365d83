#pragma once
// SQL functions of the embedded engine that give T-SQL's built-ins and
// operators their SQL Server meaning (named tsql_* in translated SQL).

#include <string>

struct sqlite3;

namespace db::embedded {

// The engine's "now" as "yyyy-mm-dd hh:nn:ss.zzz": the pinned clock when one
// is set ("yyyy-mm-dd hh:nn:ss"), else the workstation's local time.
std::string engineNow(const std::string& pinnedClock);

// Registers every tsql_* function on the connection. The clock text must
// outlive the connection.
void registerFunctions(sqlite3* db, const std::string* pinnedClock);

// The file's text order (its user_version): letters folded as the engine
// folds them, or, where building its indexes in that order found two keys of
// a unique index the same, ASCII letters only. A file of neither (0, made
// before) has its indexes built again in the folded order, once; the
// connection compares in its file's order. err: why it could not be settled.
inline constexpr long long kTextOrderFolded = 1;
inline constexpr long long kTextOrderAscii = 2;
bool settleTextOrder(sqlite3* db, std::string& err);

// After DDL on the connection: the declared types its functions looked up
// are looked up again.
void forgetColumnTypes(sqlite3* db);

// What a connection's session has set that its functions read.
struct SessionState {
    std::string identityInsert;    // the table under SET IDENTITY_INSERT ... ON, or ""
    bool hasScopeIdentity = false; // SCOPE_IDENTITY() of the running batch
    long long scopeIdentity = 0;
    // The declared types looked up stand for the statement running: the
    // backend clears this before each statement it runs.
    bool typesFresh = false;
};
// The connection's session state (null before registerFunctions).
SessionState* sessionState(sqlite3* db);

// Messages the functions and type checks raise, as SQL Server words them.
inline constexpr const char* kDivideByZero = "Divide by zero error encountered.";
inline constexpr const char* kTruncated = "String or binary data would be truncated.";
inline constexpr const char* kArithOverflow = "Arithmetic overflow error converting expression to data type bigint.";
inline constexpr const char* kConvertNumeric = "Error converting data type nvarchar to numeric.";

} // namespace db::embedded
