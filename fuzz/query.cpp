// The query script interpreter against three small solved models in the scratch
// directory, "buf" (one dimension), "grid" (two) and "tri" (two, with a chain of four of
// its twenty states): the input is a script, run in that directory, and its rows are
// formatted in the three result forms. The script runs a second time without the chain
// walk, and the two runs must give the same rows to the bit, or the same exception (a run
// that used up its steps is not compared: the walk takes fewer). The check that reads the
// script without models must report a fault of its text exactly when the run meets one,
// and must not refuse a script that runs. Loop counters may take at most
// kMaxSteps steps in all, so that no input loops for hours, and inputs nested deeper than
// kMaxQueryNesting are skipped (see FuzzSupport.h). Failures of the query side are
// ExceptionBase exceptions; anything else thrown ends the run as a finding.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "FuzzSupport.h"
#include "core/CoreApi.h"
#include "ecta/format/ResultFormat.h"
#include "ecta/script/InterpretParser.h"
#include "ecta/select/QueryControl.h"
#include "ecta/values/Exceptions.h"
#include "run/ErrorStorage.h"

namespace {

constexpr long long kMaxSteps = 20000;

const char* const kModels[][2] = {
    {"buf", "module buf[20];\n"
            "#define lambda 0.9\n"
            "#define mu 1.0\n"
            "for (i; 0; 18) { [i] -> lambda [i+1]; [i+1] -> mu [i]; }\n"
            "for (i; 0; 19) { [i] = i % 4; }\n"},
    {"grid", "module grid[4, 3];\n"
             "for (i; 0; 3) { for (j; 0; 2) {\n"
             "  [i, j] -> 1.5 [(i+1) % 4, j];\n"
             "  [i, j] -> 0.5 [i, (j+1) % 3];\n"
             "  [i, j] = 10*i + j;\n"
             "} }\n"},
    {"tri", "module tri[5, 4];\n"
            "for (i; 0; 2) { [i, 0] -> 1 [i+1, 0]; [i+1, 0] -> 2 [i, 0]; }\n"
            "for (i; 0; 3) { [i, 0] = i + 1; }\n"
            "[4, 3] = 9;\n"},
};

// Translates and solves the models once; the fuzzer is of no use without them.
void makeModels()
{
    for (const auto& model : kModels) {
        const std::string path = fuzzsupport::scratchFile(std::string(model[0]) + ".mdl");
        fuzzsupport::writeFile(path, model[1]);
        const chainwell::SolveOutcome outcome = chainwell::solveModel(path);
        if (!outcome.ok()) {
            std::fprintf(stderr, "chainwell fuzz: model %s not solved (%d): %s\n", model[0], outcome.code,
                         outcome.errorText().c_str());
            std::abort();
        }
    }
    g_errorStorage.clear();
}

// Runs in the scratch directory while it lives (the fuzzer's own paths stay relative to
// the directory it was started in).
class InScratchDir {
public:
    InScratchDir() : previous(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (previous < 0 || chdir(fuzzsupport::scratchDir().c_str()) != 0)
            std::abort();
    }
    ~InScratchDir()
    {
        if (fchdir(previous) != 0)
            std::abort();
        close(previous);
    }
    InScratchDir(const InScratchDir&) = delete;
    InScratchDir& operator=(const InScratchDir&) = delete;

private:
    int previous;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    makeModels();
    return 0;
}

namespace {

// One run of the script: its columns and rows to the bit, or its exception; empty when it
// used up its steps. `parseFault` is set when it failed for its text (a ParserException
// or an InterpretParserException).
std::string run(const std::string& text, bool walk, bool& parseFault)
{
    parseFault = false;
    QueryControl control;
    control.setStepLimit(kMaxSteps);
    control.setChainWalk(walk);
    std::string result;
    try {
        InterpretParser interpreter(control);
        std::unique_ptr<ResultRows> rows(interpreter.go(text));
        const std::vector<std::string> columns = interpreter.getColumnNames();
        formatQueryResult(columns, rows.get());
        formatQueryResultAsCVS(columns, rows.get());
        formatQueryResultAsGnuPlot(columns, rows.get());
        result = "columns: ";
        for (const std::string& name : columns)
            result += name + " ";
        for (const std::vector<Variant>& row : *rows) {
            result += "\n";
            for (const Variant& value : row) {
                const double number = value.getDouble();
                std::uint64_t bits = 0;
                std::memcpy(&bits, &number, sizeof bits);
                result += value.getType() == VT_INT ? "i" + std::to_string(value.getInt()) : "d" + std::to_string(bits);
                result += " ";
            }
        }
    } catch (const ForCounterException& e) {
        if (control.remainingSteps() == 0)
            return std::string();
        result = "ForCounterException " + e.toString();
    } catch (const ExceptionBase& e) {
        result = std::string(typeid(e).name()) + " " + e.toString();
        parseFault = dynamic_cast<const ParserException*>(&e) || dynamic_cast<const InterpretParserException*>(&e);
    }
    return result;
}

// The script read without models: "" when its text shows no fault, else the exception as
// run gives it.
std::string check(const std::string& text)
{
    const chainwell::QueryOutcome outcome = chainwell::checkQueryScript(text);
    return outcome.ok ? std::string() : outcome.errorClass + " " + outcome.errorText;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (fuzzsupport::parenthesisDepth(text) > fuzzsupport::kMaxQueryNesting)
        return 0;
    InScratchDir here;
    bool parseFault = false;
    const std::string walked = run(text, true, parseFault);
    // The check before the work (a sweep's) tells a fault of the text exactly when the run
    // meets one, with the same exception, and never refuses a script that runs.
    const std::string checked = check(text);
    if (parseFault ? checked != walked : !checked.empty() && walked.rfind("columns:", 0) == 0) {
        std::fprintf(stderr, "chainwell fuzz: the check before the run disagrees with it\n%s\n----\n%s\n",
                     checked.c_str(), walked.c_str());
        std::abort();
    }
    bool ignored = false;
    const std::string everyCombination = run(text, false, ignored);
    if (!walked.empty() && !everyCombination.empty() && walked != everyCombination) {
        std::fprintf(stderr, "chainwell fuzz: the chain walk changed the result\n%s\n----\n%s\n", walked.c_str(),
                     everyCombination.c_str());
        std::abort();
    }
    return 0;
}
