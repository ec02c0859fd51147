#include "files/state_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Lines of a run of absent states ("0\n" each) copied at once: a run is written from this
// text in pieces of its size, at the speed of a memory copy.
constexpr int32_t kZeroLines = 1 << 15;

const char* zeroLines()
{
    static const std::string lines = [] {
        std::string text;
        text.reserve(2 * std::size_t(kZeroLines));
        for (int32_t i = 0; i < kZeroLines; ++i)
            text += "0\n";
        return text;
    }();
    return lines.data();
}

}  // namespace

FileStatus write_state_file(const char* path, const std::string& name, const int32_t* dims, int ndims,
                            const int32_t* values, int32_t count, const char* what, Run& run)
{
    OutFile out;
    if (!out.open(path))
        return FileStatus::CannotOpen;
    out.header(name, dims, ndims);
    const char* zeros = zeroLines();
    for (int32_t s = 0; s < count;) {
        if (out.poll(s, count, what, run))
            return out.abandon();
        if (values[s] != 0) {
            out.integer(values[s]);
            out.put('\n');
            ++s;
            continue;
        }
        // A run of zeros (most states of a sparse box), up to the next line the writer
        // polls at, so that a cancel is still seen as often.
        const int32_t limit = std::min(count, (s / OutFile::kPollLines + 1) * OutFile::kPollLines);
        int32_t end = s + 1;
        while (end < limit && values[end] == 0)
            ++end;
        for (int32_t left = end - s; left > 0;) {
            const int32_t piece = std::min(left, kZeroLines);
            out.put(zeros, 2 * std::size_t(piece));
            left -= piece;
        }
        s = end;
    }
    return out.close(run);
}
