// ModelReader: loads a solved model from its generated map, pbt and val files into a new
// Model under an alias. The files are read in one pass each through a buffered scanner;
// files that hold fewer numbers than their headers announce, numbers that cannot be read
// and a val file shorter than the map are reported as ModelReaderException naming the
// file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Model.h"

class ModelReader {
public:
    // One state of the chain as the map file gives it.
    struct MapItem {
        int index;  // the state's index, its position among the map's entries
        int row;    // its row number minus one
    };

    ModelReader() = default;
    virtual ~ModelReader() = default;

    // A new model owned by the caller. Throws ModelReaderException. The files are read in
    // the order map, pbt, val, and all three are open before the map and the pbt are
    // compared: the first missing file in that order is the one reported.
    Model* read(const std::string& alias, const std::string& mapPath, const std::string& pbtPath,
                const std::string& valPath);

    // The dimensions from the header and one item per non-zero entry, in index order.
    void readMap(const std::string& path, std::vector<int>& dims, std::vector<MapItem>& items);
    // The R probabilities announced by the header, in row order.
    void readProbs(const std::string& path, std::vector<double>& probs);
    // One valuation per state of the val header's dimensions, in index order.
    void readValuation(const std::string& path, std::vector<int>& valuation);

    // Header "module NAME[n1,n2,...];": replaces dims, returns their product.
    // Throws "Unexpected header <line>" without "module", "Dimensions not found" without
    // brackets, and a message naming the header when the product exceeds 2^31-1.
    int extractDimensions(const std::string& line, std::vector<int>& dims);
    // Header "module NAME[R];": returns R. Throws "Unexpected header <line>" or
    // "NumRows not found".
    int extractCount(const std::string& line);
    // (n1*...*n(d-1), ..., n1*n2, n1, 1): divisors that decode an index, last coordinate first.
    std::vector<int> computeMappingConstants(const std::vector<int>& dims);
};
