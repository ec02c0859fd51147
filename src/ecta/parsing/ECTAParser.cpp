// ECTAParser: one method per production of the select grammar (see ECTAParser.h). Nodes
// under construction are held in unique_ptrs until their parent takes them, so a parse
// that throws frees everything it built. Errors with a location carry the source name
// "ecta/ECTAParser" and a fixed number for each place that throws (the numbers users have
// always been shown; they do not follow the file's lines).
#include "ecta/parsing/ECTAParser.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ecta/expression/AtomFBinaryFunction.h"
#include "ecta/expression/AtomFIdentifier.h"
#include "ecta/expression/AtomFNot.h"
#include "ecta/expression/AtomFSubExpression.h"
#include "ecta/expression/AtomFUnaryFunction.h"
#include "ecta/expression/AtomFValue.h"
#include "ecta/expression/CAtomFSimpleTest.h"
#include "ecta/expression/CAtomFTest.h"
#include "ecta/select/AtomFIndexedIdentifier.h"
#include "ecta/select/AtomFSubSelect.h"
#include "ecta/values/Exceptions.h"
#include "ecta/values/StringUtils.h"

namespace {

// Source name attached to every located error of this file, next to the fixed number each throw
// site passes.
const char* const kSource = "ecta/ECTAParser";

// Builds the exception for one throw site from the message, the source and the site's number.
// spanning is given named, which is null for errors with no token, such as an early end.
ECTAParserException located(const std::string& message, int line, const Token* named = nullptr)
{
    return spanning(ECTAParserException(message, kSource, line), named);
}

// Text for an error message: the token's own text, or "NULL" when the input has already ended.
std::string describe(const Token* token)
{
    return token ? token->toString() : std::string("NULL");
}

// True only for the six comparison operator kinds, and false at the end of input. parseCF uses it
// to decide whether a second expression follows.
bool isComparison(const Token* token)
{
    if (!token)
        return false;
    switch (token->getType()) {
    case TT_EQUAL:
    case TT_LESS:
    case TT_GREATER:
    case TT_LESS_EQ:
    case TT_GREATER_EQ:
    case TT_NOT_EQ:
        return true;
    default:
        return false;
    }
}

// The aggregate keyword's kind, or GFT_NONE for any other token.
GroupFunctionType aggregateOf(const Token* token)
{
    // Only keyword tokens can be aggregates, so an identifier spelled "sum" is parsed as a plain
    // condition.
    if (!token || token->getType() != TT_KEYWORD)
        return GFT_NONE;
    static const struct {
        const char* word;
        GroupFunctionType type;
    } aggregates[] = {{"sum", GFT_SUM}, {"mul", GFT_MUL}, {"max", GFT_MAX},
                      {"min", GFT_MIN}, {"avg", GFT_AVG}, {"count", GFT_COUNT}};
    // Exact, case-sensitive match against the table: the keyword "count" yields GFT_COUNT, while a
    // keyword not in the table yields GFT_NONE.
    const std::string value = token->getValue();
    for (const auto& aggregate : aggregates) {
        if (value == aggregate.word)
            return aggregate.type;
    }
    return GFT_NONE;
}

// Hands out the raw pointers of a vector of owners. All pointers are collected before any owner
// lets go, so if reserve or push_back throws, the unique_ptrs still own and free every node. After
// the call the caller answers for every node.
template <typename T>
std::vector<T*> releaseAll(std::vector<std::unique_ptr<T>>& owned)
{
    std::vector<T*> raw;
    raw.reserve(owned.size());
    for (auto& node : owned)
        raw.push_back(node.get());
    for (auto& node : owned)
        node.release();
    return raw;
}

}  // namespace

// The single-model form stores exactly that one pointer, even when it is null. control binds to
// this parser's own default control.
ECTAParser::ECTAParser(LexicalAnalyzer* lexer, SymbolTable* symbolTable, Model* model)
    : Parser(lexer, symbolTable), control(ownControl)
{
    models.push_back(model);
}

ECTAParser::ECTAParser(LexicalAnalyzer* lexer, SymbolTable* symbolTable, std::vector<Model*> models)
    : Parser(lexer, symbolTable), models(std::move(models)), control(ownControl)
{
}

// Selects built by this parser read the caller's control instead of ownControl.
ECTAParser::ECTAParser(LexicalAnalyzer* lexer, SymbolTable* symbolTable, std::vector<Model*> models,
                       QueryControl& control)
    : Parser(lexer, symbolTable), models(std::move(models)), control(control)
{
}

// Frees the context of every select parsed, subselects included. Indexed identifiers in the built
// trees were handed these contexts, so no tree may be evaluated after the parser is gone.
ECTAParser::~ECTAParser()
{
    for (TreeContext* context : contexts)
        delete context;
}

// False at the end of input and for any non-keyword token, even one whose text matches word.
bool ECTAParser::atKeyword(const char* word) const
{
    return current && current->getType() == TT_KEYWORD && current->getValue() == word;
}

// statement -> select ( end | ";" )
AtomSelect* ECTAParser::parse()
{
    // The unique_ptr frees the whole tree if the check below throws.
    std::unique_ptr<AtomSelect> select(parseSelect());
    // Only the end of input or ";" may follow the select, and ";" stays in current for the caller.
    // For "select a from m x" this fails on x with number 114.
    if (current && current->getType() != TT_SEMICOLON)
        throw located("Unexpected token " + current->toString(), 114, current);
    return select.release();
}

// select -> "select" column { "," column } "from" identifier [ for ] [ "where" [ condition ] ]
//           [ group ] [ order ] [ "limit" [ condition ] ]
AtomSelect* ECTAParser::parseSelect()
{
    // The slot is added before the context is allocated, so a failing push_back cannot leak it.
    // Once stored, contexts owns the context and the destructor frees it.
    contexts.push_back(nullptr);
    contexts.back() = new TreeContext();
    TreeContext* context = contexts.back();
    // An index is pushed, not a pointer. parseIdentifier reads the top entry so that indexed
    // identifiers get the context of their own select rather than an enclosing one; a subselect
    // pushes its own entry and pops it when it finishes.
    contextStack.push_back(contexts.size() - 1);

    if (!current)
        throw ECTAParserException("Unexpected end of select.");
    if (!atKeyword("select"))
        throw located("Unexpected token " + current->toString(), 130, current);
    move();

    std::vector<std::unique_ptr<AtomEBase>> columns;
    std::vector<std::string> names;
    std::vector<GroupFunctionType> types;
    for (int position = 1;; ++position) {
        std::string name;
        GroupFunctionType type = GFT_NONE;
        columns.emplace_back(parseColumn(name, type));
        // Unnamed columns are numbered by position from 1: in "select a, b as x, c from m" the
        // names are col1, x and col3.
        names.push_back(name.empty() ? "col" + StringUtils::intToStr(position) : name);
        types.push_back(type);
        if (!current)
            throw ECTAParserException("Unexpected end of columns");
        // The column list ends only at "from"; any token after a column other than "," or "from"
        // is an error.
        if (atKeyword("from"))
            break;
        if (current->getType() != TT_COMMA)
            throw located("Unexpected token " + current->toString(), 147, current);
        move();
    }

    // Skips "from". getCurrent then throws ParserException if the input ends before the model
    // alias.
    move();
    Token* from = getCurrent();
    if (from->getType() != TT_IDENTIFIER)
        throw located("Unexpected token " + from->toString(), 154, from);
    // The alias is stored in this select's context, which its indexed identifiers receive.
    context->setModelAlias(from->getValue());
    move();

    std::vector<std::unique_ptr<ForCounter>> counters;
    if (atKeyword("for")) {
        for (ForCounter* counter : parseFor())
            counters.emplace_back(counter);
    }
    std::unique_ptr<CAtomE> condition;
    if (atKeyword("where")) {
        move();
        // parseCE returns null when the input ends right after "where", which leaves the select
        // without a condition.
        condition.reset(parseCE());
    }
    std::unique_ptr<CAtomE> group;
    if (atKeyword("group"))
        group.reset(parseGroup());
    std::vector<std::unique_ptr<OrderElement>> order;
    if (atKeyword("order")) {
        for (OrderElement* element : parseOrder())
            order.emplace_back(element);
    }
    std::unique_ptr<CAtomE> limit;
    if (atKeyword("limit")) {
        move();
        limit.reset(parseCE());
    }

    contextStack.pop_back();
    // The clause nodes stay owned until this allocation succeeds, so a failure here still frees
    // them; the lists pass over through releaseAll inside the same call.
    auto* select = new AtomSelect(releaseAll(columns), names, types, releaseAll(counters), condition.get(), group.get(),
                                  releaseAll(order), limit.get(), control);
    // Released only after construction, because the select now refers to them. Releasing a null
    // pointer does nothing.
    condition.release();
    group.release();
    limit.release();
    return select;
}

// column -> ( aggregate "(" condition ")" | condition ) [ "as" identifier ]
// The tokens around an aggregate's condition are skipped without looking at them.
CAtomE* ECTAParser::parseColumn(std::string& name, GroupFunctionType& type)
{
    if (!current)
        throw ECTAParserException("Unexpected empty column.");
    // type is an out value set for every column, GFT_NONE for a plain condition.
    type = aggregateOf(current);
    if (type != GFT_NONE) {
        // Skips the aggregate keyword and the token after it, which the grammar expects to be "(".
        move();
        move();
    }
    std::unique_ptr<CAtomE> column(parseCE());
    if (!column)
        throw ECTAParserException("Unexpected column parser result");
    // Skips the token that should be the aggregate's ")".
    if (type != GFT_NONE)
        move();
    if (!current)
        throw ECTAParserException("Unexpected end of columns");
    // Without "as" the name stays empty, and parseSelect numbers the column.
    if (!atKeyword("as"))
        return column.release();
    move();
    if (current && current->getType() == TT_IDENTIFIER) {
        name = current->getValue();
        move();
        return column.release();
    }
    // "as" must be followed by an identifier; at the end of input the message reads "found NULL".
    throw spanning(ECTAParserException("Column identifier expected, found " + describe(current)), current);
}

// for -> "for" counter { "," counter }
// counter -> identifier ":=" condition [ "to" condition ]
std::vector<ForCounter*> ECTAParser::parseFor()
{
    if (!current)
        throw located("Inexpected NULL value", 225);
    if (!atKeyword("for"))
        throw located("Unexpected token " + current->toString(), 227, current);
    move();
    std::vector<std::unique_ptr<ForCounter>> counters;
    while (current) {
        if (current->getType() != TT_IDENTIFIER)
            throw located("Identifier expected, found " + current->toString(), 232, current);
        const std::string name = current->getValue();
        move();
        if (!current || current->getType() != TT_ASSIGNMENT)
            throw located("Expected '=', found " + describe(current), 236, current);
        move();
        if (!current)
            throw ECTAParserException("Unexpected end of for (2).");
        // The start value ends at "to", at a comma or at any other keyword, because those end an
        // expression.
        std::unique_ptr<CAtomE> start(parseCE());
        if (!start)
            throw ECTAParserException("Unexpected 'start' parser result");
        std::unique_ptr<CAtomE> stop;
        if (atKeyword("to")) {
            move();
            stop.reset(parseCE());
            if (!stop)
                throw ECTAParserException("Unexpected 'stop' parser result");
        }
        // Without "to" the start node also serves as the stop: one value.
        counters.emplace_back(new ForCounter(name, symbolTable, start.get(), stop ? stop.get() : start.get()));
        // Released only after ForCounter exists, so if its allocation throws, both nodes are
        // freed.
        start.release();
        stop.release();

        // The counter list ends at the end of input, at ")" or ";", or at a clause keyword, so
        // "for i := 1 to 3 where ..." yields one counter and leaves current on "where". Any other
        // token must be "," before the next counter.
        if (!current || current->getType() == TT_RPAR || current->getType() == TT_SEMICOLON || atKeyword("from") ||
            atKeyword("group") || atKeyword("order") || atKeyword("limit") || atKeyword("where"))
            return releaseAll(counters);
        if (current->getType() != TT_COMMA)
            throw located("Unexpected token " + current->toString(), 259, current);
        move();
    }
    // Reached only when the input ends right after a ",".
    throw ECTAParserException("Unexpected end of for.");
}

// group -> "group" condition
CAtomE* ECTAParser::parseGroup()
{
    if (!current)
        throw located("Inexpected NULL value", 269);
    if (!atKeyword("group"))
        throw located("Unexpected token " + current->toString(), 271, current);
    move();
    if (!current)
        throw located("Grouping expression expected.", 274);
    return parseCE();
}

// order -> "order" identifier [ "asc" | "desc" ] { "," identifier [ "asc" | "desc" ] }
std::vector<OrderElement*> ECTAParser::parseOrder()
{
    // getCurrent throws ParserException on an empty input before the keyword is checked.
    Token* keyword = getCurrent();
    if (!atKeyword("order"))
        throw located("Unexpected token " + keyword->toString(), 283, keyword);
    move();
    std::vector<std::unique_ptr<OrderElement>> keys;
    for (;;) {
        Token* key = getCurrent();
        if (key->getType() != TT_IDENTIFIER)
            throw located("Unexpected token " + key->toString(), 289, key);
        const std::string name = key->getValue();
        move();
        // Ascending unless "desc" follows; an explicit "asc" is accepted and skipped.
        OrderType direction = OT_ASC;
        if (atKeyword("asc")) {
            move();
        } else if (atKeyword("desc")) {
            direction = OT_DESC;
            move();
        }
        keys.emplace_back(new OrderElement(name, direction));
        // Any keyword ends the list, so "order a desc limit 5" leaves current on "limit". asc and
        // desc were already consumed above and never reach this test.
        if (!current || current->getType() == TT_KEYWORD || current->getType() == TT_SEMICOLON)
            break;
        if (current->getType() != TT_COMMA)
            throw located("Unexpected token " + current->getValue(), 303);
        move();
    }
    return releaseAll(keys);
}

// condition -> term { "or" term }
CAtomE* ECTAParser::parseCE()
{
    // Returns null instead of throwing at the end of input. Callers such as parseSelect, parseFor
    // and parseIdentifier test the result.
    if (!current)
        return nullptr;
    std::unique_ptr<CAtomT> term(parseCT());
    std::unique_ptr<CAtomE2> rest(parseCE2());
    auto* node = new CAtomE(term.get(), rest.get());
    term.release();
    rest.release();
    return node;
}

// or-chain -> "or" term or-chain | nothing, read in a loop
CAtomE2* ECTAParser::parseCE2()
{
    std::vector<std::pair<Token, std::unique_ptr<CAtomT>>> links;
    // The termination test comes first because it is true for null, so current is dereferenced
    // only when a token exists. Keywords end the chain as well.
    while (!isCETerminationToken(current) && current->getType() == TT_OR) {
        const Token op = *current;
        move();
        std::unique_ptr<CAtomT> term(parseCT());
        links.emplace_back(op, std::move(term));
    }
    // For "a or b or c" the links are (or, b) and (or, c), built from the end into E2(or, b,
    // E2(or, c, null)). With no links the result is null.
    return buildChain<CAtomE2>(links);
}

// term -> comparison { "and" comparison }
CAtomT* ECTAParser::parseCT()
{
    std::unique_ptr<CAtomF> factor(parseCF());
    std::unique_ptr<CAtomT2> rest(parseCT2());
    auto* node = new CAtomT(factor.get(), rest.get());
    factor.release();
    rest.release();
    return node;
}

// and-chain -> "and" comparison and-chain | nothing, read in a loop
CAtomT2* ECTAParser::parseCT2()
{
    std::vector<std::pair<Token, std::unique_ptr<CAtomF>>> links;
    // Same shape as the or-chain, one level tighter, so in "a or b and c" the operands b and c
    // form one term.
    while (!isCETerminationToken(current) && current->getType() == TT_AND) {
        const Token op = *current;
        move();
        std::unique_ptr<CAtomF> factor(parseCF());
        links.emplace_back(op, std::move(factor));
    }
    return buildChain<CAtomT2>(links);
}

// comparison -> E [ ( "=" | "<" | ">" | "<=" | ">=" | "<>" ) E ]
CAtomF* ECTAParser::parseCF()
{
    std::unique_ptr<AtomE> left(parseE());
    // Without a comparison operator the expression stands alone as a simple test, whereas "x < 3"
    // gives a test of x against 3.
    if (!isComparison(current)) {
        auto* node = new CAtomFSimpleTest(left.get());
        left.release();
        return node;
    }
    const Token op = *current;
    move();
    std::unique_ptr<AtomE> right(parseE());
    auto* node = new CAtomFTest(op, left.get(), right.get());
    left.release();
    right.release();
    return node;
}

// factor -> identifier [ "[" indexes "]" ] | select | "(" condition ")" | number
//           | unary "(" condition ")" | binary "(" condition "," condition ")" | "not" factor
AtomF* ECTAParser::parseF()
{
    // Counts one nesting level for as long as this factor is being parsed, so deeply nested
    // parentheses, nots or subselects throw ParserException instead of exhausting the stack.
    const NestingLevel level(*this);
    if (!current)
        throw located("Unexpected end of F", 383);
    // A copy, because move deletes current and the error at the end still needs the token.
    const Token token = *current;
    switch (token.getType()) {
    case TT_IDENTIFIER:
        return parseIdentifier();
    case TT_KEYWORD: {
        // A keyword other than "select" falls through to the "Unexpected token" error.
        if (token.getValue() != "select")
            break;
        // The subselect pushes its own context, so indexed identifiers inside it use its own from
        // alias.
        std::unique_ptr<AtomSelect> select(parseSelect());
        auto* node = new AtomFSubSelect(select.get());
        select.release();
        return node;
    }
    case TT_LPAR: {
        move();
        std::unique_ptr<CAtomE> expression(parseCE());
        // Held in a unique_ptr across the next move, so the node is freed if reading the next
        // token throws.
        std::unique_ptr<AtomF> node(new AtomFSubExpression(expression.get()));
        expression.release();
        // Skips the token that should be ")" without checking it.
        move();
        return node.release();
    }
    case TT_NUMBER:
    case TT_FLOAT_NUMBER: {
        auto* node = new AtomFValue(token);
        move();
        return node;
    }
    case TT_UNARY_FUNCTION: {
        // Skips the function token and the token after it, which is expected to be "(".
        move();
        move();
        std::unique_ptr<CAtomE> argument(parseCE());
        std::unique_ptr<AtomF> node(new AtomFUnaryFunction(token, argument.get()));
        argument.release();
        move();
        return node.release();
    }
    case TT_BINARY_FUNCTION: {
        move();
        move();
        std::unique_ptr<CAtomE> first(parseCE());
        // Skips the token expected to be "," between the arguments; the move after the second
        // argument skips the closing ")".
        move();
        std::unique_ptr<CAtomE> second(parseCE());
        move();
        auto* node = new AtomFBinaryFunction(token, first.get(), second.get());
        first.release();
        second.release();
        return node;
    }
    case TT_NOT: {
        move();
        // "not not x" recurses once per "not", and each recursion adds a nesting level.
        std::unique_ptr<AtomF> factor(parseF());
        auto* node = new AtomFNot(factor.get());
        factor.release();
        return node;
    }
    default:
        break;
    }
    // Reached for a non-select keyword and for any token kind not listed. The span comes from the
    // local copy.
    throw located("Unexpected token " + token.toString(), 441, &token);
}

// identifier [ "[" condition { [ "," ] condition } "]" ]
AtomF* ECTAParser::parseIdentifier()
{
    const Token token = *current;
    move();
    // A plain identifier is looked up in the symbol table; only a following "[" makes it an
    // indexed access.
    if (!current || current->getType() != TT_LBRACKET)
        return new AtomFIdentifier(token, symbolTable);
    // Outside a select there is no from clause that could name the model.
    if (contextStack.empty())
        throw located("Indexed identifier " + token.toString() + " outside of a select statement", 453, &token);
    move();
    std::vector<std::unique_ptr<AtomEBase>> indexes;
    for (;;) {
        std::unique_ptr<CAtomE> index(parseCE());
        // Each index must parse and must be followed by some token.
        if (!index || !current)
            throw located("Error parsing indexes", 459);
        indexes.push_back(std::move(index));
        // The comma between indexes is optional. A token that is neither "," nor "]" starts the
        // next index directly, so "p[1 2]" and "p[1, 2]" both give two indexes.
        if (current->getType() == TT_COMMA) {
            move();
            if (!current)
                throw located("Error parsing indexes", 464);
        } else if (current->getType() == TT_RBRACKET) {
            break;
        }
    }
    move();
    // The top of the stack is the innermost select being parsed.
    TreeContext* context = contexts[contextStack.back()];
    std::vector<AtomEBase*> raw;
    for (auto& index : indexes)
        raw.push_back(index.get());
    // The node receives the address of this parser's models vector and a context the parser owns.
    auto* node = new AtomFIndexedIdentifier(token, raw, &models, context);
    for (auto& index : indexes)
        index.release();
    return node;
}

bool ECTAParser::isETerminationToken(Token* token)
{
    // True when there is no token, so callers can test current without checking it for null first.
    if (!token)
        return true;
    switch (token->getType()) {
    case TT_RPAR:
    case TT_COMMA:
    case TT_SEMICOLON:
    // Unlike the base parser, any keyword also ends an expression. This is how "from", "where",
    // "to" and the other clauses stop a column, a condition or a counter.
    case TT_KEYWORD:
    case TT_RBRACKET:
        return true;
    default:
        return false;
    }
}

// Conditions end at exactly the same tokens as expressions.
bool ECTAParser::isCETerminationToken(Token* token)
{
    return ECTAParser::isETerminationToken(token);
}
