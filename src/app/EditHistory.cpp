/*
 * Records each insert and erase of the buffer as an Edit, groups the Edits into Steps on the done
 * stack, and moves Steps between done and undone as undo and redo replay them. record() merges
 * typing of one word into the last step. It also puts every edit made inside an open user action
 * into one step, tracked by userActions and openStep. The replaying flag makes record() ignore the
 * buffer signals that apply() itself fires.
 */
#include "EditHistory.h"

namespace {

bool isWordChar(gunichar c)
{
    return g_unichar_isalnum(c) || c == '_';
}

}  // namespace

EditHistory::EditHistory(Glib::RefPtr<Gtk::TextBuffer> textBuffer) : buffer(std::move(textBuffer))
{
    // Connected before the default handlers: an erase must be seen while its text is
    // still there.
    buffer->signal_insert().connect(sigc::mem_fun(*this, &EditHistory::onInsert), false);
    buffer->signal_erase().connect(sigc::mem_fun(*this, &EditHistory::onErase), false);
    buffer->signal_begin_user_action().connect([this] {
        // Only the outermost begin of nested user actions closes the open step, so the action's
        // first edit starts a new step.
        if (userActions++ == 0)
            openStep = false;
    });
    buffer->signal_end_user_action().connect([this] {
        // An end without a matching begin leaves the depth at zero instead of going negative.
        if (userActions > 0)
            --userActions;
    });
}

void EditHistory::onInsert(const Gtk::TextBuffer::iterator& where, const Glib::ustring& text, int)
{
    record(Edit{true, where.get_offset(), text});
}

void EditHistory::onErase(const Gtk::TextBuffer::iterator& start, const Gtk::TextBuffer::iterator& end)
{
    record(Edit{false, start.get_offset(), buffer->get_text(start, end, true)});
}

void EditHistory::record(Edit edit)
{
    if (replaying || edit.text.empty())
        return;
    // Any new edit makes the undone steps unreachable, so redo is dropped.
    undone.clear();
    // Example: typing "a" then "b" at offset 5 gives {insert, 5, "a"}; 5 + 1 == 6 is the new
    // offset and both are word characters, so the step becomes "ab". A following space changes the
    // character class and starts a new step.
    if (!done.empty() && done.back().size() == 1 && edit.insert && edit.text.size() == 1) {
        // Typing: a character right after the last typed one joins its step while the
        // word goes on.
        Edit& last = done.back().back();
        if (last.insert && last.offset + static_cast<int>(last.text.size()) == edit.offset &&
            isWordChar(edit.text[0]) == isWordChar(last.text[last.text.size() - 1])) {
            last.text += edit.text;
            openStep = true;
            return;
        }
    }
    if (userActions > 0 && openStep && !done.empty()) {
        done.back().push_back(std::move(edit));
        return;
    }
    done.push_back(Step{std::move(edit)});
    openStep = userActions > 0;
}

void EditHistory::apply(const Step& step, bool forward)
{
    replaying = true;
    auto play = [this](const Edit& edit, bool insert) {
        Gtk::TextIter at = buffer->get_iter_at_offset(edit.offset);
        if (insert) {
            at = buffer->insert(at, edit.text);
        } else {
            // ustring size() counts characters, matching the character offsets the iterators use.
            Gtk::TextIter end = buffer->get_iter_at_offset(edit.offset + static_cast<int>(edit.text.size()));
            at = buffer->erase(at, end);
        }
        buffer->place_cursor(at);
    };
    if (forward) {
        for (const Edit& edit : step)
            play(edit, edit.insert);
    } else {
        // Undo walks the step from its last edit to its first and inverts each one: an insertion
        // is erased and a deletion is inserted again.
        for (auto it = step.rbegin(); it != step.rend(); ++it)
            play(*it, !it->insert);
    }
    replaying = false;
}

bool EditHistory::undo()
{
    if (done.empty())
        return false;
    Step step = std::move(done.back());
    done.pop_back();
    apply(step, false);
    undone.push_back(std::move(step));
    openStep = false;
    return true;
}

bool EditHistory::redo()
{
    if (undone.empty())
        return false;
    Step step = std::move(undone.back());
    undone.pop_back();
    apply(step, true);
    done.push_back(std::move(step));
    openStep = false;
    return true;
}

void EditHistory::clear()
{
    done.clear();
    undone.clear();
    openStep = false;
}
