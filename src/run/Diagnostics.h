// What a run finds wrong with a model, as records with their positions: the syntax
// errors the err file lists, the chains whose grouping changes their value, and the
// states that keep a chain from having one steady state.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A syntax error of the model as the err file lists it: line and column from 1, and the
// translator's code (syntax_message and syntax_message_english in translator.h give its
// texts).
struct SyntaxErrorAt {
    int row = 0;
    int col = 0;
    int code = 0;
};

// A syntax error met at one place, how many times (a loop meets the errors of its body
// once per pass), and the values that the loop counters open there took in those
// passes: the outermost loop first.
struct RepeatedSyntaxError {
    struct CounterRange {
        std::string name;
        long long low = 0;
        long long high = 0;
    };
    SyntaxErrorAt at;
    long long count = 0;
    std::vector<CounterRange> counters;

    // Counts one more meeting, with the counters' values then (by position; a counter
    // that is not open every time is dropped).
    void meet(const std::vector<std::pair<std::string, long long>>& values);
    // "x10, i = 0..9" ("i = 4" for a counter that kept its value); "" for an error met once
    // outside any loop.
    std::string repeatText() const;
};

// An unparenthesised chain of operators of one level in the model whose value depends
// on its grouping: the model language groups it from the right ("N-a-1" is N-(a-1)),
// where arithmetic elsewhere groups from the left. Line and column (from 1) of its first
// character, and its text as written, as read and grouped from the left; white space is
// kept as in the source, each run of it (line ends too) made one blank.
struct GroupingWarning {
    int row = 0;
    int col = 0;
    std::string written;      // N-a-1
    std::string readAs;       // N-(a-1)
    std::string leftGrouped;  // (N-a)-1

    // "'N-a-1' is read as N-(a-1); write (N-a)-1 if that is meant"
    std::string message() const;
};

// A state of the chain named by a failure: its row in the chain (0-based, -1 when it has
// none), its index in the state space and its coordinates.
struct StateAt {
    int64_t row = -1;
    int64_t index = -1;
    std::vector<int> coordinates;
};

// The coordinates of the state with the given index in a state space of these
// dimension sizes (the first coordinate varying fastest).
std::vector<int> state_coordinates(int64_t index, const std::vector<int>& dims);
