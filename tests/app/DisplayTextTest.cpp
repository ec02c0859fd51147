// Bytes shown in widgets: valid UTF-8 passes unchanged, and every invalid sequence shows
// as U+FFFD in its place, so that nothing around it is lost. Needs no display.
#include <string>

#include <gtest/gtest.h>

#include "DisplayText.h"

namespace {

TEST(DisplayText, InvalidSequencesBecomeReplacementCharacters)
{
    const std::string replacement = "\xef\xbf\xbd";
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"", ""},
        {"/home/m\xc3\xa9/model.mdl", "/home/m\xc3\xa9/model.mdl"},
        {"/home/m\xe9/model.mdl", "/home/m" + replacement + "/model.mdl"},  // Latin-1
        {"a\xc3", "a" + replacement},                                       // cut short
        {"\xff\xfe", replacement + replacement},
        // A NUL byte would end the text in a widget: it shows as U+FFFD, and what follows
        // it stays.
        {std::string("a\0b", 3), "a" + replacement + "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Glib::ustring text = displayText(c.bytes);
        EXPECT_TRUE(text.validate());
        EXPECT_EQ(c.shown, text.raw());
    }
}

}  // namespace
