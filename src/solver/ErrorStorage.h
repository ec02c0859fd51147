// The process-wide collector of the translator's and the solver's error texts.
// Producers add texts through storeError; the front ends clear it before a solve and
// show get() when the driver returns a non-zero code. A caller that needs the texts of
// its own call alone (while other threads solve too) opens an ErrorCapture around it.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class ErrorStorage {
public:
    ErrorStorage() = default;
    virtual ~ErrorStorage() = default;
    ErrorStorage(const ErrorStorage&) = delete;
    ErrorStorage& operator=(const ErrorStorage&) = delete;

    // Appends a copy of text.
    void store(const std::string& text);
    // Removes every stored text.
    void clear();
    // The first ten texts, each followed by "\n", then " and N more..." when more
    // than ten are stored. The texts stay stored.
    std::string get() const;
    // The stored texts (at most the first ten) and the number of texts beyond them.
    std::vector<std::string> texts() const;
    std::size_t countBeyond() const;

private:
    // Only the first ten texts are ever shown; later ones are counted, not kept, so a
    // loop that raises an error in each of its passes does not fill the memory.
    static constexpr std::size_t kShown = 10;
    mutable std::mutex mutex;
    std::vector<std::string> kept;
    std::size_t beyond = 0;
};

extern ErrorStorage g_errorStorage;

// store() on g_errorStorage and on the capture open on this thread, if any.
void storeError(const std::string& text);

// While it lives, the texts that this thread stores are also kept here.
class ErrorCapture {
public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    const ErrorStorage& storage() const { return captured; }

private:
    ErrorStorage captured;
    ErrorStorage* previous;
};
