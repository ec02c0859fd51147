// AtomFIndexedIdentifier: model lookup of p[...] and val[...].
#include "ecta/select/AtomFIndexedIdentifier.h"

#include "ecta/values/Exceptions.h"

AtomFIndexedIdentifier::AtomFIndexedIdentifier(Token token, std::vector<AtomEBase*> indexes,
                                               const std::vector<Model*>* models, TreeContext* context)
    : token(std::move(token)), quantity(Quantity::Unknown), models(models), context(context)
{
    if (!models || !context)
        throw ECTADerivationTreeException("Unexpected NULL model or context");
    this->indexes = std::move(indexes);
    const std::string name = this->token.getValue();
    if (name == "p")
        quantity = Quantity::Probability;
    else if (name == "val")
        quantity = Quantity::Valuation;
}

AtomFIndexedIdentifier::~AtomFIndexedIdentifier()
{
    for (AtomEBase* index : indexes)
        delete index;
}

Variant AtomFIndexedIdentifier::evaluate()
{
    coords.clear();
    for (AtomEBase* index : indexes) {
        const Variant value = index->evaluate();
        if (value.getType() != VT_INT)
            throw ECTADerivationTreeException("Type mismatch, indexes");
        coords.push_back(value.getInt());
    }
    const std::string& alias = context->getModelAlias();
    const Model* model = nullptr;
    for (const Model* candidate : *models) {
        if (candidate && candidate->getAlias() == alias) {
            model = candidate;
            break;
        }
    }
    if (!model)
        throw ECTADerivationTreeException("Unknown model name " + alias);
    const int position = model->find(coords);
    switch (quantity) {
    case Quantity::Probability:
        return Variant(position >= 0 ? model->probabilityAt(position) : 0.0);
    case Quantity::Valuation:
        return Variant(position >= 0 ? model->valuationAt(position) : 0);
    case Quantity::Unknown:
        break;
    }
    throw spanning(ECTADerivationTreeException("Unknown indexed symbol" + token.toString()), &token);
}
