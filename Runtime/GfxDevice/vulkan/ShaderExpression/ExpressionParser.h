#pragma once
// The seam between the expression scanner, the generated parser and the tree builders: the
// token value record every token and nonterminal travels in, and the three calls that make one
// parse (BeginExpressionScan, RunExpressionParser, EndExpressionScan). One scanner serves one
// parse; parses on different threads need their own scanners, contexts and name tables.
#include <cstddef>
#include <cstdint>

struct ExpressionParseContext;
class ExpressionNode;
struct ExpressionStatementList;

/// The fixed 128-byte value of a token or a nonterminal; the scanner fills the member of its
/// token, rule actions read and write node and list pointers.
union ExpressionTokenValue
{
    float floatValue;
    int32_t intValue;
    char boolValue;
    char text[128];
    ExpressionNode* node;
    ExpressionStatementList* list;
};
static_assert(sizeof(ExpressionTokenValue) == 128, "the token value record is 128 bytes");

/// Longest name an identifier token carries; a longer one is cut to this length and the scanner
/// hands the parser the undefined token instead, so the text fails as a syntax error.
constexpr size_t kMaxExpressionIdentifierLength = sizeof(ExpressionTokenValue::text) - 1;

/// Token code the scanner returns for a lexeme no rule of the grammar may take (an identifier too
/// long for its field).
constexpr int kExpressionUndefinedToken = 257;

/// Opaque reentrant scanner state.
using ExpressionScanner = void*;

/// Whether a text of `length` bytes fits the scanner's buffer (at most INT_MAX - 2 bytes).
bool ExpressionScannerTakesLength(size_t length);
/// A scanner over a private copy of `length` bytes of `text` (no terminating zero needed). Fatal
/// (exit status 2) when its memory cannot be had or the text is longer than the scanner takes.
ExpressionScanner BeginExpressionScan(const char* text, size_t length);
/// Frees everything the scanner holds.
void EndExpressionScan(ExpressionScanner scanner);
/// The next token code (0 at the end of the text), filling `value` for literals, identifiers and
/// swizzles. Unmatched characters are written to standard output and skipped.
int NextExpressionToken(ExpressionTokenValue* value, ExpressionScanner scanner);

/// Parses the whole text: 0 accepted, 1 syntax error or ambiguous text, 2 parser memory exhausted.
int RunExpressionParser(ExpressionScanner scanner, ExpressionParseContext* context);
/// Appends `message` and a newline to the context's error text; dropped when it has none.
void ReportExpressionError(ExpressionScanner scanner, ExpressionParseContext* context, const char* message);
