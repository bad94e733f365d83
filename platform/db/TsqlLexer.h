#pragma once
// Tokens of the program's T-SQL. The translator works on these only, so
// string literals, bracketed names and comments are never rewritten.

#include <string>
#include <string_view>
#include <vector>

namespace db::tsql {

enum class Tok {
    Word,     // identifier or keyword, also #temp, @var and @@name
    QuotedId, // [name] or "name"; value() gives the name
    String,   // 'text' or N'text'; value() gives the text
    Number,
    Param,    // :name
    Op,       // punctuation and operators
};

struct Token {
    Tok kind;
    std::string_view text; // as written in the source

    // A Word equal to word, ignoring case (looked at for every token: the
    // kind and length decide most cases inline).
    bool is(std::string_view word) const { return kind == Tok::Word && text.size() == word.size() && sameWord(word); }
    bool isOp(char c) const { return kind == Tok::Op && text.size() == 1 && text[0] == c; }
    bool isOp(std::string_view op) const { return kind == Tok::Op && text == op; }
    bool isName() const { return kind == Tok::Word || kind == Tok::QuotedId; }
    // The name of a Word/QuotedId, the contents of a String.
    std::string value() const;

private:
    bool sameWord(std::string_view word) const;
};

struct LexResult {
    std::vector<Token> tokens;
    std::string error; // set for an unterminated literal or bracket
};

LexResult tokenize(std::string_view sql);

// The same tokens handed one by one to sink, stored nowhere; answers the error.
using TokenSink = void (*)(void* ctx, Tok kind, std::string_view text);
std::string lex(std::string_view sql, TokenSink sink, void* ctx);
// Every token appended to out, and the strings and numbers also handed to sink
// as they come (one pass for a text's shape and its tokens).
std::string lexInto(std::string_view sql, std::vector<Token>& out, TokenSink literals, void* ctx);

// Output forms.
std::string quoteIdent(std::string_view name); // "name" with " doubled
std::string quoteString(std::string_view text); // 'text' with ' doubled

} // namespace db::tsql
