// The model language scanner: character reader with line and column tracking, the
// symbol scanner, the constant table and the translator's error reporting.
// The source is held in memory as a whole, so a "file position" is an offset and a
// loop body is re-read by moving that offset back; the symbols met inside loops are kept
// by the offset they start from, so a later pass replays them instead of scanning.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "run/ErrorStorage.h"
#include "translator/translator_internal.h"

namespace translator {

const char* const syntax_messages[] = {
    "",
    "Ocekavan identifikator",
    "Ocekavan symbol '['",
    "Vyraz mimo ocekavany rozsah",
    "Ocekavan symbol ']'",
    "Ocekavan symbol 'module'",
    "Ocekavan symbol ';'",
    "Neznamy identifikator",
    "Ocekavan symbol ')'",
    "Chybne zadany vyraz",
    "Ocekavan symbol '->' nebo '='",
    "Ocekavan symbol '('",
    "Ocekavan symbol '{'",
    "Ocekavan symbol '}'",
    "Neznamy symbol",
    "Deleni nulou",
    "Prekrocen maximalni pocet stavu",
    "Prekrocen maximalni pocet dimenzi",
    "Identifikator jiz existuje",
    "Spatny format cisla",
    "Neocekavany symbol",
    "Prilis hluboke vnoreni",
};

static_assert(sizeof(syntax_messages) / sizeof(syntax_messages[0]) == SE_COUNT, "one message per SyntaxCode");

const char* const error_messages[] = {
    "", "Error parsing file ", "Cannot open file ", "Cannot close file ", "Out of memory",
};
static_assert(sizeof(error_messages) / sizeof(error_messages[0]) == TR_CODE_COUNT, "one message per TranslatorCode");

namespace {

// Keywords in ascending order, with their codes.
const char* const word[3] = {"div", "for", "module"};
const int wsym[3] = {sym_div, sym_for, sym_module};

// The codes of the one-character symbols by character; every other character is sym_nul.
struct OneCharacterSymbols {
    int code[256] = {};
    constexpr OneCharacterSymbols()
    {
        code[(unsigned char)'+'] = sym_plus;
        code[(unsigned char)'*'] = sym_times;
        code[(unsigned char)'/'] = sym_slash;
        code[(unsigned char)'%'] = sym_percent;
        code[(unsigned char)'('] = sym_lparen;
        code[(unsigned char)')'] = sym_rparen;
        code[(unsigned char)','] = sym_comma;
        code[(unsigned char)';'] = sym_semicolon;
        code[(unsigned char)'{'] = sym_lbrace;
        code[(unsigned char)'}'] = sym_rbrace;
        code[(unsigned char)'['] = sym_lbracket;
        code[(unsigned char)']'] = sym_rbracket;
        code[(unsigned char)'='] = sym_eql;
        code[(unsigned char)'!'] = sym_eof;
    }
};
static_assert(sym_nul == 0, "characters without a symbol of their own are sym_nul");
constexpr OneCharacterSymbols ssym;

// Bytes the scanner skips between symbols: control characters, blank, and 0x80-0xFF.
inline bool is_blank(unsigned char c)
{
    return c <= 0x20 || c >= 0x80;
}
inline bool is_letter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

int keyword(const char* text)
{
    // Only the three keywords start with these letters; most identifiers are told
    // apart without a comparison.
    if (text[0] != 'd' && text[0] != 'f' && text[0] != 'm')
        return sym_ident;
    int lo = 0, hi = 2;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(text, word[mid]);
        if (c == 0)
            return wsym[mid];
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return sym_ident;
}

}  // namespace

// Number text: digits ["." digits] [("e"|"E") ["+"|"-"] digits]. A text without a
// digit before its exponent converts to no value: code 19, and the number is 0.
void Translation::scan_number(MGD* mgd)
{
    std::string text;
    bool mantissa_digit = false;
    bool reported = false;
    while (is_digit(scan.ch)) {
        text += char(scan.ch);
        mantissa_digit = true;
        getch();
    }
    if (scan.ch == '.') {
        text += '.';
        getch();
        while (is_digit(scan.ch)) {
            text += char(scan.ch);
            mantissa_digit = true;
            getch();
        }
    }
    if (scan.ch == 'e' || scan.ch == 'E') {
        text += char(scan.ch);
        getch();
        if (scan.ch == '+' || scan.ch == '-') {
            text += char(scan.ch);
            getch();
        }
        if (!is_digit(scan.ch)) {
            t_error(SE_BAD_NUMBER, mgd);
            scan.badNumber = true;
            reported = true;
        }
        while (is_digit(scan.ch)) {
            text += char(scan.ch);
            getch();
        }
    }
    scan.sym = sym_number;
    if (!mantissa_digit) {
        if (!reported)
            t_error(SE_BAD_NUMBER, mgd);
        scan.badNumber = true;
        scan.num = 0;
        return;
    }
    // Model numbers are single precision, read as "%f" reads them, unless the translation
    // was asked for doubles.
    scan.num = scan.doubleNumbers ? std::strtod(text.c_str(), nullptr) : double(std::strtof(text.c_str(), nullptr));
}

// Sources larger than this are scanned afresh on every loop pass: the index of the
// symbols kept takes four bytes per byte of source. Beyond kMaxKeptSymbols symbols (about
// 100 bytes each) the rest are scanned afresh too.
constexpr size_t kMaxReplayedSource = size_t(16) << 20;
constexpr size_t kMaxKeptSymbols = size_t(1) << 20;

void Translation::set_source(const char* text, size_t size)
{
    scan.text = text;
    scan.size = size;
    scan.pos = 0;
    // The index is made when the first symbol inside a loop is kept.
    scan.kept = nullptr;
    std::vector<ScannedSymbol>().swap(replays.symbols);
    std::vector<int32_t>().swap(replays.at);
    forget_compiled_statements();
}

bool Translation::replaying() const
{
    return scan.loops > 0 && !stopped() && scan.size <= kMaxReplayedSource;
}

int32_t Translation::kept_symbol() const
{
    return scan.kept ? static_cast<int32_t>(scan.kept - replays.symbols.data()) : -1;
}

int32_t Translation::kept_after(int32_t i) const
{
    // After the last symbol of the text the lookahead is "!": what follows is the end of
    // input, which is never kept. The offset there is the one the last symbol itself was
    // read from (its character was the lookahead), so without this test the symbol would
    // be its own successor.
    const ScanMark& after = replays.symbols[i].after;
    if (after.ch == '!')
        return -1;
    return after.pos < replays.at.size() ? replays.at[after.pos] - 1 : -1;
}

void Translation::getch()
{
    scan.col = scan.rr;
    scan.row = scan.ll;
    if (scan.pos >= scan.size) {
        scan.ch = '!';
        return;
    }
    unsigned char c = (unsigned char)scan.text[scan.pos++];
    ++scan.rr;
    if (c == '\n') {
        ++scan.ll;
        scan.rr = 1;
    }
    if (c == '\n' || c == '\r')
        c = ' ';
    scan.ch = c;
}

// The offset of the lookahead character: it was read at pos - 1, unless the text ran out
// (a "!" that is not in the text then stands at its end).
size_t Translation::lookahead_offset() const
{
    const bool pastText = scan.ch == '!' && (scan.pos == 0 || scan.text[scan.pos - 1] != '!');
    return pastText ? scan.pos : scan.pos - 1;
}

void Translation::replay(const ScannedSymbol& s)
{
    scan.sym = s.sym;
    scan.symStart = s.symStart;
    scan.symEnd = s.symEnd;
    scan.symRow = s.symRow;
    scan.symCol = s.symCol;
    if (s.word)
        std::memcpy(scan.id, s.id, sizeof scan.id);
    if (s.number)
        scan.num = s.num;
    restore(s.after);
}

void Translation::keep(size_t from, bool word, bool number)
{
    ScannedSymbol s;
    s.sym = scan.sym;
    s.word = word;
    s.number = number;
    s.symStart = scan.symStart;
    s.symEnd = scan.symEnd;
    s.symRow = scan.symRow;
    s.symCol = scan.symCol;
    std::memcpy(s.id, scan.id, sizeof s.id);
    s.num = scan.num;
    s.after = mark();
    s.slot = -1;
    s.program = kNotMet;
    s.body = kNotMet;
    s.plainBody = false;
    if (replays.at.empty())
        replays.at.assign(scan.size + 1, 0);
    replays.symbols.push_back(s);
    replays.at[from] = static_cast<int32_t>(replays.symbols.size());
    scan.kept = &replays.symbols.back();
}

// The character after the lookahead, without reading it; NUL at the end of the text.
unsigned char Translation::peek() const
{
    return scan.pos < scan.size ? (unsigned char)scan.text[scan.pos] : '\0';
}

// Whether the lookahead "/" starts a comment: "//" to the end of the line, or "/*" to the
// next "*/".
bool Translation::comment_starts() const
{
    return scan.ch == '/' && (peek() == '/' || peek() == '*');
}

// Reads past the comment that starts at the lookahead "/", leaving in the lookahead the
// character after it (a blank for the line end of a "//" comment). A "/*" without its
// "*/" takes the rest of the text and is code 20 at the "/", also where other errors are
// not raised (a loop body that makes no pass): nothing else would point at it.
void Translation::skip_comment(MGD* mgd)
{
    const int32_t row = scan.row, col = scan.col;
    getch();
    if (scan.ch == '/') {
        while (scan.pos < scan.size && scan.text[scan.pos] != '\n')
            getch();
        getch();
        return;
    }
    // The "*" of "/*" cannot also close the comment: "/*/" is open.
    while (scan.pos < scan.size) {
        getch();
        if (scan.ch == '*' && peek() == '/') {
            getch();
            getch();
            return;
        }
    }
    getch();  // the end of the text
    const bool quiet = scan.quiet;
    scan.quiet = false;
    t_error_at(SE_UNEXPECTED_SYMBOL, row, col, mgd);
    scan.quiet = quiet;
}

// Skips blanks and comments up to the first character of a symbol.
void Translation::skip_blanks(MGD* mgd)
{
    while (true) {
        if (is_blank(scan.ch))
            getch();
        else if (comment_starts())
            skip_comment(mgd);
        else
            return;
    }
}

bool Translation::lparen_follows() const
{
    // Reads ahead on the text itself: the scanner does not move. `at` is the offset of
    // the character after c.
    unsigned char c = scan.ch;
    size_t at = scan.pos;
    if (c == '!')
        return false;
    while (true) {
        const unsigned char next = at < scan.size ? (unsigned char)scan.text[at] : '\0';
        if (c == '/' && next == '/') {
            while (at < scan.size && scan.text[at] != '\n')
                ++at;
        } else if (c == '/' && next == '*') {
            size_t i = at + 1;
            while (i + 1 < scan.size && !(scan.text[i] == '*' && scan.text[i + 1] == '/'))
                ++i;
            if (i + 1 >= scan.size)
                return false;
            at = i + 2;
        } else if (!is_blank(c)) {
            return c == '(';
        }
        if (at >= scan.size)
            return false;
        c = (unsigned char)scan.text[at++];
    }
}

size_t Translation::comment_at(size_t i, size_t to) const
{
    const char* text = scan.text;
    if (i + 1 >= to || text[i] != '/' || (text[i + 1] != '/' && text[i + 1] != '*'))
        return 0;
    size_t end = i + 2;
    if (text[i + 1] == '/') {
        while (end < to && text[end] != '\n')
            ++end;
        return end - i;
    }
    while (end + 1 < to && !(text[end] == '*' && text[end + 1] == '/'))
        ++end;
    return std::min(end + 2, to) - i;
}

std::string Translation::source_text(size_t from, size_t to) const
{
    to = std::min(to, scan.size);
    std::string text;
    for (size_t i = from; i < to; ++i) {
        const unsigned char c = (unsigned char)scan.text[i];
        const size_t comment = comment_at(i, to);
        if (comment == 0 && !is_blank(c)) {
            text += char(c);
            continue;
        }
        if (text.empty() || text.back() != ' ')
            text += ' ';
        if (comment > 0)
            i += comment - 1;
    }
    return text;
}

bool Translation::blank_at(size_t offset) const
{
    return offset < scan.size && is_blank((unsigned char)scan.text[offset]);
}

void Translation::getsym(MGD* mgd)
{
    scan.prevEnd = scan.symEnd;
    // Inside a loop the symbol read from this offset before is read again unchanged.
    const size_t from = scan.pos;
    // The lookahead "!" (in the text, or past its end) always reads as the end of input,
    // and past the end the offset no longer tells the state apart: never kept.
    const bool replayable = replaying() && scan.ch != '!';
    scan.kept = nullptr;
    if (replayable && from < replays.at.size() && replays.at[from] > 0) {
        ScannedSymbol& symbol = replays.symbols[replays.at[from] - 1];
        replay(symbol);
        scan.kept = &symbol;
        return;
    }
    scan.badNumber = false;
    bool word = false, number = false;
    skip_blanks(mgd);
    scan.symStart = lookahead_offset();
    scan.symRow = scan.row;
    scan.symCol = scan.col;
    unsigned char c = scan.ch;
    if (is_letter(c)) {
        // id is kept padded with zeros, so it is a ready key of the constant table.
        std::memset(scan.id, 0, sizeof scan.id);
        int n = 0;
        while (is_letter(scan.ch) || is_digit(scan.ch)) {
            if (n < ID_LEN)
                scan.id[n++] = char(scan.ch);
            getch();
        }
        scan.sym = keyword(scan.id);
        word = true;
    } else if (is_digit(c) || c == '.') {
        scan_number(mgd);
        number = true;
    } else if (c == '-') {
        getch();
        if (scan.ch == '>') {
            scan.sym = sym_arrow;
            getch();
        } else {
            scan.sym = sym_minus;
        }
    } else if (c == '#') {
        char w[ID_LEN + 1];
        int n = 0;
        getch();
        // Any character but "!", which ends the input even here.
        if (scan.ch != '!') {
            w[n++] = char(scan.ch);
            getch();
        }
        while ((scan.ch >= 'a' && scan.ch <= 'z') || is_digit(scan.ch)) {
            if (n < ID_LEN)
                w[n++] = char(scan.ch);
            getch();
        }
        w[n] = '\0';
        scan.sym = std::strcmp(w, "define") == 0 ? sym_define : sym_nul;
    } else if (c == '!') {
        // The end of the input for good: nothing behind it is read any more (a loop pass
        // that goes back before it reads up to it again).
        scan.sym = sym_eof;
        scan.size = scan.pos;
        getch();
    } else {
        scan.sym = ssym.code[c];
        getch();
    }
    scan.symEnd = lookahead_offset();
    if (replayable && scan.sym != sym_eof && !scan.badNumber && !stopped() && replays.symbols.size() < kMaxKeptSymbols)
        keep(from, word, number);
}

ScanMark Translation::mark() const
{
    return ScanMark{scan.pos, scan.ch, scan.row, scan.col, scan.ll, scan.rr};
}

void Translation::restore(const ScanMark& m)
{
    scan.pos = m.pos;
    scan.ch = m.ch;
    scan.row = m.row;
    scan.col = m.col;
    scan.ll = m.ll;
    scan.rr = m.rr;
}

namespace {
// Names are compared as 16-byte keys padded with zeros.
struct Key {
    char bytes[ID_LEN + 1];
    Key() = default;
    explicit Key(const char* name)
    {
        std::strncpy(bytes, name, ID_LEN);
        bytes[ID_LEN] = '\0';
    }
};

// Where the table holds the name, or -1.
int32_t find(const std::vector<ITEM>& table, const Key& key)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (std::memcmp(table[i].name, key.bytes, sizeof key.bytes) == 0)
            return int32_t(i);
    return -1;
}

// A copy of item with its name padded with zeros.
ITEM normalised(const ITEM& item)
{
    ITEM copy;
    std::memcpy(copy.name, Key(item.name).bytes, sizeof copy.name);
    copy.value = item.value;
    return copy;
}
}  // namespace

int Translation::add(const ITEM& item)
{
    ITEM entry = normalised(item);
    if (find(table, Key(entry.name)) >= 0)
        return -1;
    entry.stamp = ++scan.stamps;
    table.push_back(entry);
    return 0;
}

int Translation::update(const ITEM& item)
{
    ITEM fresh = normalised(item);
    const int32_t slot = find(table, Key(fresh.name));
    if (slot < 0)
        return -1;
    ITEM& entry = table[size_t(slot)];
    entry = fresh;
    entry.stamp = ++scan.stamps;
    return 0;
}

int Translation::value_of_id(double* out)
{
    Key key;
    std::memcpy(key.bytes, scan.id, sizeof key.bytes);
    // A kept symbol remembers where its name was found; names are unique in the table,
    // so an entry of that name there is the one a search would find.
    ScannedSymbol* symbol = scan.kept;
    if (symbol && symbol->word && symbol->slot >= 0 && static_cast<size_t>(symbol->slot) < table.size() &&
        std::memcmp(table[symbol->slot].name, key.bytes, sizeof key.bytes) == 0) {
        *out = table[symbol->slot].value;
        return 0;
    }
    const int32_t slot = slot_of(key.bytes);
    if (slot < 0)
        return -1;
    if (symbol && symbol->word)
        symbol->slot = slot;
    *out = table[slot].value;
    return 0;
}

int32_t Translation::slot_of(const char* name) const
{
    Key key;
    std::memcpy(key.bytes, name, sizeof key.bytes);
    return find(table, key);
}

int Translation::value(const char* name, double* out) const
{
    const int32_t slot = find(table, Key(name));
    if (slot < 0)
        return -1;
    *out = table[size_t(slot)].value;
    return 0;
}

void Translation::remove_last()
{
    if (!table.empty())
        table.pop_back();
}

std::string error_text(int code, const char* path)
{
    std::string text = error_messages[code];
    if (path) {
        text += " \"";
        text += path;
        text += "\"";
    }
    text += '\n';
    return text;
}

// Sets the translation's status to `code` and reports its text.
void Translation::report_error(int code, const std::string& text)
{
    scan.status = code;
    // The scanner driven on its own, outside a translation's run, reports to the
    // process-wide collector.
    if (scan.run)
        scan.run->error(text);
    else
        storeError(text);
}

void Translation::error(int code, const char* path)
{
    report_error(code, error_text(code, path));
}

void Translation::stop_translation(int code)
{
    if (code == TR_CANCELLED)
        scan.status = TR_CANCELLED;
    else
        error(code, "");
    scan.pos = scan.size;
    scan.ch = '!';
    scan.sym = sym_eof;
}

void Translation::t_error(int code, MGD* mgd)
{
    t_error_at(code, scan.row, scan.col, mgd);
}

void Translation::t_error_at(int code, int32_t row, int32_t col, MGD* mgd)
{
    // After running out of memory the translation is ending: report nothing more.
    if (scan.quiet || stopped())
        return;
    // A loop can raise millions of errors: the text of the syntax error is made once.
    static const std::string syntaxText = error_text(TR_SYNTAX, nullptr);
    report_error(TR_SYNTAX, syntaxText);
    ++scan.raised;
    if (scan.run && scan.run->limits.steps > 0)
        --scan.run->limits.steps;
    if (mgd->nerrors < MAX_ERRORS) {
        mgd->errors[mgd->nerrors] = SYNTAX_ERROR{row, col, code};
        ++mgd->nerrors;
    }
    if (scan.run) {
        // The loop variables are the last entries of the constant table, the innermost last;
        // their names are copied into the strings of the last error, which keep their room.
        const std::size_t open = std::min<std::size_t>(std::size_t(std::max(scan.loops, 0)), table.size());
        counters.resize(open);
        for (std::size_t i = 0; i < open; ++i) {
            const auto& entry = table[table.size() - open + i];
            counters[i].first.assign(entry.name);
            counters[i].second = (long long)entry.value;
        }
        scan.run->syntaxError(SyntaxErrorAt{row, col, code}, counters);
    }
}

void Translation::test(SymSet set, MGD* mgd)
{
    if (set & bit(scan.sym))
        return;
    t_error(SE_UNEXPECTED_SYMBOL, mgd);
    while (!(set & bit(scan.sym)))
        getsym(mgd);
}

}  // namespace translator
