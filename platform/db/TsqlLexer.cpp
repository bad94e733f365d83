#include "TsqlLexer.h"
#include "Text.h"

#include <cctype>

namespace db::tsql {

namespace {
bool isWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c == '@' || c >= 0x80; }
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '#' || c == '@' || c == '$' || c >= 0x80; }
} // namespace

bool Token::is(std::string_view word) const
{
    return kind == Tok::Word && equalsNoCase(text, word);
}

std::string Token::value() const
{
    switch (kind) {
    case Tok::QuotedId: {
        char close = text.front() == '[' ? ']' : '"';
        std::string out;
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            out += text[i];
            if (text[i] == close)
                ++i; // doubled closing character
        }
        return out;
    }
    case Tok::String: {
        std::size_t start = text.front() == '\'' ? 1 : 2; // N'...'
        std::string out;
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

LexResult tokenize(std::string_view s)
{
    LexResult r;
    r.tokens.reserve(s.size() / 4 + 4);
    r.error = lex(
        s, [](void* ctx, Tok k, std::string_view text) { static_cast<std::vector<Token>*>(ctx)->push_back({k, text}); },
        &r.tokens);
    return r;
}

std::string lex(std::string_view s, TokenSink sink, void* ctx)
{
    std::string error;
    std::size_t i = 0, n = s.size();
    auto push = [&](Tok k, std::size_t b, std::size_t e) { sink(ctx, k, s.substr(b, e - b)); };
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c <= ' ') {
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
            if (depth > 0)
                error = "Missing end comment mark '*/'.";
            continue;
        }
        std::size_t b = i;
        // Moves i past the closer (a doubled one is escaped); false when there is none.
        auto closeQuote = [&](char close) {
            while (i < n) {
                if (s[i] == close) {
                    if (i + 1 < n && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    return true;
                }
                ++i;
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
        if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                i += 2;
                while (i < n && std::isxdigit(static_cast<unsigned char>(s[i])))
                    ++i;
                push(Tok::Number, b, i);
                continue;
            }
            while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            if (i < n && s[i] == '.') {
                ++i;
                while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                    ++i;
            }
            if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < n && (s[j] == '+' || s[j] == '-'))
                    ++j;
                if (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {
                    i = j;
                    while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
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
        if (c == ':' && i + 1 < n && isWordStart(static_cast<unsigned char>(s[i + 1])) && s[i + 1] != '#') {
            ++i;
            while (i < n && isWordChar(static_cast<unsigned char>(s[i])))
                ++i;
            push(Tok::Param, b, i);
            continue;
        }
        // Two-character operators.
        if (i + 1 < n) {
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

std::string quoteIdent(std::string_view name)
{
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
