// The solver's reading of an mtx file: the rows go into the chain record through the
// same ChainBuilder as a translation handed over in memory, and the file's faults
// become the solver's codes.
#include "solver/mtx_reader.h"

#include <new>
#include <optional>
#include <string>

#include "files/mtx_file.h"
#include "run/Run.h"
#include "solver/codes.h"

namespace {

// Builds the chain of m from the rows read.
class ChainRows : public MtxRows {
public:
    ChainRows(MATRIX& m, Run& run) : m(m), run(run) { }

    bool header(const std::string& name, int64_t rows) override
    {
        m.name = name;
        code = begin_chain(&m, rows, -1, run);
        if (code != 0)
            return false;
        chain.emplace(m);
        return true;
    }
    void transition(int32_t target, float rate) override { chain->add(target, rate); }
    void endRow() override { chain->endRow(); }

    int code = 0;  // begin_chain's, when it refused the header

private:
    MATRIX& m;
    Run& run;
    std::optional<ChainBuilder> chain;
};

}  // namespace

int read_mtx(const char* path, MATRIX* m, Run& run)
{
    m->rhs = nullptr;
    m->matrix = nullptr;
    ChainRows rows(*m, run);
    MtxStatus status;
    try {
        status = read_mtx_file(path, rows, run);
    } catch (const std::bad_alloc&) {
        // The chain's arrays grow with the file (and are reserved for the R of its
        // header): a chain too large for the memory is code 11, not an abort.
        return solver_error(SOLVER_OUT_OF_MEMORY, "", run);
    }
    switch (status) {
    case MtxStatus::Ok:
        return finish_chain(m);
    case MtxStatus::CannotOpen:
        return solver_error(SOLVER_CANNOT_OPEN, path, run);
    case MtxStatus::CannotClose:
        return solver_error(SOLVER_CANNOT_CLOSE, path, run);
    case MtxStatus::MissingModule:
        return solver_error(SOLVER_MISSING_MODULE, "", run);
    case MtxStatus::ExpectedBracket:
        return solver_error(SOLVER_EXPECTED_BRACKET, "", run);
    case MtxStatus::ExpectedNumber:
        return solver_error(SOLVER_EXPECTED_NUMBER, "", run);
    case MtxStatus::Absorbing:
        return solver_error(SOLVER_ABSORBING, "", run);
    case MtxStatus::Cancelled:
        return SOLVER_CANCELLED;
    case MtxStatus::Refused:
        return rows.code;
    case MtxStatus::Malformed:
        break;
    }
    return solver_error(SOLVER_MALFORMED, path, run);
}
