// The shader expression language end to end: what texts are accepted and how they are read, the
// messages of syntax and type errors, static types, input slots and evaluated values.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionNodes.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/InputNameTable.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ShaderExpression.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/Tests/ExpressionTreePrinter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Supplies the first half of the "type/count" strings compared below. It takes a plain int32_t,
// and a number outside the four known types prints "?" instead of failing.
const char* BaseTypeName(int32_t baseType)
{
    switch (baseType)
    {
        case kBaseTypeNone: return "none";
        case kBaseTypeBool: return "bool";
        case kBaseTypeInt: return "int";
        case kBaseTypeFloat: return "float";
        default: return "?";
    }
}

// Writes a value as type, count and the raw bits of its components, e.g. "float/2(3f800000
// 3fc00000 00000000 00000000)" for (1.0, 1.5). Comparing bits tells -0.0 from 0.0 and lets NaN be
// compared at all. All four components are printed, even those past the count, so leftovers in
// unused positions show up as a difference.
std::string DescribeValue(const ExpressionValue& value)
{
    std::string text = std::string(BaseTypeName(value.m_BaseType)) + "/" + std::to_string(value.m_Count) + "(";
    for (int i = 0; i < 4; ++i)
    {
        char component[32];
        // The longest piece is a space and eight hex digits, so 32 bytes leave ample room.
        std::snprintf(component, sizeof(component), "%s%08x", i > 0 ? " " : "", value.m_Components[i].bits);
        text += component;
    }
    return text + ")";
}

// Builds a value from raw component bits, whatever the base type: an int 7 is passed as 7, a float
// 0.5 as 0x3f000000. Positions not given are zero.
ExpressionValue MakeValue(int32_t baseType, uint64_t count, uint32_t x = 0, uint32_t y = 0, uint32_t z = 0, uint32_t w = 0)
{
    ExpressionValue value;
    // Reset comes before the components are written, so it cannot disturb the bits given by the
    // caller.
    value.Reset(static_cast<ExpressionBaseType>(baseType), count);
    value.m_Components[0].bits = x;
    value.m_Components[1].bits = y;
    value.m_Components[2].bits = z;
    value.m_Components[3].bits = w;
    return value;
}

// What one text produced, copied into plain strings so that it outlives the expression and its
// tree. The last three fields keep apart what the parser concluded (type) and what evaluation gave
// (value), since the two may disagree. Both stay empty for a refused text.
struct ParseOutcome
{
    bool accepted;
    std::string errors;
    std::string reading;
    std::string console;
    std::string type;
    std::string value;
};

// Parses the text and, if it is accepted, prints its tree and evaluates it with every input set to
// the none value. The name table belongs to the caller, so several texts can share one and its
// contents can be looked at afterwards.
ParseOutcome ParseText(const char* text, InputNameTable& names)
{
    ParseOutcome outcome;
    core::string errors;
    ShaderExpression expression(core::string(text), kMemUtility);
    {
        // The inner block limits the capture to Parse, and the captured text is copied out before
        // the capture ends. Printing and evaluation below therefore add nothing to it.
        ConsoleCapture console;
        outcome.accepted = expression.Parse(names, &errors);
        outcome.console = console.Text();
    }
    outcome.errors = errors.c_str();
    // A refused text may still have a partial or complete tree; it is deliberately not printed,
    // which matches the "" in the table rows.
    outcome.reading = outcome.accepted ? PrintExpressionProgram(expression.GetProgram()) : "";
    if (outcome.accepted)
    {
        const ExpressionStatement* last = expression.GetProgram()->m_Statements->m_Last;
        // The base type comes from the expression and the count from its last statement's node, so
        // "x = 1; y = x + 2" reports the type of the second statement.
        outcome.type = std::string(BaseTypeName(expression.GetResultType())) + "/" + std::to_string(last->m_Node->m_Count);
        // The array needs one slot for each name, and Parse is what enters names into the table,
        // so it can only be sized after parsing.
        dynamic_array<ExpressionValue> inputs(names.size(), MakeValue(kBaseTypeNone, 0), kMemUtility);
        ExpressionValue result;
        outcome.value = DescribeValue(expression.Evaluate(result, inputs));
    }
    return outcome;
}

// Each message carries its own line end, because the error text is the messages joined in the
// order they were reported. A row expecting two adds them up: "1.0 && true" gives kMismatch and
// then kNeedsBool.
constexpr const char* kAmbiguous = "syntax is ambiguous\n";
constexpr const char* kMismatch = "Mismatching base types for binary op\n";
constexpr const char* kNeedsBool = "Bin op AND requires boolean inputs\n";
constexpr const char* kBadArgument = "Invalid vector constructor parameter\n";
constexpr const char* kWideArgument = "Invalid vector constructor parameter; elementcount > 1\n";

// One row of the table: a text and everything expected of it. The errors field is a std::string so
// that rows can join several messages, and value comes last with a default so that rows may leave
// it out.
struct ParseCase
{
    const char* text;
    bool accepted;
    std::string errors;  // the whole error text
    const char* reading; // fully parenthesised, "" when not accepted
    // Written as base type and count. A count of 0 means the width is not known from the text, as
    // for a bare variable: "a" is "none/0", while "a.xy" is "none/2" because the mask fixes it.
    const char* type;    // static type of the last statement, "" when not accepted
    const char* value = nullptr; // the evaluated result over unfilled inputs, null: not checked
};

// The static type and the evaluated one can differ: "1 + 2.5" is int/1 when parsed but evaluates
// to the float 3.5 (40600000). A narrower operand repeats its last component: vec2(1.0, 2.0) ==
// vec4(1.0, 2.0, 3.0, 2.0) compares 2.0 with 3.0 and 2.0 in the last two places, giving 1 1 0 1.
// Both sides of && run, so "false && (a = 1); a" ends with a at 1. Type messages alone do not
// refuse a text; such rows have errors and are still accepted.
const ParseCase kParseCases[] = {
    // Statements and empty statements.
    {"a;;b", true, "", "a; b", "none/0"},
    {"a;", true, "", "a", "none/0"},
    {"a;;b;", true, "", "a; b", "none/0"},
    {"", false, "syntax error, unexpected $end\n", "", ""},
    {";a", false, "syntax error, unexpected SEMICOLON\n", "", ""},
    {"vec3(1, 2)", false, "syntax error, unexpected RIGHT\n", "", ""},
    {"vec3(1,2)", false, "syntax error, unexpected RIGHT\n", "", ""},
    {"a )", false, "syntax error, unexpected RIGHT, expecting $end\n", "", ""},
    {"a +", false, "syntax error, unexpected $end\n", "", ""},
    {"(a", false, "syntax error, unexpected $end\n", "", ""},
    {"vec2 x", false, "syntax error, unexpected IDENTIFIER, expecting LEFT\n", "", ""},
    {"a b", false, "syntax error, unexpected IDENTIFIER, expecting $end\n", "", ""},
    {"1 = 2", false, "syntax error, unexpected ASSIGNMENT, expecting $end\n", "", ""},
    {"(a) = 1", false, "syntax error, unexpected ASSIGNMENT, expecting $end\n", "", ""},
    {"return a", false, "syntax error, unexpected RETURN\n", "", ""},
    {"a # b", false, "syntax error, unexpected IDENTIFIER, expecting $end\n", "", ""},
    {"a + b . x", false, "syntax error, unexpected IDENTIFIER, expecting $end\n", "", ""},
    {"a+b.x", true, "", "(a + (b.x))", "none/1"},
    // Precedence and associativity.
    {"a = b = c", true, "", "(a = (b = c))", "none/0"},
    {"a = b || c == d", true, "", "(a = (b || (c == d)))", "bool/0"},
    {"a || b && c", true, "", "((a || b) && c)", "bool/0"},
    {"a == b == c", true, "", "((a == b) == c)", "bool/0"},
    {"a < b == c", true, "", "((a < b) == c)", "bool/0"},
    {"a - b - c", true, "", "((a - b) - c)", "none/0"},
    {"a + b * c", true, "", "(a + (b * c))", "none/0"},
    {"!a == b", true, "", "((!a) == b)", "bool/0"},
    {"(float)a + b", true, "", "(((float)a) + b)", "float/1"},
    {"-a * b", true, "", "((-a) * b)", "none/0"},
    {"!!a", true, "", "(!(!a))", "bool/0"},
    {"--a", true, "", "(-(-a))", "none/0"},
    {"-(float)a", true, "", "(-((float)a))", "float/1"},
    {"(int)-a", true, "", "((int)(-a))", "int/1"},
    {"b + a = c", true, "", "(b + (a = c))", "none/0"},
    {"-a = b", true, "", "(-(a = b))", "none/0"},
    // Swizzles.
    {"a + b.x", true, "", "(a + (b.x))", "none/1"},
    {"a.x + b.y", true, "", "((a.x) + (b.y))", "none/1"},
    {"a * b.x + c", true, "", "((a * (b.x)) + c)", "none/1"},
    {"a + b.x || c", true, "", "((a + (b.x)) || c)", "bool/1"},
    {"a + b.x * c", true, "", "(((a + b).x) * c)", "none/1"},
    {"a <= b.x / c", true, "", "(((a <= b).x) / c)", "bool/1"},
    {"a || b + c.x * d", true, "", "(((a || (b + c)).x) * d)", "bool/1"},
    {"a == b + c.x < d", true, "", "(((a == (b + c)).x) < d)", "bool/1"},
    {"a + b.x.y * c", true, "", "(((a + (b.x)).y) * c)", "none/1"},
    {"-a.x * b", true, "", "((-(a.x)) * b)", "none/1"},
    {"!a.x == b", true, "", "((!(a.x)) == b)", "bool/1"},
    {"a = b + c.x * d", true, "", "(a = (((b + c).x) * d))", "none/1"},
    {"vec2(a + b.x * c, d)", true, "", "vec2((((a + b).x) * c), d)", "float/2"},
    {"x.y = b.z", true, "", "(x.y = (b.z))", "none/1"},
    {"(a + b).x", true, "", "((a + b).x)", "none/1"},
    {"vec4(a).x", true, "", "(vec4(a, a, a, a).x)", "float/1"},
    {"a.xy.x", true, "", "((a.xy).x)", "none/1"},
    {"(float)a + b.x * c", true, "", "(((((float)a) + b).x) * c)", "float/1"},
    {"(float)(a.x)", true, "", "((float)(a.x))", "float/1"},
    {"((float)a).x", true, "", "(((float)a).x)", "float/1"},
    {"b + a = c.x", true, "", "(b + (a = (c.x)))", "none/1"},
    {"b * a = c.x + d", true, "", "(b * (a = ((c.x) + d)))", "none/1"},
    {"-a = b.x + c", true, "", "(-(a = ((b.x) + c)))", "none/1"},
    {"b + a = c.x * d", true, "", "(((b + (a = c)).x) * d)", "none/1"},
    {"x.xyzw = vec4(1)", true, std::string(kBadArgument) + kBadArgument + kBadArgument + kBadArgument,
        "(x.xyzw = vec4(1, 1, 1, 1))", "float/4"},
    {"x.xyzwx = 1", false, "syntax error, unexpected IDENTIFIER, expecting $end\n", "", ""},
    // Texts the priorities cannot settle.
    {"(float)a.x", false, kAmbiguous, "", ""},
    {"(int)a.x.y", false, kAmbiguous, "", ""},
    {"(float)(a).x", false, kAmbiguous, "", ""},
    {"(float)vec2(a, b).x", false, kAmbiguous, "", ""},
    {"(float)-a.x", false, kAmbiguous, "", ""},
    {"b + (float)a.x", false, kAmbiguous, "", ""},
    {"(float)a.x * b", false, kAmbiguous, "", ""},
    {"b || a = c.x || d", false, kAmbiguous, "", ""},
    {"b + a = c.x + d", false, kAmbiguous, "", ""},
    {"(float)a = b.x", false, kAmbiguous, "", ""},
    {"(bool)b = -1.xy", false, kAmbiguous, "", ""},
    // Static types and type messages.
    {"a.xy", true, "", "(a.xy)", "none/2"},
    {"vec4(1.0).x", true, "", "(vec4(1.0, 1.0, 1.0, 1.0).x)", "float/1"},
    {"(int)v", true, "", "((int)v)", "int/1"},
    {"1 + 2.0", true, kMismatch, "(1 + 2.0)", "int/1"},
    {"a + 1.0", true, "", "(a + 1.0)", "float/1"},
    {"1 < 2", true, "", "(1 < 2)", "bool/1"},
    {"vec3(1.0) == vec3(2.0)", true, "", "(vec3(1.0, 1.0, 1.0) == vec3(2.0, 2.0, 2.0))", "bool/3"},
    {"1 && 2", true, kNeedsBool, "(1 && 2)", "bool/1"},
    {"a || b", true, "", "(a || b)", "bool/0"},
    {"1.0 && true", true, std::string(kMismatch) + kNeedsBool, "(1.0 && true)", "bool/1"},
    {"true && 1.0", true, kMismatch, "(true && 1.0)", "bool/1"},
    {"vec3(1, 2.0, 3)", true, std::string(kBadArgument) + kBadArgument, "vec3(1, 2.0, 3)", "float/3"},
    {"ivec2(vec2(1.0, 2.0))", true, std::string(kBadArgument) + kWideArgument + kBadArgument + kWideArgument,
        "ivec2(vec2(1.0, 2.0), vec2(1.0, 2.0))", "int/2"},
    {"bvec2(a, true)", true, "", "bvec2(a, true)", "bool/2"},
    {"vec4(x)", true, "", "vec4(x, x, x, x)", "float/4"},
    {"x.wx = v", true, "", "(x.wx = v)", "none/2"},
    {"x = 1; y = x + 2", true, "", "(x = 1); (y = (x + 2))", "int/1"},
    {"1 + 2.0 )", false, std::string(kMismatch) + "syntax error, unexpected RIGHT, expecting $end\n", "", ""},
    {"a = v.xy * 2.0; a.y > 1.0", true, "", "(a = ((v.xy) * 2.0)); ((a.y) > 1.0)", "bool/1"},
    {"uvec3(1)", true, "", "ivec3(1, 1, 1)", "int/3"},
    {"a && b & c || d | e", true, "", "((((a && b) && c) || d) || e)", "bool/0"},
    // Values.
    {"v = vec4(0.5, 0.75, 1.0, 1.0); a = v.xy * 2.0; a.y > 1.0", true, "",
        "(v = vec4(0.5, 0.75, 1.0, 1.0)); (a = ((v.xy) * 2.0)); ((a.y) > 1.0)", "bool/1", "bool/1(00000001 00000000 00000000 00000000)"},
    {"v = vec4(0.5, 0.75, 1.0, 1.0); a = v.xy * 2.0; a", true, "", "(v = vec4(0.5, 0.75, 1.0, 1.0)); (a = ((v.xy) * 2.0)); a",
        "none/0", "float/2(3f800000 3fc00000 00000000 00000000)"},
    {"vec4(1.0, 2.0, 3.0, 4.0) + 1.0", true, "", "(vec4(1.0, 2.0, 3.0, 4.0) + 1.0)", "float/4",
        "float/4(40000000 40400000 40800000 40a00000)"},
    {"vec2(1.0, 2.0) == vec4(1.0, 2.0, 3.0, 2.0)", true, "", "(vec2(1.0, 2.0) == vec4(1.0, 2.0, 3.0, 2.0))", "bool/4",
        "bool/4(00000001 00000001 00000000 00000001)"},
    {"1.0 + vec2(1.0, 2.0)", true, "", "(1.0 + vec2(1.0, 2.0))", "float/2", "float/2(40000000 40400000 00000000 00000000)"},
    {"1 + 2.5", true, kMismatch, "(1 + 2.5)", "int/1", "float/1(40600000 00000000 00000000 00000000)"},
    {"7 / 2", true, "", "(7 / 2)", "int/1", "int/1(00000003 00000000 00000000 00000000)"},
    {"-7 / 2", true, "", "((-7) / 2)", "int/1", "int/1(fffffffd 00000000 00000000 00000000)"},
    {"2147483647 + 1", true, "", "(2147483647 + 1)", "int/1", "int/1(80000000 00000000 00000000 00000000)"},
    {"1 / 0", true, "", "(1 / 0)", "int/1", "int/1(00000000 00000000 00000000 00000000)"},
    {"ivec2(6, 6) / ivec2(0, 3)", true, "", "(ivec2(6, 6) / ivec2(0, 3))", "int/2", "int/2(00000000 00000002 00000000 00000000)"},
    {"-2147483648 / -1", true, "", "((--2147483648) / (-1))", "int/1", "int/1(80000000 00000000 00000000 00000000)"},
    {"1.0 / 0.0", true, "", "(1.0 / 0.0)", "float/1", "float/1(7f800000 00000000 00000000 00000000)"},
    {"0.0 / 0.0 == 0.0 / 0.0", true, "", "((0.0 / 0.0) == (0.0 / 0.0))", "bool/1", "bool/1(00000000 00000000 00000000 00000000)"},
    {"0.0 / 0.0 != 0.0 / 0.0", true, "", "((0.0 / 0.0) != (0.0 / 0.0))", "bool/1", "bool/1(00000001 00000000 00000000 00000000)"},
    {"0.0 / 0.0 < 1.0", true, "", "((0.0 / 0.0) < 1.0)", "bool/1", "bool/1(00000000 00000000 00000000 00000000)"},
    {"true + true", true, "", "(true + true)", "bool/1", "bool/1(00000001 00000000 00000000 00000000)"},
    {"true < false", true, "", "(true < false)", "bool/1", "bool/1(00000000 00000000 00000000 00000000)"},
    {"(int)-2.7", true, "", "((int)(-2.7))", "int/1", "int/1(fffffffe 00000000 00000000 00000000)"},
    {"(int)(0.0 / 0.0)", true, "", "((int)(0.0 / 0.0))", "int/1", "int/1(80000000 00000000 00000000 00000000)"},
    {"(int)(1.0 / 0.0)", true, "", "((int)(1.0 / 0.0))", "int/1", "int/1(80000000 00000000 00000000 00000000)"},
    {"(float)true", true, "", "((float)true)", "float/1", "float/1(3f800000 00000000 00000000 00000000)"},
    {"(bool)-0.0", true, "", "((bool)(-0.0))", "bool/1", "bool/1(00000000 00000000 00000000 00000000)"},
    {"(bool)(0.0 / 0.0)", true, "", "((bool)(0.0 / 0.0))", "bool/1", "bool/1(00000001 00000000 00000000 00000000)"},
    {"!(0.0 / 0.0)", true, "", "(!(0.0 / 0.0))", "bool/1", "bool/1(00000000 00000000 00000000 00000000)"},
    {"!ivec2(0, 5)", true, "", "(!ivec2(0, 5))", "bool/2", "bool/2(00000001 00000000 00000000 00000000)"},
    {"(int)u", true, "", "((int)u)", "int/1", "int/1(00000000 00000000 00000000 00000000)"},
    {"-0.0", true, "", "(-0.0)", "float/1", "float/1(80000000 00000000 00000000 00000000)"},
    {"-2147483648", true, "", "(--2147483648)", "int/1", "int/1(80000000 00000000 00000000 00000000)"},
    {"-true", true, "", "(-true)", "bool/1", "bool/1(00000001 00000000 00000000 00000000)"},
    {"vec2(1.0, 2.0).w", true, "", "(vec2(1.0, 2.0).w)", "float/1", "float/1(00000000 00000000 00000000 00000000)"},
    {"u", true, "", "u", "none/0", "none/0(00000000 00000000 00000000 00000000)"},
    {"u < 1", true, "", "(u < 1)", "bool/1", "none/0(00000000 00000000 00000000 00000000)"},
    {"1 < u", true, "", "(1 < u)", "bool/1", "int/1(00000001 00000000 00000000 00000000)"},
    {"false && (a = 1); a", true, kMismatch, "(false && (a = 1)); a", "none/0", "int/1(00000001 00000000 00000000 00000000)"},
    {"ivec4(1, 2, 3, 4) < ivec4(2, 2, 2, 2)", true, "", "(ivec4(1, 2, 3, 4) < ivec4(2, 2, 2, 2))", "bool/4",
        "bool/4(00000001 00000000 00000000 00000000)"},
    {"4294967297", true, "", "1", "int/1", "int/1(00000001 00000000 00000000 00000000)"},
    {"2147483648", true, "", "-2147483648", "int/1", "int/1(80000000 00000000 00000000 00000000)"},
    {"012 + 01.50 + 1.5f", true, std::string(kMismatch) + kMismatch, "((12 + 1.5) + 1.5)", "int/1", "float/1(41700000 00000000 00000000 00000000)"},
    // The masked assignment widens its target's count to the largest written component.
    {"x.y = 5; x", true, "", "(x.y = 5); x", "none/0", "int/2(00000000 00000005 00000000 00000000)"},
    {"x = vec2(1.0, 2.0); x.w = 3.0; x", true, "", "(x = vec2(1.0, 2.0)); (x.w = 3.0); x", "none/0",
        "float/4(3f800000 40000000 00000000 40400000)"},
    {"x = vec4(1.0); x.zx = ivec2(5, 6); x", true, "", "(x = vec4(1.0, 1.0, 1.0, 1.0)); (x.zx = ivec2(5, 6)); x", "none/0",
        "float/4(00000006 3f800000 00000005 3f800000)"},
    {"x.xy = u; x", true, "", "(x.xy = u); x", "none/0", "none/0(00000000 00000000 00000000 00000000)"},
    {"a = 1; a.zw", true, "", "(a = 1); (a.zw)", "none/2", "int/2(00000000 00000000 00000000 00000000)"},
};

// Runs each table row through ParseText and compares the whole outcome. For a refused row the
// reading and type are compared too, as empty strings.
TEST(ShaderExpressionLanguage, EveryTextIsAcceptedOrRefusedAndReadAsStated)
{
    for (const ParseCase& row : kParseCases)
    {
        SCOPED_TRACE(row.text);
        // A fresh table for each row, so names met in one text take no slots in the next.
        InputNameTable names(kMemUtility);
        // Characters the scanner does not know, such as the # in "a # b" or the single & and | in
        // another row, are echoed to standard output. The capture keeps them out of the test log;
        // what they are is checked in a separate test below.
        testing::internal::CaptureStdout();
        const ParseOutcome outcome = ParseText(row.text, names);
        // Pushes out what is still in the stdio buffer, so that it lands in the capture that is
        // about to end.
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(outcome.accepted, row.accepted);
        EXPECT_EQ(outcome.errors, row.errors);
        EXPECT_EQ(outcome.reading, row.reading);
        EXPECT_EQ(outcome.type, row.type);
        // Rows without a value only state how the text is read; their evaluated result is not
        // compared.
        if (row.value != nullptr)
        {
            EXPECT_EQ(outcome.value, row.value);
        }
        // Only an ambiguous text writes to the console.
        EXPECT_EQ(outcome.console.empty(), row.errors.find("ambiguous") == std::string::npos) << outcome.console;
    }
}

// The caller's error text gets a single line, while the console gets both trees, indented by two
// spaces a level. The rule numbers follow the order of the grammar's rules, so adding a rule ahead
// of 6, 10, 11 or 14 changes the expected text here without any change in behaviour.
TEST(ShaderExpressionLanguage, AnAmbiguousTextPrintsBothDerivationsToTheConsole)
{
    InputNameTable names(kMemUtility);
    const ParseOutcome outcome = ParseText("(float)a.x", names);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.errors, kAmbiguous);
    // Tokens: (float) a .x, counted from 1; rule numbers are counted from 0 here. Every derivation
    // is still deferred, so each prints its rule. One reading swizzles the cast, the other casts
    // the swizzled identifier.
    EXPECT_EQ(outcome.console,
        "Ambiguity detected.\n"
        "Option 1,\n"
        "  EXPRESSION -> <Rule 11, tokens 1 .. 3>\n"
        "    EXPRESSION -> <Rule 14, tokens 1 .. 2>\n"
        "      FLOAT_CAST <tokens 1 .. 1>\n"
        "      EXPRESSION -> <Rule 10, tokens 2 .. 2>\n"
        "        IDENTIFIER <tokens 2 .. 2>\n"
        "    SWIZZLE -> <Rule 6, tokens 3 .. 3>\n"
        "      SWZ <tokens 3 .. 3>\n"
        "\n"
        "Option 2,\n"
        "  EXPRESSION -> <Rule 14, tokens 1 .. 3>\n"
        "    FLOAT_CAST <tokens 1 .. 1>\n"
        "    EXPRESSION -> <Rule 11, tokens 2 .. 3>\n"
        "      EXPRESSION -> <Rule 10, tokens 2 .. 2>\n"
        "        IDENTIFIER <tokens 2 .. 2>\n"
        "      SWIZZLE -> <Rule 6, tokens 3 .. 3>\n"
        "        SWZ <tokens 3 .. 3>\n"
        "\n");
}

// Whether a root exists depends on where the error falls. In "a )" the statement list is already
// complete when the stray parenthesis arrives; "a +" and the empty text never get that far.
TEST(ShaderExpressionLanguage, AFailedParseStillBuildsTheRootWhenTheStatementListWasComplete)
{
    struct Case
    {
        const char* text;
        bool hasRoot;
    };
    const Case cases[] = {{"a )", true}, {"a +", false}, {"", false}};
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.text);
        InputNameTable names(kMemUtility);
        ShaderExpression expression(core::string(row.text), kMemUtility);
        // Null is a valid second argument when the caller does not want the error text.
        EXPECT_FALSE(expression.Parse(names, nullptr));
        EXPECT_EQ(expression.GetProgram() != nullptr, row.hasRoot);
        // The result starts as the int 7, so an Evaluate that merely handed it back untouched
        // would show up as int/1 instead of the none value.
        ExpressionValue result = MakeValue(kBaseTypeInt, 1, 7);
        dynamic_array<ExpressionValue> inputs(names.size(), MakeValue(kBaseTypeNone, 0), kMemUtility);
        // A failed object evaluates to the none value.
        EXPECT_EQ(DescribeValue(expression.Evaluate(result, inputs)), DescribeValue(MakeValue(kBaseTypeNone, 0)));
    }
}

// Leaving out the error text must change neither the return value nor what goes to the console.
// The report from a normal parse of the same text serves as the reference.
TEST(ShaderExpressionLanguage, WithoutAnErrorTextNothingIsReportedButTheResultStillTells)
{
    InputNameTable names(kMemUtility);
    const std::string report = ParseText("(float)a.x", names).console;
    // rfind with position 0 is a starts-with check. It makes sure the reference is a real report,
    // since two empty strings would also compare equal below.
    ASSERT_EQ(report.rfind("Ambiguity detected.\n", 0), 0u) << report;
    ShaderExpression broken(core::string("(float)a.x"), kMemUtility);
    // Created only after the reference parse, whose own capture has already ended inside
    // ParseText, so this one sees the second parse alone.
    ConsoleCapture console;
    EXPECT_FALSE(broken.Parse(names, nullptr));
    // The two-option report still reaches the console, and the dropped error text does not.
    EXPECT_EQ(console.Text(), report);
    // Drops the ambiguity report so that the last check covers only the mismatched text.
    console.Clear();
    ShaderExpression mismatched(core::string("1 + 2.0"), kMemUtility);
    // A type mismatch is reported but does not fail the parse, so with no error text to receive
    // it, it leaves no trace at all.
    EXPECT_TRUE(mismatched.Parse(names, nullptr));
    EXPECT_EQ(console.Text(), "");
}

// Skipping a character does not by itself refuse the text; what remains decides. "a $ + % b" is
// left as "a + b" and parses, while "a # b" is left as "a b" and does not.
TEST(ShaderExpressionLanguage, UnmatchedCharactersAreEchoedToStandardOutputAndSkipped)
{
    struct Case
    {
        const char* text;
        // The skipped bytes in the order they were met, with nothing between them: "$" and "%"
        // give "$%".
        const char* echoed;
        bool accepted;
    };
    // A point set apart by spaces is no swizzle, so "a + b . x" leaves two identifiers side by
    // side. An underscore cannot start a name, so "_ + a" begins with a bare plus. The carriage
    // return is echoed but the newline after it is not. The last literal is split in two because
    // the letter a would otherwise be read as another hex digit of the escape.
    const Case cases[] = {
        {"a # b", "#", false},
        {"a + b . x", ".", false},
        {"a\r\n+ b", "\r", true},
        {"_ + a", "_", false},
        {"a $ + % b", "$%", true},
        {"\xc3\xa9" "a", "\xc3\xa9", true},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.text);
        InputNameTable names(kMemUtility);
        ShaderExpression expression(core::string(row.text), kMemUtility);
        // Started right before Parse and read right after it, so the output compared is the
        // parser's own.
        testing::internal::CaptureStdout();
        const bool accepted = expression.Parse(names, nullptr);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.echoed);
        EXPECT_EQ(accepted, row.accepted);
    }
}

// Two expressions are parsed against one table to show that a name keeps its slot across texts.
// Inputs can then be filled once, by slot, for all expressions sharing the table.
TEST(ShaderExpressionLanguage, IdentifiersResolveToSlotsOfTheSharedNameTable)
{
    InputNameTable names(kMemUtility);
    // Takes slot 0 before any parsing, standing for a name that some earlier user of the table
    // entered.
    names.push_back(core::string("held"));
    ShaderExpression first(core::string("y = z + 2; held"), kMemUtility);
    ASSERT_TRUE(first.Parse(names, nullptr));
    // Only Z and fresh are new here; z and y are found in slots 1 and 2. With the one name held
    // before and the two added by the first text, that makes five.
    ShaderExpression second(core::string("z.x + Z + y + fresh"), kMemUtility);
    ASSERT_TRUE(second.Parse(names, nullptr));
    ASSERT_EQ(names.size(), 5u);
    // The assigned name meets the table after the names on its right side.
    EXPECT_STREQ(names[1].c_str(), "z");
    EXPECT_STREQ(names[2].c_str(), "y");
    // Letter case makes another name.
    EXPECT_STREQ(names[3].c_str(), "Z");
    EXPECT_STREQ(names[4].c_str(), "fresh");
    EXPECT_EQ(names.Find(core::string("held")), 0);
    EXPECT_EQ(names.Find(core::string("absent")), -1);
    // Finding an existing name returns its slot and adds nothing.
    EXPECT_EQ(names.FindOrAdd(core::string("y")), 2);

    // The nodes must carry the same slots as the table: 2 for the assigned y, 1 for z on its right
    // side, and 0 for held in the second statement, which reuses the slot entered by hand.
    const ExpressionStatement* statement = first.GetProgram()->m_Statements->m_First;
    const auto* assignment = dynamic_cast<const ExpressionAssignment*>(statement->m_Node);
    ASSERT_NE(assignment, nullptr);
    EXPECT_EQ(assignment->m_Target->m_Slot, 2);
    EXPECT_EQ(dynamic_cast<const ExpressionVariable*>(
        dynamic_cast<const ExpressionBinaryOp*>(assignment->m_Value)->m_Left)->m_Slot, 1);
    EXPECT_EQ(dynamic_cast<const ExpressionVariable*>(statement->m_Next->m_Node)->m_Slot, 0);
}

// The letters x, y, z, w are stored as 0 to 3 in the order written. The largest index is kept
// separately because a masked assignment widens its target to that index plus one: "x.y = 5"
// leaves x with two components.
TEST(ShaderExpressionLanguage, SwizzleMasksKeepTheirIndicesCountAndLargestIndex)
{
    struct Case
    {
        const char* text;
        // Positions a row does not list are zero and are not compared, since the loop below stops
        // at the count.
        uint8_t indices[4];
        uint64_t count;
        uint64_t largest;
    };
    // In "x.wx" the w gives 3 and the x gives 0, so two indices are stored and the largest is 3,
    // although it comes first. A repeated letter counts each time: "xx" has two indices.
    const Case cases[] = {
        {"x.wx = v", {3, 0}, 2, 3},
        {"a.xx", {0, 0}, 2, 0},
        {"a.wzyx", {3, 2, 1, 0}, 4, 3},
        {"a.x", {0}, 1, 0},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.text);
        InputNameTable names(kMemUtility);
        ShaderExpression expression(core::string(row.text), kMemUtility);
        ASSERT_TRUE(expression.Parse(names, nullptr));
        const ExpressionValueNode* node = expression.GetProgram()->m_Statements->m_First->m_Node;
        // A written mask belongs to the assignment node and a read one to a swizzle node, so both
        // places are tried. Neither matching leaves null, which the check after them catches.
        const ExpressionSwizzleMask* mask = nullptr;
        if (const auto* assignment = dynamic_cast<const ExpressionAssignment*>(node))
            mask = assignment->m_Mask;
        else if (const auto* swizzle = dynamic_cast<const ExpressionSwizzle*>(node))
            mask = swizzle->m_Mask;
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->m_IndexCount, row.count);
        EXPECT_EQ(mask->m_LargestIndex, row.largest);
        for (uint64_t i = 0; i < row.count; ++i)
            EXPECT_EQ(mask->m_Indices[i], row.indices[i]) << i;
        // For the four letters of "wzyx" this reads a fifth byte, so the index array has to be
        // longer than the longest mask.
        EXPECT_EQ(mask->m_Indices[row.count], 0) << "the index bytes stay zero-terminated";
    }
}

// The limit is checked on both sides: 127 bytes pass whole, 128 do not. An overlong name is
// refused instead of being cut short, as two long names with the same beginning could otherwise
// end up in one slot.
TEST(ShaderExpressionLanguage, IdentifiersUpTo127BytesAreKeptAndLongerOnesAreASyntaxError)
{
    const std::string longest(127, 'n');
    InputNameTable names(kMemUtility);
    // The text goes on after the name, so the scanner must also find where the longest permitted
    // name ends.
    ShaderExpression kept(core::string((longest + " + 1").c_str()), kMemUtility);
    core::string errors;
    EXPECT_TRUE(kept.Parse(names, &errors));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(std::string(names[0].c_str()), longest);

    // One byte over the limit, two over, and a length far beyond it.
    for (size_t length : {128u, 129u, 4000u})
    {
        SCOPED_TRACE(length);
        const std::string name(length, 'm');
        // The name stands where an operand is due, and the error is about the name itself. The
        // table is the one used above, so its size must stay at the single name already entered.
        ShaderExpression refused(core::string(("1 + " + name).c_str()), kMemUtility);
        core::string refusal;
        EXPECT_FALSE(refused.Parse(names, &refusal));
        EXPECT_STREQ(refusal.c_str(), "syntax error, unexpected $undefined\n");
        EXPECT_EQ(names.size(), 1u) << "a refused name is never entered";
    }
}

// Evaluation recurses down the tree, so the parser bounds the depth. A chain of additions groups
// to the left and gains one level with each term, which makes it an easy way to hit the limit
// exactly.
TEST(ShaderExpressionLanguage, TreesDeeperThanEvaluationMayRecurseAreRefused)
{
    struct Case
    {
        std::string text;
        bool accepted;
    };
    std::string chain = "a";
    // Starts at 1 because the first "a" already is one level.
    for (uint32_t i = 1; i < kMaxExpressionTreeDepth; ++i)
        chain += " + a";
    // Cuts the last " + a", four characters, which takes off one level.
    const std::string shorter = chain.substr(0, chain.size() - 4);
    // The minus binds to the first "a" alone, the deepest leaf of the chain, and pushes it one
    // level down. The shorter chain therefore just reaches the limit and the full one passes it. A
    // constructor or an assignment around the full chain adds its own level on top.
    const Case cases[] = {
        {chain, true},                         // 999 additions: 1000 levels
        {chain + " + a", false},               // one more
        {"-" + shorter, true},                 // 998 additions over a negation of a leaf
        {"-" + chain, false},
        {"vec2(a, " + chain + ")", false},     // the deepest argument counts
        {"x = " + chain, false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.text.substr(0, 40));
        InputNameTable names(kMemUtility);
        ShaderExpression expression(core::string(row.text.data(), row.text.size(), kMemUtility), kMemUtility);
        core::string errors;
        testing::internal::CaptureStdout();
        EXPECT_EQ(expression.Parse(names, &errors), row.accepted);
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
        // These texts nest nothing: a chain of terms is refused with a line of its own.
        EXPECT_STREQ(errors.c_str(), row.accepted ? "" : "expression has too many terms\n");
        dynamic_array<ExpressionValue> inputs(names.size(), MakeValue(kBaseTypeInt, 1, 1), kMemUtility);
        ExpressionValue result;
        // Called for refused texts as well, which must return without descending into anything.
        // For the accepted ones it shows that a tree at the limit can really be evaluated.
        expression.Evaluate(result, inputs);
    }
    // A chain far past the limit is refused without evaluating anything.
    std::string longChain = "a";
    // 200000 additions, so that building and freeing whatever was made before the refusal also
    // gets exercised at this length.
    for (int i = 0; i < 200000; ++i)
        longChain += "+a";
    InputNameTable names(kMemUtility);
    ShaderExpression expression(core::string(longChain.c_str()), kMemUtility);
    EXPECT_FALSE(expression.Parse(names, nullptr));
}

// Runs `work` on a thread of `stackBytes` of stack, the way a small worker thread would.
void RunWithStack(size_t stackBytes, void (*work)(void*), void* argument)
{
    // Carries both pointers through the single void* that pthread_create passes on. It lives on
    // this function's stack, which holds because the thread is joined before the function returns.
    struct Call
    {
        void (*work)(void*);
        void* argument;
    } call{work, argument};
    pthread_attr_t attributes;
    // A failed ASSERT only leaves this helper, not the calling test. It is also the reason the
    // helper returns void.
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer that
    // pthread_create expects.
    const auto start = [](void* raw) -> void* {
        Call* c = static_cast<Call*>(raw);
        c->work(c->argument);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, start, &call), 0);
    // Waits for the work to finish; only after this may the caller read what the thread wrote
    // through the argument.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Joins count copies of the piece; a count of 0 gives an empty string.
std::string Repeat(const char* piece, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Tokens that cannot be reduced yet are held by the parser, and their number is bounded so that
// deep nesting cannot exhaust a small thread's stack. Exceeding the bound must end in an ordinary
// refusal with its own message, while long texts that need little held must still pass.
TEST(ShaderExpressionLanguage, TextsThatMakeTheParserHoldTooMuchAreRefusedWithinASmallStack)
{
    // Two readings stay alive from the swizzle of "c.x" on, so everything after it is held.
    const std::string split = "b * a = c.x + ";
    struct Case
    {
        std::string text;
        bool accepted;
    };
    const size_t k = kMaxExpressionPendingTokens;
    // The bound is met exactly: k - 2 parentheses around one name pass, k - 1 do not. After the
    // split prefix, operators, casts, constructors and assignments all pile up, and so do plain
    // terms: ten pass, a thousand do not. The last two rows stay below the tree depth limit too,
    // with 900 additions and with 500 additions over negations, so neither bound refuses them.
    const Case cases[] = {
        {Repeat("(", k - 2) + "a" + Repeat(")", k - 2), true},
        {Repeat("(", k - 1) + "a" + Repeat(")", k - 1), false},
        {Repeat("(", 12000) + "a" + Repeat(")", 12000), false},
        {Repeat("-", 20) + "d", true},
        {Repeat("-", 3000) + "d", false},
        {split + Repeat("-", 20) + "d", true},
        {split + Repeat("-", k) + "d", false},
        {split + Repeat("-", 1000) + "d", false},
        {split + Repeat("(", 1000) + "d" + Repeat(")", 1000), false},
        {split + Repeat("!", 1000) + "d", false},
        {split + Repeat("(float)", 1000) + "d", false},
        {split + Repeat("vec4(", 1000) + "d" + Repeat(")", 1000), false},
        {split + Repeat("e = ", 1000) + "d", false},
        {"a = c.x" + Repeat(" + d", 10), true},
        {"a = c.x" + Repeat(" + d", 1000), false},
        {"a = c.x" + Repeat(" * d", 1000), false},
        // Long chains read one reading at a time are not held.
        {"a" + Repeat(" + d", 900), true},
        {Repeat("-d + ", 500) + "d", true},
    };
    for (const Case& row : cases)
    {
        // Some texts run to thousands of bytes, so the trace shows the first 40 and the full
        // length.
        SCOPED_TRACE(row.text.substr(0, 40) + "... (" + std::to_string(row.text.size()) + " bytes)");
        // Shared between the test and its worker thread. The text is only pointed to, and the
        // results are copied into members that remain after the expression is gone.
        struct Outcome
        {
            const std::string* text;
            bool accepted = false;
            std::string errors;
        } outcome{&row.text, false, {}};
        // Parsing, and the freeing of the table, the tree and the capture, all take place within
        // 256 KiB of stack. The lambda cannot capture, so everything it needs comes in through the
        // pointer; the checks are made back on the test's own thread.
        RunWithStack(256 * 1024, [](void* raw) {
            Outcome* o = static_cast<Outcome*>(raw);
            InputNameTable names(kMemUtility);
            ShaderExpression expression(core::string(o->text->c_str()), kMemUtility);
            core::string errors;
            ConsoleCapture console;
            o->accepted = expression.Parse(names, &errors);
            o->errors = errors.c_str();
        }, &outcome);
        EXPECT_EQ(outcome.accepted, row.accepted) << outcome.errors;
        if (!row.accepted)
        {
            // The refusal alone: no syntax error from the cut text.
            const std::string refusal = "expression nested too deeply\n";
            // Stops before the subtraction below, which would wrap around for an error text
            // shorter than the refusal.
            ASSERT_GE(outcome.errors.size(), refusal.size());
            // Only the end of the error text is compared, as type messages may stand in front of
            // the refusal.
            EXPECT_EQ(outcome.errors.substr(outcome.errors.size() - refusal.size()), refusal);
            EXPECT_EQ(outcome.errors.find("syntax"), std::string::npos) << outcome.errors;
        }
    }
}

// Blocks held by every allocator of the memory manager, and their bytes.
std::pair<int64_t, size_t> HeldAllocations()
{
    // Blocks are added up allocator by allocator, whereas the bytes come as one total from the
    // manager. Comparing both as a pair catches a leaked block and a block that changed its size.
    MemoryManager& manager = GetMemoryManager();
    int64_t blocks = 0;
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
    {
        // An index without an allocator yields null and is passed over.
        if (const BaseAllocator* allocator = manager.GetAllocator(i))
            blocks += allocator->GetNumberOfAllocations();
    }
    return {blocks, manager.GetTotalAllocatedMemory()};
}

// Takes the counts before and after a thousand evaluations. The expression mixes masked reads and
// writes, constructors, a cast, widening of scalars, a comparison and logic, so many kinds of node
// are run.
TEST(ShaderExpressionLanguage, EvaluationAllocatesNothingAndGivesTheSameValueEveryTime)
{
    InputNameTable names(kMemUtility);
    ShaderExpression expression(
        core::string("t = v.xy * 2.0; s.zw = ivec2(3, 4); vec4(t.x, t.y, 1.0, 0.5) + (float)(s.w) > vec4(v.x) && !(u == 1)"), kMemUtility);
    ASSERT_TRUE(expression.Parse(names, nullptr));
    dynamic_array<ExpressionValue> inputs(names.size(), MakeValue(kBaseTypeNone, 0), kMemUtility);
    const int32_t v = names.Find(core::string("v"));
    ASSERT_GE(v, 0);
    // The components are 0.5, 0.75, 1.0 and 1.0. Then t is (1.0, 1.5), s.w is 4, and the sum (5.0,
    // 5.5, 5.0, 4.5) is compared with 0.5 in each place. The slot for u is left as none.
    inputs[static_cast<size_t>(v)] = MakeValue(kBaseTypeFloat, 4, 0x3f000000, 0x3f400000, 0x3f800000, 0x3f800000);
    ExpressionValue first;
    // The first run happens before the counts are taken. It provides the reference value, and
    // anything set up once on first use is not held against the loop.
    expression.Evaluate(first, inputs);
    const std::pair<int64_t, size_t> before = HeldAllocations();
    // Held blocks alone would miss memory that is taken and given back within one evaluation; the
    // count of allocation calls does not. It is read last, so that gathering the other numbers
    // cannot raise it.
    const uint64_t callsBefore = GetThreadAllocationCount();
    ExpressionValue result;
    for (int i = 0; i < 1000; ++i)
        expression.Evaluate(result, inputs);
    EXPECT_EQ(GetThreadAllocationCount(), callsBefore);
    EXPECT_EQ(HeldAllocations(), before);
    // The strings for this comparison are built only after both counts have been checked.
    EXPECT_EQ(DescribeValue(result), DescribeValue(first));
    EXPECT_EQ(result.m_BaseType, kBaseTypeBool);
    EXPECT_EQ(result.m_Count, 4u);
}

// The texts break off in different ways: after a complete statement, within one, after a
// constructor, by ambiguity and after several statements. Whatever was built up to that point
// belongs to the expression.
TEST(ShaderExpressionLanguage, EveryNodeOfAFailedParseIsFreedWithTheObject)
{
    // Each text builds nodes (and, for some, a statement list) before its error; the sanitizer
    // build's leak check sees any left behind.
    const char* const texts[] = {"a + b )", "x = 1; y = 2 +", "vec2(1.0, 2.0) 3", "(float)a.x", "a;b;c )"};
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        // Taken before the table, the expression and the capture exist. The inner block destroys
        // all three before the second count, so a remaining difference is something left behind,
        // even in a build without the sanitizer.
        const std::pair<int64_t, size_t> before = HeldAllocations();
        {
            // The ambiguous text writes its report to the console; the capture keeps it out of the
            // log.
            ConsoleCapture console;
            InputNameTable names(kMemUtility);
            ShaderExpression expression(core::string(text), kMemUtility);
            EXPECT_FALSE(expression.Parse(names, nullptr));
        }
        EXPECT_EQ(HeldAllocations(), before);
    }
}

// With one argument, each position of the constructor points to the same node. Freeing and
// evaluation have to take that node once, not once per position.
TEST(ShaderExpressionLanguage, TheOneArgumentConstructorHoldsOneNodeAndEvaluatesItOnce)
{
    InputNameTable names(kMemUtility);
    ShaderExpression single(core::string("vec4(x)"), kMemUtility);
    ASSERT_TRUE(single.Parse(names, nullptr));
    const auto* vector = dynamic_cast<const ExpressionVectorConstructor*>(single.GetProgram()->m_Statements->m_First->m_Node);
    ASSERT_NE(vector, nullptr);
    // Compares pointers, not contents: four equal copies would fail.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(vector->m_Arguments[i], vector->m_Arguments[0]) << i;

    // Twenty nested constructors: taking the leaf once per position would mean 4^20 evaluations.
    std::string nested = "a";
    // From the second level on, the argument is itself four wide. That earns a type message but no
    // refusal, so Parse still returns true.
    for (int i = 0; i < 20; ++i)
        nested = "vec4(" + nested + ")";
    ShaderExpression deep(core::string(nested.c_str()), kMemUtility);
    ASSERT_TRUE(deep.Parse(names, nullptr));
    dynamic_array<ExpressionValue> inputs(names.size(), MakeValue(kBaseTypeNone, 0), kMemUtility);
    // The table still holds x from the first text, so the slot of a is looked up instead of
    // assumed to be 0.
    inputs[static_cast<size_t>(names.Find(core::string("a")))] = MakeValue(kBaseTypeFloat, 1, 0x3f800000);
    ExpressionValue result;
    EXPECT_EQ(DescribeValue(deep.Evaluate(result, inputs)),
        DescribeValue(MakeValue(kBaseTypeFloat, 4, 0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000)));

    // An assignment inside runs once, not once per position.
    ShaderExpression counting(core::string("n = 0; ivec4(n = n + 1)"), kMemUtility);
    ASSERT_TRUE(counting.Parse(names, nullptr));
    // Evaluation writes assigned variables back into this array, which is how the final value of n
    // can be read from its slot below.
    dynamic_array<ExpressionValue> counted(names.size(), MakeValue(kBaseTypeNone, 0), kMemUtility);
    EXPECT_EQ(DescribeValue(counting.Evaluate(result, counted)), DescribeValue(MakeValue(kBaseTypeInt, 4, 1, 1, 1, 1)));
    EXPECT_EQ(DescribeValue(counted[static_cast<size_t>(names.Find(core::string("n")))]),
        DescribeValue(MakeValue(kBaseTypeInt, 1, 1)));
}
} // namespace
