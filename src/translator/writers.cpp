// The writers of the translation's generated files: the map, mtx, val and err files of
// the record, written through the formats of files/ and reported in the translator's
// texts.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "files/MtxLines.h"
#include "files/err_file.h"
#include "files/mtx_file.h"
#include "files/state_file.h"
#include "run/Run.h"
#include "translator/record.h"
#include "translator/translator_internal.h"

namespace translator {

namespace {

// The translator's code for how a writer ended, its failure reported.
int reported(FileStatus status, const char* path, Run& run)
{
    switch (status) {
    case FileStatus::Ok:
        return TR_OK;
    case FileStatus::Cancelled:
        return TR_CANCELLED;
    case FileStatus::CannotOpen:
        run.error(error_text(TR_CANNOT_OPEN, path));
        return TR_CANNOT_OPEN;
    case FileStatus::OutOfMemory:
        run.error(error_text(TR_OUT_OF_MEMORY, ""));
        return TR_OUT_OF_MEMORY;
    case FileStatus::CannotClose:
        break;
    }
    run.error(error_text(TR_CANNOT_CLOSE, path));
    return TR_CANNOT_CLOSE;
}

}  // namespace

StateValues map_values(const MGD* mgd, const int32_t* rows)
{
    StateValues values;
    for (int32_t k = 0; k < mgd->slots(); ++k)
        if (const int32_t slot = mgd->slotAt(k); rows[slot] != 0)
            values.push_back(StateValue{mgd->table.state(slot), rows[slot]});
    return values;
}

StateValues val_values(const MGD* mgd)
{
    StateValues values;
    for (int32_t k = 0; k < mgd->slots(); ++k)
        if (const int32_t slot = mgd->slotAt(k); mgd->vals[size_t(slot)] != 0)
            values.push_back(StateValue{mgd->table.state(slot), mgd->vals[size_t(slot)]});
    return values;
}

int gen_state_file(const std::string& name, const std::vector<int32_t>& dims, const StateValues& values, int32_t states,
                   const char* what, const char* path, Run& run)
{
    return reported(
        write_state_file(path, name, dims.data(), int(dims.size()), values.data(), values.size(), states, what, run),
        path, run);
}

int gen_state_lines(const std::string& name, const std::vector<int32_t>& dims, const std::vector<int32_t>& lines,
                    const char* what, const char* path, Run& run)
{
    return reported(
        write_state_lines(path, name, dims.data(), int(dims.size()), lines.data(), int32_t(lines.size()), what, run),
        path, run);
}

namespace {

// The map or val file of the record, with the values that `values` gathers.
template <typename Values>
int state_file_of(const MGD* mgd, Values values, const char* what, const char* path, Run& run)
{
    try {
        return gen_state_file(mgd->name, std::vector<int32_t>(mgd->dims, mgd->dims + mgd->ndims), values(), mgd->states,
                              what, path, run);
    } catch (const std::bad_alloc&) {
        return reported(FileStatus::OutOfMemory, path, run);
    }
}

}  // namespace

int gen_map(const MGD* mgd, const int32_t* rows, const char* path, Run& run)
{
    return state_file_of(
        mgd, [&] { return map_values(mgd, rows); }, "map", path, run);
}

int gen_val(const MGD* mgd, const char* path, Run& run)
{
    return state_file_of(
        mgd, [&] { return val_values(mgd); }, "val", path, run);
}

int gen_mtx(const MGD* mgd, const int32_t* rows, int32_t rowCount, const char* path, Run& run, EdgeSink* sink)
{
    MtxWriter out;
    if (!out.open(path))
        return reported(FileStatus::CannotOpen, path, run);
    out.header(mgd->name, rowCount);
    const int32_t n = mgd->slots();
    try {
        EdgeRows edges(mgd);
        // With a sink, and more than a batch of transitions, the text is made on a thread of
        // its own beside the sink's work; the walk alone takes next to no time.
        MtxLines lines(out, sink && mgd->edges.size() > static_cast<long long>(MtxLines::kBatch));
        auto cancelled = [&] {
            lines.stop();
            return reported(out.abandon(), path, run);
        };
        for (int32_t k = 0; k < n; ++k) {
            if (MtxWriter::poll(k, n, run))
                return cancelled();
            const int32_t slot = mgd->slotAt(k);
            const int32_t count = mgd->lists[size_t(slot)].count;
            if (count == 0)
                continue;
            const EDGE* edge = edges.row(k);
            if (sink)
                sink->row(slot, edge, count);
            lines.row(count);
            for (int32_t e = 0; e < count; ++e)
                lines.transition(rows[edge[e].target], edge[e].rate);
        }
        // The absorbing states' rows, numbered after the others in state order.
        for (int32_t k = 0; k < n; ++k) {
            const int32_t slot = mgd->slotAt(k);
            if (mgd->lists[size_t(slot)].count != 0 || rows[slot] == 0)
                continue;
            if (MtxWriter::poll(k, n, run))
                return cancelled();
            if (sink)
                sink->row(slot, nullptr, 0);
            lines.row(1);
            lines.transition(rows[slot], 0.0);
        }
        if (!lines.finish())
            throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        out.abandon();
        return reported(FileStatus::OutOfMemory, path, run);
    }
    return reported(out.close(run), path, run);
}

int gen_err(const MGD* mgd, const char* errPath, const char* srcPath, const std::string* source, Run& run)
{
    if (!source) {
        // The source could not be read: the err file stays empty.
        FILE* empty = std::fopen(errPath, "w");
        if (!empty)
            return reported(FileStatus::CannotOpen, errPath, run);
        run.error(error_text(TR_CANNOT_OPEN, srcPath));
        std::fclose(empty);
        return TR_CANNOT_OPEN;
    }
    std::vector<ErrLine> errors;
    for (int i = 0; i < mgd->nerrors && i < MAX_ERRORS; ++i) {
        const SYNTAX_ERROR& e = mgd->errors[i];
        const int code = e.code >= 0 && e.code < SE_COUNT ? e.code : 0;
        errors.push_back(ErrLine{e.row, e.col, syntax_messages[code]});
    }
    return reported(write_err_file(errPath, *source, errors, run), errPath, run);
}

}  // namespace translator
