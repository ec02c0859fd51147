// The mtx file: the header "module NAME[R];" and then, for every row of the chain in
// row order, the number of its transitions and each transition as " TARGET,RATE"
// (TARGET the target's row from 1, RATE the text of rate_text).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

    bool poll(int32_t done, int32_t total, Run& run) { return out.poll(done, total, "mtx", run); }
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

// Reads the mtx file at path into `rows`, polling the run for a cancel and reporting
// progress every 2^16 rows.
MtxStatus read_mtx_file(const char* path, MtxRows& rows, Run& run);
