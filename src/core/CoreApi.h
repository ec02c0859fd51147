// The one way in for every front end: solve a model, run a query script, run the
// self-check suite. Each call returns everything its caller shows (result code, error
// texts, figures, rows) in its outcome, owned by the call and never mixed with another
// call's. Calls may run on a worker thread; two solves of different models may run at
// once on two threads. Progress is reported through the request's callback (on the
// calling thread) and the request's cancel flag may be set from any thread.
#pragma once

#include <atomic>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ecta/values/ResultRows.h"
#include "run/Diagnostics.h"
#include "run/Figures.h"
#include "run/Options.h"
#include "run/Progress.h"

// The solver's records of a chain, which only the core's own analyses take.
struct ChainClasses;
struct MATRIX;

namespace chainwell {

// The result code of a cancelled call: not one of the translator's or solver's codes.
constexpr int kCancelled = -1;
// The result code of a solve whose request gives a value to a name that the model does
// not #define, or a value that is not a number: nothing was translated or written.
constexpr int kBadDefine = -2;
// The solver's codes that name states of the chain (SolveOutcome::absorbingState and
// closedClassStates): a transition into a state without transitions, and a chain that
// has no one steady state (more than one closed class, or a direct method that does not
// fit in memory).
constexpr int kAbsorbingStateCode = 12;
constexpr int kNotSolvedCode = 18;

// The path under which the generated files of the model at `path` lie: the path without
// the extension of its file name ("/a/b.c/x.mdl" gives "/a/b.c/x").
std::string modelStem(const std::string& path);

// What the runs of a model with its query have in common besides their own inputs: a
// sweep, a transient run, an absorption run and an export are each one of these with more.
struct RunSettings {
    // When it becomes true the run stops within a fraction of a second (a point, a product
    // or a query pass); owned by the caller, may be set from any thread.
    const std::atomic<bool>* cancel = nullptr;
    // Values of #define constants (as SolveRequest::defines); a query that follows reads
    // them as constants too.
    DefineValues defines;
    // Significant digits of the numbers the run writes (1 to 17; each request says which);
    // 0 for six.
    int precision = 0;
    // The model's numbers read and its rates kept in double precision
    // (SolveOptions::doublePrecision).
    bool doublePrecision = false;
    // Where the query's loads of a relative model name look first (the folder of the
    // query's file); the model's own folder comes next, then the working directory.
    std::vector<std::string> loadFolders;
};

struct SolveRequest {
    SolveOptions options;
    // Called on the solving thread, at most a few times a second per phase.
    ProgressCallback progress;
    // When it becomes true the work stops within a fraction of a second (a sparse LU
    // factorisation in progress ends first); owned by the caller.
    const std::atomic<bool>* cancel = nullptr;
    // Whether the solver also writes each failure as a line on standard error, as it
    // does on its own; a caller that prints the outcome's texts turns it off.
    bool echoSolverErrors = true;
    // #define constants given other values for this solve: each name with a number text
    // that takes the place of its expression, as if written in the model (the source file
    // is not changed). checkDefines tells beforehand whether the model accepts them.
    DefineValues defines;
    // Whether every absorbing state (transitions lead to it, none leave it) gets a row of
    // the chain after the others: the map gives its row, the mtx lists it with a rate-0
    // transition to itself and a pbt written for the chain holds its value. Off: the
    // files of a plain solve, where such a state has row 0.
    bool absorbingRows = false;
};

struct SolveOutcome {
    // 0, a translator code 1 to 4, a solver code 11 and up, or kCancelled.
    int code = 0;
    // The error texts of this call one by one (at most the first ten), and how many more
    // there were.
    std::vector<std::string> errors;
    std::size_t moreErrors = 0;
    // Sizes, times of each phase, method and residual, closed classes, and the files
    // written completely.
    SolveStats figures;
    // The syntax errors that the err file lists (at most ten), with their places.
    std::vector<SyntaxErrorAt> syntaxErrors;
    // Every syntax error once per place (a loop repeats its body's), with how often and
    // for which loop counters it was met, in the order first met; at most a hundred
    // places, moreErrorPlaces counts the others. What the front ends list.
    std::vector<RepeatedSyntaxError> errorPlaces;
    std::size_t moreErrorPlaces = 0;
    // Every distinct error text once, with how often it was collected.
    std::vector<std::pair<std::string, std::size_t>> errorCounts;
    std::size_t moreErrorCounts = 0;
    // The model's unparenthesised chains whose value depends on their grouping (the model
    // language groups from the right), each once, at most a hundred. They change no
    // result, file or text.
    std::vector<GroupingWarning> warnings;
    // Where the chain cannot be solved, in state coordinates: code 18 with more than one
    // closed class: one state of each (the lowest row), of the first ten by row; code 12:
    // the state without transitions that the first transition into one leads to. Empty
    // otherwise.
    std::vector<std::vector<int>> closedClassStates;
    std::vector<int> absorbingState;
    // Calendar time in whole seconds at the start and the end of the call.
    std::time_t started = 0;
    std::time_t finished = 0;

    bool ok() const { return code == 0; }
    bool cancelled() const { return code == kCancelled; }
    // The error texts as the error collector shows them ("\n" after each, at most ten,
    // then " and N more...").
    std::string errorText() const;
    // Each distinct error text once, with " (xN)" when it was collected N > 1 times
    // (distinct_summary); errorText() itself when no text was collected twice.
    std::string distinctErrorText() const;
};

// One method a solve tried as -v lists it: "METHOD, T ms[, N iterations]: solved
// (backward error E)".
std::string attemptText(const SolveAttempt& attempt);

// A #define constant of a model: its name, the text of its expression and its value.
struct ModelDefine {
    std::string name;
    std::string text;
    double value = 0;
};

// The #define constants of the model at `path`, in the order written; false (with the
// error text) when the file cannot be read.
bool readModelDefines(const std::string& path, std::vector<ModelDefine>& defines, std::string& error);

// What is wrong with giving these values to the model at `path`: "No #define NAME in the
// model" or "Not a number for NAME: \"TEXT\"", or "" when nothing is (a model that cannot
// be read is left to the solve to report).
std::string checkDefines(const std::string& path, const DefineValues& values);

// Translates the model at `path`, writes the generated files beside it and solves it.
// The texts also go to g_errorStorage, for callers that read it. A cancelled solve
// writes no pbt file and leaves no half-written file behind.
SolveOutcome solveModel(const std::string& path, const SolveRequest& request = SolveRequest());
// Translates the model at `path` and writes the generated files beside it (map, mtx, val
// and err), without solving it: the outcome is solveModel's up to the solve (no method,
// residual or classes). A pbt file of an earlier solve is removed, as a solve does.
SolveOutcome translateModel(const std::string& path, const SolveRequest& request = SolveRequest());
// Translates the model at `path`, writes the generated files beside it and goes on with
// the solve as far as its search for closed classes, for a solve that another engine
// makes: the chain is built, searched and released. The outcome is solveModel's up to
// that step (code 12 with the absorbing state; several closed classes, code 18 with one
// state of each) and no pbt file is written; on 0, `classes` holds the one closed class's
// lowest row and the transient rows (no class for a chain without rows).
SolveOutcome classifyModel(const std::string& path, const SolveRequest& request, ChainClasses& classes);

// A value that a query reads under a name it does not define itself: a #define constant
// given on the command line or varied by a sweep.
struct QueryConstant {
    std::string name;
    double value = 0;
    // An integer in the query (as an integer literal is); a double otherwise.
    bool integer = false;
};

// The constant of a number text as the user writes it: an integer literal ("3", "-2")
// within 32 bits is an integer, any other finite decimal number ("2.5", "1e-3", "3.0") a
// double. False when the text is no number.
bool parseQueryConstant(const std::string& name, const std::string& text, QueryConstant& constant);

// The constants of #define values given as texts (a sweep's or a transient run's fixed
// values), appended to `constants`; "" or "Not a number for NAME: \"TEXT\"".
std::string appendQueryConstants(const DefineValues& values, std::vector<QueryConstant>& constants);

// What keeps the constants from reaching the query unchanged ("" when nothing does): the
// query defines one of the names itself ("define NAME := ...;" would override the value
// given from outside), or a name is one that the query language has built in (pi, e).
std::string checkQueryConstants(const std::string& queryText, const std::vector<QueryConstant>& constants);

struct QueryRequest {
    // When it becomes true the query stops at the next pass of a select's loop and the
    // outcome is cancelled; owned by the caller, may be set from any thread.
    const std::atomic<bool>* cancel = nullptr;
    // Significant digits of the numbers in the texts of the result (1 to 17); 0 for the
    // six of doubleToStr. The outcome keeps it for its caller's formatting
    // (formatQueryResult and the other texts of ecta/select/ResultFormat.h take it).
    int precision = 0;
    // When not empty: a load of this model stem (the same path, however written) reads
    // the generated files of loadFiles instead, which lie elsewhere.
    std::string loadStem;
    std::string loadFiles;
    // Defined for the query as if "define NAME := VALUE;" preceded it; a query that
    // defines one of them itself fails before it runs (checkQueryConstants).
    std::vector<QueryConstant> constants;
    // Where a load of a relative model name looks, in this order, before the working
    // directory: the folder of the query's file, then that of the model being worked on.
    std::vector<std::string> loadFolders;
};

// What ended a query that did not succeed: the class of the exception that ended it,
// or how it ended without one.
enum class QueryErrorKind {
    None,                // no failure
    Refused,             // refused before it ran (checkQueryConstants): its text alone
    Cancelled,           // QueryCancelledException: the request's cancel flag
    Parser,              // ParserException: a character or token out of place
    ECTAParser,          // ECTAParserException: the grammar of a select
    InterpretParser,     // InterpretParserException: the statements around the select
    SymbolTable,         // SymbolTableException: a name never defined, or defined twice
    DerivationTree,      // DerivationTreeException: an expression that cannot be evaluated
    ECTADerivationTree,  // ECTADerivationTreeException: a select that cannot be evaluated
    ForCounter,          // ForCounterException: a loop counter's range or the step limit
    GroupingSlots,       // GroupingSlotsException
    Model,               // ModelException: a state or coordinate the model does not have
    ModelReader,         // ModelReaderException: a model's generated files
    OtherQuery,          // another exception of the query side
    System,              // a std::exception (errorClass names its type)
    Unknown,             // anything else ("unknown exception")
};

// The class name of the exception of a kind from Cancelled to OtherQuery
// ("ParserException"; "ExceptionBase" for OtherQuery); "" for the others.
const char* queryErrorKindName(QueryErrorKind kind);

struct QueryOutcome {
    bool ok = false;
    // The request's cancel flag ended the query (errorClass and errorText then tell it as
    // a QueryCancelledException "Query cancelled").
    bool cancelled = false;
    std::unique_ptr<ResultRows> rows;  // never null when ok
    std::vector<std::string> columns;
    int precision = 0;  // the request's
    // On failure: what ended it, the length-prefixed class name of the exception as the
    // reports show it ("15ParserException"; empty when it was not an exception of a
    // known kind) and its text.
    QueryErrorKind kind = QueryErrorKind::None;
    std::string errorClass;
    std::string errorText;
    // The place in the query text of the token that the failure names (its first and last
    // byte), as the exception carries it from the token; -1 when it names none.
    int errorFirst = -1;
    int errorLast = -1;
    // When a load found its model nowhere: every map file it looked for, absolute, in the
    // order tried (the request's folders, then the working directory). Empty when the
    // request named no folders.
    std::vector<std::string> loadSearch;
    // The failure is the script's own: its tokens or grammar, or a name it uses that it
    // never defines. Such a failure is the same whatever models and values it reads.
    bool scriptFault = false;

    // What follows "Error running query..." in a report: "CLASS:\n  TEXT", the text alone
    // when the query was refused before it ran, or "unknown exception".
    std::string failure() const;
    // "Looked for A, B and C" (the paths of loadSearch), or "" when it is empty.
    std::string loadSearchText() const;
};

// A failed query as a report shows it after "Error running query...": its failure and,
// on a line of its own, where its load looked when it found no model.
std::string queryFailureText(const QueryOutcome& answer);

// The folders where a query's loads look before the working directory: that of the
// query's file, then that of the model being worked on; a file without a folder gives
// ".", an empty name (standard input, a text never saved) none.
std::vector<std::string> loadFoldersFor(const std::string& queryFile, const std::string& modelFile);

// Reads the script without loading a model or evaluating anything: ok, or the failure
// (scriptFault set) that runQuery would report for its tokens and grammar whatever models
// it read. For runs that solve before they query, so that a typo is told before the work.
QueryOutcome checkQueryScript(const std::string& text);

// Runs a query script in the current directory (loads look in the request's folders
// first). A query whose rows would outgrow the
// memory the process can still obtain fails (ECTADerivationTreeException) before the
// system has to step in.
QueryOutcome runQuery(const std::string& text, const QueryRequest& request = QueryRequest());

struct SelfcheckOutcome {
    int tests = 0;
    int failures = 0;
    // False when a case threw; the report then ends with the exception's text and class.
    bool completed = false;

    bool passed() const { return completed && failures == 0; }
};

// Runs the built-in self-check suite, its report written to `report`.
SelfcheckOutcome runSelfcheck(std::ostream& report);

}  // namespace chainwell
