// The expression scanner on its own: which tokens and token values a text gives, and its fatal
// failures.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionParser.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"

// The token codes the parser generator writes, kept out of the global namespace of the batch.
namespace ExpressionGrammarCodes
{
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionGrammar.h"
} // namespace ExpressionGrammarCodes

// Taking the values from the generated header lets the grammar renumber its tokens without an edit
// here.
constexpr int kExpressionTokenAnd = ExpressionGrammarCodes::AND;
constexpr int kExpressionTokenAssignment = ExpressionGrammarCodes::ASSIGNMENT;
constexpr int kExpressionTokenBoolean = ExpressionGrammarCodes::BOOLEAN;
constexpr int kExpressionTokenEnd = ExpressionGrammarCodes::EXPRESSIONGRAMMAREOF;
constexpr int kExpressionTokenEquals = ExpressionGrammarCodes::EQUALS;
constexpr int kExpressionTokenFloat = ExpressionGrammarCodes::FLOAT;
constexpr int kExpressionTokenFloatCast = ExpressionGrammarCodes::FLOAT_CAST;
constexpr int kExpressionTokenFvec3 = ExpressionGrammarCodes::FVEC3;
constexpr int kExpressionTokenGreater = ExpressionGrammarCodes::GT;
constexpr int kExpressionTokenGreaterEqual = ExpressionGrammarCodes::GE;
constexpr int kExpressionTokenIdentifier = ExpressionGrammarCodes::IDENTIFIER;
constexpr int kExpressionTokenInteger = ExpressionGrammarCodes::INTEGER;
constexpr int kExpressionTokenIvec3 = ExpressionGrammarCodes::IVEC3;
constexpr int kExpressionTokenLeft = ExpressionGrammarCodes::LEFT;
constexpr int kExpressionTokenMinus = ExpressionGrammarCodes::MINUS;
constexpr int kExpressionTokenOr = ExpressionGrammarCodes::OR;
constexpr int kExpressionTokenReturn = ExpressionGrammarCodes::RETURN;
constexpr int kExpressionTokenRight = ExpressionGrammarCodes::RIGHT;
constexpr int kExpressionTokenSwizzle = ExpressionGrammarCodes::SWZ;

// The scanner's own entry points, used here to reach its fatal paths.
int Expressionlex_init(void** scanner);
int Expressionlex_destroy(void* scanner);
void Expressionset_lineno(int line, void* scanner);
void Expressionset_column(int column, void* scanner);

namespace
{
// Each token as "NAME" or "NAME value", separated by spaces.
std::string ScanExpressionTokens(const std::string& text, std::string* echoed = nullptr)
{
    // Bytes that no scanner rule matches are written to stdout, so the capture has to start before
    // the scan. GoogleTest allows one stdout capture at a time, so each call must also end its
    // own.
    testing::internal::CaptureStdout();
    ExpressionScanner scanner = BeginExpressionScan(text.data(), text.size());
    std::string tokens;
    for (;;)
    {
        ExpressionTokenValue value;
        // The junk fill makes a value the scanner forgot to set show up as a mismatch, instead of
        // passing by luck on zeroed or leftover bytes.
        std::memset(&value, 0xAB, sizeof(value));
        const int code = NextExpressionToken(&value, scanner);
        if (code == kExpressionTokenEnd)
            break;
        std::string token;
        switch (code)
        {
            case kExpressionTokenFloat:
            {
                char number[48];
                // Nine significant digits tell any two different floats apart, so 0.1 prints as
                // 0.100000001 while 1.5 stays 1.5.
                std::snprintf(number, sizeof(number), "FLOAT %.9g", static_cast<double>(value.floatValue));
                token = number;
                break;
            }
            case kExpressionTokenInteger: token = "INTEGER " + std::to_string(value.intValue); break;
            case kExpressionTokenBoolean: token = "BOOLEAN " + std::to_string(static_cast<int>(value.boolValue)); break;
            case kExpressionTokenIdentifier: token = std::string("IDENTIFIER ") + value.text; break;
            case kExpressionTokenSwizzle: token = std::string("SWZ ") + value.text; break;
            case kExpressionTokenFvec3: token = "FVEC3"; break;
            case kExpressionTokenIvec3: token = "IVEC3"; break;
            case kExpressionTokenFloatCast: token = "FLOAT_CAST"; break;
            case kExpressionTokenLeft: token = "LEFT"; break;
            case kExpressionTokenRight: token = "RIGHT"; break;
            case kExpressionTokenAnd: token = "AND"; break;
            case kExpressionTokenOr: token = "OR"; break;
            case kExpressionTokenMinus: token = "MINUS"; break;
            case kExpressionTokenReturn: token = "RETURN"; break;
            case kExpressionTokenGreaterEqual: token = "GE"; break;
            case kExpressionTokenGreater: token = "GT"; break;
            case kExpressionTokenAssignment: token = "ASSIGNMENT"; break;
            case kExpressionTokenEquals: token = "EQUALS"; break;
            // A code without a name here, including the undefined token, appears as its number, so
            // a failed comparison still shows what came back.
            default: token = "#" + std::to_string(code); break;
        }
        tokens += (tokens.empty() ? "" : " ") + token;
    }
    EndExpressionScan(scanner);
    // Echoed bytes may still sit in the stdio buffer; they must be flushed before the captured
    // output is read.
    std::fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();
    if (echoed != nullptr)
        *echoed = output;
    return tokens;
}

// The longest match decides between keywords and identifiers: "truex" is one identifier, not
// BOOLEAN followed by x. A swizzle takes at most four letters, so ".xyzwx" splits into SWZ xyzw
// and IDENTIFIER x.
TEST(ExpressionScanner, TextsGiveTheLongestMatchingTokensWithTheirValues)
{
    struct Case
    {
        const char* text;
        const char* tokens;
        // Expected stdout, holding the bytes that became no token. As a C string it cannot express
        // a zero byte, which is why that case has a test of its own.
        const char* echoed;
    };
    // Integers keep the low 32 bits of a 64-bit value: 4294967297 is 2^32 + 1 and gives 1, while
    // the saturated limit has all low bits set and gives -1. A float needs digits on both sides of
    // the point, so ".5" echoes the point and leaves INTEGER 5. The float cast matches only
    // without inner spaces; "( float)" falls apart into separate tokens. Single and double & or |
    // give the same token, so "&&&" reads as && then &.
    const Case cases[] = {
        {"1.5f", "FLOAT 1.5", ""},
        {"1.5", "FLOAT 1.5", ""},
        {"01.50", "FLOAT 1.5", ""},
        {"0.1", "FLOAT 0.100000001", ""},
        {"2147483648", "INTEGER -2147483648", ""},
        {"4294967297", "INTEGER 1", ""},
        {"99999999999999999999999", "INTEGER -1", ""}, // saturates at the 64-bit limit first
        {"012", "INTEGER 12", ""},
        {"-1", "MINUS INTEGER 1", ""},
        {".5", "INTEGER 5", "."},
        {"5.", "INTEGER 5", "."},
        {"1.0e5", "FLOAT 1 IDENTIFIER e5", ""},
        {"1.5F", "FLOAT 1.5 IDENTIFIER F", ""},
        {"12f", "INTEGER 12 IDENTIFIER f", ""},
        {"true false truex", "BOOLEAN 1 BOOLEAN 0 IDENTIFIER truex", ""},
        {"uvec3 ivec3 vec3", "IVEC3 IVEC3 FVEC3", ""},
        {"vec3a Vec3 vec5 vec float int bool uint", "IDENTIFIER vec3a IDENTIFIER Vec3 IDENTIFIER vec5 IDENTIFIER vec "
            "IDENTIFIER float IDENTIFIER int IDENTIFIER bool IDENTIFIER uint", ""},
        {"_", "", "_"},
        {"__", "", "__"},
        {"_0", "INTEGER 0", "_"},
        {"__a1", "IDENTIFIER __a1", ""},
        {".xyzwx", "SWZ xyzw IDENTIFIER x", ""},
        {". x", "IDENTIFIER x", "."},
        {".r", "IDENTIFIER r", "."},
        {"a.x", "IDENTIFIER a SWZ x", ""},
        {"(float)x", "FLOAT_CAST IDENTIFIER x", ""},
        {"( float)x", "LEFT IDENTIFIER float RIGHT IDENTIFIER x", ""},
        {"(float )", "LEFT IDENTIFIER float RIGHT", ""},
        {"a // note", "IDENTIFIER a", ""},
        {"a//b\nc", "IDENTIFIER a IDENTIFIER c", ""},
        {"a\r\nb", "IDENTIFIER a IDENTIFIER b", "\r"},
        {"a\v\fb", "IDENTIFIER a IDENTIFIER b", "\v\f"},
        {"&&& | ||", "AND AND OR OR", ""},
        {">= > = ==", "GE GT ASSIGNMENT EQUALS", ""},
        {"return", "RETURN", ""},
        {"#$%^[]{}~?:@'\"\\`", "", "#$%^[]{}~?:@'\"\\`"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.text);
        std::string echoed;
        EXPECT_EQ(ScanExpressionTokens(row.text, &echoed), row.tokens);
        EXPECT_EQ(echoed, row.echoed);
    }
}

TEST(ExpressionScanner, TheTextNeedNotBeTerminatedAndBytesPastItsLengthAreNotRead)
{
    const char text[] = {'a', 'b', ' ', 'c', 'd'};
    // Only four of the five bytes are handed over, so the second name must end as "c" and not
    // "cd".
    EXPECT_EQ(ScanExpressionTokens(std::string(text, 4)), "IDENTIFIER ab IDENTIFIER c");
    std::string echoed;
    // The explicit length 3 keeps the embedded zero byte, where the plain literal constructor
    // would stop after "a". The scanner treats that byte as unmatched input: it separates the two
    // names and is echoed, but does not end the scan.
    EXPECT_EQ(ScanExpressionTokens(std::string("a\0b", 3), &echoed), "IDENTIFIER a IDENTIFIER b");
    EXPECT_EQ(echoed, std::string(1, '\0'));
}

TEST(ExpressionScanner, AnIdentifierPastItsFieldIsCutToFitAndRefused)
{
    const std::string name(300, 'q');
    ExpressionScanner scanner = BeginExpressionScan(name.data(), name.size());
    ExpressionTokenValue value;
    EXPECT_EQ(NextExpressionToken(&value, scanner), kExpressionUndefinedToken);
    EXPECT_EQ(std::strlen(value.text), kMaxExpressionIdentifierLength);
    // The end token right after the refusal shows that all 300 characters were consumed as one
    // name; the cut-off tail does not come back as a second identifier.
    EXPECT_EQ(NextExpressionToken(&value, scanner), kExpressionTokenEnd);
    EndExpressionScan(scanner);
}

// Bytes held for the "Utility" label: exact in the pass-through build, the label's allocator
// otherwise (which other labels may share, so only growth is told there).
size_t UtilityLabelBytes()
{
    MemoryManager& manager = GetMemoryManager();
    if (kMemoryPassThrough)
        return manager.GetPassThroughAllocatedMemory(kMemUtility);
    const BaseAllocator* allocator = manager.GetAllocatorForLabel(kMemUtility);
    return allocator != nullptr ? allocator->GetAllocatedMemorySize() : 0;
}

TEST(ExpressionScanner, TheTextCopyIsHeldUnderTheUtilityLabelUntilTheScanEnds)
{
    // Spaces give no token, so the first call already returns the end. The 262144 bytes are large
    // enough for the copy to stand out in the label's byte count.
    const std::string text(256 * 1024, ' ');
    const size_t before = UtilityLabelBytes();
    ExpressionScanner scanner = BeginExpressionScan(text.data(), text.size());
    const size_t during = UtilityLabelBytes();
    ExpressionTokenValue value;
    EXPECT_EQ(NextExpressionToken(&value, scanner), kExpressionTokenEnd);
    EndExpressionScan(scanner);
    // The extra 2 are the end-of-buffer bytes a flex scanner keeps behind its text. The check is a
    // lower bound because the scanner's own state may be counted as well.
    EXPECT_GE(during, before + text.size() + 2);
    // An exact return to the starting value can be expected only where the count belongs to this
    // label alone; a shared allocator may change for other reasons.
    if (kMemoryPassThrough)
    {
        EXPECT_EQ(UtilityLabelBytes(), before);
    }
}

TEST(ExpressionScanner, InternalFailuresEndTheProcessWithStatusTwo)
{
    // In this style the child process runs the test binary afresh up to the death statement
    // instead of continuing from a bare fork, which matters if other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Initialising a scanner directly leaves it without an input buffer, the state in which the
    // line and column setters give up. The process exits inside the call, so nothing after it has
    // to release the scanner.
    const auto setLineWithoutBuffer = [] {
        void* scanner = nullptr;
        Expressionlex_init(&scanner);
        Expressionset_lineno(3, scanner);
    };
    const auto setColumnWithoutBuffer = [] {
        void* scanner = nullptr;
        Expressionlex_init(&scanner);
        Expressionset_column(3, scanner);
    };
    EXPECT_EXIT(setLineWithoutBuffer(), testing::ExitedWithCode(2), "Expressionset_lineno called with no buffer\n");
    EXPECT_EXIT(setColumnWithoutBuffer(), testing::ExitedWithCode(2), "Expressionset_column called with no buffer\n");
    // Refused before anything of the text is read.
    static const char kOneByte = 'a';
    // The claimed length is far beyond the single byte behind the pointer, so the length check has
    // to come before any copy. The expected message is a regular expression, hence the escaped
    // parentheses.
    EXPECT_EXIT(BeginExpressionScan(&kOneByte, SIZE_MAX), testing::ExitedWithCode(2),
        "text too long for Expression_scan_bytes\\(\\)\n");
}

// Calls only the length predicate, so sizes near 2 GB are covered without allocating such a text.
TEST(ExpressionScanner, TextLengthsTheScannerCannotCountAreRefused)
{
    struct Case
    {
        size_t length;
        bool taken;
    };
    // The limit leaves room for two end bytes in an int: 2147483645 + 2 is exactly INT_MAX and is
    // taken, one more is refused. SIZE_MAX guards against a check that adds first, since SIZE_MAX
    // + 2 wraps round to 1 and would look small. The casts come before the arithmetic so that
    // INT_MAX + 1 is computed in size_t and does not overflow an int.
    const Case cases[] = {
        {0, true},
        {static_cast<size_t>(INT_MAX) - 2, true},
        {static_cast<size_t>(INT_MAX) - 1, false},
        {static_cast<size_t>(INT_MAX) + 1, false},
        {SIZE_MAX, false},
    };
    for (const Case& row : cases)
        EXPECT_EQ(ExpressionScannerTakesLength(row.length), row.taken) << row.length;
}
} // namespace
