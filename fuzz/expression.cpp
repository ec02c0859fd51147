// The query tokenizer and the expression parser: the input is tokenized to its end, then
// parsed as one expression over a symbol table that also holds an int x and a double y,
// and the tree is evaluated. Failures of the query side are ExceptionBase exceptions;
// anything else thrown ends the run as a finding. Inputs nested deeper than
// kMaxQueryNesting are skipped (see FuzzSupport.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "ecta/expression/SymbolTable.h"
#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/parsing/Parser.h"
#include "ecta/values/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (fuzzsupport::parenthesisDepth(text) > fuzzsupport::kMaxQueryNesting)
        return 0;
    {
        LexicalAnalyzer lexer(text);
        while (std::unique_ptr<Token> token{lexer.getToken()})
            token->toString();
    }
    try {
        LexicalAnalyzer lexer(text);
        SymbolTable table;
        table.addSymbol("x", Variant(7));
        table.addSymbol("y", Variant(0.5));
        Parser parser(&lexer, &table);
        std::unique_ptr<AtomE> tree(parser.parse());
        if (tree)
            tree->evaluate();
    } catch (const ExceptionBase&) {
    }
    return 0;
}
