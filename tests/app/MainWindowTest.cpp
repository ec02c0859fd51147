// The window as built: start state, widget tree, labels and stock icons, tags, menus and
// the Ctrl+Q accelerator, the About dialog, the example actions, the icon file looked up
// in the working directory, and the query highlighting (tagged substrings compared with
// tables of expected words, including text with non-ASCII characters).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gdk/gdkkeysyms.h>

#include "WindowTestSupport.h"

namespace {

// Reads the stock id from the button's image property and returns it as a string, so it can be
// compared with Gtk::StockID::get_string of the expected stock item.
std::string stockOf(const SemiStockButton& button)
{
    return Gtk::StockID(button.getImage().property_stock().get_value()).get_string();
}

// The labels of the menu's items in order, "-" for a separator.
std::vector<std::string> menuLabels(Gtk::MenuShell& shell)
{
    std::vector<std::string> labels;
    for (Gtk::Widget* child : shell.get_children()) {
        // Separators are tested first because Gtk::SeparatorMenuItem derives from Gtk::MenuItem;
        // the MenuItem branch would otherwise take it and find no Label. Items whose child is not
        // a Label are skipped without a placeholder.
        if (dynamic_cast<Gtk::SeparatorMenuItem*>(child)) {
            labels.push_back("-");
        } else if (auto* item = dynamic_cast<Gtk::MenuItem*>(child)) {
            if (auto* label = dynamic_cast<Gtk::Label*>(item->get_child())) {
                labels.push_back(label->get_label().raw());
            }
        }
    }
    return labels;
}

// The substrings of the query text covered by the tag, one per maximal run, in order.
std::vector<std::string> tagged(TestWindow& window, const std::string& tagName)
{
    Glib::RefPtr<Gtk::TextBuffer> buffer = window.txtQuery.get_buffer();
    Glib::RefPtr<Gtk::TextTag> tag = window.queryTags->lookup(tagName);
    std::vector<std::string> runs;
    Gtk::TextIter it = buffer->begin();
    while (true) {
        // If the iterator is not already inside the tag, it jumps to the next toggle;
        // forward_to_tag_toggle returns false when none is left, which ends the scan.
        if (!it.has_tag(tag) && !it.forward_to_tag_toggle(tag)) {
            break;
        }
        // A toggle found at the buffer's end cannot start a run, so it is not taken as the start
        // of an empty one.
        if (it.is_end()) {
            break;
        }
        Gtk::TextIter start = it;
        // From inside the tag, the next toggle is where the tag stops, so start..it is one maximal
        // run. If the tag reaches the end of the buffer, the iterator stops at the end and the
        // next pass breaks.
        it.forward_to_tag_toggle(tag);
        runs.push_back(buffer->get_text(start, it, true).raw());
    }
    return runs;
}

using Words = std::vector<std::string>;
using Widgets = std::vector<Gtk::Widget*>;

// Returns the container's children in packing order, so a Widgets literal checks both membership
// and order.
Widgets childrenOf(Gtk::Container& container)
{
    return container.get_children();
}

}  // namespace

// A freshly built window has a 900x650 default size, the Model page current, every text and file
// name empty, nothing saved, no result rows or columns, and the About dialog hidden.
TEST_F(WindowTest, StartState)
{
    EXPECT_EQ("Chainwell", window->get_title());
    int width = 0, height = 0;
    window->get_default_size(width, height);
    EXPECT_EQ(900, width);
    EXPECT_EQ(650, height);
    EXPECT_EQ(0, window->notebook.get_current_page());
    EXPECT_EQ("", window->lblStatus.get_text());
    EXPECT_FALSE(window->chkAutosave.get_active());
    EXPECT_EQ("", window->modelText());
    EXPECT_EQ("", window->queryText());
    EXPECT_EQ("", window->resultText());
    EXPECT_EQ("", window->modelFileName);
    EXPECT_EQ("", window->queryFileName);
    EXPECT_FALSE(window->modelSaved);
    EXPECT_FALSE(window->resultRows);
    EXPECT_TRUE(window->resultColumns.empty());
    EXPECT_FALSE(window->aboutDialog.get_visible());
}

TEST_F(WindowTest, WidgetTree)
{
    struct Button {
        const SemiStockButton* button;
        const char* label;
        Gtk::StockID stock;
        const Gtk::Widget* row;
    };
    const Button buttons[] = {
        {&window->btnOpenModel, "Open", Gtk::Stock::OPEN, &window->bbModel},
        {&window->btnSaveModelAs, "Save As", Gtk::Stock::SAVE_AS, &window->bbModel},
        {&window->btnSolveModel, "Solve Model", Gtk::Stock::EXECUTE, &window->bbModel},
        {&window->btnCancelSolve, "Cancel", Gtk::Stock::CANCEL, &window->bbModel},
        {&window->btnOpenQuery, "Open", Gtk::Stock::OPEN, &window->bbQuery},
        {&window->btnSaveQueryAs, "Save As", Gtk::Stock::SAVE_AS, &window->bbQuery},
        {&window->btnQuery, "Run Query", Gtk::Stock::MEDIA_PLAY, &window->bbQuery},
        {&window->btnCancelQuery, "Cancel", Gtk::Stock::CANCEL, &window->bbQuery},
        {&window->btnExportResult, "Export CSV", Gtk::Stock::SAVE_AS, &window->bbResult},
        {&window->btnExportResultGnuPlot, "Export for Gnuplot", Gtk::Stock::SAVE_AS, &window->bbResult},
    };
    // Each row of the table checks one button's label text, that its label is read literally (no
    // mnemonic), its stock icon at button size, and which button box holds it.
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.label);
        EXPECT_EQ(b.label, b.button->getLabel().get_label());
        EXPECT_FALSE(b.button->getLabel().get_use_underline());
        EXPECT_EQ(b.stock.get_string(), stockOf(*b.button));
        EXPECT_EQ(Gtk::ICON_SIZE_BUTTON, b.button->getImage().property_icon_size().get_value());
        EXPECT_EQ(b.row, b.button->get_parent());
    }
    EXPECT_EQ("Autosave", window->chkAutosave.get_label());
    EXPECT_EQ(&window->bbModel, window->chkAutosave.get_parent());

    EXPECT_EQ(&window->boxMain, window->get_child());
    // get_children lists children in the order they were packed, so these comparisons also fix the
    // vertical order of each page.
    EXPECT_EQ((Widgets{&window->menuBar, &window->notebook}), childrenOf(window->boxMain));
    EXPECT_EQ(
        (Widgets{&window->bbModel, &window->boxStartState, &window->swModel, &window->swErrors, &window->lblStatus}),
        childrenOf(window->boxModel));
    EXPECT_EQ(&window->tvErrors, window->swErrors.get_child());
    // The error list shows only after a translation with syntax errors; Cancel only
    // while work runs.
    EXPECT_FALSE(window->swErrors.get_visible());
    EXPECT_FALSE(window->btnCancelSolve.get_sensitive());
    EXPECT_FALSE(window->btnCancelQuery.get_sensitive());
    EXPECT_EQ((Widgets{&window->bbQuery, &window->swQuery}), childrenOf(window->boxQuery));
    EXPECT_EQ((Widgets{&window->bbResult, &window->panedResult}), childrenOf(window->boxResult));
    // The result text, and beside it the plot, shown while "Plot" is pressed.
    EXPECT_EQ(&window->swResult, window->panedResult.get_child1());
    EXPECT_EQ(&window->plotView, window->panedResult.get_child2());
    EXPECT_EQ(&window->bbResult, window->btnShowPlot.get_parent());
    EXPECT_EQ("Plot", window->btnShowPlot.get_label());
    EXPECT_FALSE(window->btnShowPlot.get_active());
    EXPECT_FALSE(window->plotView.get_visible());
    EXPECT_EQ(&window->txtModel, window->swModel.get_child());
    EXPECT_EQ(&window->txtQuery, window->swQuery.get_child());
    EXPECT_EQ(&window->txtResult, window->swResult.get_child());
    EXPECT_EQ(3, window->bbModel.get_spacing());
    EXPECT_EQ(Gtk::BUTTONBOX_START, window->bbQuery.get_layout());
    EXPECT_EQ(5u, window->notebook.get_border_width());
    EXPECT_EQ(5u, window->boxResult.get_border_width());
    EXPECT_EQ(5u, window->swQuery.get_border_width());

    // An ASSERT here rather than an EXPECT, because the loop below indexes three pages and would
    // read past a shorter notebook.
    ASSERT_EQ(3, window->notebook.get_n_pages());
    const char* tabs[] = {"Model", "Query", "Query Result"};
    Gtk::Widget* pages[] = {&window->boxModel, &window->boxQuery, &window->boxResult};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i], window->notebook.get_nth_page(i));
        EXPECT_EQ(tabs[i], window->notebook.get_tab_label_text(*pages[i]));
    }
}

TEST_F(WindowTest, TextTags)
{
    Glib::RefPtr<Gtk::TextTag> keyword = window->queryTags->lookup("keyword");
    Glib::RefPtr<Gtk::TextTag> string = window->queryTags->lookup("string");
    Glib::RefPtr<Gtk::TextTag> function = window->queryTags->lookup("function");
    Glib::RefPtr<Gtk::TextTag> specident = window->queryTags->lookup("specident");
    Glib::RefPtr<Gtk::TextTag> comment = window->queryTags->lookup("comment");
    ASSERT_TRUE(keyword && string && function && specident && comment);
    // Exactly five tags, so a sixth tag in the table fails here even if the five above are intact.
    EXPECT_EQ(5, window->queryTags->get_size());
    EXPECT_EQ(Pango::STYLE_ITALIC, comment->property_style().get_value());
    // 700 is Pango's bold weight.
    EXPECT_EQ(700, keyword->property_weight().get_value());
    EXPECT_EQ(Pango::STYLE_ITALIC, function->property_style().get_value());
    // For the string tag only the red and blue channels are checked: red 0 and blue 65535. Green
    // is left unchecked.
    EXPECT_EQ(0, string->property_foreground_gdk().get_value().get_red());
    EXPECT_EQ(65535, string->property_foreground_gdk().get_value().get_blue());
    Gdk::Color darkRed("dark red");
    // Only the red channel of the special-identifier colour is compared with "dark red" as parsed
    // by GDK.
    EXPECT_EQ(darkRed.get_red(), specident->property_foreground_gdk().get_value().get_red());

    Glib::RefPtr<Gtk::TextTag> monospace = window->resultTags->lookup("monospace");
    ASSERT_TRUE(monospace);
    EXPECT_EQ("monospace", monospace->property_family().get_value());
    EXPECT_EQ(65535, monospace->property_foreground_gdk().get_value().get_red());
}

TEST_F(WindowTest, MenusAndQuitAccelerator)
{
    // get_label returns the raw label, so underscores marking mnemonics are part of the expected
    // text.
    EXPECT_EQ((Words{"_File", "Example", "_Help"}), menuLabels(window->menuBar));
    // The file commands first, Quit last.
    EXPECT_EQ((Words{"_New", "_Open...", "_Save", "Save _As...", "-", "Experiment...", "Transient...", "-", "Run Tests",
                     "-", "_Quit"}),
              menuLabels(window->mnuFile));
    EXPECT_EQ((Words{"Insert Model Example", "Insert Query Example"}), menuLabels(window->mnuExample));
    EXPECT_EQ((Words{"_About"}), menuLabels(window->mnuHelp));

    // The window is shown and pending events handled first, so its accelerator group is live and
    // get_visible starts true.
    window->show();
    settle();
    ASSERT_TRUE(window->get_visible());
    // Ctrl+Q reaches the window's accelerators and hides it, which ends the main loop.
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window->gobj()), GDK_q, GDK_CONTROL_MASK));
    EXPECT_FALSE(window->get_visible());
}

TEST_F(WindowTest, AboutDialogShownAgainAfterClose)
{
    // Two rounds show that after a response hides the dialog, the same dialog object can be shown
    // again.
    for (int round = 0; round < 2; ++round) {
        window->onMnuAboutClicked();
        settle();
        EXPECT_TRUE(window->aboutDialog.get_visible());
        EXPECT_EQ(window.get(), window->aboutDialog.get_transient_for());
        // Emitting the response directly stands in for clicking the dialog's close button.
        window->aboutDialog.response(Gtk::RESPONSE_CANCEL);
        settle();
        EXPECT_FALSE(window->aboutDialog.get_visible());
    }
    EXPECT_EQ("Chainwell", window->aboutDialog.get_program_name());
    EXPECT_EQ("0.1.0", window->aboutDialog.get_version());
    EXPECT_EQ("Application for creating and solving Markov models.", window->aboutDialog.get_comments());
    EXPECT_EQ("MIT", window->aboutDialog.get_license());
    EXPECT_EQ(2u, window->aboutDialog.get_authors().size());
    EXPECT_NE("", window->aboutDialog.get_copyright());
    EXPECT_NE("", window->aboutDialog.get_website());
    EXPECT_NE("", window->aboutDialog.get_website_label());
}

TEST_F(WindowTest, ExamplesReplaceTheWholeText)
{
    window->setModelText("something else\n");
    // The cursor is placed at the end so that an example merely inserted at the cursor would leave
    // "something else" in front and fail the comparison.
    window->txtModel.get_buffer()->place_cursor(window->txtModel.get_buffer()->end());
    window->onBtnModelExampleClicked();
    EXPECT_EQ("module bufferexample [200];\n#define size 200\n#define lambda 0.9\n#define mu 1.0 \n\n"
              "for (i ;0; size-2){\n    [i]->lambda [i+1];\n}\n\nfor (i; 0; size-2){\n"
              "    [i+1]->mu [i];\n}\n",
              window->modelText());
    // Inserting the example marks the model unsaved, even though it is not typed by hand.
    EXPECT_FALSE(window->modelSaved);

    window->setQueryText("old query");
    window->onBtnQueryExampleClicked();
    EXPECT_EQ("load \"bufferexample\" as buf\n\ndefine size := 200;\n\n"
              "select sum(i*p[i]) as Lw from buf for i := 0 to size-1 group 1",
              window->queryText());
}

// The icon comes from "cw-sphere.png" in the working directory; without it one line
// goes to standard output and the window (and the About dialog) has no icon.
TEST(WindowIcon, ReadFromWorkingDirectory)
{
    if (!displayAvailable()) {
        GTEST_SKIP() << kNoDisplay;
    }
    ensureToolkit();
    ScratchDir dir;
    // getcwd with a null buffer and size 0 allocates the path with malloc. It is freed after the
    // directory is restored.
    char* previous = ::getcwd(nullptr, 0);
    // Changing into an empty scratch directory makes the icon lookup see only what this loop puts
    // there.
    ASSERT_EQ(0, ::chdir(dir.path().c_str()));
    // Absent first, then present: the file is copied only before the second window, so one
    // directory serves both cases.
    for (bool present : {false, true}) {
        SCOPED_TRACE(present);
        if (present) {
            std::filesystem::copy_file(CHAINWELL_ICON_FILE, dir.file("cw-sphere.png"));
        }
        // Standard output is captured across the window's construction and destruction, which is
        // where the "Error loading icon" line appears.
        testing::internal::CaptureStdout();
        {
            // The inner scope destroys the window before the captured output is read.
            TestWindow window;
            EXPECT_EQ(present, static_cast<bool>(window.get_icon()));
            EXPECT_EQ(present, static_cast<bool>(window.aboutDialog.get_logo()));
        }
        EXPECT_EQ(present ? "" : "Error loading icon\n", testing::internal::GetCapturedStdout());
    }
    // The old working directory is restored before dir goes out of scope, so the scratch directory
    // is removed while it is no longer current.
    EXPECT_EQ(0, ::chdir(previous));
    std::free(previous);
}

TEST_F(WindowTest, HighlightingMarksTokensByKind)
{
    struct Case {
        std::string text;
        Words keyword, function, string, specident;
        // Defaults to empty, so cases without comments can leave this member out.
        Words comment = {};  // from its first character that is not blank to its last
    };
    // In the third case only "e" and "val" are special identifiers. "P", "Pi" and the number "1e5"
    // get no tag.
    const Case cases[] = {
        {"load \"bufferexample\" as buf\n\ndefine size := 200;\n\n"
         "select sum(i*p[i]) as Lw from buf for i := 0 to size-1 group 1",
         {"load", "as", "define", "select", "sum", "as", "from", "for", "to", "group"},
         {},
         {"\"bufferexample\""},
         {"p"}},
        {"select pow(2, 3), sin(pi) from dual", {"select", "from"}, {"pow", "sin"}, {}, {"pi", "dual"}},
        {"P Pi e 1e5 val", {}, {}, {}, {"e", "val"}},
        {"not a and b or c", {"not", "and", "or"}, {}, {}, {}},
        // A character that starts no token ends the highlighting.
        {"select 1 # from dual", {"select"}, {}, {}, {}},
        {"select $ sin", {"select"}, {}, {}, {}},
        // An unterminated string runs to the end.
        {"select \"abc from dual", {"select"}, {}, {"\"abc from dual"}, {}},
        {"", {}, {}, {}, {}},
        // Comments between tokens, before the first and after the last; none in a string.
        {"// the mean\nselect /* one */ 1 from dual // done\n",
         {"select", "from"},
         {},
         {},
         {"dual"},
         {"// the mean", "/* one */", "// done"}},
        {"select \"/* no */\" as x /* a */ /* b */ from dual",
         {"select", "as", "from"},
         {},
         {"\"/* no */\""},
         {"dual"},
         {"/* a */ /* b */"}},
        // A comment never closed runs to the end; one before a bad character is a comment.
        {"select 1 /* open", {"select"}, {}, {}, {}, {"/* open"}},
        {"select 1 /* c */ # from dual", {"select"}, {}, {}, {}, {"/* c */"}},
        // Characters beyond ASCII inside a string: later tags stay on their words.
        {"select \"\xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd\" as x from dual",
         {"select", "as", "from"},
         {},
         {"\"\xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd\""},
         {"dual"}},
    };
    // setQueryText re-highlights the whole text, and each tag is then read back as runs. An empty
    // vector means the tag covers nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        window->setQueryText(c.text);
        EXPECT_EQ(c.keyword, tagged(*window, "keyword"));
        EXPECT_EQ(c.function, tagged(*window, "function"));
        EXPECT_EQ(c.string, tagged(*window, "string"));
        EXPECT_EQ(c.specident, tagged(*window, "specident"));
        EXPECT_EQ(c.comment, tagged(*window, "comment"));
    }
}

TEST_F(WindowTest, HighlightingFollowsEdits)
{
    window->onBtnQueryExampleClicked();
    Glib::RefPtr<Gtk::TextBuffer> buffer = window->txtQuery.get_buffer();
    // The five-character buffer change is enough to check that highlighting reruns on each edit,
    // not only on setQueryText.
    buffer->insert(buffer->begin(), "$");  // now nothing starts a token at the start
    EXPECT_TRUE(tagged(*window, "keyword").empty());
    buffer->erase(buffer->begin(), buffer->get_iter_at_offset(1));
    // Ten is the keyword count of the example query: load, as, define, select, sum, as, from, for,
    // to, group.
    EXPECT_EQ(10u, tagged(*window, "keyword").size());
    // Clearing the text must leave no keyword run behind.
    buffer->set_text("");
    EXPECT_TRUE(tagged(*window, "keyword").empty());
}
