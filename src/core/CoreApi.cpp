#include "core/CoreApi.h"

#include <exception>
#include <new>
#include <typeinfo>

#include "ecta/expression/Exceptions.h"
#include "ecta/select/InterpretParser.h"
#include "ecta/select/QueryControl.h"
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

}  // namespace

SolveOutcome solveModel(const std::string& path, const SolveRequest& request)
{
    SolveOutcome outcome;
    ErrorCapture errors;
    {
        RunScope scope(request);
        outcome.started = std::time(nullptr);
        const int code = ts_mg(path.c_str(), request.options);
        outcome.finished = std::time(nullptr);
        outcome.code = code == -1 ? kCancelled : code;
    }
    outcome.figures = solveStats();
    outcome.errorText = errors.storage().get();
    outcome.errors = errors.storage().texts();
    return outcome;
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
    const querycontrol::CancelScope cancel(request.cancel);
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
