// QueryHighlighter: the tags and their looks, and the table from token kinds to tags.
#include "QueryHighlighter.h"

#include <algorithm>
#include <memory>

#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/lexer/Token.h"

// Each tag goes into the buffer's own tag table. GTK gives a later-added tag priority over an
// earlier one, so "comment", added last, would win wherever it met another tag.
QueryHighlighter::QueryHighlighter(Glib::RefPtr<Gtk::TextBuffer> textBuffer) : buffer(std::move(textBuffer))
{
    queryTags = buffer->get_tag_table();
    tagKeyword = Gtk::TextTag::create("keyword");
    // Pango weight 700 is bold.
    tagKeyword->property_weight() = 700;
    queryTags->add(tagKeyword);
    tagString = Gtk::TextTag::create("string");
    tagString->property_foreground() = "blue";
    queryTags->add(tagString);
    tagFunction = Gtk::TextTag::create("function");
    tagFunction->property_style() = Pango::STYLE_ITALIC;
    queryTags->add(tagFunction);
    tagSpecIdent = Gtk::TextTag::create("specident");
    tagSpecIdent->property_foreground() = "dark red";
    queryTags->add(tagSpecIdent);
    tagComment = Gtk::TextTag::create("comment");
    tagComment->property_foreground() = "dark green";
    tagComment->property_style() = Pango::STYLE_ITALIC;
    queryTags->add(tagComment);
}

void QueryHighlighter::tagComments(const std::string& text, long from, long to, const CharacterOffsets& toChar)
{
    // Blank means only space, tab, newline or carriage return, tested byte by byte, so from and to
    // must lie within the text.
    auto blank = [&](long b) { return text[b] == ' ' || text[b] == '\t' || text[b] == '\n' || text[b] == '\r'; };
    while (from < to && blank(from))
        ++from;
    while (to > from && blank(to - 1))
        --to;
    // A gap of blanks alone, or an empty gap between adjacent tokens, tags nothing.
    if (from < to)
        buffer->apply_tag(tagComment, buffer->get_iter_at_offset(toChar.at(from)),
                          buffer->get_iter_at_offset(toChar.at(to)));
}

void QueryHighlighter::highlight()
{
    // Every call rebuilds all tags from scratch, so tags from text that has since changed cannot
    // linger.
    buffer->remove_all_tags(buffer->begin(), buffer->end());
    // raw() gives the UTF-8 bytes that the lexer counts, so byte offsets must be turned into
    // character offsets through toChar before they become iterators.
    const std::string text = buffer->get_text(true).raw();
    const CharacterOffsets toChar(text);
    LexicalAnalyzer lexer(text);
    // The end of the last token: what lies between two tokens is blanks and comments.
    long covered = 0;
    // The lexer hands over each token as an owned pointer and returns null when it ends or stops;
    // the unique_ptr frees each token.
    while (std::unique_ptr<Token> token{lexer.getToken()}) {
        // Whatever lies between the end of the previous token and the first byte of this one is
        // blanks and comments.
        tagComments(text, covered, token->getFirst(), toChar);
        // getLast() is the token's last byte, included, so covered is one past it.
        covered = token->getLast() + 1;
        Glib::RefPtr<Gtk::TextTag> tag;
        switch (token->getType()) {
        case TT_KEYWORD:
        case TT_AND:
        case TT_OR:
        case TT_NOT:
            tag = tagKeyword;
            break;
        case TT_UNARY_FUNCTION:
        case TT_BINARY_FUNCTION:
            tag = tagFunction;
            break;
        case TT_STRING:
            tag = tagString;
            break;
        // Only these exact identifier spellings get the specident tag; other identifiers stay
        // plain.
        case TT_IDENTIFIER: {
            const std::string value = token->getValue();
            if (value == "p" || value == "val" || value == "dual" || value == "pi" || value == "e")
                tag = tagSpecIdent;
            break;
        }
        default:
            break;
        }
        // Token kinds without a case, and other identifiers, get no tag.
        if (tag)
            buffer->apply_tag(tag, buffer->get_iter_at_offset(toChar.at(token->getFirst())),
                              buffer->get_iter_at_offset(toChar.at(token->getLast() + 1)));
    }
    const long end = lexer.stoppedAt() >= 0 && !lexer.stoppedInComment() ? lexer.stoppedAt() : long(text.size());
    tagComments(text, covered, end, toChar);
}

// There is one entry per byte, plus one more for the end of the text.
CharacterOffsets::CharacterOffsets(const std::string& text) : offsets(text.size() + 1)
{
    int characters = 0;
    for (size_t b = 0; b < text.size(); ++b) {
        // UTF-8 continuation bytes have the form 10xxxxxx and take the index of the character they
        // continue; other bytes start a new character. For "aé" (bytes 61 C3 A9) the offsets are
        // 0, 1, 1 and an end entry of 2.
        const bool continuation = (static_cast<unsigned char>(text[b]) & 0xC0) == 0x80;
        // A continuation byte before any character counts as a character of its own.
        offsets[b] = continuation && characters > 0 ? characters - 1 : characters++;
    }
    offsets[text.size()] = characters;
}

int CharacterOffsets::at(long byte) const
{
    if (byte < 0)
        return 0;
    // Bytes at or beyond the end are clamped to the last entry, the number of characters.
    return offsets[std::min(static_cast<size_t>(byte), offsets.size() - 1)];
}
