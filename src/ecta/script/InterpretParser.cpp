// InterpretParser: the load, define and select phases of a query script. The line numbers
// given to InterpretParserException are fixed parts of the messages users see.
#include "ecta/script/InterpretParser.h"

#include <cstdio>

#include "ecta/parsing/ECTAParser.h"
#include "ecta/values/Exceptions.h"
#include "ecta/values/StringUtils.h"
#include "model/ModelReader.h"

namespace {

// Source name given with every InterpretParserException thrown through unexpected or getCurrent.
const char* const kSource = "ecta/InterpretParser";

bool isKeyword(const Token* token, const char* word)
{
    return token && token->getType() == TT_KEYWORD && token->getValue() == word;
}

// Error for a misplaced token in the preamble or the definitions, with the site's fixed number and
// the token's span; a missing token shows as " NULL ".
InterpretParserException unexpected(const Token* token, int line)
{
    return spanning(
        InterpretParserException("Unexpected preamble token " + (token ? token->toString() : std::string(" NULL ")),
                                 kSource, line),
        token);
}

}  // namespace

InterpretParser::~InterpretParser()
{
    delete current;
}

// Runs a whole script in order. The preamble loads the models, a fresh symbol table gets the
// constants, the definitions are evaluated into it, and then the select is parsed and evaluated.
// Any token left from an earlier run is freed first.
ResultRows* InterpretParser::go(std::string text)
{
    delete current;
    current = nullptr;
    lexer = std::make_unique<LexicalAnalyzer>(std::move(text));
    // The parser owns what the tree's model lookups share: it outlives the evaluation.
    std::unique_ptr<ECTAParser> parser;
    std::unique_ptr<AtomSelect> tree;
    try {
        parsePreamble();
        // Made anew on each run, so definitions from an earlier script are not kept; only the
        // constants carry over.
        symbolTable = std::make_unique<SymbolTable>();
        for (const SymbolTable::Pair& constant : constants)
            symbolTable->addSymbol(constant.name, constant.value);
        parseVariables();
        parser = std::make_unique<ECTAParser>(lexer.get(), symbolTable.get(), modelList(), control);
        tree.reset(parser->parse());
    } catch (...) {
        // Whatever the parsers made of a stream that ended early, the character it ended
        // at is the error.
        checkStreamEnd();
        throw;
    }
    // Even a successful parse fails when the lexer stopped early at a character it could not read.
    checkStreamEnd();
    columnNames = tree->getColumnNames();
    // Evaluated while the parser is still alive, as the tree's model lookups need. The tree is
    // freed before the parser goes away.
    std::unique_ptr<ResultRows> rows(tree->evaluate());
    tree.reset();
    return rows.release();
}

// Parses a script without running it: with loading off, no model files are read and no definition
// is evaluated.
void InterpretParser::check(std::string text)
{
    delete current;
    current = nullptr;
    lexer = std::make_unique<LexicalAnalyzer>(std::move(text));
    loading = false;
    try {
        parsePreamble();
        symbolTable = std::make_unique<SymbolTable>();
        parseVariables();
        ECTAParser parser(lexer.get(), symbolTable.get(), modelList(), control);
        std::unique_ptr<AtomSelect> tree(parser.parse());
    } catch (...) {
        // loading is restored on both paths before checkStreamEnd, which may itself throw.
        loading = true;
        checkStreamEnd();
        throw;
    }
    loading = true;
    checkStreamEnd();
}

void InterpretParser::checkStreamEnd() const
{
    // A negative position means the lexer did not stop early.
    const int at = lexer->stoppedAt();
    if (at < 0)
        return;
    if (lexer->stoppedInComment()) {
        ParserException open("Unterminated comment '/*', pos " + StringUtils::intToStr(at));
        open.setSpan(at, at + 1);
        throw open;
    }
    const unsigned char c = static_cast<unsigned char>(lexer->getText()[static_cast<std::size_t>(at)]);
    std::string shown(1, static_cast<char>(c));
    // Spaces, control characters and bytes from 0x7F up are shown in hex, so a tab appears as
    // \x09.
    if (c <= 0x20 || c >= 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        shown = hex;
    }
    ParserException unexpected("Unexpected character '" + shown + "', pos " + StringUtils::intToStr(at));
    unexpected.setSpan(at, at);
    throw unexpected;
}

Token* InterpretParser::move()
{
    delete current;
    current = nullptr;
    current = lexer->getToken();
    return current;
}

Token* InterpretParser::getCurrent()
{
    if (!current)
        throw InterpretParserException("Unexpected NULL token", kSource, 79);
    return current;
}

// preamble -> { "load" string "as" identifier }, ending before "define" or "select"
void InterpretParser::parsePreamble()
{
    // Reads the first token of the script.
    move();
    for (;;) {
        if (isKeyword(current, "select") || isKeyword(current, "define")) {
            // Gives the token back to the lexer, so the next phase reads it again with its own
            // move. current still holds a copy, which the next move deletes.
            lexer->ungetToken();
            return;
        }
        if (!isKeyword(current, "load"))
            throw unexpected(current, 40);
        move();
        if (!current || current->getType() != TT_STRING)
            throw unexpected(current, 49);
        const std::string name = current->getValue();
        move();
        if (!isKeyword(current, "as"))
            throw unexpected(current, 54);
        move();
        if (!current || current->getType() != TT_IDENTIFIER)
            throw unexpected(current, 63);
        const std::string alias = current->getValue();
        move();
        // During check the load statement is parsed, but no file is read.
        if (!loading)
            continue;
        ModelReader reader;
        const std::string stem = control.loadStem(name);
        // The three files share the stem returned by control: a stem s gives s.map, s.pbt and
        // s.val.
        std::unique_ptr<Model> model(reader.read(alias, stem + ".map", stem + ".pbt", stem + ".val"));
        models.push_back(std::move(model));
    }
}

// definitions -> { "define" identifier ":=" condition ";" }, ending before "select"
void InterpretParser::parseVariables()
{
    move();
    while (current) {
        if (isKeyword(current, "select")) {
            lexer->ungetToken();
            return;
        }
        if (!isKeyword(current, "define")) {
            // A stray token: give it back, so that the select parser reports it instead
            // of silently skipping it.
            lexer->ungetToken();
            return;
        }
        move();
        Token* token = getCurrent();
        if (token->getType() != TT_IDENTIFIER)
            throw unexpected(token, 109);
        const std::string name = token->getValue();
        move();
        token = getCurrent();
        if (token->getType() != TT_ASSIGNMENT)
            throw unexpected(token, 118);
        // The expression parser reads the expression's first token itself. At the end of
        // the text there is nothing to give back.
        if (move())
            lexer->ungetToken();

        ECTAParser parser(lexer.get(), symbolTable.get(), modelList(), control);
        // The condition ends at the first termination token, normally ";".
        std::unique_ptr<CAtomE> tree(parser.parseCE());
        // This object takes over the parser's current token, the one after the condition, after
        // freeing its own. From then on this object deletes that token, and the ECTAParser, which
        // forgets it, does not.
        delete current;
        current = nullptr;
        parser.synchronizeCurrent(&current);
        if (!tree)
            throw InterpretParserException("Null parseCE result", kSource, 126);
        // Only a run evaluates the definition and stores the value under name, where later
        // definitions and the select can read it.
        if (loading)
            symbolTable->addSymbol(name, tree->evaluate());
        tree.reset();
        token = getCurrent();
        if (token->getType() != TT_SEMICOLON)
            throw unexpected(token, 136);
        move();
    }
}

// Borrowed pointers; the models stay owned by this object.
std::vector<Model*> InterpretParser::modelList() const
{
    std::vector<Model*> list;
    list.reserve(models.size());
    for (const auto& model : models)
        list.push_back(model.get());
    return list;
}
