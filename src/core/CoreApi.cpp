#include "core/CoreApi.h"
#include "core/TextFile.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string_view>
#include <typeinfo>

#include "ecta/script/InterpretParser.h"
#include "ecta/select/QueryControl.h"
#include "ecta/values/Exceptions.h"
#include "io/NumberReader.h"
#include "model/ModelReader.h"
#include "selfcheck/ECTAParserTest.h"
#include "solver/ErrorStorage.h"
#include "translator/translator.h"

namespace chainwell {

namespace {

// Installs the request's progress callback and cancel flag on this thread for one call
// and takes them away again, whatever the call ends with.
class RunScope {
public:
    explicit RunScope(const SolveRequest& request)
    {
        setProgressCallback(request.progress);
        setCancelFlag(request.cancel);
        setSolverErrorEcho(request.echoSolverErrors);
    }
    ~RunScope()
    {
        setProgressCallback(nullptr);
        setCancelFlag(nullptr);
        setSolverErrorEcho(true);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

// The coordinates of the state with the given index (first coordinate fastest).
std::vector<int> coordinates(long long index, const std::vector<int>& dims)
{
    std::vector<int> c;
    for (int size : dims) {
        c.push_back(static_cast<int>(index % size));
        index /= size;
    }
    return c;
}

// The sizes in the header of the map file at `path` and, for each of `rows` (0-based
// chain rows, ascending), the index of its state. False when the file is not such a map.
bool readMap(const std::string& path, const std::vector<int32_t>& rows, std::vector<int>& dims,
             std::vector<long long>& states)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    NumberReader in(file);
    bool ok = true;
    try {
        ModelReader().extractDimensions(in.headerLine(), dims);
        for (const int size : dims)
            ok = ok && size > 0;
        std::string_view word;
        for (long long index = 0; ok && states.size() < rows.size() && in.next(word) == WordStatus::Ok; ++index) {
            int64_t row = 0;
            ok = parseInteger(word, row) == NumberStatus::Ok;
            if (ok && row - 1 == rows[states.size()])
                states.push_back(index);
        }
    } catch (const ExceptionBase&) {
        ok = false;
    }
    std::fclose(file);
    return ok && states.size() == rows.size();
}

// Fills the outcome's coordinates of where the chain failed.
void locateFailure(const std::string& modelPath, SolveOutcome& outcome)
{
    const SolveStats& figures = outcome.figures;
    const bool classes = outcome.code == SOLVER_NOT_SOLVED && figures.closedClasses > 1;
    const bool absorbing = outcome.code == SOLVER_ABSORBING && figures.absorbingState >= 0;
    if (!classes && !absorbing)
        return;
    std::vector<int> dims;
    std::vector<long long> states;
    if (!readMap(path_stem(modelPath) + ".map", classes ? figures.closedClassRows : std::vector<int32_t>(), dims,
                 states))
        return;
    if (absorbing)
        outcome.absorbingState = coordinates(figures.absorbingState, dims);
    for (const long long state : states)
        outcome.closedClassStates.push_back(coordinates(state, dims));
}

}  // namespace

SolveOutcome solveModel(const std::string& path, const SolveRequest& request)
{
    SolveOutcome outcome;
    ErrorCapture errors;
    {
        RunScope scope(request);
        outcome.started = std::time(nullptr);
        const int code = ts_mg(path.c_str(), request.options, request.defines);
        outcome.finished = std::time(nullptr);
        outcome.code = code == -1 ? kCancelled : code == -2 ? kBadDefine : code;
    }
    outcome.figures = solveStats();
    outcome.warnings = outcome.figures.warnings;
    outcome.errorText = errors.storage().get();
    outcome.errors = errors.storage().texts();
    locateFailure(path, outcome);
    return outcome;
}

bool readModelDefines(const std::string& path, std::vector<ModelDefine>& defines, std::string& error)
{
    std::string source;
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
    if (values.empty() || !readText(path, source))
        return "";
    std::string problem;
    apply_defines(source, values, problem);
    return problem;
}

std::string QueryOutcome::failure() const
{
    if (errorClass.empty())
        return "unknown exception";
    return errorClass + ":\n  " + errorText;
}

QueryOutcome runQuery(const std::string& text, const QueryRequest& request)
{
    QueryOutcome outcome;
    outcome.precision = request.precision;
    const querycontrol::CancelScope cancel(request.cancel);
    const querycontrol::LoadRedirectScope redirect(request.loadStem, request.loadFiles);
    try {
        InterpretParser interpreter;
        std::unique_ptr<ResultRows> rows(interpreter.go(text));
        if (!rows)
            rows.reset(new ResultRows);
        outcome.columns = interpreter.getColumnNames();
        outcome.rows = std::move(rows);
        outcome.ok = true;
    } catch (const QueryCancelledException& e) {
        outcome.cancelled = true;
        outcome.errorClass = typeid(e).name();
        outcome.errorText = e.toString();
    } catch (const ExceptionBase& e) {
        outcome.errorClass = typeid(e).name();
        outcome.errorText = e.toString();
    } catch (const std::exception& e) {
        outcome.errorClass = typeid(e).name();
        outcome.errorText = e.what();
    } catch (...) {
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
    outcome.tests = suite.getTestCount();
    outcome.failures = suite.getFailCount();
    return outcome;
}

}  // namespace chainwell
