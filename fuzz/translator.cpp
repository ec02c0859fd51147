// The model translator end to end: the input is a model source; it is translated, the
// generated files are written and the chain is solved (chainwell::solveModel). A header
// may declare at most kMaxStates states and a translation may run at most kMaxSteps
// statements and loop passes, so that no input asks for gigabytes or hours.
//
// Before that the source is translated twice, reading every statement on every pass and
// with the statements of loops compiled; the two must leave the same code, texts, files
// and warnings, or the target aborts.
//
// An input of an odd number of bytes is read in double precision throughout
// (SolveOptions::doublePrecision), one of an even number as the model language reads it:
// a mutation that adds or drops a byte tries the same model both ways.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "core/CoreApi.h"
#include "core/Pipeline.h"
#include "run/Run.h"
#include "translator/translator.h"
#include "translator/translator_internal.h"

namespace {

constexpr long long kMaxStates = 100000;
constexpr long long kMaxSteps = 50000;

const char* const kGenerated[] = {".err", ".map", ".mtx", ".val", ".pbt"};

void removeGenerated(const std::string& path)
{
    for (const char* ext : kGenerated)
        std::remove((path.substr(0, path.size() - 4) + ext).c_str());
}

// Everything one translation leaves, as one text; the generated files are removed
// before and after.
std::string translationRecord(const std::string& path, bool compiled, const SolveOptions& options)
{
    removeGenerated(path);
    Run run;
    run.limits.states = kMaxStates;
    run.limits.steps = kMaxSteps;
    run.limits.compiledStatements = compiled;
    const int code = chainwell::translateToFiles(path.c_str(), options, DefineValues(), run);
    std::string record = std::to_string(code) + "\n" + run.errors().get();
    for (const char* ext : kGenerated) {
        std::ifstream in(path.substr(0, path.size() - 4) + ext, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        record += std::string("\n--- ") + ext + (in ? "\n" + text.str() : " (none)");
    }
    removeGenerated(path);
    for (const GroupingWarning& w : run.warnings)
        record += "\n" + std::to_string(w.row) + ":" + std::to_string(w.col) + " " + w.message();
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzsupport::scratchFile("model.mdl");
    fuzzsupport::writeFile(path, data, size);
    SolveOptions options;
    options.doublePrecision = size % 2 == 1;
    const std::string read = translationRecord(path, false, options);
    const std::string compiled = translationRecord(path, true, options);
    if (read != compiled) {
        std::fprintf(stderr, "Compiled statements differ from reading.\n--- read:\n%s\n--- compiled:\n%s\n",
                     read.c_str(), compiled.c_str());
        std::abort();
    }
    Run run;
    run.limits.states = kMaxStates;
    run.limits.steps = kMaxSteps;
    chainwell::translateAndSolve(path.c_str(), options, DefineValues(), run);
    return 0;
}
