#include "core/DiagnosticText.h"

#include "translator/translator.h"

namespace chainwell {

std::string syntaxErrorText(int code)
{
    return std::string(syntax_message(code)) + " (" + syntax_message_english(code) + ")";
}

}  // namespace chainwell
