// AtomFIdentifier: a name read from the symbol table each time it is evaluated.
#pragma once

#include "ecta/expression/AtomF.h"
#include "ecta/expression/SymbolTable.h"
#include "ecta/lexer/Token.h"

class AtomFIdentifier : public AtomF {
public:
    // The table is lent, not owned.
    AtomFIdentifier(Token token, SymbolTable* symbolTable);
    ~AtomFIdentifier() override = default;

    // Throws SymbolTableException when the name is not defined.
    Variant evaluate() override;
    AbsentFacts atAbsentStates(AbsentContext& context) override;
    std::string bareIdentifier() const override;

protected:
    Token token;
    SymbolTable* symbolTable;
    Variant* slot = nullptr;  // where the table keeps the value, once it is defined
};
