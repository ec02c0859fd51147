// LexicalAnalyzer: scans the query text into tokens on request. Positions are byte
// offsets into the whole text, first and last inclusive.
#include "ecta/lexer/LexicalAnalyzer.h"

#include <algorithm>

namespace {

bool contains(const std::vector<std::string>& words, const std::string& word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

LexicalAnalyzer::LexicalAnalyzer(std::string text)
    : text(std::move(text)),
      position(0),
      tokenStart(0),
      unaryFunctions{"exp", "sin", "cos", "log", "log10", "abs", "int", "float"},
      binaryFunctions{"pow"},
      keywords{"select", "as",  "from", "for", "where", "group", "order", "limit", "to",   "step",
               "sum",    "mul", "max",  "min", "avg",   "count", "asc",   "desc",  "load", "define"}
{
}

bool LexicalAnalyzer::isNumber(char c)
{
    return c >= '0' && c <= '9';
}

bool LexicalAnalyzer::isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The character at index, or NUL at and beyond the end of the text.
char LexicalAnalyzer::charAt(unsigned int index) const
{
    return index < text.size() ? text[index] : '\0';
}

void LexicalAnalyzer::ungetToken()
{
    position = static_cast<unsigned int>(tokenStart);
}

Token* LexicalAnalyzer::getToken()
{
    if (position >= text.size()) {
        return nullptr;
    }
    tokenStart = static_cast<int>(position);
    if (!skipBlanksAndComments()) {
        stopPosition = static_cast<int>(position);
        return nullptr;
    }

    const int p = static_cast<int>(position);
    const char c = charAt(position);
    const char next = charAt(position + 1);
    auto single = [&](TokenType type) {
        ++position;
        return new Token(std::string(1, c), type, p, p);
    };
    auto pair = [&](TokenType type) {
        position += 2;
        return new Token(std::string{c, next}, type, p, p + 1);
    };

    switch (c) {
    case '(':
        return single(TT_LPAR);
    case ')':
        return single(TT_RPAR);
    case '[':
        return single(TT_LBRACKET);
    case ']':
        return single(TT_RBRACKET);
    case ';':
        return single(TT_SEMICOLON);
    case '"':
        return readString();
    case '+':
        return single(TT_PLUS);
    case '-':
        return single(TT_MINUS);
    case '*':
        return single(TT_MULTIPLY);
    case '/':
        return single(TT_DIVIDE);
    case '%':
        return single(TT_MODULO);
    case ',':
        return single(TT_COMMA);
    case ':':
        if (next == '=')
            return pair(TT_ASSIGNMENT);
        break;
    case '=':
        return single(TT_EQUAL);
    case '<':
        if (next == '=')
            return pair(TT_LESS_EQ);
        if (next == '>')
            return pair(TT_NOT_EQ);
        return single(TT_LESS);
    case '>':
        if (next == '=')
            return pair(TT_GREATER_EQ);
        return single(TT_GREATER);
    default:
        break;
    }
    if (isNumber(c)) {
        return readNumber();
    }
    if (isLetter(c)) {
        return readWord();
    }
    // No token starts here; position stays, so every later call ends here too.
    if (position < text.size())
        stopPosition = p;
    return nullptr;
}

// Blanks, "//" comments to the end of the line and "/*" comments to the next "*/" (they
// do not nest). False, with position on its "/", for a "/*" that the text does not close.
bool LexicalAnalyzer::skipBlanksAndComments()
{
    while (position < text.size()) {
        if (isBlank(text[position])) {
            ++position;
        } else if (text[position] == '/' && charAt(position + 1) == '/') {
            const std::size_t end = text.find('\n', position + 2);
            position =
                end == std::string::npos ? static_cast<unsigned int>(text.size()) : static_cast<unsigned int>(end);
        } else if (text[position] == '/' && charAt(position + 1) == '*') {
            const std::size_t end = text.find("*/", position + 2);
            if (end == std::string::npos) {
                unterminatedComment = true;
                return false;
            }
            position = static_cast<unsigned int>(end + 2);
        } else {
            break;
        }
    }
    return true;
}

// Digits [ "." digits ] [ "e" [ "+" | "-" ] digits ]; a point or an "e" makes the literal
// floating. Only a lower-case e starts an exponent.
Token* LexicalAnalyzer::readNumber()
{
    const unsigned int start = position;
    bool floating = false;
    bool exponent = false;
    while (position < text.size() && isNumber(text[position])) {
        ++position;
    }
    if (charAt(position) == '.') {
        ++position;
        floating = true;
    }
    while (position < text.size() && isNumber(text[position])) {
        ++position;
    }
    if (charAt(position) == 'e') {
        ++position;
        floating = true;
        exponent = true;
    }
    if (floating) {
        if (exponent && (charAt(position) == '+' || charAt(position) == '-')) {
            ++position;
        }
        while (position < text.size() && isNumber(text[position])) {
            ++position;
        }
    }
    return new Token(text.substr(start, position - start), floating ? TT_FLOAT_NUMBER : TT_NUMBER,
                     static_cast<int>(start), static_cast<int>(position) - 1);
}

// Letters and digits, classified by exact comparison with the word lists.
Token* LexicalAnalyzer::readWord()
{
    const unsigned int start = position;
    while (position < text.size() && (isLetter(text[position]) || isNumber(text[position]))) {
        ++position;
    }
    std::string word = text.substr(start, position - start);
    TokenType type = TT_IDENTIFIER;
    if (contains(unaryFunctions, word)) {
        type = TT_UNARY_FUNCTION;
    } else if (contains(binaryFunctions, word)) {
        type = TT_BINARY_FUNCTION;
    } else if (contains(keywords, word)) {
        type = TT_KEYWORD;
    } else if (word == "and") {
        type = TT_AND;
    } else if (word == "or") {
        type = TT_OR;
    } else if (word == "not") {
        type = TT_NOT;
    }
    return new Token(word, type, static_cast<int>(start), static_cast<int>(position) - 1);
}

// The characters up to the next double quote or the end of the text, without escapes.
// An unterminated literal ends at the text's length (its last position).
Token* LexicalAnalyzer::readString()
{
    const unsigned int open = position;
    unsigned int at = open + 1;
    while (at < text.size() && text[at] != '"') {
        ++at;
    }
    std::string value = text.substr(open + 1, at - open - 1);
    position = at < text.size() ? at + 1 : at;
    return new Token(value, TT_STRING, static_cast<int>(open), static_cast<int>(at));
}
