// AtomFIndexedIdentifier: p[...] or val[...], the probability or valuation of one state
// of the model named by the from clause of the select the identifier belongs to.
#pragma once

#include <vector>

#include "ecta/expression/AtomF.h"
#include "ecta/lexer/Token.h"
#include "ecta/select/TreeContext.h"
#include "model/Model.h"

class AtomFIndexedIdentifier : public AtomF {
public:
    // Takes ownership of the indexes; models and context are lent. Throws
    // ECTADerivationTreeException "Unexpected NULL model or context" (taking nothing)
    // when either is null.
    AtomFIndexedIdentifier(Token token, std::vector<AtomEBase*> indexes, const std::vector<Model*>* models,
                           TreeContext* context);
    ~AtomFIndexedIdentifier() override;

    // Evaluates the indexes (each must be an int: "Type mismatch, indexes"), finds the
    // model by the context's alias ("Unknown model name <alias>"), looks the state up
    // (ModelException for bad coordinates) and yields p (double, 0.0 without a state) or
    // val (int, 0 without a state); any other name: "Unknown indexed symbol<token>".
    Variant evaluate() override;
    // A read whose indexes vary is harmless at absent states when the context is a
    // ChainWalk that accepts them as the combination's state; one whose indexes do not
    // vary reads one state and is a constant.
    AbsentFacts atAbsentStates(AbsentContext& absent) override;

private:
    enum class Quantity { Probability, Valuation, Unknown };

    // The first model of the list with the context's alias; null when there is none.
    const Model* findModel() const;

    Token token;
    Quantity quantity;
    const std::vector<Model*>* models;
    TreeContext* context;
    std::vector<AtomEBase*> indexes;
    std::vector<int> coords;  // reused between evaluations
    // While a chain walk that accepted this read visits a state: its position in the model
    // the walk reads (the state the indexes name). Set by the last analysis of the select
    // (which holds -1 there outside its visits).
    const int* walkedPosition = nullptr;
    const Model* walkedModel = nullptr;
};
