#include "core/DiagnosticText.h"

#include <cctype>
#include <cstdlib>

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

// The byte offset a token's description in `errorText` gives ("..._LABEL, pos N"), the
// first one; -1 when there is none.
long describedPlace(const std::string& errorText)
{
    for (std::size_t quote = errorText.find('"'); quote != std::string::npos; quote = errorText.find('"', quote + 1)) {
        if (descriptionTail(errorText, quote + 1) == 0)
            continue;
        const std::size_t number = errorText.find(", pos ", quote) + 6;
        return std::strtol(errorText.c_str() + number, nullptr, 10);
    }
    return -1;
}

}  // namespace

std::string syntaxErrorText(int code)
{
    return std::string(syntax_message(code)) + " (" + syntax_message_english(code) + ")";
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

std::string queryErrorLine(const QueryOutcome& outcome, const std::string& text)
{
    if (outcome.ok || outcome.cancelled || outcome.errorClass.empty())
        return "";
    const std::string plain = plainQueryMessage(outcome.errorText);
    // Some failures name their token only in the text; its offset serves as well.
    const long first = outcome.errorFirst >= 0 ? outcome.errorFirst : describedPlace(outcome.errorText);
    if (first < 0 || first >= static_cast<long>(text.size()))
        return plain == outcome.errorText ? "" : plain;
    int line = 1;
    int column = 1;
    for (long i = 0; i < first; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;  // a character begins here (continuation bytes do not count)
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + plain;
}

}  // namespace chainwell
