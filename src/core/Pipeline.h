// The one path of a solve, in stages: translate the model, write the generated files (the
// chain is built in the same walk that writes the mtx file), then, as far as the caller
// needs, hand the chain over, solve it and write the pbt file, or search it for closed
// classes. Every stage reports to the run it is given.
#pragma once

#include "solver/solver.h"
#include "translator/translator.h"

class Run;

namespace chainwell {

struct BuiltChain;

// Each of these translates the model at `path` (with the #define values given, if any),
// writes the generated files beside it and goes on as its name says. The code is 0, a
// translator code 1 to 4, a solver code 11 and up, TR_CANCELLED (-1) or TR_BAD_DEFINE
// (-2); the texts, diagnostics and figures are the run's. A cancelled run leaves no
// half-written file and no pbt file. With `absorbingRows` every absorbing state gets a row
// after the others (number_rows), so that a distribution written for the chain can hold
// its probability; a solve of such a chain then finds one closed class per absorbing
// state.

// No further than the files.
int translateToFiles(const char* path, const SolveOptions& options, const DefineValues& values, Run& run,
                     bool absorbingRows = false);
// Solves the chain (handed to the solver in memory) and writes the pbt file.
int translateAndSolve(const char* path, const SolveOptions& options, const DefineValues& values, Run& run,
                      bool absorbingRows = false);
// Hands over the chain as the solver would receive it instead of solving it, beside
// complete map and val files: 0 then, or a solver code (out of memory, an absorbing
// state).
int translateToChain(const char* path, const SolveOptions& options, const DefineValues& values, Run& run,
                     bool absorbingRows, BuiltChain& chain);
// Goes with the solve as far as its search for closed classes: the chain is built,
// searched as the solver searches it before any method, and released. 0 with the classes
// in `classes` (one, or none for a chain without rows), or the solve's code and figures of
// that step (code 12, several closed classes as code 18 with their states named). No pbt
// file is written.
int translateToClasses(const char* path, const SolveOptions& options, const DefineValues& values, Run& run,
                       bool absorbingRows, ChainClasses& classes);

}  // namespace chainwell

// The driver's entry points, each one run of the pipeline whose texts go to
// g_errorStorage at its end. ts_mg translates and, if that succeeded, solves the chain
// (handed to the solver in memory; the mtx file is written all the same); t_mg only
// translates. Result codes as translateAndSolve's.
int ts_mg(const char* path);
int ts_mg(const char* path, const SolveOptions& options);
// The same with the expressions of some #define constants replaced by other number texts:
// the generated files (the err file's listing too) are those of the model with these
// texts written in it; the source file is not changed. A name that the model does not
// define, or a text that is not a number, is TR_BAD_DEFINE (-2, reported; nothing is
// written).
int ts_mg(const char* path, const SolveOptions& options, const DefineValues& values);
int t_mg(const char* path);
