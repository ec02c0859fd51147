#include "distributed/mtx_share.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string_view>

#include "files/NumberReader.h"

namespace chainwell::distributed {

namespace {

// A file read line by line from a byte offset, in large pieces; it knows the offset of
// the line it hands out.
class LineReader {
public:
    LineReader(std::FILE* f, int64_t at) : file(f), offset(at), buffer(1 << 20) { }

    // The next line without its "\n" (the last one may lack it); false at the end.
    bool next(std::string_view& line, int64_t& lineOffset)
    {
        for (;;) {
            for (std::size_t i = pos; i < end; ++i)
                if (buffer[i] == '\n') {
                    line = std::string_view(buffer.data() + pos, i - pos);
                    lineOffset = offset;
                    offset += static_cast<int64_t>(i + 1 - pos);
                    pos = i + 1;
                    return true;
                }
            if (atEnd) {
                if (pos == end)
                    return false;
                line = std::string_view(buffer.data() + pos, end - pos);
                lineOffset = offset;
                offset += static_cast<int64_t>(end - pos);
                pos = end;
                return true;
            }
            fill();
        }
    }
    bool failed() const { return readError; }

private:
    void fill()
    {
        // The unread rest goes to the front; a line longer than the buffer grows it.
        const std::size_t rest = end - pos;
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(pos), buffer.begin() + static_cast<std::ptrdiff_t>(end),
                  buffer.begin());
        pos = 0;
        end = rest;
        if (end == buffer.size())
            buffer.resize(buffer.size() * 2);
        const std::size_t got = std::fread(buffer.data() + end, 1, buffer.size() - end, file);
        end += got;
        if (got == 0) {
            atEnd = true;
            readError = std::ferror(file) != 0;
        }
    }

    std::FILE* file;
    int64_t offset;
    std::vector<char> buffer;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool atEnd = false;
    bool readError = false;
};

// The next blank-separated word of `line` from `at`; false when none is left.
bool nextWord(std::string_view line, std::size_t& at, std::string_view& word)
{
    while (at < line.size() && NumberReader::isBlank(line[at]))
        ++at;
    if (at == line.size())
        return false;
    const std::size_t start = at;
    while (at < line.size() && !NumberReader::isBlank(line[at]))
        ++at;
    word = line.substr(start, at - start);
    return true;
}

// One row's line into the share; the rules of the sequential reader.
MtxStatus readRow(std::string_view line, MtxShare& share)
{
    std::size_t at = 0;
    std::string_view word;
    int64_t k;
    if (!nextWord(line, at, word) || parseInteger(word, k) != NumberStatus::Ok || k < 1 ||
        k > std::numeric_limits<int32_t>::max())
        return MtxStatus::Malformed;
    for (int64_t i = 0; i < k; ++i) {
        if (!nextWord(line, at, word))
            return MtxStatus::Malformed;
        int32_t target;
        float rate;
        const MtxStatus status = parse_mtx_transition(word, share.rows, target, rate);
        if (status != MtxStatus::Ok)
            return status;
        share.target.push_back(target);
        share.rate.push_back(static_cast<double>(rate));
    }
    if (nextWord(line, at, word))
        return MtxStatus::Malformed;
    share.rowStart.push_back(static_cast<int64_t>(share.target.size()));
    return MtxStatus::Ok;
}

// Where share `part` of `parts` of the bytes from dataStart on begins.
int64_t rangeStart(int64_t dataStart, int64_t bytes, int part, int parts)
{
    return dataStart + bytes / parts * part + bytes % parts * part / parts;
}

}  // namespace

void number_share(MtxShare& share, int64_t firstRow)
{
    share.firstRow = firstRow;
    share.total.assign(static_cast<size_t>(share.count()), 0.0);
    int64_t kept = 0;
    for (int64_t r = 0; r < share.count(); ++r) {
        const int64_t begin = share.rowStart[r], end = share.rowStart[r + 1];
        share.rowStart[r] = kept;
        double total = 0;
        for (int64_t p = begin; p < end; ++p) {
            if (share.target[p] == firstRow + r)
                continue;
            share.target[kept] = share.target[p];
            share.rate[kept] = share.rate[p];
            total += static_cast<float>(share.rate[p]);
            ++kept;
        }
        share.total[r] = total;
    }
    share.rowStart[share.count()] = kept;
    share.target.resize(kept);
    share.rate.resize(kept);
}

MtxStatus read_mtx_share(const char* path, int part, int parts, MtxShare& share)
{
    return with_mtx_file(path, [&](std::FILE* f) {
        MtxStatus status = MtxStatus::Ok;
        LineReader header(f, 0);
        std::string_view line;
        int64_t offset = 0;
        std::string module;
        std::string_view nameWord;
        // A word after the header's two is Malformed: the sequential reader would read it
        // as the first row's, and a share has no rows on the header's line.
        bool more = false;
        if (header.next(line, offset)) {
            std::size_t at = 0;
            std::string_view word;
            if (nextWord(line, at, word))
                module.assign(word);
            nextWord(line, at, nameWord);
            more = nextWord(line, at, word);
        }
        status = parse_mtx_header(module, nameWord, share.name, share.rows);
        if (status == MtxStatus::Ok && more)
            status = MtxStatus::Malformed;
        const int64_t dataStart = static_cast<int64_t>(line.size()) + 1;
        int64_t fileSize = 0;
        if (status == MtxStatus::Ok && (std::fseek(f, 0, SEEK_END) != 0 || (fileSize = std::ftell(f)) < 0))
            status = MtxStatus::Malformed;
        if (status == MtxStatus::Ok && fileSize > dataStart) {
            const int64_t bytes = fileSize - dataStart;
            const int64_t begin = rangeStart(dataStart, bytes, part, parts);
            const int64_t stop = part + 1 == parts ? fileSize : rangeStart(dataStart, bytes, part + 1, parts);
            // A range that starts inside a line begins after it: the line belongs to
            // the range its first byte is in.
            const int64_t from = begin > dataStart ? begin - 1 : begin;
            std::fseek(f, from, SEEK_SET);
            LineReader in(f, from);
            int64_t lineAt = 0;
            // The end of the line that the byte before the range is in: the rest of the
            // previous share's last line, or only its newline.
            if (from < begin)
                in.next(line, lineAt);
            while (status == MtxStatus::Ok && in.next(line, lineAt) && lineAt < stop) {
                // A blank line carries no row (the sequential reader skips white space).
                std::size_t at = 0;
                std::string_view word;
                if (!nextWord(line, at, word))
                    continue;
                status = readRow(line, share);
            }
            if (status == MtxStatus::Ok && in.failed())
                status = MtxStatus::Malformed;
        }
        return status;
    });
}

}  // namespace chainwell::distributed
