// State: one state of a solved chain as the query engine sees it, its coordinates (one
// per dimension, in the order of the module header), its steady-state probability and
// its integer valuation. Models keep states in a compact form and hand out State objects
// on request (see Model).
#pragma once

#include <string>
#include <vector>

class State {
public:
    State(std::vector<int> coords, double p, int valuation);
    virtual ~State() = default;
    State(const State&) = default;
    State& operator=(const State&) = default;

    const std::vector<int>& getCoords() const { return coords; }
    double getP() const { return p; }
    int getValuation() const { return valuation; }

    int getHashCode() const;
    // Start from 0; for each coordinate: h = h * 31415 + c, wrapping in 32 bits.
    static int getHashCode(const std::vector<int>& coords);

    // "(1, 0) 0.75 7": coordinates, probability as doubleToStr writes it, valuation.
    std::string toString() const;

private:
    std::vector<int> coords;
    double p;
    int valuation;
};
