// The shared reader of the generated number files: NumberReader's words across buffer
// boundaries of every size, its word limit and read errors; the range edges of the parse
// rules.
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

#include "ecta/Exceptions.h"
#include "io/NumberReader.h"
#include "model/ModelReader.h"
#include "solver/ErrorStorage.h"
#include "solver/solver.h"

namespace {

class NumberFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/chainwell-io-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        g_errorStorage.clear();
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string write(const std::string& file, const std::string& text)
    {
        const std::string path = dir + "/" + file;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string dir;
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

}  // namespace
