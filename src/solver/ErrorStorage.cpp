#include "solver/ErrorStorage.h"

ErrorStorage g_errorStorage;

void ErrorStorage::store(const std::string& text)
{
    if (texts.size() < kShown)
        texts.push_back(text);
    else
        ++beyond;
}

void ErrorStorage::clear()
{
    texts.clear();
    beyond = 0;
}

std::string ErrorStorage::get() const
{
    std::string summary;
    for (const std::string& text : texts) {
        summary += text;
        summary += '\n';
    }
    if (beyond > 0)
        summary += " and " + std::to_string(beyond) + " more...";
    return summary;
}

void storeError(const std::string& text)
{
    g_errorStorage.store(text);
}
