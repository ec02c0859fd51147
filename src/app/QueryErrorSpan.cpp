#include "QueryErrorSpan.h"

#include <cstdlib>
#include <memory>

#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/lexer/Token.h"

QueryErrorSpan queryErrorSpan(const chainwell::QueryOutcome& outcome, const std::string& text)
{
    QueryErrorSpan span;
    const std::string& error = outcome.errorText;
    const size_t at = error.rfind(", pos ");
    if (at == std::string::npos)
        return span;
    const long position = std::strtol(error.c_str() + at + 6, nullptr, 10);
    if (position < 0 || static_cast<size_t>(position) >= text.size())
        return span;
    span.first = span.last = position;
    LexicalAnalyzer lexer(text);
    while (std::unique_ptr<Token> token{lexer.getToken()}) {
        if (token->getFirst() == position) {
            span.last = token->getLast();
            break;
        }
        if (token->getFirst() > position)
            break;
    }
    return span;
}
