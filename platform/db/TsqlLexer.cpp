/*
 * Splits T-SQL text into words, quoted names, strings, numbers, parameters and operators, dropping
 * blanks and comments. scan does the work in one pass and hands each token to a callback as a
 * slice of the input, so the input must outlive the slices. tokenize, lex and lexInto differ in
 * where that callback puts them, and pass on the error text, which is empty on success. Tokens
 * found before an error are already delivered. Token::value undoes the quoting that the slices
 * still carry; quoteIdent and quoteString add it.
 */
#include "TsqlLexer.h"
#include "Text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace db::tsql {

namespace {
// ASCII only, whatever the locale: bytes from 0x80 on are word characters anyway.
constexpr bool isLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isWordStart(unsigned char c) { return isLetter(c) || c == '_' || c == '#' || c == '@' || c >= 0x80; }
// Looked up once per character of every word, so kept as a table.
constexpr auto kWordChars = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = isLetter(static_cast<unsigned char>(c)) || isDigit(static_cast<unsigned char>(c)) || c == '_' || c == '#' ||
               c == '@' || c == '$' || c >= 0x80;
    return t;
}();
bool isWordChar(unsigned char c) { return kWordChars[c]; }
// First characters of the two-character operators.
constexpr auto kTwoCharStart = [] {
    std::array<bool, 256> t{};
    for (char c : std::string_view("<>!|:+-*/"))
        t[static_cast<unsigned char>(c)] = true;
    return t;
}();
} // namespace

bool Token::sameWord(std::string_view word) const { return equalsNoCase(text, word); }

std::string Token::value() const
{
    switch (kind) {
    case Tok::QuotedId: {
        char close = text.front() == '[' ? ']' : '"';
        std::string_view inner = text.substr(1, text.size() - 2);
        if (inner.find(close) == std::string_view::npos)
            return std::string(inner); // nothing doubled inside
        std::string out;
        out.reserve(text.size());
        // For [a]]b] the loop adds a, adds one ] and skips its twin, then adds b, giving a]b. The
        // bound stops it short of the closer.
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            out += text[i];
            if (text[i] == close)
                ++i; // doubled closing character
        }
        return out;
    }
    case Tok::String: {
        // Both delimiters must be present, and scan emits a String only once it is closed.
        // N'it''s' starts at 2 and gives it's.
        std::size_t start = text.front() == '\'' ? 1 : 2; // N'...'
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = start; i + 1 < text.size(); ++i) {
            out += text[i];
            if (text[i] == '\'')
                ++i;
        }
        return out;
    }
    default: return std::string(text);
    }
}

namespace {
// Room for a text's tokens: a list of short numbers ("1, 22, 333") has one
// per three or four bytes, and growing a large vector copies it all.
std::size_t tokenGuess(std::size_t bytes) { return bytes / 3 + 8; }

// The scanner, with what it does with a token inlined: push(kind, text).
template <class Push>
std::string scan(std::string_view s, Push&& emit)
{
    // The order of the tests below matters: comments come before operators, N'...' before words,
    // and parameters before the lone ':'.
    std::string error;
    std::size_t i = 0, n = s.size();
    auto push = [&](Tok k, std::size_t b, std::size_t e) { emit(k, s.substr(b, e - b)); };
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c <= ' ') {
            while (i < n && static_cast<unsigned char>(s[i]) <= ' ')
                ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            // T-SQL block comments nest.
            int depth = 0;
            do {
                if (s[i] == '/' && i + 1 < n && s[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (s[i] == '*' && i + 1 < n && s[i + 1] == '/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            } while (i < n && depth > 0);
            // depth is still above 0 only at the end of the text, so the outer loop ends as well
            // and the error is returned.
            if (depth > 0)
                error = "Missing end comment mark '*/'.";
            continue;
        }
        std::size_t b = i;
        // Moves i past the closer (a doubled one is escaped); false when there is none.
        auto closeQuote = [&](char close) {
            while (i < n) {
                // find gives npos when no closer is left; min turns that into n.
                i = std::min(s.find(close, i), n);
                if (i == n)
                    break;
                if (i + 1 < n && s[i + 1] == close) {
                    i += 2;
                    continue;
                }
                ++i;
                return true;
            }
            error = "Unclosed quotation mark after the character string '" + std::string(s.substr(b)) + "'.";
            return false;
        };
        if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && s[i + 1] == '\'')) {
            i += c == '\'' ? 1 : 2;
            if (!closeQuote('\''))
                return error;
            push(Tok::String, b, i);
            continue;
        }
        if (c == '[' || c == '"') {
            ++i;
            if (!closeQuote(c == '[' ? ']' : '"'))
                return error;
            push(Tok::QuotedId, b, i);
            continue;
        }
        if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(static_cast<unsigned char>(s[i + 1])))) {
            // Without this branch 0x1F would split into the number 0 and the word x1F.
            if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                i += 2;
                while (i < n && std::isxdigit(static_cast<unsigned char>(s[i])))
                    ++i;
                push(Tok::Number, b, i);
                continue;
            }
            while (i < n && isDigit(static_cast<unsigned char>(s[i])))
                ++i;
            if (i < n && s[i] == '.') {
                ++i;
                while (i < n && isDigit(static_cast<unsigned char>(s[i])))
                    ++i;
            }
            // An exponent counts only with a digit in it: 1e-5 is one Number, while 1ex gives the
            // Number 1 and the Word ex.
            if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < n && (s[j] == '+' || s[j] == '-'))
                    ++j;
                if (j < n && isDigit(static_cast<unsigned char>(s[j]))) {
                    i = j;
                    while (i < n && isDigit(static_cast<unsigned char>(s[i])))
                        ++i;
                }
            }
            push(Tok::Number, b, i);
            continue;
        }
        if (isWordStart(c)) {
            ++i;
            while (i < n && isWordChar(static_cast<unsigned char>(s[i])))
                ++i;
            push(Tok::Word, b, i);
            continue;
        }
        // A '#' may start a word but not a parameter. In geography::Parse the first ':' meets
        // another ':' and falls through to the "::" operator, so Parse stays a Word.
        if (c == ':' && i + 1 < n && isWordStart(static_cast<unsigned char>(s[i + 1])) && s[i + 1] != '#') {
            ++i;
            while (i < n && isWordChar(static_cast<unsigned char>(s[i])))
                ++i;
            push(Tok::Param, b, i);
            continue;
        }
        // Two-character operators.
        if (i + 1 < n && kTwoCharStart[c]) {
            // A pair outside this list falls through and comes out one character at a time: "<-"
            // gives the operators < and -.
            std::string_view two = s.substr(i, 2);
            if (two == "<=" || two == ">=" || two == "<>" || two == "!=" || two == "!<" || two == "!>" ||
                two == "||" || two == "::" || two == "+=" || two == "-=" || two == "*=" || two == "/=") {
                i += 2;
                push(Tok::Op, b, i);
                continue;
            }
        }
        ++i;
        push(Tok::Op, b, i);
    }
    return error;
}
} // namespace

LexResult tokenize(std::string_view s)
{
    LexResult r;
    // A 10-byte text such as "1, 22, 333" reserves 10 / 3 + 8 = 11 places for its 5 tokens.
    r.tokens.reserve(tokenGuess(s.size()));
    r.error = scan(s, [&](Tok k, std::string_view text) { r.tokens.push_back({k, text}); });
    return r;
}

std::string lex(std::string_view s, TokenSink sink, void* ctx)
{
    // sink runs during the scan, before it is known whether the text has an error; ctx is handed
    // through untouched.
    return scan(s, [&](Tok k, std::string_view text) { sink(ctx, k, text); });
}

std::string lexInto(std::string_view s, std::vector<Token>& out, TokenSink literals, void* ctx)
{
    // out is appended to, not cleared, so tokens already in it stay ahead of the new ones.
    out.reserve(out.size() + tokenGuess(s.size()));
    return scan(s, [&](Tok k, std::string_view text) {
        // The token is stored first, so it is already the last one in out when literals runs.
        out.push_back({k, text});
        if (k == Tok::String || k == Tok::Number)
            literals(ctx, k, text);
    });
}

std::string quoteIdent(std::string_view name)
{
    // Doubling each inner quote lets the name read back whole: a"b becomes "a""b", which
    // Token::value turns into a"b again.
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (char ch : name) {
        out += ch;
        if (ch == '"')
            out += '"';
    }
    out += '"';
    return out;
}

std::string quoteString(std::string_view text)
{
    // Makes it's into 'it''s', without an N prefix; empty text gives ''.
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char ch : text) {
        out += ch;
        if (ch == '\'')
            out += '\'';
    }
    out += '\'';
    return out;
}

} // namespace db::tsql
