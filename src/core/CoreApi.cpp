#include "core/CoreApi.h"
#include "core/TextFile.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string_view>
#include <typeinfo>

#include "core/Pipeline.h"
#include "ecta/script/InterpretParser.h"
#include "ecta/select/QueryControl.h"
#include "ecta/values/Exceptions.h"
#include "run/Run.h"
#include "selfcheck/ECTAParserTest.h"
#include "translator/translator.h"

namespace chainwell {

SolveOutcome solveModel(const std::string& path, const SolveRequest& request)
{
    SolveOutcome outcome;
    Run run(request.progress, request.cancel, request.echoSolverErrors);
    outcome.started = std::time(nullptr);
    const int code = runPipeline(path.c_str(), true, request.options, request.defines, run);
    outcome.finished = std::time(nullptr);
    outcome.code = code == -1 ? kCancelled : code == -2 ? kBadDefine : code;
    run.publishErrors();
    outcome.figures = std::move(run.figures);
    outcome.syntaxErrors = std::move(run.syntaxErrors);
    outcome.warnings = std::move(run.warnings);
    outcome.errors = run.errors().texts();
    outcome.moreErrors = run.errors().countBeyond();
    if (outcome.code == SOLVER_ABSORBING && run.absorbing.index >= 0)
        outcome.absorbingState = run.absorbing.coordinates;
    for (const StateAt& state : run.closedClassStates)
        outcome.closedClassStates.push_back(state.coordinates);
    return outcome;
}

std::string SolveOutcome::errorText() const
{
    return error_summary(errors, moreErrors);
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
    QueryControl control;
    control.setCancelFlag(request.cancel);
    control.redirectLoad(request.loadStem, request.loadFiles);
    try {
        InterpretParser interpreter(control);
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
        outcome.errorFirst = e.getFirst();
        outcome.errorLast = e.getLast();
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
