// AtomFIndexedIdentifier: model lookup of p[...] and val[...].
#include "ecta/select/AtomFIndexedIdentifier.h"

#include "ecta/select/ChainWalk.h"
#include "ecta/values/Exceptions.h"

AtomFIndexedIdentifier::AtomFIndexedIdentifier(Token token, std::vector<AtomEBase*> indexes,
                                               const std::vector<Model*>* models, TreeContext* context)
    : token(std::move(token)), quantity(Quantity::Unknown), models(models), context(context)
{
    if (!models || !context)
        throw ECTADerivationTreeException("Unexpected NULL model or context");
    this->indexes = std::move(indexes);
    const std::string name = this->token.getValue();
    // Any other name stays Unknown; that is reported only when evaluate runs, not here.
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
    // Inside a chain-walk visit the state is the visited one, so the indexes are skipped. Outside
    // a visit the position is -1 and the full lookup below runs.
    if (walkedPosition && *walkedPosition >= 0) {
        if (quantity == Quantity::Probability)
            return Variant(walkedModel->probabilityAt(*walkedPosition));
        return Variant(walkedModel->valuationAt(*walkedPosition));
    }
    // The coordinates are cleared and refilled on each call, so the vector's storage is reused
    // across evaluations.
    coords.clear();
    for (AtomEBase* index : indexes) {
        const Variant value = index->evaluate();
        if (value.getType() != VT_INT)
            throw ECTADerivationTreeException("Type mismatch, indexes");
        coords.push_back(value.getInt());
    }
    const Model* source = findModel();
    if (!source)
        throw ECTADerivationTreeException("Unknown model name " + context->getModelAlias());
    // A negative position means the state is absent from the model, which reads as 0.0 or 0 below.
    const int position = source->find(coords);
    switch (quantity) {
    case Quantity::Probability:
        return Variant(position >= 0 ? source->probabilityAt(position) : 0.0);
    case Quantity::Valuation:
        return Variant(position >= 0 ? source->valuationAt(position) : 0);
    case Quantity::Unknown:
        break;
    }
    // Reached only for Unknown; both known cases return inside the switch.
    throw spanning(ECTADerivationTreeException("Unknown indexed symbol" + token.toString()), &token);
}

AbsentFacts AtomFIndexedIdentifier::atAbsentStates(AbsentContext& absent)
{
    // Cleared first, so a read that this analysis does not accept never follows the position of an
    // earlier analysis.
    walkedPosition = nullptr;
    bool varies = false;
    AbsentFacts facts;
    std::vector<std::string> names;
    for (AtomEBase* index : indexes) {
        const AbsentFacts indexFacts = index->atAbsentStates(absent);
        varies = varies || indexFacts.varies;
        facts.subselect = facts.subselect || indexFacts.subselect;
        names.push_back(index->bareIdentifier());
    }
    // With no varying index the value is fixed, and the lambda evaluates it on demand through this
    // object.
    if (!varies)
        return AbsentFacts::constant([this] { return evaluate(); });
    auto* walk = dynamic_cast<ChainWalk*>(&absent);
    // Without a chain walk, with a subselect in an index, or with an unknown name, only the
    // gathered facts are returned and no absent-state claim is made.
    if (!walk || facts.subselect || quantity == Quantity::Unknown)
        return facts;
    const Model* source = findModel();
    if (!source || !walk->namesState(*source, names))
        return facts;
    walkedPosition = walk->visitedPosition();
    walkedModel = source;
    return AbsentFacts::absentState();
}

const Model* AtomFIndexedIdentifier::findModel() const
{
    const std::string& alias = context->getModelAlias();
    // Null entries are skipped, and with duplicate aliases the first match wins.
    for (const Model* candidate : *models) {
        if (candidate && candidate->getAlias() == alias)
            return candidate;
    }
    return nullptr;
}
