/*
 * Keeps error texts in one process-wide store and also in the innermost ErrorCapture open on the
 * calling thread, which a thread-local pointer finds; storeError writes to both. Each store keeps
 * its first kShown texts, only counts the later ones, and guards both with its own mutex.
 */
#include "solver/ErrorStorage.h"

ErrorStorage g_errorStorage;

namespace {
// The innermost capture open on this thread, or nullptr when none is open. Captures nest like a
// stack: each one saves the pointer it replaced and restores it when it ends.
thread_local ErrorStorage* t_capture = nullptr;
}

void ErrorStorage::store(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (kept.size() < kShown)
        kept.push_back(text);
    else
        ++beyond;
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
    std::string summary;
    for (const std::string& text : kept) {
        summary += text;
        summary += '\n';
    }
    if (beyond > 0)
        summary += " and " + std::to_string(beyond) + " more...";
    return summary;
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

void storeError(const std::string& text)
{
    g_errorStorage.store(text);
    if (t_capture)
        t_capture->store(text);
}

// The enclosing capture, if any, is restored when this one ends.
ErrorCapture::ErrorCapture() : previous(t_capture)
{
    t_capture = &captured;
}

ErrorCapture::~ErrorCapture()
{
    t_capture = previous;
}
