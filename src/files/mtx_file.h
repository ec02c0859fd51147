// The mtx file: the header "module NAME[R];" and then, for every row of the chain in
// row order, the number of its transitions and each transition as " TARGET,RATE"
// (TARGET the target's row from 1, RATE the text of rate_text).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "files/NumberReader.h"
#include "files/OutFile.h"

class Run;

class MtxWriter {
public:
    MtxWriter();
    ~MtxWriter();
    MtxWriter(const MtxWriter&) = delete;
    MtxWriter& operator=(const MtxWriter&) = delete;

    bool open(const char* path) { return out.open(path); }
    void header(const std::string& name, int64_t rows);
    void beginRow(int32_t transitions) { out.integer(transitions); }
    void transition(int32_t targetRow, double rate);
    void endRow() { out.put('\n'); }

    static bool poll(int32_t done, int32_t total, Run& run) { return OutFile::poll(done, total, "mtx", run); }
    FileStatus close(Run& run) { return out.close(run); }
    FileStatus abandon() { return out.abandon(); }

private:
    class RateTexts;
    OutFile out;
    std::unique_ptr<RateTexts> rates;
};

// How reading an mtx file ended.
enum class MtxStatus {
    Ok,
    CannotOpen,
    CannotClose,
    MissingModule,    // the first word is not "module"
    ExpectedBracket,  // no "NAME[" follows
    ExpectedNumber,   // no digits follow the "["
    Malformed,        // anything else the format does not allow
    Absorbing,        // a transition to row 0
    Cancelled,
    Refused,  // the reader's receiver refused the header (it reported why)
};

// Receives what the reader reads. Receivers may throw std::bad_alloc; it leaves the
// reader with the file closed.
class MtxRows {
public:
    virtual ~MtxRows() = default;
    // The header; false refuses the file (reading stops with Refused).
    virtual bool header(const std::string& name, int64_t rows) = 0;
    // A transition of the current row (targets from 0) and the end of the row.
    virtual void transition(int32_t target, float rate) = 0;
    virtual void endRow() = 0;
};

// The header's two words, "module" and "NAME[R];" (empty when the file has none): Ok with
// the name and R, or why they are no header (MissingModule, ExpectedBracket,
// ExpectedNumber, Malformed for an R beyond 32 bits).
MtxStatus parse_mtx_header(std::string_view module, std::string_view nameWord, std::string& name, int64_t& rows);

// One transition of a row, the word "TARGET,RATE", by the rules every reader of the file
// keeps: Ok with the target (a row from 0) and the rate, Absorbing for target 0, Malformed
// for anything else the format does not allow (a target beyond `rows`, a negative rate,
// a part that is no number; the parse rules leave no infinity and no NaN).
inline MtxStatus parse_mtx_transition(std::string_view word, int64_t rows, int32_t& target, float& rate)
{
    const std::size_t comma = word.find(',');
    int64_t row;
    if (comma == std::string_view::npos || parseInteger(word.substr(0, comma), row) != NumberStatus::Ok)
        return MtxStatus::Malformed;
    if (row == 0)
        return MtxStatus::Absorbing;
    if (row < 0 || row > rows || parseFloat(word.substr(comma + 1), rate) != NumberStatus::Ok || rate < 0)
        return MtxStatus::Malformed;
    target = static_cast<int32_t>(row - 1);
    return MtxStatus::Ok;
}

// Opens the mtx file at path for reading, lets `read` (MtxStatus read(std::FILE*)) read it
// and closes it on every path, an exception's too: CannotOpen, CannotClose when the close
// failed after an Ok, or what `read` returned.
template <typename Read>
MtxStatus with_mtx_file(const char* path, Read read)
{
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return MtxStatus::CannotOpen;
    MtxStatus status;
    try {
        status = read(f);
    } catch (...) {
        std::fclose(f);
        throw;
    }
    if (std::fclose(f) != 0 && status == MtxStatus::Ok)
        return MtxStatus::CannotClose;
    return status;
}

// Reads the mtx file at path into `rows`, polling the run for a cancel and reporting
// progress every 2^16 rows.
MtxStatus read_mtx_file(const char* path, MtxRows& rows, Run& run);
