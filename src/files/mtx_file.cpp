/*
 * Writes and reads the mtx file. MtxWriter writes the header, then for each row the count from
 * beginRow and one " TARGET,RATE" per transition, taking rate texts from a small cache keyed by
 * the rate's bits. Reading opens the file through with_mtx_file and reads the header as two words.
 * It hands the header to the receiver, then feeds it each row's transitions and its end, stopping
 * at the first word the format does not allow.
 */
#include "files/mtx_file.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "files/NumberReader.h"
#include "files/number_format.h"
#include "run/Run.h"

// Rates repeat a lot in a model; remember the texts of recent ones, each (when short, as
// nearly all are) in a fixed number of bytes that are copied whole.
class MtxWriter::RateTexts {
public:
    static constexpr size_t kShort = 32;

    struct Text {
        uint64_t bits = 0;
        bool used = false;
        uint8_t size = 0;  // of a short text
        char bytes[kShort] = {};
        std::string longer;  // a text of more than kShort bytes
    };

    const Text& text(double rate)
    {
        uint64_t bits;
        std::memcpy(&bits, &rate, sizeof bits);
        // The rate's bit pattern is folded to eight bits to pick one of 256 slots; two rates
        // sharing a slot replace each other's text, which is then recomputed each time.
        Text& s = slots[(bits ^ (bits >> 29) ^ (bits >> 47)) & (SLOTS - 1)];
        if (!s.used || s.bits != bits) {
            std::string text = rate_text(rate);
            s.used = true;
            s.bits = bits;
            if (text.size() <= kShort) {
                s.size = uint8_t(text.size());
                std::memcpy(s.bytes, text.data(), text.size());
                // An empty `longer` marks the slot as short, which transition tests.
                s.longer.clear();
            } else {
                s.longer.swap(text);
            }
        }
        return s;
    }

private:
    static constexpr size_t SLOTS = 256;
    Text slots[SLOTS];
};

MtxWriter::MtxWriter() : rates(new RateTexts)
{
}

MtxWriter::~MtxWriter() = default;

void MtxWriter::header(const std::string& name, int64_t rows)
{
    out.put("module ");
    out.put(name);
    out.put('[');
    out.integer(rows);
    out.put("];\n");
}

void MtxWriter::transition(int32_t targetRow, double rate)
{
    const RateTexts::Text& text = rates->text(rate);
    // Room for the space, up to 20 digits, the comma and kShort bytes: the short text is copied as
    // all kShort bytes, and the end is then set back to its real size.
    char* p = out.room(2 + OutFile::kLongestInteger + RateTexts::kShort);
    *p++ = ' ';
    p = OutFile::decimal(p, targetRow);
    *p++ = ',';
    if (text.longer.empty()) {
        std::memcpy(p, text.bytes, RateTexts::kShort);
        out.advance(p + text.size);
        return;
    }
    // A longer text goes through put, which may flush, so the end of the number is recorded first.
    out.advance(p);
    out.put(text.longer);
}

namespace {

// Reads the rows that follow the header.
MtxStatus readRows(NumberReader& in, int64_t r, MtxRows& rows, Run& run)
{
    std::string_view word;
    int64_t rowsRead = 0;
    while (in.next(word) == WordStatus::Ok) {
        int64_t k;
        // Each row starts with its count k, at least 1 and within 32 bits; a count word after the
        // R-th row is Malformed.
        if (parseInteger(word, k) != NumberStatus::Ok || k < 1 || k > std::numeric_limits<int32_t>::max() ||
            rowsRead == r)
            return MtxStatus::Malformed;
        ++rowsRead;
        for (int64_t i = 0; i < k; ++i) {
            if (in.next(word) != WordStatus::Ok)
                return MtxStatus::Malformed;
            int32_t target;
            float rate;
            const MtxStatus status = parse_mtx_transition(word, r, target, rate);
            if (status != MtxStatus::Ok)
                return status;
            rows.transition(target, rate);
        }
        rows.endRow();
        // The run is checked for a cancel, and progress is reported, once every 65536 rows.
        if ((rowsRead & 0xFFFF) == 0) {
            if (run.cancelled())
                return MtxStatus::Cancelled;
            if (run.reporting())
                run.reportFraction(double(rowsRead) / double(r),
                                   "Read " + std::to_string(rowsRead) + " of " + std::to_string(r) + " rows");
        }
    }
    // Fewer rows than R is Malformed.
    return rowsRead == r ? MtxStatus::Ok : MtxStatus::Malformed;
}

MtxStatus readFile(FILE* f, MtxRows& rows, Run& run)
{
    // The header is read as words too: "module", then "NAME[R];".
    NumberReader in(f);
    // The first word is kept: the next one may refill the buffer it points into.
    std::string module;
    std::string_view nameWord, word;
    // An empty file, or a first word other than "module", leaves the name word empty for
    // parse_mtx_header to reject.
    if (in.next(word) == WordStatus::Ok) {
        module.assign(word);
        if (module == "module" && in.next(word) == WordStatus::Ok)
            nameWord = word;
    }
    std::string name;
    int64_t r = 0;
    const MtxStatus header = parse_mtx_header(module, nameWord, name, r);
    if (header != MtxStatus::Ok)
        return header;
    if (!rows.header(name, r))
        return MtxStatus::Refused;
    return readRows(in, r, rows, run);
}

}  // namespace

MtxStatus parse_mtx_header(std::string_view module, std::string_view nameWord, std::string& name, int64_t& rows)
{
    if (module != "module")
        return MtxStatus::MissingModule;
    const std::size_t open = nameWord.find('[');
    if (open == std::string_view::npos)
        return MtxStatus::ExpectedBracket;
    // One sign is let through after "[", so that parseInteger decides it: "M[-3];" scans "-3",
    // which fails r < 0 as Malformed.
    std::size_t digits = open + 1;
    if (digits < nameWord.size() && (nameWord[digits] == '+' || nameWord[digits] == '-'))
        ++digits;
    std::size_t stop = digits;
    while (stop < nameWord.size() && nameWord[stop] >= '0' && nameWord[stop] <= '9')
        ++stop;
    if (stop == digits)
        return MtxStatus::ExpectedNumber;
    int64_t r;
    if (parseInteger(nameWord.substr(open + 1, stop - open - 1), r) != NumberStatus::Ok || r < 0 ||
        r > std::numeric_limits<int32_t>::max())
        return MtxStatus::Malformed;
    // The name is everything before the first "[".
    name.assign(nameWord.data(), open);
    rows = r;
    return MtxStatus::Ok;
}

MtxStatus read_mtx_file(const char* path, MtxRows& rows, Run& run)
{
    return with_mtx_file(path, [&](std::FILE* f) { return readFile(f, rows, run); });
}
