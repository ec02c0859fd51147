#include "files/state_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Lines of a run of absent states ("0\n" each) written at once: a run goes out from this
// text in blocks of its size, each one write of the whole block.
constexpr int32_t kZeroLines = 1 << 20;

const char* zeroLines()
{
    static const std::string lines = [] {
        std::string text(2 * std::size_t(kZeroLines), '\n');
        for (std::size_t i = 0; i < text.size(); i += 2)
            text[i] = '0';
        return text;
    }();
    return lines.data();
}

// Writes the 0 lines of the states from `from` up to `to` (excluded), polling the run at
// every line where the writer polls; false when it is to stop.
bool zeroRun(OutFile& out, int32_t from, int32_t to, int32_t count, const char* what, Run& run)
{
    const char* zeros = zeroLines();
    for (int32_t s = from; s < to;) {
        const int32_t piece = std::min(to - s, kZeroLines);
        const int32_t end = s + piece;
        // The polled lines within [s, end) (line 0 is never one).
        const int32_t first = std::max(s + OutFile::kPollLines - 1, OutFile::kPollLines) / OutFile::kPollLines;
        for (int64_t line = int64_t(first) * OutFile::kPollLines; line < end; line += OutFile::kPollLines)
            if (out.poll(int32_t(line), count, what, run))
                return false;
        out.put(zeros, 2 * std::size_t(piece));
        s = end;
    }
    return true;
}

}  // namespace

FileStatus write_state_file(const char* path, const std::string& name, const int32_t* dims, int ndims,
                            const StateValue* values, size_t n, int32_t count, const char* what, Run& run)
{
    OutFile out;
    if (!out.open(path))
        return FileStatus::CannotOpen;
    out.header(name, dims, ndims);
    int32_t s = 0;  // the next line to write
    for (size_t i = 0; i < n; ++i) {
        if (!zeroRun(out, s, values[i].index, count, what, run) || out.poll(values[i].index, count, what, run))
            return out.abandon();
        out.integer(values[i].value);
        out.put('\n');
        s = values[i].index + 1;
    }
    if (!zeroRun(out, s, count, count, what, run))
        return out.abandon();
    return out.close(run);
}

FileStatus write_state_lines(const char* path, const std::string& name, const int32_t* dims, int ndims,
                             const int32_t* lines, int32_t count, const char* what, Run& run)
{
    OutFile out;
    if (!out.open(path))
        return FileStatus::CannotOpen;
    out.header(name, dims, ndims);
    for (int32_t s = 0; s < count;) {
        if (lines[s] == 0) {
            const int32_t from = s;
            while (s < count && lines[s] == 0)
                ++s;
            if (!zeroRun(out, from, s, count, what, run))
                return out.abandon();
            continue;
        }
        if (out.poll(s, count, what, run))
            return out.abandon();
        out.integer(lines[s]);
        out.put('\n');
        ++s;
    }
    return out.close(run);
}
