// QueryHighlighter: the look of the query text. It owns the tags of the query buffer
// ("keyword", "string", "function", "specident", then "comment") and, on every call of
// highlight(), re-reads the whole text with the query language's own tokenizer and tags
// each token by its kind, and the comments between tokens. It changes nothing but tags.
#pragma once

#include <string>
#include <vector>

#include <gtkmm.h>

class CharacterOffsets;

class QueryHighlighter {
public:
    // Creates the tags in the buffer's tag table.
    explicit QueryHighlighter(Glib::RefPtr<Gtk::TextBuffer> buffer);

    // Removes every tag from the text and tags its tokens and comments afresh; the
    // tokenizer stops at a character that begins no token, and the text after it stays
    // plain (a "/*" that is never closed is a comment to the end).
    void highlight();

    Glib::RefPtr<Gtk::TextTagTable> queryTags;
    Glib::RefPtr<Gtk::TextTag> tagString;
    Glib::RefPtr<Gtk::TextTag> tagKeyword;
    Glib::RefPtr<Gtk::TextTag> tagFunction;
    Glib::RefPtr<Gtk::TextTag> tagSpecIdent;
    Glib::RefPtr<Gtk::TextTag> tagComment;

private:
    // Tags the comments among the bytes [from, to) of `text`, which hold no token: from
    // the first character that is not blank to the last.
    void tagComments(const std::string& text, long from, long to, const CharacterOffsets& toChar);

    Glib::RefPtr<Gtk::TextBuffer> buffer;
};

// The character offsets of a text's bytes: the tokenizer counts bytes, a text buffer
// characters. Offsets of bytes in the middle of a character are those of the character.
class CharacterOffsets {
public:
    explicit CharacterOffsets(const std::string& text);
    // The character that byte `byte` belongs to; the number of characters for the end of
    // the text and beyond, 0 for a negative byte.
    int at(long byte) const;

private:
    std::vector<int> offsets;
};
