// AtomFIdentifier: a name looked up in the symbol table at every evaluation.
#include "ecta/expression/AtomFIdentifier.h"

AtomFIdentifier::AtomFIdentifier(Token token, SymbolTable* symbolTable)
    : token(std::move(token)), symbolTable(symbolTable)
{
}

Variant AtomFIdentifier::evaluate()
{
    return symbolTable->getValue(token.getValue());
}
