// Internals of the model translator, shared by its scanner, parser and file writers
// and by the translator's tests: the symbol codes, the constant table, the translation
// record MGD with its edge pool, and the procedures that make up one translation.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "run/Run.h"
#include "translator/record.h"
#include "translator/translator.h"

// Everything here is private to the translator; the namespace keeps its short
// procedure names (error, init, test, ...) apart from the rest of the core library.
namespace translator {

enum Symbol : int {
    sym_nul = 0,
    sym_ident,
    sym_number,
    sym_plus,
    sym_minus,
    sym_times,
    sym_slash,
    sym_lparen,
    sym_rparen,
    sym_comma,
    sym_semicolon,
    sym_div,
    sym_for,
    sym_percent,
    sym_lbracket,
    sym_rbracket,
    sym_module,
    sym_define,
    sym_arrow,
    sym_eql,
    sym_lbrace,
    sym_rbrace,
    sym_eof,
    sym_count
};

// Syntax error codes, recorded with their position; syntax_messages holds their texts
// in this order.
enum SyntaxCode : int {
    SE_NONE = 0,
    SE_EXPECTED_IDENT,
    SE_EXPECTED_LBRACKET,
    SE_OUT_OF_RANGE,
    SE_EXPECTED_RBRACKET,
    SE_EXPECTED_MODULE,
    SE_EXPECTED_SEMICOLON,
    SE_UNKNOWN_IDENT,
    SE_EXPECTED_RPAREN,
    SE_BAD_EXPRESSION,
    SE_EXPECTED_ARROW_OR_EQL,
    SE_EXPECTED_LPAREN,
    SE_EXPECTED_LBRACE,
    SE_EXPECTED_RBRACE,
    SE_UNKNOWN_SYMBOL,
    SE_DIVISION_BY_ZERO,
    SE_TOO_MANY_STATES,
    SE_TOO_MANY_DIMS,
    SE_DUPLICATE_IDENT,
    SE_BAD_NUMBER,
    SE_UNEXPECTED_SYMBOL,
    SE_TOO_DEEP,
    SE_COUNT
};

static_assert(TranslationLimits().states == MAX_STATES, "a run's default limit is the language's");

// One entry of the constant table: a #define constant or a running loop variable.
struct ITEM {
    char name[ID_LEN + 1];
    double value;
    // Set anew (from Scanner::stamps) whenever the entry is added or its value set: an
    // entry whose stamp is unchanged, and every entry before it, still hold the values
    // they had (a loop's variable changes only while the loops inside it are closed).
    uint64_t stamp = 0;
};

// ---- scanner and constant table ----

// A saved scanner position, for re-reading a loop body.
struct ScanMark {
    size_t pos;
    unsigned char ch;
    int32_t row, col, ll, rr;
};

// A symbol as getsym read it from one position of the source, and the position after it:
// a loop body is read once from the text and then replayed from these on every pass.
struct ScannedSymbol {
    int sym;
    bool word;    // an identifier or keyword: id is set
    bool number;  // num is set
    // The loop body that starts here is compiled and holds state statements alone: the
    // parser runs them (each from its program), not run_compiled_body.
    bool plainBody;
    size_t symStart, symEnd;
    int32_t symRow, symCol;
    char id[ID_LEN + 1];
    double num;
    ScanMark after;
    // Where the constant table held this identifier when it was last looked up (a hint:
    // the table changes as loops open and close).
    int32_t slot;
    // For a "[" that starts a state statement inside a loop, or a "for" that starts a
    // loop inside a loop: its compiled form (an index), or one of the states below.
    int32_t program;
    // For the first symbol of a loop body: the compiled form of the statements from here
    // to the body's "}" (an index), or one of the states below.
    int32_t body;
};
constexpr int32_t kNotMet = -1;         // the statement was not run from here yet
constexpr int32_t kMetOnce = -2;        // it was read once (its symbols are kept now)
constexpr int32_t kCannotCompile = -3;  // it is always read

// The scanner's state, one for each translation.
struct Scanner {
    const char* text = nullptr;  // the whole source, read once into memory
    size_t size = 0;
    size_t pos = 0;            // read position ("file position")
    unsigned char ch = 0;      // lookahead character
    int32_t row = 1, col = 1;  // position of ch
    int32_t ll = 1, rr = 1;    // position of the next character read
    int sym = sym_nul;
    size_t symStart = 0;             // offset of the symbol's first character
    int32_t symRow = 1, symCol = 1;  // and its position
    size_t symEnd = 0;               // offset of the character after the symbol
    size_t prevEnd = 0;              // symEnd of the symbol before it
    char id[ID_LEN + 1] = {};
    double num = 0;
    int status = 0;
    long long raised = 0;           // syntax errors raised in this translation
    bool quiet = false;             // while skipping a loop body: raise no errors
    int parens = 0;                 // parentheses open around the expression being read
    int loops = 0;                  // loops open around the statement being read
    bool badNumber = false;         // the number just scanned was malformed (an error was due)
    bool doubleNumbers = false;     // numbers are read as doubles, not as 32-bit floats
    ScannedSymbol* kept = nullptr;  // the record of the symbol just read, if it was kept
    uint64_t stamps = 0;            // the last ITEM::stamp given
    Run* run = nullptr;             // the run of the translation going on
    // When the last progress line was reported (a line at most every second).
    std::chrono::steady_clock::time_point lastReport;
};

// The symbols read inside loops, by the offset they were read from (index + 1 into
// symbols; 0 for none). Scanning is a function of that offset alone, except for a symbol
// that raised an error or ended the input: those are never kept.
struct Replay {
    std::vector<int32_t> at;
    std::vector<ScannedSymbol> symbols;
};

extern const char* const syntax_messages[SE_COUNT];
extern const char* const error_messages[TR_CODE_COUNT];

// Whether the translation is ending early (out of memory or cancelled).
inline bool stopped(const Scanner& scan)
{
    return scan.status == TR_OUT_OF_MEMORY || scan.status == TR_CANCELLED;
}

// Symbol sets are bit masks over symbol codes.
using SymSet = uint32_t;
constexpr SymSet bit(int s)
{
    return SymSet(1) << s;
}
constexpr SymSet start_dekl_sym = bit(sym_lbracket) | bit(sym_for) | bit(sym_define) | bit(sym_eof);
constexpr SymSet start_block_sym = bit(sym_lbracket) | bit(sym_for) | bit(sym_eof);
// After a #define before the header: the next one, the header, or the end.
constexpr SymSet start_header_sym = bit(sym_define) | bit(sym_module) | bit(sym_eof);

class Chain;
class CompiledStatements;

// One translation of a model source: the scanner with the symbols it kept, the constant
// table, the compiled statements and the run it reports to. translate() makes one for
// each model (a sweep translates its points on threads of their own, each with its own);
// the scanner, the parser and the compiled statements are its procedures, and the record
// they fill is the caller's, passed to each.
class Translation {
public:
    // A translation that reports to `run` (none: syntax errors go to the process-wide
    // collector, as the scanner's own tests drive it).
    explicit Translation(Run* run = nullptr, bool doubleNumbers = false);
    ~Translation();
    Translation(const Translation&) = delete;
    Translation& operator=(const Translation&) = delete;

    Scanner scan;
    std::vector<ITEM> table;
    Replay replays;
    std::unique_ptr<CompiledStatements> compiled;

    // ---- scanner ----

    // Makes text (size bytes, kept alive by the caller) the source being scanned.
    void set_source(const char* text, size_t size);
    void getch();
    void getsym(MGD* mgd);
    // Whether the next symbol after the current one is "(" (blanks and comments between
    // them); nothing is read.
    bool lparen_follows() const;
    ScanMark mark() const;
    void restore(const ScanMark& m);
    // Whether getsym replays kept symbols now (inside a loop, the translation going on).
    bool replaying() const;
    // Kept symbols by number: the current one (the one getsym read last) and the one read
    // after symbol i; -1 when that symbol was not kept. Numbers stay valid for the whole
    // translation, references only until the next symbol is read.
    int32_t kept_symbol() const;
    int32_t kept_after(int32_t i) const;
    ScannedSymbol& kept(int32_t i) { return replays.symbols[size_t(i)]; }
    // The source text [from, to) with each run of blanks and comments made one blank.
    std::string source_text(size_t from, size_t to) const;
    // Whether the source byte at `offset` is one that separates symbols.
    bool blank_at(size_t offset) const;

    // ---- constant table ----

    // Where the constant table holds `name` (padded with zeros to ID_LEN + 1 bytes); -1
    // when it does not.
    int32_t slot_of(const char* name) const;
    int add(const ITEM& item);
    int update(const ITEM& item);
    int value(const char* name, double* out) const;
    // value() of the identifier just scanned (scan.id).
    int value_of_id(double* out);
    // Removes the last entry of the constant table (the innermost loop variable).
    void remove_last();
    // Sets the value of the constant table's entry `slot` (a loop variable's next pass).
    void set_value(size_t slot, double value)
    {
        table[slot].value = value;
        table[slot].stamp = ++scan.stamps;
    }

    // ---- errors and the run ----

    void error(int code, const char* path);
    void t_error(int code, MGD* mgd);
    // t_error at another place than the lookahead's.
    void t_error_at(int code, int32_t row, int32_t col, MGD* mgd);
    // Whether the translation is ending early (out of memory or cancelled): rules unwind
    // and report nothing more.
    bool stopped() const { return translator::stopped(scan); }
    // Ends the translation early: the scanner is put at the end of input, so every rule
    // unwinds. With TR_OUT_OF_MEMORY the text is reported; TR_CANCELLED reports nothing.
    void stop_translation(int code);
    // Polls the caller's cancel flag, once per statement and loop pass; stops the
    // translation when it is set or when the steps of the run's limits are used up.
    bool cancel_check()
    {
        Run* run = scan.run;
        if (run && (run->cancelled() || run->limits.steps == 0) && !stopped())
            stop_translation(TR_CANCELLED);
        if (run && run->limits.steps > 0)
            --run->limits.steps;
        return stopped();
    }
    // The states a header may declare: the run's limit.
    long long state_limit() const { return scan.run ? scan.run->limits.states : MAX_STATES; }
    void test(SymSet set, MGD* mgd);

    // ---- parser ----

    int module(MGD* mgd);
    int getdim(MGD* mgd);
    int deklaration(MGD* mgd);
    int block(MGD* mgd);
    int body(MGD* mgd);
    int for_decl(MGD* mgd);
    int state_decl(MGD* mgd);
    // Parses a state reference into *index; returns 0 when the reference is sound.
    int getstate(MGD* mgd, int32_t* index);
    double expression(MGD* mgd);
    double factor(MGD* mgd);
    double term(MGD* mgd);
    // Appends a transition to the state's list, or sets a state's valuation; false (the
    // translation stopped) when memory runs out.
    bool add_edge(MGD* mgd, int32_t source, int32_t target, double rate);
    bool set_valuation(MGD* mgd, int32_t state, int32_t valuation);

    // ---- compiled state statements ----

    // Runs the state statement that starts at the current symbol ("[") from its compiled
    // form, when it has one, and leaves the scanner after it, as reading it would. False
    // when the statement must be read: outside loops, before its symbols were all kept,
    // for a statement the compiled form does not cover, and whenever reading it would
    // raise an error or a warning. Nothing has been read or recorded then.
    bool run_compiled_statement(MGD* mgd);
    // Runs the statements of a loop body from the current symbol on, as body() would read
    // them, from their compiled form when the body has one: state statements and nested
    // loops run without reading their symbols. Leaves the scanner where reading would be
    // after the statements it ran, at the body's "}" when it ran them all; body() reads on
    // from there (nothing, at the "}"). Compiled the second time the body is met, as
    // statements are.
    void run_compiled_body(MGD* mgd);
    // Forgets the compiled statements of the last source (set_source calls it).
    void forget_compiled_statements();

private:
    // scanner
    size_t lookahead_offset() const;
    void replay(const ScannedSymbol& s);
    void keep(size_t from, bool word, bool number);
    unsigned char peek() const;
    bool comment_starts() const;
    void skip_comment(MGD* mgd);
    void skip_blanks(MGD* mgd);
    void scan_number(MGD* mgd);
    size_t comment_at(size_t i, size_t to) const;
    void report_error(int code, const std::string& text);
    // parser
    void next(MGD* mgd) { getsym(mgd); }
    int sym() const { return scan.sym; }
    void report_edges(const MGD* mgd);
    void skip_body(MGD* mgd);
    void skip_parenthesised(MGD* mgd);
    double min_max_call(MGD* mgd);
    void define_constant(MGD* mgd);
    int statements(MGD* mgd, bool inBody);
    // Notes the chain (read up to the symbol that starts at `end`, its value `value` as
    // the language groups it) when its grouping matters.
    void check_grouping(const Chain& chain, bool additive, size_t end, double value, int32_t row, int32_t col,
                        MGD* mgd);
    // The syntax errors' counters: the loop variables of the last error (their strings
    // keep their room).
    std::vector<std::pair<std::string, long long>> counters;
};

// ---- the arithmetic of expressions, shared by the parser and the compiled statements ----

// Truncates toward zero into *out; false when the value is not a number or does not
// fit in 32 bits.
inline bool to_int32(double v, int32_t* out)
{
    double t = std::trunc(v);
    if (!(t >= double(INT32_MIN) && t <= double(INT32_MAX)))
        return false;
    *out = int32_t(t);
    return true;
}
// Truncation for the integer operators of expressions: out-of-range values saturate,
// a value that is not a number becomes 0.
inline int32_t saturate_int32(double v)
{
    if (std::isnan(v))
        return 0;
    double t = std::trunc(v);
    if (t <= double(INT32_MIN))
        return INT32_MIN;
    if (t >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(t);
}
inline bool multiplicative(int s)
{
    return s == sym_times || s == sym_slash || s == sym_percent || s == sym_div;
}
// Whether `right` is a zero divisor for the multiplicative operator op.
inline bool zero_divisor_for(int op, double right)
{
    if (op == sym_percent)
        return saturate_int32(right) == 0;
    return op != sym_times && right == 0;
}
// left op right for the multiplicative operators ("*", "/", "%", div); NaN for a zero
// divisor (zero_divisor_for), which the parser reports.
double multiply(double left, int op, double right);
// The names of the two functions of expressions; elsewhere (not followed by "(") they
// are names like any other.
inline bool is_min_or_max(const char* name)
{
    return std::strcmp(name, "min") == 0 || std::strcmp(name, "max") == 0;
}
// min(a, b) or max(a, b); a value that is not a number makes the result none either.
inline double min_or_max(bool isMin, double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return NAN;
    return isMin ? (b < a ? b : a) : (b > a ? b : a);
}
inline double add_or_subtract(double left, int op, double right)
{
    return op == sym_plus ? left + right : left - right;
}
// Whether a chain of n operands with these operators (ops[i] before operand i) may
// change its value when grouped from the left instead of from the right.
bool regrouping_may_change(const int* ops, size_t n);
// The chain's value grouped from the left, reporting nothing.
double left_grouped(const double* values, const int* ops, size_t n, bool additive);
// Whether a and b are the same value up to rounding in numbers of the size of `scale`.
bool same_value(double a, double b, double scale);
}  // namespace translator
