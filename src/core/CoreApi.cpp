/*
 * Implements the front ends' entry points on top of the translator, the query interpreter and the
 * self-check suite. Each model call hands runModel a lambda that runs one translator stage;
 * runModel owns a fresh Run for that call and moves everything the Run collected into a
 * SolveOutcome. A query first has its constants checked against its own tokens, then runs in an
 * InterpretParser wired to a QueryControl that carries the cancel flag and the load redirection.
 * Exceptions become a QueryErrorKind through kindOf and noteFailure. The self-check runs the suite
 * and returns its counts.
 */
#include "core/CoreApi.h"
#include "core/TextFile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <typeinfo>

#include "core/BuiltChain.h"
#include "core/Pipeline.h"
#include "core/Sweep.h"
#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/script/InterpretParser.h"
#include "ecta/select/QueryControl.h"
#include "ecta/values/Exceptions.h"
#include "files/paths.h"
#include "run/Run.h"
#include "selfcheck/ECTAParserTest.h"
#include "translator/translator.h"

namespace chainwell {

// Build fails if the header's constants drift from the solver's codes, so comparisons such as
// outcome.code == SOLVER_ABSORBING keep matching what callers test with kAbsorbingStateCode.
static_assert(kAbsorbingStateCode == SOLVER_ABSORBING && kNotSolvedCode == SOLVER_NOT_SOLVED,
              "the core API names the solver's own codes");

namespace {

// One run of the pipeline, `stages(run)`, with everything it found in the outcome.
template <typename Stages>
SolveOutcome runModel(const SolveRequest& request, Stages stages)
{
    SolveOutcome outcome;
    // The Run exists only for this call, so nothing collected here can leak into another call's
    // outcome, even when two solves run on two threads.
    Run run(request.progress, request.cancel, request.echoSolverErrors);
    // The timestamps bracket only the stages, not the copying of results below.
    outcome.started = std::time(nullptr);
    const int code = stages(run);
    outcome.finished = std::time(nullptr);
    // A stage returns -1 when cancelled and -2 when a define was refused; these become kCancelled
    // and kBadDefine, and every other code passes through unchanged.
    outcome.code = code == -1 ? kCancelled : code == -2 ? kBadDefine : code;
    // publishErrors runs while the run's fields are still intact, before the moves below empty
    // them.
    run.publishErrors();
    outcome.figures = std::move(run.figures);
    outcome.syntaxErrors = std::move(run.syntaxErrors);
    outcome.errorPlaces = std::move(run.distinctErrors);
    outcome.moreErrorPlaces = run.distinctErrorsBeyond;
    outcome.errorCounts = run.errors().distinct();
    outcome.moreErrorCounts = run.errors().distinctBeyond();
    outcome.warnings = std::move(run.warnings);
    outcome.errors = run.errors().texts();
    outcome.moreErrors = run.errors().countBeyond();
    // The absorbing coordinates are copied only for code 12 with a found state; a negative index
    // leaves absorbingState empty.
    if (outcome.code == SOLVER_ABSORBING && run.absorbing.index >= 0)
        outcome.absorbingState = run.absorbing.coordinates;
    // Closed-class states are copied in the run's order, coordinates only.
    for (const StateAt& state : run.closedClassStates)
        outcome.closedClassStates.push_back(state.coordinates);
    return outcome;
}

}  // namespace

SolveOutcome solveModel(const std::string& path, const SolveRequest& request)
{
    // The lambda captures path and request by reference; runModel calls it before returning, so
    // both outlive it.
    return runModel(request, [&](Run& run) {
        return translateAndSolve(path.c_str(), request.options, request.defines, run, request.absorbingRows);
    });
}

SolveOutcome translateModel(const std::string& path, const SolveRequest& request)
{
    return runModel(request, [&](Run& run) {
        return translateToFiles(path.c_str(), request.options, request.defines, run, request.absorbingRows);
    });
}

SolveOutcome translateModel(const std::string& path, const SolveRequest& request, BuiltChain& chain)
{
    // Same as the file-writing translation, but the translator also fills the caller's chain.
    return runModel(request, [&](Run& run) {
        return translateToChain(path.c_str(), request.options, request.defines, run, request.absorbingRows, chain);
    });
}

SolveOutcome classifyModel(const std::string& path, const SolveRequest& request, ChainClasses& classes)
{
    return runModel(request, [&](Run& run) {
        return translateToClasses(path.c_str(), request.options, request.defines, run, request.absorbingRows, classes);
    });
}

std::string modelStem(const std::string& path)
{
    return path_stem(path);
}

std::string attemptText(const SolveAttempt& attempt)
{
    return attempt_text(attempt);
}

std::string SolveOutcome::errorText() const
{
    return error_summary(errors, moreErrors);
}

std::string SolveOutcome::distinctErrorText() const
{
    // For example, counts {("a",1),("b",3)} make repeated true and give distinct_summary. All
    // counts of 1 with moreErrorCounts 0 give the plain errorText().
    const bool repeated = moreErrorCounts > 0 || std::any_of(errorCounts.begin(), errorCounts.end(),
                                                             [](const auto& counted) { return counted.second > 1; });
    return repeated ? distinct_summary(errorCounts, moreErrorCounts) : errorText();
}

bool readModelDefines(const std::string& path, std::vector<ModelDefine>& defines, std::string& error)
{
    std::string source;
    // On a read failure the caller's vector is left untouched, because it is cleared only after
    // the file was read.
    if (!readText(path, source)) {
        error = "Cannot open file \"" + path + "\"";
        return false;
    }
    defines.clear();
    for (const DefineSite& site : find_defines(source))
        defines.push_back(ModelDefine{site.name, source.substr(site.begin, site.end - site.begin), site.value});
    return true;
}

std::string checkDefines(const std::string& path, const DefineValues& values)
{
    std::string source;
    // No values, or an unreadable file, give "": the solve itself reports a file it cannot open.
    if (values.empty() || !readText(path, source))
        return "";
    std::string problem;
    // Only the local copy of the source is rewritten; the problem text, if any, is the whole
    // answer.
    apply_defines(source, values, problem);
    return problem;
}

namespace {

// The class names of the kinds from Cancelled to OtherQuery, in the order of the enum.
const char* const kQueryExceptionNames[] = {
    "QueryCancelledException", "ParserException",         "ECTAParserException",         "InterpretParserException",
    "SymbolTableException",    "DerivationTreeException", "ECTADerivationTreeException", "ForCounterException",
    "GroupingSlotsException",  "ModelException",          "ModelReaderException",        "ExceptionBase",
};
// Twelve names for the twelve kinds Cancelled through OtherQuery; adding a kind in that range
// without a name stops the build.
static_assert(sizeof kQueryExceptionNames / sizeof kQueryExceptionNames[0] ==
                  static_cast<std::size_t>(QueryErrorKind::OtherQuery) -
                      static_cast<std::size_t>(QueryErrorKind::Cancelled) + 1,
              "one name for each kind of query exception");

}  // namespace

const char* queryErrorKindName(QueryErrorKind kind)
{
    // None, Refused, System and Unknown lie outside the table and give "".
    if (kind < QueryErrorKind::Cancelled || kind > QueryErrorKind::OtherQuery)
        return "";
    // The offset from Cancelled is the index: Parser, one past Cancelled, gives "ParserException".
    return kQueryExceptionNames[static_cast<std::size_t>(kind) - static_cast<std::size_t>(QueryErrorKind::Cancelled)];
}

std::string QueryOutcome::failure() const
{
    if (kind == QueryErrorKind::Refused)
        return errorText;
    // An empty class name happens, for example, when a failure was set without an exception type.
    if (kind == QueryErrorKind::Unknown || errorClass.empty())
        return "unknown exception";
    return errorClass + ":\n  " + errorText;
}

std::string queryFailureText(const QueryOutcome& answer)
{
    std::string text = answer.failure();
    // The load search goes on its own line, and only when a load found no model.
    if (!answer.loadSearch.empty())
        text += "\n" + answer.loadSearchText();
    return text;
}

std::vector<std::string> loadFoldersFor(const std::string& queryFile, const std::string& modelFile)
{
    std::vector<std::string> folders;
    for (const std::string& file : {queryFile, modelFile}) {
        // "-" and "" name no file on disk, so they add no folder.
        if (file.empty() || file == "-")
            continue;
        const std::string folder = std::filesystem::path(file).parent_path().string();
        // "q.txt" has an empty parent and gives "."; "/a/q.txt" gives "/a". The same folder may
        // appear twice.
        folders.push_back(folder.empty() ? "." : folder);
    }
    return folders;
}

std::string QueryOutcome::loadSearchText() const
{
    std::string text;
    for (std::size_t i = 0; i < loadSearch.size(); ++i) {
        // With A, B and C this builds "Looked for A, B and C"; with two entries, "Looked for A and
        // B"; with one, "Looked for A".
        text += i == 0 ? "Looked for " : i + 1 == loadSearch.size() ? " and " : ", ";
        text += loadSearch[i];
    }
    return text;
}

bool parseQueryConstant(const std::string& name, const std::string& text, QueryConstant& constant)
{
    double value = 0;
    if (!parseSweepNumber(text, value))
        return false;
    // text is not empty once parseSweepNumber accepts it; a leading sign is skipped before the
    // digit test.
    const std::size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    constant.name = name;
    constant.value = value;
    // "-2" is an integer. "3.0" is a double because of the '.', and "99999999999" is a double
    // because it exceeds INT_MAX. A lone sign never reaches here as an integer, because digits <
    // size requires a digit.
    constant.integer = digits < text.size() && text.find_first_not_of("0123456789", digits) == std::string::npos &&
                       value >= double(INT_MIN) && value <= double(INT_MAX);
    return true;
}

std::string appendQueryConstants(const DefineValues& values, std::vector<QueryConstant>& constants)
{
    for (const auto& value : values) {
        QueryConstant constant;
        // Stops at the first bad value; constants appended before it stay in `constants`.
        if (!parseQueryConstant(value.first, value.second, constant))
            return "Not a number for " + value.first + ": \"" + value.second + "\"";
        constants.push_back(constant);
    }
    return "";
}

std::string checkQueryConstants(const std::string& queryText, const std::vector<QueryConstant>& constants)
{
    if (constants.empty())
        return "";
    for (const QueryConstant& constant : constants)
        if (constant.name == "pi" || constant.name == "e")
            return "\"" + constant.name + "\" is built into the query language and cannot be given a value";
    // "define NAME" in the token stream before the select, which is the last statement
    // read (what follows its end is never looked at); the stream ends at a character that
    // starts no token, which the query run itself reports.
    LexicalAnalyzer lexer(queryText);
    bool afterDefine = false;
    for (;;) {
        // Each token is owned here and freed every pass; a null token means the stream ended.
        std::unique_ptr<Token> token(lexer.getToken());
        if (!token || (token->getType() == TT_KEYWORD && token->getValue() == "select"))
            return "";
        if (afterDefine && token->getType() == TT_IDENTIFIER)
            for (const QueryConstant& constant : constants)
                if (constant.name == token->getValue())
                    return "The query defines " + constant.name +
                           " itself, which would override the value given to it; remove \"define " + constant.name +
                           "\" from the query";
        // Only the token right after "define" is compared, so a later use of the same name is not
        // a redefinition.
        afterDefine = token->getType() == TT_KEYWORD && token->getValue() == "define";
    }
}

namespace {

// The kind of a query exception, from its class (the most derived that has a kind).
QueryErrorKind kindOf(const ExceptionBase& e)
{
    using K = QueryErrorKind;
    // The first matching test wins, so each kind is tested before any class it shares a base with.
    // An exception matching none of them is OtherQuery.
    if (dynamic_cast<const ECTAParserException*>(&e))
        return K::ECTAParser;
    if (dynamic_cast<const ParserException*>(&e))
        return K::Parser;
    if (dynamic_cast<const ECTADerivationTreeException*>(&e))
        return K::ECTADerivationTree;
    if (dynamic_cast<const DerivationTreeException*>(&e))
        return K::DerivationTree;
    if (dynamic_cast<const InterpretParserException*>(&e))
        return K::InterpretParser;
    if (dynamic_cast<const SymbolTableException*>(&e))
        return K::SymbolTable;
    if (dynamic_cast<const ForCounterException*>(&e))
        return K::ForCounter;
    if (dynamic_cast<const GroupingSlotsException*>(&e))
        return K::GroupingSlots;
    if (dynamic_cast<const ModelException*>(&e))
        return K::Model;
    if (dynamic_cast<const ModelReaderException*>(&e))
        return K::ModelReader;
    if (dynamic_cast<const QueryCancelledException*>(&e))
        return K::Cancelled;
    return K::OtherQuery;
}

// The outcome's failure fields from a query exception.
void noteFailure(const ExceptionBase& e, QueryOutcome& outcome)
{
    outcome.kind = kindOf(e);
    outcome.errorClass = typeid(e).name();
    outcome.errorText = e.toString();
    outcome.errorFirst = e.getFirst();
    outcome.errorLast = e.getLast();
    // These four kinds depend only on the script text, not on the models or values it reads.
    outcome.scriptFault = outcome.kind == QueryErrorKind::Parser || outcome.kind == QueryErrorKind::ECTAParser ||
                          outcome.kind == QueryErrorKind::InterpretParser ||
                          outcome.kind == QueryErrorKind::SymbolTable;
}

}  // namespace

QueryOutcome checkQueryScript(const std::string& text)
{
    QueryOutcome outcome;
    try {
        InterpretParser interpreter;
        interpreter.check(text);
        outcome.ok = true;
    } catch (const ExceptionBase& e) {
        // Only the faults of the text count here (no name is defined while it is read):
        // anything else is left to the run.
        const QueryErrorKind kind = kindOf(e);
        // A SymbolTable failure is not reported here, because names defined at run time are
        // unknown while checking.
        if (kind != QueryErrorKind::Parser && kind != QueryErrorKind::ECTAParser &&
            kind != QueryErrorKind::InterpretParser) {
            outcome.ok = true;
            return outcome;
        }
        noteFailure(e, outcome);
    } catch (const std::exception&) {
        // A standard exception while checking is left for runQuery to report.
        outcome.ok = true;
    }
    return outcome;
}

QueryOutcome runQuery(const std::string& text, const QueryRequest& request)
{
    QueryOutcome outcome;
    // The precision is copied even on failure, so callers can format whatever they show.
    outcome.precision = request.precision;
    QueryControl control;
    control.setCancelFlag(request.cancel);
    control.redirectLoad(request.loadStem, request.loadFiles);
    control.setLoadFolders(request.loadFolders);
    // Constants are checked before any parsing. A refusal leaves ok false, rows null and
    // errorFirst at -1.
    outcome.errorText = checkQueryConstants(text, request.constants);
    if (!outcome.errorText.empty()) {
        outcome.kind = QueryErrorKind::Refused;
        return outcome;
    }
    try {
        InterpretParser interpreter(control);
        std::vector<SymbolTable::Pair> constants;
        for (const QueryConstant& constant : request.constants)
            constants.emplace_back(constant.name,
                                   constant.integer ? Variant(int(constant.value)) : Variant(constant.value));
        interpreter.setConstants(std::move(constants));
        std::unique_ptr<ResultRows> rows(interpreter.go(text));
        // A null result is replaced by an empty ResultRows, which keeps rows non-null whenever ok
        // is true.
        if (!rows)
            rows.reset(new ResultRows);
        outcome.columns = interpreter.getColumnNames();
        outcome.rows = std::move(rows);
        outcome.ok = true;
    } catch (const QueryCancelledException& e) {
        outcome.cancelled = true;
        outcome.kind = QueryErrorKind::Cancelled;
        outcome.errorClass = typeid(e).name();
        outcome.errorText = e.toString();
    } catch (const ModelReaderException& e) {
        noteFailure(e, outcome);
        // A map file found nowhere (a missing pbt or val beside a map that was found has
        // its own path in the text).
        if (e.noMap())
            outcome.loadSearch = control.lastLoadSearch();
    } catch (const ExceptionBase& e) {
        noteFailure(e, outcome);
    } catch (const std::exception& e) {
        // Standard exceptions, including allocation failures, are System; their what() text
        // becomes errorText.
        outcome.kind = QueryErrorKind::System;
        outcome.errorClass = typeid(e).name();
        outcome.errorText = e.what();
    } catch (...) {
        // Anything else leaves errorClass empty, so failure() reports "unknown exception".
        outcome.kind = QueryErrorKind::Unknown;
    }
    return outcome;
}

SelfcheckOutcome runSelfcheck(std::ostream& report)
{
    SelfcheckOutcome outcome;
    ECTAParserTest suite(report);
    try {
        suite.start();
        outcome.completed = true;
    } catch (const ExceptionBase& e) {
        // The suite stops at the case that threw, without a summary line.
        report << e.toString() << std::endl << typeid(e).name() << std::endl;
    } catch (const std::exception& e) {
        report << e.what() << std::endl << typeid(e).name() << std::endl;
    }
    // The counts are read after the try, so a suite that threw still reports the cases run so far,
    // with completed left false.
    outcome.tests = suite.getTestCount();
    outcome.failures = suite.getFailCount();
    return outcome;
}

}  // namespace chainwell
