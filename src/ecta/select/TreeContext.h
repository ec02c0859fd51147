// TreeContext: what the indexed identifiers of one select statement share, the alias of
// the model named by its from clause (known only once the parser reaches that clause).
#pragma once

#include <string>

class TreeContext {
public:
    TreeContext() = default;
    virtual ~TreeContext() = default;

    void setModelAlias(std::string alias) { modelAlias = std::move(alias); }
    const std::string& getModelAlias() const { return modelAlias; }

private:
    std::string modelAlias;
};
