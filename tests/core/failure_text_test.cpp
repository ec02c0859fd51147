// The text of a failed solve that every front end shows: built from outcomes made by hand,
// so that each part of it (repeated texts, places with their repeats, the places beyond
// the listed ones, the line about the chain) is checked on its own.
#include <gtest/gtest.h>

#include <string>

#include "core/CoreApi.h"
#include "core/DiagnosticText.h"
#include "core/FailureText.h"

namespace {

chainwell::SolveOutcome failed(int code)
{
    chainwell::SolveOutcome outcome;
    outcome.code = code;
    return outcome;
}

TEST(SolveFailureText, TextsOnceThenThePlacesThenTheChain)
{
    chainwell::SolveOutcome syntax = failed(1);
    // A text that holds another is still a text of its own; an exact repeat is not.
    syntax.errors = {"Error parsing file \n", "Error parsing file \n", "Error parsing file"};
    RepeatedSyntaxError loop;
    loop.at = SyntaxErrorAt{8, 20, 5};
    loop.count = 10;
    loop.counters = {{"i", 0, 9}};
    RepeatedSyntaxError once;
    once.at = SyntaxErrorAt{3, 1, 3};
    once.count = 1;
    syntax.errorPlaces = {loop, once};
    syntax.moreErrorPlaces = 4;

    chainwell::SolveOutcome absorbing = failed(chainwell::kAbsorbingStateCode);
    absorbing.errors = {"No transitions out of a state"};
    absorbing.absorbingState = {0, 3};

    chainwell::SolveOutcome classes = failed(chainwell::kNotSolvedCode);
    classes.figures.closedClasses = 12;
    classes.closedClassStates = {{0}, {2}};
    chainwell::SolveOutcome twoClasses = classes;
    twoClasses.figures.closedClasses = 2;
    chainwell::SolveOutcome oneClass = classes;  // code 18 for another reason
    oneClass.figures.closedClasses = 1;

    chainwell::SolveOutcome memory = failed(chainwell::kNotSolvedCode);
    memory.figures.directNeedBytes = 2.8e9;
    memory.figures.directAvailableBytes = 512e6;

    const struct {
        const char* name;
        chainwell::SolveOutcome outcome;
        std::string text;
    } cases[] = {
        {"syntax", syntax,
         "Error parsing file \n\nError parsing file\n"
         "m.mdl:8:20: " +
             chainwell::syntaxErrorText(5) + " (x10, i = 0..9)\nm.mdl:3:1: " + chainwell::syntaxErrorText(3) +
             "\nm.mdl: and syntax errors at 4 more places\n"},
        {"absorbing", absorbing, "No transitions out of a state\nThe first absorbing state is [0,3]\n"},
        {"classes", classes, "The chain has 12 closed classes; one state of each of the first 2: [0] [2]\n"},
        {"two classes", twoClasses, "The chain has 2 closed classes; one state of each: [0] [2]\n"},
        {"one class", oneClass, ""},
        {"memory", memory, "The direct method needs about 2.8 GB, 512 MB available\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, chainwell::solveFailureText("m.mdl", c.outcome));
    }
}

}  // namespace
