// The distributed engine's reader of an mtx file's shares: the input is the file, read
// whole (one share) and as every share of splits into 2 and into 3 to 8 shares (the count
// taken from the input), then numbered as the ranks number them. (Each read takes buffers
// of a megabyte, which the sanitizer maps afresh every time: a few splits an input.) What must hold:
//   - every share that reads Ok is well formed: rowStart from 0, nondecreasing, ending at
//     the number of transitions, a rate for each target, the header's name and R (what
//     a share holds after a fault is not looked at: the ranks drop it);
//   - the shares of a split are the file's rows, each once and in order: when the whole
//     file reads Ok, so does every share and their rows put together are the whole
//     file's; when it does not, the first share that fails fails as the whole file does
//     (the first fault in file order) and the header's faults are every share's;
//   - numbered (the shares one after the other), a share drops exactly its rows'
//     transitions to themselves and keeps the others in order, every target is a row of
//     the chain, every total out-rate is finite and not negative, and the numbered shares
//     put together are the whole file numbered;
//   - the sequential reader agrees: a file whose one share reads Ok with R rows is read
//     Ok by it, with the same rows and rates, and a file both read Ok has R rows in that
//     share.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "distributed/mtx_share.h"
#include "files/NumberReader.h"
#include "files/mtx_file.h"
#include "run/Run.h"

using chainwell::distributed::MtxShare;
using chainwell::distributed::number_share;
using chainwell::distributed::read_mtx_share;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The rows of a share, as the lists of their targets and rates.
struct Rows {
    std::vector<std::vector<int32_t>> targets;
    std::vector<std::vector<double>> rates;

    void append(const MtxShare& share)
    {
        for (int64_t r = 0; r < share.count(); ++r) {
            targets.emplace_back(share.target.begin() + share.rowStart[r],
                                 share.target.begin() + share.rowStart[r + 1]);
            rates.emplace_back(share.rate.begin() + share.rowStart[r], share.rate.begin() + share.rowStart[r + 1]);
        }
    }
    bool operator==(const Rows& other) const
    {
        if (targets != other.targets || rates.size() != other.rates.size())
            return false;
        for (std::size_t r = 0; r < rates.size(); ++r)
            for (std::size_t p = 0; p < rates[r].size(); ++p)
                if (!sameBits(rates[r][p], other.rates[r][p]))
                    return false;
        return true;
    }
};

void checkShape(const MtxShare& share)
{
    check(!share.rowStart.empty() && share.rowStart.front() == 0);
    for (std::size_t r = 1; r < share.rowStart.size(); ++r)
        check(share.rowStart[r - 1] <= share.rowStart[r]);
    check(share.rowStart.back() == static_cast<int64_t>(share.target.size()));
    check(share.rate.size() == share.target.size());
}

// A share numbered from firstRow, against its rows before.
void checkNumbered(const MtxShare& before, MtxShare& share, int64_t firstRow)
{
    number_share(share, firstRow);
    checkShape(share);
    check(share.firstRow == firstRow && share.count() == before.count());
    check(share.total.size() == static_cast<std::size_t>(share.count()));
    for (int64_t r = 0; r < share.count(); ++r) {
        std::vector<int32_t> kept;
        std::vector<double> keptRates;
        for (int64_t p = before.rowStart[r]; p < before.rowStart[r + 1]; ++p)
            if (before.target[p] != firstRow + r) {
                kept.push_back(before.target[p]);
                keptRates.push_back(before.rate[p]);
            }
        check(share.rowStart[r + 1] - share.rowStart[r] == static_cast<int64_t>(kept.size()));
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const int64_t p = share.rowStart[r] + static_cast<int64_t>(i);
            check(share.target[p] == kept[i] && sameBits(share.rate[p], keptRates[i]));
            check(share.target[p] >= 0 && share.target[p] < share.rows);
        }
        check(std::isfinite(share.total[r]) && share.total[r] >= 0);
    }
}

// The header's status, from the words of the first line: "module", "NAME[R];" and
// nothing else.
MtxStatus headerStatus(std::string_view text)
{
    const std::string_view line = text.substr(0, text.find('\n'));
    std::string_view words[3];
    std::size_t at = 0;
    for (std::string_view& word : words) {
        while (at < line.size() && NumberReader::isBlank(line[at]))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && !NumberReader::isBlank(line[at]))
            ++at;
        word = line.substr(start, at - start);
    }
    std::string name;
    int64_t rows = 0;
    const MtxStatus status = parse_mtx_header(words[0], words[1], name, rows);
    return status == MtxStatus::Ok && !words[2].empty() ? MtxStatus::Malformed : status;
}

// The sequential reader's rows.
class SequentialRows : public MtxRows {
public:
    Rows rows;
    std::string name;
    int64_t declared = 0;

    bool header(const std::string& n, int64_t r) override
    {
        name = n;
        declared = r;
        return true;
    }
    void transition(int32_t target, float rate) override
    {
        targets.push_back(target);
        rates.push_back(static_cast<double>(rate));
    }
    void endRow() override
    {
        rows.targets.push_back(std::move(targets));
        rows.rates.push_back(std::move(rates));
        targets.clear();
        rates.clear();
    }

private:
    std::vector<int32_t> targets;
    std::vector<double> rates;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzsupport::scratchFile("share.mtx");
    fuzzsupport::writeFile(path, data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    MtxShare whole;
    const MtxStatus wholeStatus = read_mtx_share(path.c_str(), 0, 1, whole);
    Rows wholeRows;
    if (wholeStatus == MtxStatus::Ok) {
        checkShape(whole);
        wholeRows.append(whole);
    }
    const MtxStatus header = headerStatus(text);
    check(header == MtxStatus::Ok || wholeStatus == header);
    Rows numberedRows;
    if (wholeStatus == MtxStatus::Ok) {
        MtxShare numbered = whole;
        checkNumbered(whole, numbered, 0);
        numberedRows.append(numbered);
    }

    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += data[i];
    const int splits[] = {2, 3 + static_cast<int>(sum % 6)};
    for (const int parts : splits) {
        std::vector<MtxShare> shares(static_cast<std::size_t>(parts));
        bool failed = false;
        Rows joined;
        for (int part = 0; part < parts; ++part) {
            MtxShare& share = shares[static_cast<std::size_t>(part)];
            const MtxStatus status = read_mtx_share(path.c_str(), part, parts, share);
            if (header != MtxStatus::Ok)
                check(status == header);
            if (wholeStatus == MtxStatus::Ok)
                check(status == MtxStatus::Ok);
            if (status == MtxStatus::Ok) {
                checkShape(share);
                check(share.rows == whole.rows && share.name == whole.name);
            } else if (!failed) {
                // The first fault of the file is in the first share that fails.
                check(status == wholeStatus);
                failed = true;
            }
            if (!failed)
                joined.append(share);
        }
        check(failed == (wholeStatus != MtxStatus::Ok));
        if (failed)
            continue;
        check(joined == wholeRows);
        int64_t firstRow = 0;
        for (MtxShare& share : shares) {
            const MtxShare before = share;
            checkNumbered(before, share, firstRow);
            firstRow += share.count();
        }
        Rows joinedNumbered;
        for (const MtxShare& share : shares)
            joinedNumbered.append(share);
        check(joinedNumbered == numberedRows);
    }

    Run run;
    SequentialRows sequential;
    const MtxStatus sequentialStatus = read_mtx_file(path.c_str(), sequential, run);
    if (wholeStatus == MtxStatus::Ok && sequentialStatus == MtxStatus::Ok)
        check(whole.count() == whole.rows);
    if (wholeStatus == MtxStatus::Ok && whole.count() == whole.rows) {
        check(sequentialStatus == MtxStatus::Ok);
        check(sequential.name == whole.name && sequential.declared == whole.rows);
        check(sequential.rows == wholeRows);
    }
    return 0;
}
