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

// The scanner's one set of variables and the constant table of the translation going on:
// one translation per thread (a sweep translates its points on threads of their own).
thread_local Scanner g_scan;
thread_local std::vector<ITEM> table;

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

// The symbols read inside loops, by the offset they were read from (index + 1 into
// symbols; 0 for none). Scanning is a function of that offset alone, except for a symbol
// that raised an error or ended the input: those are never kept. Kept apart from g_scan,
// which stays trivially constructed (cheap to reach from the parser).
struct Replay {
    std::vector<int32_t> at;
    std::vector<ScannedSymbol> symbols;
};
thread_local Replay g_replay;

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

// Number text: digits ["." digits] [("e"|"E") ["+"|"-"] digits]. A text without a
// digit before its exponent converts to no value: code 19, and the number is 0.
void scan_number(MGD* mgd)
{
    std::string text;
    bool mantissa_digit = false;
    bool reported = false;
    while (is_digit(g_scan.ch)) {
        text += char(g_scan.ch);
        mantissa_digit = true;
        getch();
    }
    if (g_scan.ch == '.') {
        text += '.';
        getch();
        while (is_digit(g_scan.ch)) {
            text += char(g_scan.ch);
            mantissa_digit = true;
            getch();
        }
    }
    if (g_scan.ch == 'e' || g_scan.ch == 'E') {
        text += char(g_scan.ch);
        getch();
        if (g_scan.ch == '+' || g_scan.ch == '-') {
            text += char(g_scan.ch);
            getch();
        }
        if (!is_digit(g_scan.ch)) {
            t_error(SE_BAD_NUMBER, mgd);
            g_scan.badNumber = true;
            reported = true;
        }
        while (is_digit(g_scan.ch)) {
            text += char(g_scan.ch);
            getch();
        }
    }
    g_scan.sym = sym_number;
    if (!mantissa_digit) {
        if (!reported)
            t_error(SE_BAD_NUMBER, mgd);
        g_scan.badNumber = true;
        g_scan.num = 0;
        return;
    }
    // Model numbers are single precision, read as "%f" reads them, unless the translation
    // was asked for doubles.
    g_scan.num = g_scan.doubleNumbers ? std::strtod(text.c_str(), nullptr) : double(std::strtof(text.c_str(), nullptr));
}

}  // namespace

void init()
{
    g_scan = Scanner{};
    table.clear();
}

// Sources larger than this are scanned afresh on every loop pass: the index of the
// symbols kept takes four bytes per byte of source. Beyond kMaxKeptSymbols symbols (about
// 100 bytes each) the rest are scanned afresh too.
constexpr size_t kMaxReplayedSource = size_t(16) << 20;
constexpr size_t kMaxKeptSymbols = size_t(1) << 20;

void set_source(const char* text, size_t size)
{
    g_scan.text = text;
    g_scan.size = size;
    g_scan.pos = 0;
    // The index is made when the first symbol inside a loop is kept.
    g_scan.kept = nullptr;
    std::vector<ScannedSymbol>().swap(g_replay.symbols);
    std::vector<int32_t>().swap(g_replay.at);
    forget_compiled_statements();
}

bool replaying()
{
    return g_scan.loops > 0 && !stopped() && g_scan.size <= kMaxReplayedSource;
}

int32_t kept_symbol()
{
    return g_scan.kept ? static_cast<int32_t>(g_scan.kept - g_replay.symbols.data()) : -1;
}

int32_t kept_after(int32_t i)
{
    // After the last symbol of the text the lookahead is "!": what follows is the end of
    // input, which is never kept. The offset there is the one the last symbol itself was
    // read from (its character was the lookahead), so without this test the symbol would
    // be its own successor.
    const ScanMark& after = g_replay.symbols[i].after;
    if (after.ch == '!')
        return -1;
    return after.pos < g_replay.at.size() ? g_replay.at[after.pos] - 1 : -1;
}

ScannedSymbol& kept(int32_t i)
{
    return g_replay.symbols[i];
}

void getch()
{
    g_scan.col = g_scan.rr;
    g_scan.row = g_scan.ll;
    if (g_scan.pos >= g_scan.size) {
        g_scan.ch = '!';
        return;
    }
    unsigned char c = (unsigned char)g_scan.text[g_scan.pos++];
    ++g_scan.rr;
    if (c == '\n') {
        ++g_scan.ll;
        g_scan.rr = 1;
    }
    if (c == '\n' || c == '\r')
        c = ' ';
    g_scan.ch = c;
}

namespace {

// The offset of the lookahead character: it was read at pos - 1, unless the text ran out
// (a "!" that is not in the text then stands at its end).
size_t lookahead_offset()
{
    const bool pastText = g_scan.ch == '!' && (g_scan.pos == 0 || g_scan.text[g_scan.pos - 1] != '!');
    return pastText ? g_scan.pos : g_scan.pos - 1;
}

void replay(const ScannedSymbol& s)
{
    g_scan.sym = s.sym;
    g_scan.symStart = s.symStart;
    g_scan.symEnd = s.symEnd;
    g_scan.symRow = s.symRow;
    g_scan.symCol = s.symCol;
    if (s.word)
        std::memcpy(g_scan.id, s.id, sizeof g_scan.id);
    if (s.number)
        g_scan.num = s.num;
    restore(s.after);
}

void keep(size_t from, bool word, bool number)
{
    ScannedSymbol s;
    s.sym = g_scan.sym;
    s.word = word;
    s.number = number;
    s.symStart = g_scan.symStart;
    s.symEnd = g_scan.symEnd;
    s.symRow = g_scan.symRow;
    s.symCol = g_scan.symCol;
    std::memcpy(s.id, g_scan.id, sizeof s.id);
    s.num = g_scan.num;
    s.after = mark();
    s.slot = -1;
    s.program = kNotMet;
    s.body = kNotMet;
    s.plainBody = false;
    if (g_replay.at.empty())
        g_replay.at.assign(g_scan.size + 1, 0);
    g_replay.symbols.push_back(s);
    g_replay.at[from] = static_cast<int32_t>(g_replay.symbols.size());
    g_scan.kept = &g_replay.symbols.back();
}

// The character after the lookahead, without reading it; NUL at the end of the text.
unsigned char peek()
{
    return g_scan.pos < g_scan.size ? (unsigned char)g_scan.text[g_scan.pos] : '\0';
}

// Whether the lookahead "/" starts a comment: "//" to the end of the line, or "/*" to the
// next "*/".
bool comment_starts()
{
    return g_scan.ch == '/' && (peek() == '/' || peek() == '*');
}

// Reads past the comment that starts at the lookahead "/", leaving in the lookahead the
// character after it (a blank for the line end of a "//" comment). A "/*" without its
// "*/" takes the rest of the text and is code 20 at the "/", also where other errors are
// not raised (a loop body that makes no pass): nothing else would point at it.
void skip_comment(MGD* mgd)
{
    const int32_t row = g_scan.row, col = g_scan.col;
    getch();
    if (g_scan.ch == '/') {
        while (g_scan.pos < g_scan.size && g_scan.text[g_scan.pos] != '\n')
            getch();
        getch();
        return;
    }
    // The "*" of "/*" cannot also close the comment: "/*/" is open.
    while (g_scan.pos < g_scan.size) {
        getch();
        if (g_scan.ch == '*' && peek() == '/') {
            getch();
            getch();
            return;
        }
    }
    getch();  // the end of the text
    const bool quiet = g_scan.quiet;
    g_scan.quiet = false;
    t_error_at(SE_UNEXPECTED_SYMBOL, row, col, mgd);
    g_scan.quiet = quiet;
}

// Skips blanks and comments up to the first character of a symbol.
void skip_blanks(MGD* mgd)
{
    while (true) {
        if (is_blank(g_scan.ch))
            getch();
        else if (comment_starts())
            skip_comment(mgd);
        else
            return;
    }
}

}  // namespace

bool lparen_follows()
{
    // Reads ahead on the text itself: the scanner does not move. `at` is the offset of
    // the character after c.
    unsigned char c = g_scan.ch;
    size_t at = g_scan.pos;
    if (c == '!')
        return false;
    while (true) {
        const unsigned char next = at < g_scan.size ? (unsigned char)g_scan.text[at] : '\0';
        if (c == '/' && next == '/') {
            while (at < g_scan.size && g_scan.text[at] != '\n')
                ++at;
        } else if (c == '/' && next == '*') {
            size_t i = at + 1;
            while (i + 1 < g_scan.size && !(g_scan.text[i] == '*' && g_scan.text[i + 1] == '/'))
                ++i;
            if (i + 1 >= g_scan.size)
                return false;
            at = i + 2;
        } else if (!is_blank(c)) {
            return c == '(';
        }
        if (at >= g_scan.size)
            return false;
        c = (unsigned char)g_scan.text[at++];
    }
}

void getsym(MGD* mgd)
{
    g_scan.prevEnd = g_scan.symEnd;
    // Inside a loop the symbol read from this offset before is read again unchanged.
    const size_t from = g_scan.pos;
    // The lookahead "!" (in the text, or past its end) always reads as the end of input,
    // and past the end the offset no longer tells the state apart: never kept.
    Replay& replays = g_replay;
    const bool replayable = replaying() && g_scan.ch != '!';
    g_scan.kept = nullptr;
    if (replayable && from < replays.at.size() && replays.at[from] > 0) {
        ScannedSymbol& symbol = replays.symbols[replays.at[from] - 1];
        replay(symbol);
        g_scan.kept = &symbol;
        return;
    }
    g_scan.badNumber = false;
    bool word = false, number = false;
    skip_blanks(mgd);
    g_scan.symStart = lookahead_offset();
    g_scan.symRow = g_scan.row;
    g_scan.symCol = g_scan.col;
    unsigned char c = g_scan.ch;
    if (is_letter(c)) {
        // id is kept padded with zeros, so it is a ready key of the constant table.
        std::memset(g_scan.id, 0, sizeof g_scan.id);
        int n = 0;
        while (is_letter(g_scan.ch) || is_digit(g_scan.ch)) {
            if (n < ID_LEN)
                g_scan.id[n++] = char(g_scan.ch);
            getch();
        }
        g_scan.sym = keyword(g_scan.id);
        word = true;
    } else if (is_digit(c) || c == '.') {
        scan_number(mgd);
        number = true;
    } else if (c == '-') {
        getch();
        if (g_scan.ch == '>') {
            g_scan.sym = sym_arrow;
            getch();
        } else {
            g_scan.sym = sym_minus;
        }
    } else if (c == '#') {
        char w[ID_LEN + 1];
        int n = 0;
        getch();
        // Any character but "!", which ends the input even here.
        if (g_scan.ch != '!') {
            w[n++] = char(g_scan.ch);
            getch();
        }
        while ((g_scan.ch >= 'a' && g_scan.ch <= 'z') || is_digit(g_scan.ch)) {
            if (n < ID_LEN)
                w[n++] = char(g_scan.ch);
            getch();
        }
        w[n] = '\0';
        g_scan.sym = std::strcmp(w, "define") == 0 ? sym_define : sym_nul;
    } else if (c == '!') {
        // The end of the input for good: nothing behind it is read any more (a loop pass
        // that goes back before it reads up to it again).
        g_scan.sym = sym_eof;
        g_scan.size = g_scan.pos;
        getch();
    } else {
        g_scan.sym = ssym.code[c];
        getch();
    }
    g_scan.symEnd = lookahead_offset();
    if (replayable && g_scan.sym != sym_eof && !g_scan.badNumber && !stopped() &&
        replays.symbols.size() < kMaxKeptSymbols)
        keep(from, word, number);
}

ScanMark mark()
{
    return ScanMark{g_scan.pos, g_scan.ch, g_scan.row, g_scan.col, g_scan.ll, g_scan.rr};
}

void restore(const ScanMark& m)
{
    g_scan.pos = m.pos;
    g_scan.ch = m.ch;
    g_scan.row = m.row;
    g_scan.col = m.col;
    g_scan.ll = m.ll;
    g_scan.rr = m.rr;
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

ITEM* find(const Key& key)
{
    for (ITEM& item : table)
        if (std::memcmp(item.name, key.bytes, sizeof key.bytes) == 0)
            return &item;
    return nullptr;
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

int add(const ITEM& item)
{
    ITEM entry = normalised(item);
    if (find(Key(entry.name)))
        return -1;
    entry.stamp = ++g_scan.stamps;
    table.push_back(entry);
    return 0;
}

int update(const ITEM& item)
{
    ITEM fresh = normalised(item);
    ITEM* entry = find(Key(fresh.name));
    if (!entry)
        return -1;
    *entry = fresh;
    entry->stamp = ++g_scan.stamps;
    return 0;
}

int value_of_id(double* out)
{
    Key key;
    std::memcpy(key.bytes, g_scan.id, sizeof key.bytes);
    // A kept symbol remembers where its name was found; names are unique in the table,
    // so an entry of that name there is the one a search would find.
    ScannedSymbol* symbol = g_scan.kept;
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

int32_t slot_of(const char* name)
{
    Key key;
    std::memcpy(key.bytes, name, sizeof key.bytes);
    const ITEM* entry = find(key);
    return entry ? static_cast<int32_t>(entry - table.data()) : -1;
}

int value(const char* name, double* out)
{
    const ITEM* entry = find(Key(name));
    if (!entry)
        return -1;
    *out = entry->value;
    return 0;
}

void remove_last()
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

namespace {

// Sets the translation's status to `code` and reports its text.
void report_error(int code, const std::string& text)
{
    g_scan.status = code;
    // The scanner driven on its own, outside a translation's run, reports to the
    // process-wide collector.
    if (g_scan.run)
        g_scan.run->error(text);
    else
        storeError(text);
}

}  // namespace

void error(int code, const char* path)
{
    report_error(code, error_text(code, path));
}

void stop_translation(int code)
{
    if (code == TR_CANCELLED)
        g_scan.status = TR_CANCELLED;
    else
        error(code, "");
    g_scan.pos = g_scan.size;
    g_scan.ch = '!';
    g_scan.sym = sym_eof;
}

void t_error(int code, MGD* mgd)
{
    t_error_at(code, g_scan.row, g_scan.col, mgd);
}

void t_error_at(int code, int32_t row, int32_t col, MGD* mgd)
{
    // After running out of memory the translation is ending: report nothing more.
    if (g_scan.quiet || stopped())
        return;
    // A loop can raise millions of errors: the text of the syntax error is made once.
    static const std::string syntaxText = error_text(TR_SYNTAX, nullptr);
    report_error(TR_SYNTAX, syntaxText);
    ++g_scan.raised;
    if (mgd->nerrors < MAX_ERRORS) {
        mgd->errors[mgd->nerrors] = SYNTAX_ERROR{row, col, code};
        ++mgd->nerrors;
    }
    if (g_scan.run) {
        // The loop variables are the last entries of the constant table, the innermost last;
        // their names are copied into the strings of the last error, which keep their room.
        static thread_local std::vector<std::pair<std::string, long long>> counters;
        const std::size_t open = std::min<std::size_t>(std::size_t(std::max(g_scan.loops, 0)), table.size());
        counters.resize(open);
        for (std::size_t i = 0; i < open; ++i) {
            const auto& entry = table[table.size() - open + i];
            counters[i].first.assign(entry.name);
            counters[i].second = (long long)entry.value;
        }
        g_scan.run->syntaxError(SyntaxErrorAt{row, col, code}, counters);
    }
}

void test(SymSet set, MGD* mgd)
{
    if (set & bit(g_scan.sym))
        return;
    t_error(SE_UNEXPECTED_SYMBOL, mgd);
    while (!(set & bit(g_scan.sym)))
        getsym(mgd);
}

}  // namespace translator
