// InterpretParser: runs one query script: load statements that read solved models under
// aliases, define statements that fill the symbol table, and the final select, whose
// rows it returns. Tokens flow from one lexer through the interpreter and the parsers in
// turn; the query's control goes from the interpreter to every parser and select tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ecta/expression/SymbolTable.h"
#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/lexer/Token.h"
#include "ecta/select/AtomSelect.h"
#include "ecta/select/QueryControl.h"
#include "model/Model.h"

class InterpretParser {
public:
    // An interpreter with a control of its own: no cancel flag, no redirect, no step limit.
    InterpretParser() = default;
    // An interpreter whose loads and evaluations follow the caller's control, which must
    // outlive every go.
    explicit InterpretParser(QueryControl& control) : control(control) { }
    virtual ~InterpretParser();
    InterpretParser(const InterpretParser&) = delete;
    InterpretParser& operator=(const InterpretParser&) = delete;

    // Runs the script; returns a new list of rows owned by the caller. Every failure is
    // an exception of the ExceptionBase family, passed on unchanged, except while the
    // script is read: when its token stream has ended at a character that starts no token
    // (with more than white space left), that is a ParserException "Unexpected character
    // 'C', pos N" (bytes outside printable ASCII shown as \xNN) before anything is
    // evaluated. Models loaded by an earlier go stay loaded.
    ResultRows* go(std::string text);
    // Reads the script as go does, without loading a model or evaluating anything: throws
    // what go would throw for the script's own text (its tokens and grammar), before any
    // model is read. Failures that depend on the models or values are not looked for.
    void check(std::string text);
    // Names that every later go defines before the script's own define statements, as if
    // "define NAME := VALUE;" came first (a script that defines one of them again fails
    // with the symbol table's "already defined").
    void setConstants(std::vector<SymbolTable::Pair> values) { constants = std::move(values); }
    std::vector<std::string> getColumnNames() const { return columnNames; }

    // Releases the current token and reads the next (null at the end of the text).
    Token* move();
    // The current token; throws InterpretParserException "Unexpected NULL token" (line 79).
    Token* getCurrent();

    void parsePreamble();
    void parseVariables();

private:
    Token* current = nullptr;
    std::unique_ptr<LexicalAnalyzer> lexer;
    std::unique_ptr<SymbolTable> symbolTable;
    std::vector<std::unique_ptr<Model>> models;
    std::vector<std::string> columnNames;
    std::vector<SymbolTable::Pair> constants;
    QueryControl ownControl;  // the control of an interpreter made without one
    QueryControl& control = ownControl;
    bool loading = true;  // false while check reads the script

    std::vector<Model*> modelList() const;
    // Throws the ParserException of a token stream that ended at an unexpected character.
    void checkStreamEnd() const;
};
