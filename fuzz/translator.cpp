// The model translator end to end: the input is a model source; it is translated, the
// generated files are written and the chain is solved (chainwell::solveModel). A header
// may declare at most kMaxStates states and a translation may run at most kMaxSteps
// statements and loop passes, so that no input asks for gigabytes or hours.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/CoreApi.h"
#include "solver/ErrorStorage.h"
#include "translator/translator_internal.h"

namespace {

constexpr long long kMaxStates = 100000;
constexpr long long kMaxSteps = 50000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzsupport::scratchFile("model.mdl");
    fuzzsupport::writeFile(path, data, size);
    translator::g_limits.states = kMaxStates;
    translator::g_limits.steps = kMaxSteps;
    chainwell::solveModel(path);
    g_errorStorage.clear();
    return 0;
}
