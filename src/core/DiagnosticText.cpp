#include "core/DiagnosticText.h"

#include <algorithm>
#include <cctype>

#include "translator/translator.h"

namespace chainwell {

namespace {

const char* const kSourceTail = "\n (Source file: ";

// At `at`, a byte offset as the messages give it: ", pos N" with a decimal N (a minus sign
// allowed). Its length, or 0 when the text there is not one.
std::size_t offsetTail(const std::string& text, std::size_t at)
{
    const std::string pos = ", pos ";
    if (text.compare(at, pos.size(), pos) != 0)
        return 0;
    std::size_t i = at + pos.size();
    if (i < text.size() && text[i] == '-')
        ++i;
    const std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    return i == digits ? 0 : i - at;
}

// At `at`, the end of a token's description after its closing quote: "_LABEL, pos N" with
// a label of lower-case letters and underscores. Its length, or 0 when the text there is
// not one.
std::size_t descriptionTail(const std::string& text, std::size_t at)
{
    std::size_t i = at;
    if (i >= text.size() || text[i] != '_')
        return 0;
    ++i;
    const std::size_t labelStart = i;
    while (i < text.size() && (std::islower(static_cast<unsigned char>(text[i])) || text[i] == '_'))
        ++i;
    const std::size_t offset = offsetTail(text, i);
    return i == labelStart || offset == 0 ? 0 : i + offset - at;
}

// The text with each run of blanks and line breaks made one blank, none at either end.
std::string collapsedBlanks(const std::string& text)
{
    std::string collapsed;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            blank = true;
            continue;
        }
        if (blank && !collapsed.empty())
            collapsed += ' ';
        blank = false;
        collapsed += c;
    }
    return collapsed;
}

}  // namespace

std::string syntaxMessage(int code)
{
    return syntax_message(code);
}

std::string syntaxMessageEnglish(int code)
{
    return syntax_message_english(code);
}

std::string syntaxErrorText(int code)
{
    return syntaxMessage(code) + " (" + syntaxMessageEnglish(code) + ")";
}

std::string syntaxErrorText(const RepeatedSyntaxError& error)
{
    const std::string repeats = error.repeatText();
    return syntaxErrorText(error.at.code) + (repeats.empty() ? "" : " (" + repeats + ")");
}

std::string plainQueryMessage(const std::string& errorText)
{
    std::string text = errorText.substr(0, errorText.find(kSourceTail));
    std::string plain;
    bool blank = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            blank = true;
            continue;
        }
        if (blank && !plain.empty())
            plain += ' ';
        blank = false;
        plain += c;
        if (c == '"') {
            // Token values hold no quote: a quote opens a quoted token or closes it.
            if (quoted)
                i += descriptionTail(text, i + 1);
            quoted = !quoted;
        } else if (!quoted) {
            i += offsetTail(text, i + 1);
        }
    }
    return plain;
}

QueryErrorBytes queryErrorBytes(const QueryOutcome& outcome, const std::string& text)
{
    QueryErrorBytes bytes;
    const long size = static_cast<long>(text.size());
    if (outcome.ok || outcome.cancelled || outcome.errorFirst < 0)
        return bytes;
    if (outcome.errorFirst < size && outcome.errorLast >= outcome.errorFirst) {
        bytes.first = outcome.errorFirst;
        bytes.last = std::min<long>(outcome.errorLast, size - 1);
    }
    return bytes;
}

QueryErrorPosition queryErrorPosition(const QueryOutcome& outcome, const std::string& text)
{
    QueryErrorPosition position;
    const QueryErrorBytes bytes = queryErrorBytes(outcome, text);
    if (bytes.first < 0)
        return position;
    position.line = 1;
    position.column = 1;
    for (long i = 0; i < bytes.first; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++position.line;
            position.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++position.column;  // a character begins here (continuation bytes do not count)
        }
    }
    return position;
}

std::string queryErrorLine(const QueryOutcome& outcome, const std::string& text)
{
    if (outcome.ok || outcome.cancelled || outcome.kind < QueryErrorKind::Parser ||
        outcome.kind == QueryErrorKind::Unknown)
        return "";
    const std::string plain = plainQueryMessage(outcome.errorText);
    const QueryErrorPosition position = queryErrorPosition(outcome, text);
    if (position.line == 0) {
        // Nothing to add when the plain message only leaves out the source tail and blanks.
        const std::string said = collapsedBlanks(outcome.errorText.substr(0, outcome.errorText.find(kSourceTail)));
        return plain == said ? "" : plain;
    }
    return "line " + std::to_string(position.line) + ", column " + std::to_string(position.column) + ": " + plain;
}

}  // namespace chainwell
