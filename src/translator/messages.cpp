// The English renderings of the syntax error messages, for front ends that show an error
// beside its Czech text from the err file. Kept in the order of SyntaxCode, like the
// Czech table; the static_assert fails when a code is added to one and not the other.
#include "translator/translator.h"
#include "translator/translator_internal.h"

namespace translator {
namespace {

const char* const english_messages[] = {
    "",
    "expected identifier",
    "expected symbol '['",
    "expression out of the expected range",
    "expected symbol ']'",
    "expected symbol 'module'",
    "expected symbol ';'",
    "unknown identifier",
    "expected symbol ')'",
    "malformed expression",
    "expected symbol '->' or '='",
    "expected symbol '('",
    "expected symbol '{'",
    "expected symbol '}'",
    "unknown symbol",
    "division by zero",
    "maximum number of states exceeded",
    "maximum number of dimensions exceeded",
    "identifier already exists",
    "wrong number format",
    "unexpected symbol",
    "nesting too deep",
};
static_assert(sizeof(english_messages) / sizeof(english_messages[0]) == SE_COUNT, "one English text per SyntaxCode");

}  // namespace
}  // namespace translator

const char* syntax_message(int code)
{
    return code > 0 && code < translator::SE_COUNT ? translator::syntax_messages[code] : "";
}

const char* syntax_message_english(int code)
{
    return code > 0 && code < translator::SE_COUNT ? translator::english_messages[code] : "";
}
