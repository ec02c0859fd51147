// The collector of the translator's and the solver's error texts. Every run keeps its
// own (Run::errors); the process-wide g_errorStorage receives a run's texts when a
// driver entry point (ts_mg, t_mg, s_mg) or the core API ends it, and the front ends
// that read the collector clear it before a solve and show get() when the driver returns
// a non-zero code.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class ErrorStorage {
public:
    ErrorStorage() = default;
    virtual ~ErrorStorage() = default;
    ErrorStorage(const ErrorStorage&) = delete;
    ErrorStorage& operator=(const ErrorStorage&) = delete;

    // Appends a copy of text.
    void store(const std::string& text);
    // Appends every text of other, in order (those beyond its first ten counted, as
    // store counts them).
    void storeAll(const ErrorStorage& other);
    // Removes every stored text.
    void clear();
    // The first ten texts, each followed by "\n", then " and N more..." when more
    // than ten are stored. The texts stay stored.
    std::string get() const;
    // The stored texts (at most the first ten) and the number of texts beyond them.
    std::vector<std::string> texts() const;
    std::size_t countBeyond() const;
    // Every distinct text stored, in the order first stored, with how often it was (at
    // most kDistinct texts; distinctBeyond counts the texts of others).
    std::vector<std::pair<std::string, std::size_t>> distinct() const;
    std::size_t distinctBeyond() const;

private:
    // Only the first ten texts are ever shown; later ones are counted, not kept, so a
    // loop that raises an error in each of its passes does not fill the memory.
    static constexpr std::size_t kShown = 10;
    static constexpr std::size_t kDistinct = 100;
    void count(const std::string& text, std::size_t times);
    mutable std::mutex mutex;
    std::vector<std::string> kept;
    std::size_t beyond = 0;
    std::vector<std::pair<std::string, std::size_t>> tally;
    std::size_t tallyBeyond = 0;
};

// The process-wide collector.
extern ErrorStorage g_errorStorage;

// How a collector shows its texts: each followed by "\n", then " and N more..." when
// `beyond` more were stored.
std::string error_summary(const std::vector<std::string>& texts, std::size_t beyond);

// Each distinct text once, without its trailing blanks and line end, followed by " (xN)"
// when it was stored N > 1 times, and "\n"; then "and N other texts\n" when `beyond`.
std::string distinct_summary(const std::vector<std::pair<std::string, std::size_t>>& counts, std::size_t beyond);

// store() on g_errorStorage.
void storeError(const std::string& text);
