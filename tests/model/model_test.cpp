// The solved-model store: State's hash and text, Model lookups in both index modes
// (direct for dense state spaces, hashed for sparse ones), first-added-wins for duplicate
// coordinates, the coordinate-check messages, and ModelReader on hand-written files in the
// generated formats (fixtures in tests/data/query).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ecta/values/Exceptions.h"
#include "model/Model.h"
#include "model/ModelReader.h"
#include "model/State.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

// Fixture folder for the reader tests; it ends in a slash so that a stem plus an extension names a
// file, and readerError strips this prefix again to leave bare file names in messages.
const std::string DATA = std::string(CHAINWELL_TEST_DATA_DIR) + "/query/";

// Separates a failed coordinate check, which throws ModelException and yields its text, from a
// plain lookup, which returns normally (even with nullptr for an absent state) and yields "no
// exception".
std::string modelError(const Model& model, const std::vector<int>& coords)
{
    try {
        model.getState(coords);
    } catch (const ModelException& e) {
        return e.toString();
    }
    return "no exception";
}

TEST(State, HashAndText)
{
    // The expected hashes fit a sum in which each coordinate weighs 31415 times the next one: {3,
    // 1} gives 3 * 31415 + 1 = 94246, and {1, 0, 0, 0} gives 31415^3.
    EXPECT_EQ(State::getHashCode({1, 0}), 31415);
    EXPECT_EQ(State::getHashCode({3, 1}), 94246);
    EXPECT_EQ(State({1, 0}, 0.75, 7).getHashCode(), 31415);
    // Text form is the coordinates in parentheses, then the probability, then the valuation.
    EXPECT_EQ(State({1, 0}, 0.75, 7).toString(), "(1, 0) 0.75 7");
    // Wraps in 32 bits: 31415^3 overflows.
    EXPECT_EQ(State::getHashCode({1, 0, 0, 0}), static_cast<int>(31415u * 31415u * 31415u));
}

TEST(Model, FooLookupsAndMessages)
{
    Model foo("foo", {4, 2}, 8);
    // Buckets are the expected count plus half of it: 8 + 4 = 12.
    EXPECT_EQ(foo.getBucketCount(), 12);
    foo.addState(State({1, 0}, 0.75, 7));
    foo.addState(State({3, 1}, 0.25, 17));
    EXPECT_EQ(foo.getCount(), 2);
    const State* state = foo.getState({1, 0});
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getP(), 0.75);
    EXPECT_EQ(state->getValuation(), 7);
    EXPECT_EQ(state->getCoords(), (std::vector<int>{1, 0}));
    EXPECT_EQ(foo.getState({3, 1})->getValuation(), 17);
    // Inside the dimensions but never added: a miss returns nullptr rather than throwing.
    EXPECT_EQ(foo.getState({0, 0}), nullptr);
    // Valid values run from 0 to the dimension minus one, so 4 already fails in a dimension of 4.
    EXPECT_EQ(modelError(foo, {4, 0}), "Constraint error, dimension: 0 value: 4 constraint: 4");
    // The number of coordinates is checked before any value.
    EXPECT_EQ(modelError(foo, {1}), "Invalid coords count. Given: 1 expected: 2");
    EXPECT_EQ(modelError(foo, {1, -1}), "Constraint error, dimension: 1 value: -1 constraint: 2");
    // With both coordinates out of range, only the first failing dimension is reported.
    EXPECT_EQ(modelError(foo, {9, -1}), "Constraint error, dimension: 0 value: 9 constraint: 4");
}

TEST(Model, BucketCountAndIndex)
{
    // Bucket count is rounded down: 200 * 1.5 = 300, 1 * 1.5 = 1.5 gives 1, and 0 expected states
    // give no buckets.
    EXPECT_EQ(Model("m", {200}, 200).getBucketCount(), 300);
    EXPECT_EQ(Model("m", {1}, 1).getBucketCount(), 1);
    EXPECT_EQ(Model("m", {1}, 0).getBucketCount(), 0);
    Model m("m", {4, 2}, 8);
    // The bucket is the hash modulo the bucket count: 31415 = 12 * 2617 + 11, so bucket 11.
    EXPECT_EQ(m.index(31415), 31415 % 12);
    // A negative hash is taken as unsigned.
    EXPECT_EQ(m.index(-1), static_cast<int>(4294967295u % 12u));
}

TEST(Model, FirstAddedWinsForDuplicates)
{
    // Runs with a full expected count and with none; in both, the second state with equal
    // coordinates is stored and counted, but lookups still find the first.
    for (int expected : {8, 0}) {
        Model m("m", {4, 2}, expected);
        m.addState(State({2, 1}, 0.1, 1));
        m.addState(State({2, 1}, 0.9, 2));
        EXPECT_EQ(m.getCount(), 2);
        EXPECT_EQ(m.getState({2, 1})->getValuation(), 1) << "expected " << expected;
    }
}

TEST(Model, PointerStaysValidWhileNoStateIsAdded)
{
    Model m("m", {10}, 10);
    m.addState(State({3}, 0.5, 3));
    const State* first = m.getState({3});
    // Two lookups with nothing added in between give the same address.
    EXPECT_EQ(first, m.getState({3}));
    EXPECT_EQ(first->getP(), 0.5);
}

TEST(Model, SparseStateSpaceUsesHashIndexAndGrows)
{
    // 10^4 states in a space of 10^12: far too large for a direct table. Constructed for
    // one state, so the index has to grow many times.
    Model m("sparse", {1000000, 1000000}, 1);
    // k * 97 stays below 970000, so the first coordinates are all distinct and each k is a state
    // of its own; k * 7919 stays below 2^31 before the modulo.
    for (int k = 0; k < 10000; ++k)
        m.addState(State({k * 97 % 1000000, k * 7919 % 1000000}, k / 10000.0, k));
    for (int k = 0; k < 10000; ++k) {
        const State* s = m.getState({k * 97 % 1000000, k * 7919 % 1000000});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getValuation(), k);
    }
    // No k gives k * 97 == 1, so (1, 1) was never added.
    EXPECT_EQ(m.getState({1, 1}), nullptr);
    // find gives -1 for an absent state; 999999 exceeds the largest first coordinate added, 9999 *
    // 97 = 969903.
    EXPECT_EQ(m.find({999999, 999999}), -1);
}

TEST(Model, LargeCoordinatesWithNegativeHash)
{
    Model m("m", {100000, 100000, 100000}, 2);
    const std::vector<int> coords{99999, 99999, 99999};
    // Three coordinates near 10^5 wrap the 32-bit hash below zero.
    EXPECT_LT(State::getHashCode(coords), 0);
    m.addState(State(coords, 0.25, 5));
    ASSERT_NE(m.getState(coords), nullptr);
    EXPECT_EQ(m.getState(coords)->getValuation(), 5);
    // The negative hash is taken as unsigned, so the bucket is never negative.
    EXPECT_GE(m.index(State::getHashCode(coords)), 0);
}

TEST(Model, StatesOutsideTheDimensionsAreKeptButNeverFound)
{
    Model m("m", {4, 2}, 8);
    // (4, 0) would share the key of (0, 1) if it were indexed.
    m.addState(State({4, 0}, 0.5, 1));
    // With the first coordinate fastest, (4, 0) and (0, 1) both give 4 + 0 * 4 = 0 + 1 * 4 = 4;
    // had (4, 0) been indexed, first-added-wins would hide (0, 1).
    m.addState(State({0, 1}, 0.25, 2));
    EXPECT_EQ(m.getCount(), 2);
    EXPECT_EQ(m.getState({0, 1})->getValuation(), 2);
}

TEST(Model, NoExpectedStates)
{
    Model m("m", {3}, 0);
    // A model built for no states, and so with no buckets, answers a lookup with nullptr and still
    // takes a state afterwards.
    EXPECT_EQ(m.getState({2}), nullptr);
    m.addState(State({2}, 1.0, 4));
    EXPECT_EQ(m.getState({2})->getValuation(), 4);
}

// ---- ModelReader

std::string readerError(const std::string& stem)
{
    try {
        ModelReader reader;
        // read returns a model the caller owns; it is deleted at once because only the exception
        // matters here.
        delete reader.read("m", DATA + stem + ".map", DATA + stem + ".pbt", DATA + stem + ".val");
    } catch (const ModelReaderException& e) {
        std::string text = e.toString();
        // Paths in messages are absolute here; keep the file name.
        const std::size_t at = text.find(DATA);
        if (at != std::string::npos)
            text.erase(at, DATA.size());
        return text;
    }
    return "no exception";
}

TEST(ModelReader, BuiltInExample)
{
    ModelReader reader;
    std::unique_ptr<Model> model(
        reader.read("buf", DATA + "bufferexample.map", DATA + "bufferexample.pbt", DATA + "bufferexample.val"));
    EXPECT_EQ(model->getAlias(), "buf");
    EXPECT_EQ(model->getDims(), std::vector<int>{200});
    EXPECT_EQ(model->getCount(), 200);
    double total = 0;
    for (int i = 0; i < 200; ++i) {
        const State* s = model->getState({i});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getValuation(), 0);
        total += s->getP();
    }
    // The probabilities of all 200 states must add up to 1 within 1e-4, and every valuation is 0.
    EXPECT_NEAR(total, 1.0, 1e-4);
}

TEST(ModelReader, IndexesDecodeFirstCoordinateFastest)
{
    // Both fixtures must give the same model.
    for (const char* stem : {"grid", "gridcrlf"}) {
        SCOPED_TRACE(stem);
        ModelReader reader;
        std::unique_ptr<Model> model(
            reader.read("g", DATA + stem + ".map", DATA + stem + ".pbt", DATA + stem + ".val"));
        EXPECT_EQ(model->getDims(), (std::vector<int>{4, 2}));
        EXPECT_EQ(model->getCount(), 3);
        EXPECT_EQ(model->getState({0, 0})->toString(), "(0, 0) 0.5 10");
        // Indexes decode with the first coordinate fastest: index 3 is (3, 0), and index 5 = 1 + 1
        // * 4 is (1, 1).
        EXPECT_EQ(model->getState({3, 0})->toString(), "(3, 0) 0.3 13");
        EXPECT_EQ(model->getState({1, 1})->toString(), "(1, 1) 0.2 15");
        // Index 1 is outside the chain although the val file gives it 11.
        EXPECT_EQ(model->getState({1, 0}), nullptr);
    }
}

TEST(ModelReader, PublicPiecesReadTheFiles)
{
    ModelReader reader;
    std::vector<int> dims;
    std::vector<ModelReader::MapItem> items;
    reader.readMap(DATA + "grid.map", dims, items);
    EXPECT_EQ(dims, (std::vector<int>{4, 2}));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].index, 0);
    EXPECT_EQ(items[1].index, 3);
    EXPECT_EQ(items[1].row, 1);
    EXPECT_EQ(items[2].index, 5);
    std::vector<double> probs;
    reader.readProbs(DATA + "gridcrlf.pbt", probs);
    EXPECT_EQ(probs, (std::vector<double>{0.5, 0.3, 0.2}));
    std::vector<int> vals;
    // The valuation file has a value for each of the 4 * 2 indexes, not only for the states of the
    // chain.
    reader.readValuation(DATA + "grid.val", vals);
    EXPECT_EQ(vals, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17}));
}

TEST(ModelReader, HeaderPieces)
{
    ModelReader reader;
    std::vector<int> dims;
    EXPECT_EQ(reader.extractDimensions("module bufferexample[200];", dims), 200);
    EXPECT_EQ(dims, std::vector<int>{200});
    // The return value is the product of the dimensions: 3 * 4 = 12.
    EXPECT_EQ(reader.extractDimensions("module m[3,4];", dims), 12);
    EXPECT_EQ(dims, (std::vector<int>{3, 4}));
    EXPECT_EQ(reader.extractCount("module m[17];"), 17);
    // Products of the leading dimensions, listed from the last dimension back: 3 * 4 = 12, then 3,
    // then 1; a single dimension gets just 1.
    EXPECT_EQ(reader.computeMappingConstants({3, 4, 5}), (std::vector<int>{12, 3, 1}));
    EXPECT_EQ(reader.computeMappingConstants({200}), std::vector<int>{1});
    EXPECT_THROW(reader.extractDimensions("modul m[3];", dims), ModelReaderException);
    // 60000 * 60000 = 3.6e9 exceeds the largest 32-bit int, and is refused.
    EXPECT_THROW(reader.extractDimensions("module m[60000,60000];", dims), ModelReaderException);
}

TEST(ModelReader, Failures)
{
    const struct {
        const char* stem;
        const char* message;
    } cases[] = {
        {"nosuch", "Error opening file nosuch.map"},
        {"stale", "Item count 4 prob count 3"},
        {"shortmap", "File shortmap.map ends after 3 of the 5 numbers its header announces"},
        {"shortpbt", "File shortpbt.pbt ends after 2 of the 3 numbers its header announces"},
        {"badnum", "Unreadable number '0,5' in file badnum.pbt"},
        {"shortval", "Valuation file shortval.val holds 2 entries, fewer than the 4 states of the map"},
        {"truncval", "File truncval.val ends after 2 of the 4 numbers its header announces"},
        {"noheader", "Unexpected header grid[4,2];"},
        {"nobrackets", "Dimensions not found"},
        {"nocount", "NumRows not found"},
    };
    // Messages name bare files because readerError strips DATA; the stale files are whole and
    // readable, and they fail only because the map holds 4 items and the pbt 3.
    for (const auto& c : cases)
        EXPECT_EQ(readerError(c.stem), c.message) << c.stem;
}

// "+5" reads as 5, but a plus before a minus is no number: "+-1" was taken for -1, a
// negative probability or a state counted outside the chain without a word of warning.
TEST(ModelReader, PlusBeforeMinusIsUnreadable)
{
    const testsupport::ScratchDir dir("chainwell-model-test");
    const std::string stem = dir.file("m");
    auto write = [&](const char* extension, const char* text) { testsupport::writeFile(stem + extension, text); };
    auto error = [&]() -> std::string {
        try {
            ModelReader reader;
            std::unique_ptr<Model> model(reader.read("m", stem + ".map", stem + ".pbt", stem + ".val"));
            return "no exception, " + std::to_string(model->getCount()) + " states";
        } catch (const ModelReaderException& e) {
            return e.toString();
        }
    };
    // A leading plus is accepted on every number, and so is an exponent, as in "+1e0".
    write(".map", "module m[2];\n+1 0\n");
    write(".pbt", "module m[1];\n+1e0\n");
    write(".val", "module m[2];\n+7 +0\n");
    EXPECT_EQ(error(), "no exception, 1 states");
    // Only the pbt changes; the map and val files from the accepted run stay as they were.
    write(".pbt", "module m[1];\n+-1\n");
    EXPECT_EQ(error(), "Unreadable number '+-1' in file " + stem + ".pbt");
    // The pbt is made valid again, so the map is the only file that can be reported.
    write(".pbt", "module m[1];\n1\n");
    write(".map", "module m[2];\n1 +-1\n");
    EXPECT_EQ(error(), "Unreadable number '+-1' in file " + stem + ".map");
}

TEST(ModelReader, FirstMissingFileIsReported)
{
    ModelReader reader;
    try {
        // Both pbt and val are missing, but only the pbt is named, since it comes first.
        delete reader.read("m", DATA + "grid.map", DATA + "nosuch.pbt", DATA + "nosuch.val");
        FAIL();
    } catch (const ModelReaderException& e) {
        EXPECT_EQ(e.toString(), "Error opening file " + DATA + "nosuch.pbt");
    }
}

// The map (four states) and the pbt (three) here do not match, but a missing file is
// reported before they are compared: the first missing in the order map, pbt, val.
TEST(ModelReader, FirstMissingFileComesBeforeWhatTheOthersHold)
{
    const struct {
        const char* present;
        const char* missing;
    } cases[] = {
        {"", "map"}, {"pbt val", "map"}, {"map val", "pbt"}, {"map", "pbt"}, {"map pbt", "val"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("present: ") + c.present);
        // A fresh scratch folder for each case, so that no file written for an earlier case is
        // left for this one.
        const testsupport::ScratchDir dir("chainwell-model-test");
        const std::string stem = dir.file("stale");
        for (const char* extension : {"map", "pbt", "val"})
            if (std::string(c.present).find(extension) != std::string::npos)
                testsupport::writeFile(stem + "." + extension, testsupport::readFile(DATA + "stale." + extension));
        try {
            ModelReader reader;
            delete reader.read("m", stem + ".map", stem + ".pbt", stem + ".val");
            ADD_FAILURE() << "no exception";
        } catch (const ModelReaderException& e) {
            EXPECT_EQ(e.toString(), "Error opening file " + stem + "." + c.missing);
        }
    }
}

}  // namespace
