#include "solver/ErrorStorage.h"

ErrorStorage g_errorStorage;

void ErrorStorage::store(const std::string& text) { texts.push_back(text); }

void ErrorStorage::clear() { texts.clear(); }

std::string ErrorStorage::get() const
{
    std::string summary;
    std::size_t shown = 0;
    for (const std::string& text : texts) {
        if (shown == 10)
            break;
        summary += text;
        summary += '\n';
        ++shown;
    }
    if (texts.size() > 10)
        summary += " and " + std::to_string(texts.size() - 10) + " more...";
    return summary;
}

void storeError(const std::string& text) { g_errorStorage.store(text); }
