// Support for the window tests: lazy toolkit start and the dialog answerer.
#include "WindowTestSupport.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>

#if defined(__SANITIZE_ADDRESS__)
// Leak-checker suppressions for sanitizer builds: the font and toolkit libraries keep
// caches for the life of the process and never free them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libgtk-x11\nleak:libgdk-x11\nleak:libpango\n"
           "leak:libglib\nleak:libgobject\nleak:libcairo\n";
}
#endif

void ensureToolkit()
{
    static Gtk::Main* kit = nullptr;
    if (kit) {
        return;
    }
    // The file choosers record chosen files in the user's recent-files list: keep that
    // inside a private directory of this process, removed when the process ends.
    static ScratchDir dataHome("chainwell-app-tests");
    ::setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);
    std::setlocale(LC_ALL, "POSIX");
    gtk_disable_setlocale();
    static int argc = 1;
    static char name[] = "app_tests";
    static char* args[] = {name, nullptr};
    static char** argv = args;
    kit = new Gtk::Main(argc, argv);
}

DialogAnswerer::DialogAnswerer(Gtk::Window& owner) : owner(owner)
{
    timer = Glib::signal_timeout().connect(sigc::mem_fun(*this, &DialogAnswerer::poll), 20);
}

DialogAnswerer::~DialogAnswerer()
{
    timer.disconnect();
}

void DialogAnswerer::queueChooserAnswer(const std::string& path, const std::string& filter)
{
    chooserAnswers.push_back({path, filter});
}

namespace {

// The dialog's buttons as "label=response", ordered by response id (Cancel -6 first).
std::vector<std::string> buttonsOf(Gtk::Dialog& dialog)
{
    std::map<int, std::string> byResponse;
    for (Gtk::Widget* child : dialog.get_action_area()->get_children()) {
        if (auto* button = dynamic_cast<Gtk::Button*>(child)) {
            const int response = gtk_dialog_get_response_for_widget(dialog.gobj(), GTK_WIDGET(button->gobj()));
            byResponse[response] = button->get_label().raw() + "=" + std::to_string(response);
        }
    }
    std::vector<std::string> names;
    for (const auto& entry : byResponse) {
        names.push_back(entry.second);
    }
    return names;
}

}  // namespace

bool DialogAnswerer::poll()
{
    if (observedChooser) {
        // The chooser shows its preselected file once it has read the folder; give it a
        // few polls before recording what it shows and answering.
        if (observedChooser->get_filename().empty() && ++observedPolls < 15) {
            return true;
        }
        Gtk::FileChooserDialog* chooser = observedChooser;
        observedChooser = nullptr;
        answerChooser(*chooser);
        return true;
    }
    if (pendingChooser) {
        // A file chooser applies a file name once it has read the folder; answer as soon
        // as it reports the name (or after three seconds, whatever it reports).
        if (pendingChooser->get_filename() == pendingPath || ++pendingPolls > 150) {
            Gtk::FileChooserDialog* chooser = pendingChooser;
            pendingChooser = nullptr;
            // Not hidden first: a hidden chooser forgets the name typed into its entry.
            chooser->response(Gtk::RESPONSE_OK);
        }
        return true;
    }
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        if (!window->get_visible() || window == &owner) {
            continue;
        }
        if (onDialog && dynamic_cast<Gtk::MessageDialog*>(window)) {
            onDialog();
        }
        if (auto* message = dynamic_cast<Gtk::MessageDialog*>(window)) {
            SeenDialog seenDialog;
            seenDialog.kind = "message";
            seenDialog.title = message->get_title().raw();
            seenDialog.primary = message->property_text().get_value().raw();
            seenDialog.secondary = message->property_secondary_text().get_value().raw();
            seenDialog.markup =
                message->property_use_markup().get_value() || message->property_secondary_use_markup().get_value();
            seenDialog.messageType = message->property_message_type().get_value();
            seenDialog.buttons = buttonsOf(*message);
            seenDialog.transientForOwner = message->get_transient_for() == &owner;
            seen.push_back(seenDialog);
            int response = Gtk::RESPONSE_OK;
            if (!messageResponses.empty()) {
                response = messageResponses.front();
                messageResponses.pop_front();
            }
            message->hide();
            message->response(response);
            return true;
        }
        if (auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(window)) {
            // An answered chooser may stay on screen for a few more iterations while it
            // checks the chosen name; it is answered once.
            // If it refuses the answer (it enters a chosen folder instead of returning it,
            // say), it is cancelled two seconds later so that no test hangs.
            GObject* object = G_OBJECT(chooser->gobj());
            const int polls = GPOINTER_TO_INT(g_object_get_data(object, "chainwell-answered"));
            g_object_set_data(object, "chainwell-answered", GINT_TO_POINTER(polls + 1));
            if (polls == 0) {
                observedChooser = chooser;
                observedPolls = 0;
            } else if (polls > 100) {
                chooser->response(Gtk::RESPONSE_CANCEL);
            } else {
                continue;
            }
            return true;
        }
    }
    return true;
}

void DialogAnswerer::answerChooser(Gtk::FileChooserDialog& chooser)
{
    SeenDialog seenDialog;
    seenDialog.kind = "chooser";
    seenDialog.title = chooser.get_title().raw();
    seenDialog.save = static_cast<Gtk::FileChooser&>(chooser).get_action() == Gtk::FILE_CHOOSER_ACTION_SAVE;
    seenDialog.preselected = chooser.get_filename();
    seenDialog.folder = chooser.get_current_folder();
    for (const Gtk::FileFilter* filter : static_cast<Gtk::FileChooser&>(chooser).list_filters()) {
        seenDialog.filters.push_back(filter->get_name().raw());
    }
    if (const Gtk::FileFilter* shown = static_cast<Gtk::FileChooser&>(chooser).get_filter()) {
        seenDialog.filter = shown->get_name().raw();
    }
    seenDialog.buttons = buttonsOf(chooser);
    seenDialog.transientForOwner = chooser.get_transient_for() == &owner;
    seen.push_back(seenDialog);

    ChooserAnswer answer;
    if (!chooserAnswers.empty()) {
        answer = chooserAnswers.front();
        chooserAnswers.pop_front();
    }
    const std::string& path = answer.path;
    if (path.empty()) {
        chooser.hide();
        chooser.response(Gtk::RESPONSE_CANCEL);
        return;
    }
    if (!answer.filter.empty()) {
        // Chosen before the name is typed, as a user picks it from the list.
        for (Gtk::FileFilter* filter : static_cast<Gtk::FileChooser&>(chooser).list_filters()) {
            if (filter->get_name().raw() == answer.filter)
                chooser.set_filter(*filter);
        }
        const Gtk::FileFilter* chosen = static_cast<Gtk::FileChooser&>(chooser).get_filter();
        EXPECT_TRUE(chosen && chosen->get_name().raw() == answer.filter) << "no filter " << answer.filter;
    }
    if (seenDialog.save) {
        chooser.set_current_name(path);  // the name entry takes a full path
    } else {
        chooser.set_filename(path);
    }
    pendingChooser = &chooser;
    pendingPath = path;
    pendingPolls = 0;
}

WorkingDirectory::WorkingDirectory(const std::string& dir)
{
    char* current = ::getcwd(nullptr, 0);
    previous = current ? current : ".";
    std::free(current);
    EXPECT_EQ(0, ::chdir(dir.c_str()));
}

WorkingDirectory::~WorkingDirectory()
{
    (void)::chdir(previous.c_str());
}

bool isSolvedStatus(const Glib::ustring& status)
{
    const std::string text = status.raw();
    const std::string head = "Model solved in ", tail = " s.";
    if (text.size() <= head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::string number = text.substr(head.size(), text.size() - head.size() - tail.size());
    return number.find_first_not_of("0123456789") == std::string::npos;
}

void settle()
{
    while (Gtk::Main::events_pending()) {
        Gtk::Main::iteration(false);
    }
}

const char* const kEndlessModel = "module endless [2];\n#define n 2000000000\n"
                                  "for (i; 0; n) { }\n[0]->1.0 [1];\n[1]->1.0 [0];\n";

void ScratchWorkTest::SetUp()
{
    WindowTest::SetUp();
    if (IsSkipped())
        return;
    previousDir = std::filesystem::current_path().string();
    std::filesystem::current_path(scratch.path());
    std::filesystem::create_directory(scratch.file("tmp"));
    const char* tmp = std::getenv("TMPDIR");
    previousTmp = tmp ? tmp : "";
    hadTmp = tmp != nullptr;
    ::setenv("TMPDIR", scratch.file("tmp").c_str(), 1);
}

void ScratchWorkTest::TearDown()
{
    if (!IsSkipped()) {
        std::filesystem::current_path(previousDir);
        if (hadTmp)
            ::setenv("TMPDIR", previousTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    WindowTest::TearDown();
}
