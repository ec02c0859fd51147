// ECTAParser: the select statement parser. It extends the arithmetic expression parser
// with the select statement and its clauses, the condition grammar (or, and, one
// comparison, not), indexed access to loaded models (p[...], val[...]) and subselects,
// and builds an evaluable tree rooted at an AtomSelect.
//
// Grammar (quoted items are tokens; [ ] optional, { } repeated):
//   statement -> select ( end | ";" )
//   select    -> "select" column { "," column } "from" identifier [ for ]
//                [ "where" [ condition ] ] [ group ] [ order ] [ "limit" [ condition ] ]
//   column    -> ( aggregate "(" condition ")" | condition ) [ "as" identifier ]
//   for       -> "for" counter { "," counter }
//   counter   -> identifier ":=" condition [ "to" condition ]
//   group     -> "group" condition
//   order     -> "order" identifier [ "asc" | "desc" ] { "," identifier [ "asc" | "desc" ] }
//   condition -> term { "or" term }
//   term      -> comparison { "and" comparison }
//   comparison-> E [ ( "=" | "<" | ">" | "<=" | ">=" | "<>" ) E ]
//   factor    -> identifier [ "[" condition { [ "," ] condition } "]" ] | select
//                | "(" condition ")" | number | unary "(" condition ")"
//                | binary "(" condition "," condition ")" | "not" factor
#pragma once

#include <string>
#include <vector>

#include "ecta/expression/CAtomE.h"
#include "ecta/parsing/Parser.h"
#include "ecta/select/AtomSelect.h"
#include "ecta/select/GroupFunctionType.h"
#include "ecta/select/OrderElement.h"
#include "ecta/select/QueryControl.h"
#include "ecta/select/TreeContext.h"
#include "model/Model.h"

class ECTAParser : public Parser {
public:
    // The models are lent (model may be null: selects over "dual" only). Reads the first
    // token. The parser must outlive the evaluation of every tree it built. Every select
    // it builds reads the control given here (lent; it must outlive those selects), or,
    // without one, a control of the parser's own: no cancel flag, no step limit.
    ECTAParser(LexicalAnalyzer* lexer, SymbolTable* symbolTable, Model* model);
    ECTAParser(LexicalAnalyzer* lexer, SymbolTable* symbolTable, std::vector<Model*> models);
    ECTAParser(LexicalAnalyzer* lexer, SymbolTable* symbolTable, std::vector<Model*> models, QueryControl& control);
    ~ECTAParser() override;

    // One select statement, followed by the end of the input or ";" (left current).
    // Throws ECTAParserException (and ParserException, ECTADerivationTreeException,
    // DerivationTreeException from the nodes) at the first syntax error.
    AtomSelect* parse();
    // One condition; null when there is no current token.
    CAtomE* parseCE();

    AtomSelect* parseSelect();
    CAtomE* parseColumn(std::string& name, GroupFunctionType& type);
    std::vector<ForCounter*> parseFor();
    CAtomE* parseGroup();
    std::vector<OrderElement*> parseOrder();
    CAtomT* parseCT();
    CAtomE2* parseCE2();
    CAtomT2* parseCT2();
    CAtomF* parseCF();

    AtomF* parseF() override;
    // True for no token, ")", ",", ";", "]" and any keyword.
    bool isETerminationToken(Token* token) override;
    bool isCETerminationToken(Token* token);

private:
    bool atKeyword(const char* word) const;
    AtomF* parseIdentifier();

    std::vector<Model*> models;
    std::vector<TreeContext*> contexts;
    std::vector<std::size_t> contextStack;
    QueryControl ownControl;  // the control of a parser made without one
    QueryControl& control;
};
