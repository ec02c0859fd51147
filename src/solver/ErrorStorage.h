// The process-wide collector of the translator's and the solver's error texts.
// Producers add texts through storeError; the front ends clear it before a solve and
// show get() when the driver returns a non-zero code.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ErrorStorage {
public:
    virtual ~ErrorStorage() = default;

    // Appends a copy of text.
    void store(const std::string& text);
    // Removes every stored text.
    void clear();
    // The first ten texts, each followed by "\n", then " and N more..." when more
    // than ten are stored. The texts stay stored.
    std::string get() const;

private:
    // Only the first ten texts are ever shown; later ones are counted, not kept, so a
    // loop that raises an error in each of its passes does not fill the memory.
    static constexpr std::size_t kShown = 10;
    std::vector<std::string> texts;
    std::size_t beyond = 0;
};

extern ErrorStorage g_errorStorage;

// store() on g_errorStorage.
void storeError(const std::string& text);
