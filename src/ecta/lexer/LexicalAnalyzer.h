// LexicalAnalyzer: the tokenizer of the query language, shared by the expression and
// select parsers, the script interpreter and the window's highlighter. It hands out one
// newly allocated Token per getToken() call and never throws; blanks and comments ("//"
// to the end of the line, "/* ... */") separate tokens. A character that cannot start a
// token, or a "/*" without its "*/", ends the stream (getToken() returns null from there
// on), and stoppedAt() tells where.
#pragma once

#include <string>
#include <vector>

#include "ecta/lexer/Token.h"

class LexicalAnalyzer {
public:
    explicit LexicalAnalyzer(std::string text);
    virtual ~LexicalAnalyzer() = default;

    // The next token, owned by the caller, or null at the end of the text or where no
    // token can start.
    Token* getToken();
    // Makes the next getToken() read the most recently returned token again (one level).
    void ungetToken();
    // The position of the character at which the stream ended with more than white space
    // left (a character that starts no token), or -1 while it has not ended there.
    int stoppedAt() const { return stopPosition; }
    // Whether the stream ended at a "/*" that the text does not close.
    bool stoppedInComment() const { return unterminatedComment; }

    const std::string& getText() const { return text; }

    static bool isNumber(char c);
    static bool isLetter(char c);

private:
    char charAt(unsigned int index) const;
    bool skipBlanksAndComments();
    Token* readNumber();
    Token* readWord();
    Token* readString();

    std::string text;
    unsigned int position;
    int tokenStart;
    int stopPosition = -1;
    bool unterminatedComment = false;
    std::vector<std::string> unaryFunctions;
    std::vector<std::string> binaryFunctions;
    std::vector<std::string> keywords;
};
