// EditHistory: undo and redo for a text buffer. It records every insertion and deletion
// of the buffer as it happens; typing of one word merges into one step, and everything
// between a begin and an end of a user action (a paste, a replacement) is one step.
#pragma once

#include <string>
#include <vector>

#include <gtkmm.h>

class EditHistory {
public:
    explicit EditHistory(Glib::RefPtr<Gtk::TextBuffer> buffer);
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // Undoes the last step (false when there is none); redo repeats an undone step.
    bool undo();
    bool redo();
    // Forgets every step (after a file was opened into the buffer).
    void clear();
    bool canUndo() const { return !done.empty(); }
    bool canRedo() const { return !undone.empty(); }

private:
    struct Edit {
        bool insert;  // true: text was inserted at offset; false: text was deleted there
        int offset;   // in characters
        Glib::ustring text;
    };
    using Step = std::vector<Edit>;

    void onInsert(const Gtk::TextBuffer::iterator& where, const Glib::ustring& text, int bytes);
    void onErase(const Gtk::TextBuffer::iterator& start, const Gtk::TextBuffer::iterator& end);
    void record(Edit edit);
    void apply(const Step& step, bool forward);

    Glib::RefPtr<Gtk::TextBuffer> buffer;
    std::vector<Step> done;
    std::vector<Step> undone;
    int userActions = 0;     // nesting depth of user actions
    bool openStep = false;   // the current user action already has a step
    bool replaying = false;  // undo/redo at work: record nothing
};
