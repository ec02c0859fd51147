// ModelReader: the map, pbt and val files of a solved model into a Model.
//
// Each file is read through NumberFile: the shared NumberReader (header line, then one
// white-space separated word at a time, read by the common number rules) with this
// reader's messages (a word longer than 4096 bytes is an unreadable number).
//
// The reader keeps only what the model needs: the keys of the chain's states (from the
// map), their probabilities (from the pbt) and the valuations at those keys (from the
// val), and hands the three arrays to the model without copying them.
#include "model/ModelReader.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <string_view>

#include "ecta/values/Exceptions.h"
#include "ecta/values/StringUtils.h"
#include "files/NumberReader.h"

namespace {

constexpr std::size_t kLongestWord = 4096;

// One file of numbers: opens and closes it and turns what NumberReader reports into the
// reader's messages.
class NumberFile {
public:
    // `isMap`: the file is the model's map, without which there is no model.
    explicit NumberFile(const std::string& path, bool isMap = false)
        : path(path), file(std::fopen(path.c_str(), "rb")), in(file, kLongestWord)
    {
        if (!file)
            throw ModelReaderException("Error opening file " + path, isMap);
    }
    ~NumberFile() { std::fclose(file); }
    NumberFile(const NumberFile&) = delete;
    NumberFile& operator=(const NumberFile&) = delete;

    const std::string& name() const { return path; }

    // Size of the file in bytes, for bounding reservations; 0 when unknown.
    std::size_t size()
    {
        long current = std::ftell(file);
        if (current < 0 || std::fseek(file, 0, SEEK_END) != 0)
            return 0;
        long total = std::ftell(file);
        std::fseek(file, current, SEEK_SET);
        return total > 0 ? static_cast<std::size_t>(total) : 0;
    }

    // The first line, without its line end (empty for an empty file).
    std::string readHeaderLine()
    {
        std::string line = in.headerLine();
        checkRead();
        return line;
    }

    // The value of the next word; `number` and `announced` only serve the message when
    // the file ends early.
    int nextInt(std::uint64_t number, std::uint64_t announced)
    {
        const std::string_view word = nextWord(number, announced);
        std::int64_t value = 0;
        if (parseInteger(word, value) != NumberStatus::Ok || value < std::numeric_limits<int>::min() ||
            value > std::numeric_limits<int>::max())
            throw unreadable(word);
        return static_cast<int>(value);
    }

    // Skips at most `most` entries of 0 (see NumberReader::skipZeros); returns how many.
    std::uint64_t skipZeros(std::uint64_t most)
    {
        const std::uint64_t skipped = in.skipZeros(most);
        checkRead();
        return skipped;
    }

    double nextDouble(std::uint64_t number, std::uint64_t announced)
    {
        const std::string_view word = nextWord(number, announced);
        double value = 0.0;
        if (parseDouble(word, value) != NumberStatus::Ok)
            throw unreadable(word);
        return value;
    }

private:
    std::string_view nextWord(std::uint64_t number, std::uint64_t announced)
    {
        std::string_view word;
        const WordStatus status = in.next(word);
        checkRead();
        if (status == WordStatus::End)
            throw ModelReaderException("File " + path + " ends after " + std::to_string(number) + " of the " +
                                       std::to_string(announced) + " numbers its header announces");
        if (status == WordStatus::TooLong)
            throw unreadable(word.substr(0, 40));
        return word;
    }

    void checkRead() const
    {
        if (in.failed())
            throw ModelReaderException("Error reading file " + path);
    }

    ModelReaderException unreadable(std::string_view word) const
    {
        return ModelReaderException("Unreadable number '" + std::string(word) + "' in file " + path);
    }

    std::string path;
    std::FILE* file;
    NumberReader in;
};

// The text between the brackets of a "module NAME[...];" header. Throws "Unexpected
// header <line>" without "module" and notFound without the brackets.
std::string bracketText(const std::string& line, const char* notFound)
{
    if (line.find("module") == std::string::npos)
        throw ModelReaderException("Unexpected header " + line);
    const std::size_t open = line.find('[');
    const std::size_t close = line.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open)
        throw ModelReaderException(notFound);
    return line.substr(open + 1, close - open - 1);
}

// Keys (state indexes) of the chain's states, in index order, and the row the map gives
// each; returns the number of entries the header announces (the product of the
// dimensions).
int readMapKeys(NumberFile& in, ModelReader& reader, std::vector<int>& dims, std::vector<std::uint64_t>& keys,
                std::vector<int>& rows)
{
    const int count = reader.extractDimensions(in.readHeaderLine(), dims);
    const std::uint64_t entries = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    for (std::uint64_t i = in.skipZeros(entries); i < entries; i += in.skipZeros(entries - i)) {
        const int row = in.nextInt(i, entries);
        if (row > 0) {
            keys.push_back(i);
            rows.push_back(row);
        }
        ++i;
    }
    keys.shrink_to_fit();
    return count;
}

// The probabilities in the order of the keys. The states of a chain are numbered in
// index order, so the pbt's rows follow the keys, unless the map numbers some states
// after the others (absorbing states given rows of their own): when its rows are a
// permutation of 1..R other than the identity, each key takes the value of its row.
// Any other numbering is read in index order, as the map's rows are not otherwise read.
void probsByRow(const std::vector<int>& rows, std::vector<double>& probs)
{
    const std::size_t count = rows.size();
    if (probs.size() != count)
        return;
    bool identity = true;
    std::vector<bool> seen(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int row = rows[i];
        if (row < 1 || static_cast<std::size_t>(row) > count || seen[static_cast<std::size_t>(row - 1)])
            return;
        seen[static_cast<std::size_t>(row - 1)] = true;
        identity = identity && static_cast<std::size_t>(row) == i + 1;
    }
    if (identity)
        return;
    std::vector<double> ordered(count);
    for (std::size_t i = 0; i < count; ++i)
        ordered[i] = probs[static_cast<std::size_t>(rows[i] - 1)];
    probs.swap(ordered);
}

// The R probabilities announced by the header, in row order.
void readProbsFrom(NumberFile& in, ModelReader& reader, std::vector<double>& probs)
{
    const std::size_t fileSize = in.size();
    const int count = reader.extractCount(in.readHeaderLine());
    if (count > 0)
        probs.reserve(std::min(static_cast<std::size_t>(count), fileSize / 2 + 1));
    for (int r = 0; r < count; ++r)
        probs.push_back(in.nextDouble(static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(count)));
}

// The valuations at the given ascending keys; the file must cover mapStates states.
void readValuationsAt(NumberFile& in, ModelReader& reader, std::uint64_t mapStates,
                      const std::vector<std::uint64_t>& keys, std::vector<int>& valuation)
{
    std::vector<int> dims;
    const int count = reader.extractDimensions(in.readHeaderLine(), dims);
    const std::uint64_t entries = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    if (entries < mapStates || (!keys.empty() && keys.back() >= entries))
        throw ModelReaderException("Valuation file " + in.name() + " holds " + std::to_string(entries) +
                                   " entries, fewer than the " + std::to_string(mapStates) + " states of the map");
    valuation.clear();
    valuation.reserve(keys.size());
    // The entries before the next key are skipped while they are 0, read otherwise.
    std::size_t next = 0;
    const auto skip = [&](std::uint64_t i) { return in.skipZeros((next < keys.size() ? keys[next] : entries) - i); };
    for (std::uint64_t i = skip(0); i < entries; i += skip(i)) {
        const int value = in.nextInt(i, entries);
        if (next < keys.size() && keys[next] == i) {
            valuation.push_back(value);
            ++next;
        }
        ++i;
    }
}

}  // namespace

Model* ModelReader::read(const std::string& alias, const std::string& mapPath, const std::string& pbtPath,
                         const std::string& valPath)
{
    // The files are read in the order map, pbt, val; the val file is opened before the
    // map and the pbt are compared, so that a missing val file is reported as missing.
    std::vector<int> dims;
    std::vector<std::uint64_t> keys;
    std::vector<int> rows;
    NumberFile map(mapPath, true);
    const int mapStates = readMapKeys(map, *this, dims, keys, rows);

    std::vector<double> probs;
    NumberFile pbt(pbtPath);
    readProbsFrom(pbt, *this, probs);
    NumberFile val(valPath);
    if (keys.size() != probs.size())
        throw ModelReaderException("Item count " + std::to_string(keys.size()) + " prob count " +
                                   std::to_string(probs.size()));
    probsByRow(rows, probs);
    std::vector<int>().swap(rows);

    std::vector<int> valuation;
    readValuationsAt(val, *this, mapStates > 0 ? static_cast<std::uint64_t>(mapStates) : 0, keys, valuation);

    auto model = std::make_unique<Model>(alias, dims, static_cast<int>(keys.size()));
    model->adoptStates(std::move(keys), std::move(probs), std::move(valuation));
    return model.release();
}

void ModelReader::readMap(const std::string& path, std::vector<int>& dims, std::vector<MapItem>& items)
{
    NumberFile in(path, true);
    const int count = extractDimensions(in.readHeaderLine(), dims);
    for (int i = 0; i < count; ++i) {
        const int row = in.nextInt(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(count));
        if (row > 0)
            items.push_back(MapItem{i, row - 1});
    }
}

void ModelReader::readProbs(const std::string& path, std::vector<double>& probs)
{
    NumberFile in(path);
    readProbsFrom(in, *this, probs);
}

void ModelReader::readValuation(const std::string& path, std::vector<int>& valuation)
{
    NumberFile in(path);
    const std::size_t fileSize = in.size();
    std::vector<int> dims;
    const int count = extractDimensions(in.readHeaderLine(), dims);
    if (count > 0)
        valuation.reserve(std::min(static_cast<std::size_t>(count), fileSize / 2 + 1));
    for (int i = 0; i < count; ++i)
        valuation.push_back(in.nextInt(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(count)));
}

int ModelReader::extractDimensions(const std::string& line, std::vector<int>& dims)
{
    const std::string list = bracketText(line, "Dimensions not found");
    std::vector<std::string> pieces;
    StringUtils::splitString(list, ",", pieces, false);
    if (pieces.empty())
        pieces.push_back(list);
    dims.clear();
    long long product = 1;
    for (const std::string& piece : pieces) {
        const int size = StringUtils::strToInt(piece);
        dims.push_back(size);
        product *= size;
        if (product > std::numeric_limits<int>::max() || product < std::numeric_limits<int>::min())
            throw ModelReaderException("Too many states in header " + line);
    }
    return static_cast<int>(product);
}

int ModelReader::extractCount(const std::string& line)
{
    return StringUtils::strToInt(bracketText(line, "NumRows not found"));
}

std::vector<int> ModelReader::computeMappingConstants(const std::vector<int>& dims)
{
    const std::size_t d = dims.size();
    std::vector<int> constants(d, 1);
    for (std::size_t j = 0; j < d; ++j) {
        int product = 1;
        for (std::size_t k = 0; k + 1 + j < d; ++k)
            product *= dims[k];
        constants[j] = product;
    }
    return constants;
}
