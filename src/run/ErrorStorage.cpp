#include "run/ErrorStorage.h"

// The process-wide collector that the specified entry points fill at their end.
ErrorStorage g_errorStorage;

void ErrorStorage::store(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (kept.size() < kShown)
        kept.push_back(text);
    else
        ++beyond;
}

void ErrorStorage::storeAll(const ErrorStorage& other)
{
    if (&other == this)
        return;
    std::vector<std::string> texts;
    std::size_t more = 0;
    {
        std::lock_guard<std::mutex> lock(other.mutex);
        texts = other.kept;
        more = other.beyond;
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (std::string& text : texts) {
        if (kept.size() < kShown)
            kept.push_back(std::move(text));
        else
            ++beyond;
    }
    beyond += more;
}

void ErrorStorage::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    kept.clear();
    beyond = 0;
}

std::string ErrorStorage::get() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return error_summary(kept, beyond);
}

std::vector<std::string> ErrorStorage::texts() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return kept;
}

std::size_t ErrorStorage::countBeyond() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return beyond;
}

std::string error_summary(const std::vector<std::string>& texts, std::size_t beyond)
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
