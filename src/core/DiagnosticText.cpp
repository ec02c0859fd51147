#include "core/DiagnosticText.h"

#include "translator/translator.h"

namespace chainwell {

std::string syntaxErrorText(int code)
{
    return std::string(syntax_message(code)) + " (" + syntax_message_english(code) + ")";
}

std::string syntaxErrorText(const RepeatedSyntaxError& error)
{
    const std::string repeats = error.repeatText();
    return syntaxErrorText(error.at.code) + (repeats.empty() ? "" : " (" + repeats + ")");
}

}  // namespace chainwell
