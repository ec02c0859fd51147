// The shared reader of the generated number files: NumberReader's words across buffer
// boundaries of every size, its word limit and read errors; one table of number words
// with what each reader makes of them (the mtx reader at the target and the rate of a
// transition, ModelReader in map, val and pbt files); the range edges of the parse rules;
// and each reader's own behaviour on long words.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ecta/values/Exceptions.h"
#include "files/NumberReader.h"
#include "model/ModelReader.h"
#include "run/ErrorStorage.h"
#include "run/Run.h"
#include "solver/solver.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

class NumberFilesTest : public testsupport::ScratchDirTest {
protected:
    void SetUp() override { g_errorStorage.clear(); }

    std::string write(const std::string& file, const std::string& text)
    {
        testsupport::writeFile(path(file), text);
        return path(file);
    }
};

// ---- NumberReader

struct Reading {
    std::string header;
    std::vector<std::string> words;
    bool failed = false;
};

Reading readAll(const std::string& path, std::size_t bufferSize)
{
    Reading r;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return r;
    NumberReader in(f, NumberReader::kNoLimit, bufferSize);
    r.header = in.headerLine();
    std::string_view word;
    while (in.next(word) == WordStatus::Ok)
        r.words.emplace_back(word);
    r.failed = in.failed();
    std::fclose(f);
    return r;
}

TEST_F(NumberFilesTest, WordsComeOutWholeWhateverTheBufferSize)
{
    const std::string longWord(3000, '7');
    const struct {
        const char* label;
        std::string text;
        std::string header;
        std::vector<std::string> words;
    } cases[] = {
        {"plain", "module m[3];\n1 2 3\n", "module m[3];", {"1", "2", "3"}},
        {"CR LF", "module m[2];\r\n0.5\r\n0.25\r\n", "module m[2];", {"0.5", "0.25"}},
        {"every blank, no final line end", "h\n \t\v\f\r\n a  bb\tccc", "h", {"a", "bb", "ccc"}},
        {"empty file", "", "", {}},
        {"header only, no line end", "module m[0];", "module m[0];", {}},
        {"empty header line", "\n\nword\n", "", {"word"}},
        {"a word longer than any buffer", "h\n" + longWord + " x\n", "h", {longWord, "x"}},
    };
    for (const auto& c : cases) {
        const std::string path = write("words.txt", c.text);
        for (std::size_t size : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(5), std::size_t(64),
                                 NumberReader::kDefaultBuffer}) {
            SCOPED_TRACE(std::string(c.label) + ", buffer " + std::to_string(size));
            const Reading r = readAll(path, size);
            EXPECT_EQ(r.header, c.header);
            EXPECT_EQ(r.words, c.words);
            EXPECT_FALSE(r.failed);
        }
    }
}

// The words with every run of lone "0" words skipped (up to `most` at a time) and
// counted: "0x3" for three of them.
std::vector<std::string> readSkippingZeros(const std::string& path, std::size_t bufferSize, std::uint64_t most)
{
    std::vector<std::string> words;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return words;
    NumberReader in(f, NumberReader::kNoLimit, bufferSize);
    in.headerLine();
    std::uint64_t zeros = 0;
    std::string_view word;
    for (;;) {
        zeros += in.skipZeros(most);
        if (in.next(word) != WordStatus::Ok)
            break;
        if (word == "0") {
            ++zeros;
            continue;
        }
        if (zeros > 0)
            words.push_back("0x" + std::to_string(zeros));
        zeros = 0;
        words.emplace_back(word);
    }
    if (zeros > 0)
        words.push_back("0x" + std::to_string(zeros));
    std::fclose(f);
    return words;
}

TEST_F(NumberFilesTest, RunsOfZerosAreSkippedAsTheyWouldBeRead)
{
    const std::string run40 = [] {
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += "0\n";
        return text;
    }();
    const struct {
        const char* label;
        std::string text;
        std::vector<std::string> words;
    } cases[] = {
        {"a long run", "h\n" + run40 + "7\n" + run40, {"0x40", "7", "0x40"}},
        {"zeros that start longer words",
         "h\n0\n05\n0\n0.5\n00\n0\n-0\n0",
         {"0x1", "05", "0x1", "0.5", "00", "0x1", "-0", "0x1"}},
        {"CR LF and other blanks", "h\r\n0\r\n0 \t0\r\n3\r\n", {"0x3", "3"}},
        {"no zeros", "h\n1 2\n", {"1", "2"}},
    };
    for (const auto& c : cases) {
        const std::string path = write("zeros.txt", c.text);
        for (std::size_t size : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), std::size_t(33),
                                 NumberReader::kDefaultBuffer}) {
            for (std::uint64_t most : {std::uint64_t(1), std::uint64_t(5), std::uint64_t(17), std::uint64_t(1) << 40}) {
                SCOPED_TRACE(std::string(c.label) + ", buffer " + std::to_string(size) + ", at most " +
                             std::to_string(most));
                EXPECT_EQ(readSkippingZeros(path, size, most), c.words);
            }
        }
    }
}

TEST_F(NumberFilesTest, WordsBeyondTheLimitAreTooLong)
{
    const std::string path = write("limit.txt", "h\n12345678 1234567890AB x\n");
    for (std::size_t size : {std::size_t(4), NumberReader::kDefaultBuffer}) {
        SCOPED_TRACE(size);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        NumberReader in(f, 8, size);
        EXPECT_EQ(in.headerLine(), "h");
        std::string_view word;
        EXPECT_EQ(in.next(word), WordStatus::Ok);
        EXPECT_EQ(word, "12345678");
        EXPECT_EQ(in.next(word), WordStatus::TooLong);
        EXPECT_EQ(word, "123456789");
        std::fclose(f);
    }
}

// A directory opens for reading but cannot be read: the mtx reader takes that for an
// empty file, ModelReader reports it.
TEST_F(NumberFilesTest, ReadErrorsAreNotTheEndOfTheFile)
{
    std::FILE* f = std::fopen(dir.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    NumberReader in(f);
    EXPECT_EQ(in.headerLine(), "");
    std::string_view word;
    EXPECT_EQ(in.next(word), WordStatus::End);
    EXPECT_TRUE(in.failed());
    std::fclose(f);

    EXPECT_EQ(s_mg(dir.c_str()), 15);
    EXPECT_EQ(g_errorStorage.get(), "Missing symbol 'module'\n");

    ModelReader reader;
    std::vector<double> probs;
    try {
        reader.readProbs(dir, probs);
        ADD_FAILURE() << "no exception";
    } catch (const ModelReaderException& e) {
        EXPECT_EQ(e.toString(), "Error reading file " + dir);
    }
}

// ---- One table of number words, every reader

// What a reader makes of a word: a value, no number, or (the empty word) a file that
// ends before it.
struct Outcome {
    enum Kind { Value, Unreadable, Missing } kind;
    double value;
};
Outcome as(double value)
{
    return {Outcome::Value, value};
}
const Outcome kBad{Outcome::Unreadable, 0};
const Outcome kMissing{Outcome::Missing, 0};

struct WordCase {
    std::string word;
    int targetCode;   // read_mtx on a transition to this target (code 12: the target 0)
    Outcome rate;     // the rate of a transition (any failure of the mtx reader is code 19)
    Outcome integer;  // a map and a val entry
    Outcome real;     // a pbt entry
};

const double kHalfwayAbove = 1.0000000596046448;  // just above the midpoint of 1 and the next float

const WordCase kWords[] = {
    {"1", 0, as(1), as(1), as(1)},
    {"+1", 0, as(1), as(1), as(1)},
    {"002", 0, as(2), as(2), as(2)},
    {"-1", 19, kBad, as(-1), as(-1)},
    {"0", 12, as(0), as(0), as(0)},
    {"-0", 12, as(-0.0), as(0), as(-0.0)},
    {"+0", 12, as(0), as(0), as(0)},
    {"+-0", 19, kBad, kBad, kBad},
    {"-+1", 19, kBad, kBad, kBad},
    {"++1", 19, kBad, kBad, kBad},
    {"--1", 19, kBad, kBad, kBad},
    {"+", 19, kBad, kBad, kBad},
    {"-", 19, kBad, kBad, kBad},
    {".", 19, kBad, kBad, kBad},
    {"nan", 19, kBad, kBad, kBad},
    {"+NaN", 19, kBad, kBad, kBad},
    {"nan(1)", 19, kBad, kBad, kBad},
    {"inf", 19, kBad, kBad, kBad},
    {"-inf", 19, kBad, kBad, kBad},
    {"Infinity", 19, kBad, kBad, kBad},
    {"-INFINITY", 19, kBad, kBad, kBad},
    {"1e400", 19, kBad, kBad, kBad},
    {"-1e400", 19, kBad, kBad, kBad},
    {"1e39", 19, kBad, kBad, as(1e39)},
    {"1e-400", 19, as(0), kBad, as(0)},
    {"1e-50", 19, as(0), kBad, as(1e-50)},
    {"1e-320", 19, as(0), kBad, as(1e-320)},
    {"0x10", 19, kBad, kBad, kBad},
    {"1.5", 19, as(1.5), kBad, as(1.5)},
    {".5", 19, as(0.5), kBad, as(0.5)},
    {"5.", 19, as(5), kBad, as(5)},
    {"-.5", 19, kBad, kBad, as(-0.5)},
    {"1e3", 19, as(1000), kBad, as(1000)},
    {"1e", 19, kBad, kBad, kBad},
    {"1.0abc", 19, kBad, kBad, kBad},
    {"1,5", 19, kBad, kBad, kBad},
    {"2147483648", 19, as(2147483648.0), kBad, as(2147483648.0)},
    {"9223372036854775808", 19, as(9223372036854775808.0), kBad, as(9223372036854775808.0)},
    {"1.0000000596046448", 19, as(static_cast<double>(1.0000000596046448f)), kBad, as(kHalfwayAbove)},
    {"", 19, kBad, kMissing, kMissing},
};

TEST(NumberWords, TheHalfwayCaseRoundsDifferentlyThroughDouble)
{
    // The float column of the table only means something if rounding the text once to
    // float differs from rounding it to double first.
    EXPECT_NE(1.0000000596046448f, static_cast<float>(kHalfwayAbove));
}

TEST_F(NumberFilesTest, EveryReaderReadsTheSameWordsAsNumbers)
{
    for (const WordCase& c : kWords) {
        SCOPED_TRACE("word '" + c.word + "'");

        // mtx: the word as the target of row 1's first transition.
        g_errorStorage.clear();
        std::string mtx = write("target.mtx", "module x[2];\n2 " + c.word + ",1.0 2,1.0\n1 1,1.0\n");
        MATRIX m;
        ::Run target;
        EXPECT_EQ(read_mtx(mtx.c_str(), &m, target), c.targetCode);
        free_matrix(&m);
        if (c.targetCode == 19) {
            EXPECT_EQ(target.errors().get(), "Malformed mtx file " + mtx + "\n");
        }

        // mtx: the word as the rate from state 1 to state 2, read back from the chain.
        g_errorStorage.clear();
        mtx = write("rate.mtx", "module x[2];\n1 2," + c.word + "\n1 1,1.0\n");
        MATRIX rated;
        ::Run rate;
        const int code = read_mtx(mtx.c_str(), &rated, rate);
        if (c.rate.kind == Outcome::Value) {
            EXPECT_EQ(code, 0);
            if (code == 0) {
                ASSERT_EQ(rated.colStart[1] - rated.colStart[0], 2);
                const double rate = rated.entry(0, rated.colStart[0] + 1);
                EXPECT_EQ(rate, c.rate.value);
                EXPECT_EQ(static_cast<double>(static_cast<float>(rate)), rate);
            }
        } else {
            EXPECT_EQ(code, 19);
            EXPECT_EQ(rate.errors().get(), "Malformed mtx file " + mtx + "\n");
        }
        free_matrix(&rated);

        // ModelReader: the word as the first of two entries of a val, map and pbt file.
        const std::string val = write("m.val", "module m[2];\n" + c.word + " 7\n");
        const std::string map = write("m.map", "module m[2];\n" + c.word + " 1\n");
        const std::string pbt = write("m.pbt", "module m[2];\n" + c.word + " 0.5\n");
        auto expectedError = [&c](const Outcome& outcome, const std::string& path) {
            return outcome.kind == Outcome::Missing
                       ? "File " + path + " ends after 1 of the 2 numbers its header announces"
                       : "Unreadable number '" + c.word + "' in file " + path;
        };
        ModelReader reader;
        std::vector<int> vals;
        std::vector<int> dims;
        std::vector<ModelReader::MapItem> items;
        std::vector<double> probs;
        if (c.integer.kind == Outcome::Value) {
            reader.readValuation(val, vals);
            EXPECT_EQ(vals, (std::vector<int>{static_cast<int>(c.integer.value), 7}));
            reader.readMap(map, dims, items);
            // A map entry of a state outside the chain (0 or less) gives no item.
            const std::size_t expectedItems = c.integer.value > 0 ? 2 : 1;
            ASSERT_EQ(items.size(), expectedItems);
            if (c.integer.value > 0) {
                EXPECT_EQ(items[0].row, static_cast<int>(c.integer.value) - 1);
            }
        } else {
            for (const std::string& path : {val, map}) {
                try {
                    vals.clear();
                    items.clear();
                    if (path == val)
                        reader.readValuation(path, vals);
                    else
                        reader.readMap(path, dims, items);
                    ADD_FAILURE() << path << ": no exception";
                } catch (const ModelReaderException& e) {
                    EXPECT_EQ(e.toString(), expectedError(c.integer, path));
                }
            }
        }
        if (c.real.kind == Outcome::Value) {
            reader.readProbs(pbt, probs);
            ASSERT_EQ(probs.size(), 2u);
            EXPECT_EQ(probs[0], c.real.value);
            EXPECT_EQ(std::signbit(probs[0]), std::signbit(c.real.value));
        } else {
            try {
                reader.readProbs(pbt, probs);
                ADD_FAILURE() << "no exception";
            } catch (const ModelReaderException& e) {
                EXPECT_EQ(e.toString(), expectedError(c.real, pbt));
            }
        }
    }
}

// ---- The parse rules at the ends of each type's range

TEST(NumberWords, RangeEdges)
{
    const struct {
        const char* word;
        std::optional<std::int64_t> value;
    } integers[] = {
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"+9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"-9223372036854775809", std::nullopt},
        {"00000000000000000000000000042", 42},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : integers) {
        SCOPED_TRACE(c.word);
        std::int64_t value = -7;
        EXPECT_EQ(parseInteger(c.word, value), c.value ? NumberStatus::Ok : NumberStatus::Unreadable);
        EXPECT_EQ(value, c.value.value_or(-7));
    }

    const struct {
        const char* word;
        std::optional<double> value;
    } doubles[] = {
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"1.8e308", std::nullopt},
        {"-1.8e308", std::nullopt},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        {"2e-324", 0.0},
        {"-1e-400", -0.0},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.word);
        double value = -7;
        EXPECT_EQ(parseDouble(c.word, value), c.value ? NumberStatus::Ok : NumberStatus::Unreadable);
        EXPECT_EQ(value, c.value.value_or(-7));
        EXPECT_EQ(std::signbit(value), std::signbit(c.value.value_or(-7)));
    }

    const struct {
        const char* word;
        std::optional<float> value;
    } floats[] = {
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"3.41e38", std::nullopt},
        {"1.4e-45", std::numeric_limits<float>::denorm_min()},
        {"1e-46", 0.0f},
        {"-1e-46", -0.0f},
    };
    for (const auto& c : floats) {
        SCOPED_TRACE(c.word);
        float value = -7;
        EXPECT_EQ(parseFloat(c.word, value), c.value ? NumberStatus::Ok : NumberStatus::Unreadable);
        EXPECT_EQ(value, c.value.value_or(-7));
        EXPECT_EQ(std::signbit(value), std::signbit(c.value.value_or(-7)));
    }
}

// ---- Long words: the mtx reader takes a rate text of any length, ModelReader stops at
// 4096 bytes wherever the word lies in its 1 MiB buffer.

TEST_F(NumberFilesTest, MtxRateOfAnyLengthIsRead)
{
    // Behind a megabyte of blanks the rate straddles the end of the reader's first
    // buffer, and at two megabytes it is longer than the buffer itself.
    const std::string rate = "1." + std::string(std::size_t(2) << 20, '0');
    const std::string mtx = write("x.mtx", "module x[2];\n1" + std::string((std::size_t(1) << 20) - 100, ' ') + "2," +
                                               rate + "\n1 1,2.000000\n");
    ASSERT_EQ(s_mg(mtx.c_str()), 0);
    std::ifstream pbt(dir + "/x.pbt");
    std::string text((std::istreambuf_iterator<char>(pbt)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "module x[2];\n0.666667\n0.333333\n");
}

TEST_F(NumberFilesTest, ModelReaderTakesWordsUpTo4096Bytes)
{
    const std::string fits = "0.5" + std::string(4093, '0');
    const std::string tooLong = fits + "0";
    const std::string padding((std::size_t(1) << 20) - 2000, ' ');
    for (const std::string& before : {std::string(), padding}) {
        SCOPED_TRACE(before.empty() ? "at the start" : "across the buffer's end");
        ModelReader reader;
        std::vector<double> probs;
        reader.readProbs(write("fits.pbt", "module m[1];\n" + before + fits + "\n"), probs);
        EXPECT_EQ(probs, std::vector<double>{0.5});
        const std::string path = write("long.pbt", "module m[1];\n" + before + tooLong + "\n");
        try {
            reader.readProbs(path, probs);
            ADD_FAILURE() << "no exception";
        } catch (const ModelReaderException& e) {
            EXPECT_EQ(e.toString(), "Unreadable number '" + tooLong.substr(0, 40) + "' in file " + path);
        }
    }
}

}  // namespace
