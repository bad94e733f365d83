/*
 * Decides by its words whether a text is a plain read, and supplies the error for refusing one.
 * isPlainQuery lexes the text, wants no lexer error and SELECT or WITH first, then rejects it if a
 * listed word turns up.
 */
#include "ReadOnly.h"

#include "TsqlLexer.h"

namespace db {

Error notReadOnly()
{
    return Error{"Only a query that reads may run here: the text would change data.", 50000, "42000"};
}

bool isPlainQuery(const std::string& sql)
{
    const tsql::LexResult lex = tsql::tokenize(sql);
    if (!lex.error.empty() || lex.tokens.empty() || !(lex.tokens[0].is("SELECT") || lex.tokens[0].is("WITH")))
        return false;
    static const char* const kWriters[] = {
        "INSERT", "UPDATE", "DELETE", "MERGE", "INTO", "EXEC", "EXECUTE", "CREATE", "ALTER", "DROP",
        "TRUNCATE", "GRANT", "REVOKE", "DENY", "BACKUP", "RESTORE", "DBCC", "KILL", "SHUTDOWN", "RECONFIGURE",
        "SET", "USE", "BEGIN", "COMMIT", "ROLLBACK", "SAVE", "WAITFOR", "OPENROWSET", "OPENQUERY",
        "OPENDATASOURCE", "BULK", "WRITETEXT", "UPDATETEXT", "DECLARE", "GO"};
    for (const tsql::Token& t : lex.tokens) {
        // Strings and quoted names have other kinds, so [UPDATE] passes as a column name where a
        // bare UPDATE is refused.
        if (t.kind != tsql::Tok::Word)
            continue;
        for (const char* w : kWriters)
            if (t.is(w))
                return false;
    }
    return true;
}

} // namespace db
