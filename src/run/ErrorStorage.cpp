/*
 * Collects error texts under a mutex: store keeps the first kShown texts verbatim and only counts
 * the rest, and it also adds each text to a tally of up to kDistinct distinct texts. storeAll
 * merges another collector by the same rules. get and distinct_summary turn the two records into
 * text.
 */
#include "run/ErrorStorage.h"

// The process-wide collector that the specified entry points fill at their end.
ErrorStorage g_errorStorage;

void ErrorStorage::store(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Texts past the first kShown are only counted, so memory stays bounded however many arrive.
    if (kept.size() < kShown)
        kept.push_back(text);
    else
        ++beyond;
    count(text, 1);
}

void ErrorStorage::count(const std::string& text, std::size_t times)
{
    // Linear search, so the tally keeps the order in which texts were first stored.
    for (auto& known : tally)
        if (known.first == text) {
            known.second += times;
            return;
        }
    // Once kDistinct texts are tallied, a new text adds one to tallyBeyond per call, whatever
    // times is.
    if (tally.size() < kDistinct)
        tally.emplace_back(text, times);
    else
        ++tallyBeyond;
}

void ErrorStorage::storeAll(const ErrorStorage& other)
{
    // Locking the same std::mutex twice in this thread would be undefined, so a merge into itself
    // does nothing.
    if (&other == this)
        return;
    std::vector<std::string> texts;
    std::size_t more = 0;
    std::vector<std::pair<std::string, std::size_t>> counts;
    std::size_t countsBeyond = 0;
    {
        std::lock_guard<std::mutex> lock(other.mutex);
        texts = other.kept;
        more = other.beyond;
        counts = other.tally;
        countsBeyond = other.tallyBeyond;
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (std::string& text : texts) {
        if (kept.size() < kShown)
            kept.push_back(std::move(text));
        else
            ++beyond;
    }
    // E.g. with 8 kept here, and 5 kept plus 3 beyond in other, 2 of other's texts fit and 3 are
    // counted, so beyond grows by 3 + 3 = 6.
    beyond += more;
    for (const auto& counted : counts)
        count(counted.first, counted.second);
    tallyBeyond += countsBeyond;
}

void ErrorStorage::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    kept.clear();
    beyond = 0;
    tally.clear();
    tallyBeyond = 0;
}

std::vector<std::pair<std::string, std::size_t>> ErrorStorage::distinct() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return tally;
}

std::size_t ErrorStorage::distinctBeyond() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return tallyBeyond;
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

std::string distinct_summary(const std::vector<std::pair<std::string, std::size_t>>& counts, std::size_t beyond)
{
    std::string summary;
    for (const auto& counted : counts) {
        // A text's own line end stays after the count.
        std::string text = counted.first;
        const bool lineEnd = !text.empty() && text.back() == '\n';
        if (lineEnd)
            text.pop_back();
        // Blanks before the stripped line end go too, e.g. "bad rate \n" stored 3 times prints
        // "bad rate (x3)\n".
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        summary += text;
        if (counted.second > 1)
            summary += " (x" + std::to_string(counted.second) + ")";
        summary += '\n';
    }
    if (beyond > 0)
        summary += "and " + std::to_string(beyond) + " other texts\n";
    return summary;
}

void storeError(const std::string& text)
{
    g_errorStorage.store(text);
}
