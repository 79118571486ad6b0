// The visibleIf formulas: every operator and precedence, both reference forms with components,
// names at and past their limit, and every failure, each shown (true) with its message.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Procedural/Material/VisibleIfEvaluator.h"

namespace
{
// The longest name a reference can hold. One more character is cut off in the dot form and makes
// the quoted form fail, as the failure cases show.
const std::string kLongName(127, 'n');

// The inputs that the formulas refer to. The internal type decides which components exist: in the
// cases below, 3 allows w, 1 allows y but not w, and 5 does not even allow x. Changing a value
// here changes the expected results in the table.
dynamic_array<SubstanceInput> MakeInputs()
{
    dynamic_array<SubstanceInput> inputs(kMemSubstance);
    auto add = [&](const char* name, const char* label, int32_t type, int32_t internalType, float x, float y = 0,
                   float z = 0, float w = 0) {
        SubstanceInput input;
        input.name.assign(name);
        input.label.assign(label);
        input.type = type;
        input.internalType = internalType;
        input.value.scalar[0] = x;
        input.value.scalar[1] = y;
        input.value.scalar[2] = z;
        input.value.scalar[3] = w;
        inputs.push_back(std::move(input));
    };
    // Name and label differ so that a lookup by either can be tested; most other inputs have no
    // label and are found by name.
    add("metal", "Metallic", 1, 0, 0.7f);
    add("Color", "", 1, 3, 1.0f, 0.5f, 0.25f, 0.75f);
    // Without a component the reference gives x, here 2, while .y gives 3.
    add("Tiling", "", 1, 1, 2.0f, 3.0f);
    add("Enabled", "", 0, 4, 1.0f);
    add("Off", "", 0, 4, 0.0f);
    add("a_b", "", 1, 0, 4.0f);
    add(kLongName.c_str(), "", 1, 0, 5.0f);
    add("Picture", "", 8, 5, 0.0f);
    return inputs;
}

// One row of the table. The expression is a std::string because some rows are joined from
// kLongName.
struct Case
{
    std::string expression;
    bool visible;
    /// Text the one logged message contains; empty: nothing is logged.
    const char* message;
};
}

TEST(VisibleIfEvaluator, ExpressionsEvaluateAsTheirOperatorsAndPrecedencesSay)
{
    const dynamic_array<SubstanceInput> inputs = MakeInputs();
    // Grouping rows are picked so that a wrong order changes the result. "2 - 1 - 1" is 0 from the
    // left but 2 from the right, and "true || false && false" would be false if || went first.
    // Every failing row expects true, because a broken formula must not hide its property.
    const Case cases[] = {
        {"true", true, ""},
        {"false", false, ""},
        {"false || true", true, ""},
        {"true && false", false, ""},
        {"1 == 1", true, ""},
        {"1 != 1", false, ""},
        {"2 > 1", true, ""},
        {"1 >= 2", false, ""},
        {"1 < 2", true, ""},
        {"2 <= 1", false, ""},
        {"1 + 2 == 3", true, ""},
        {"5 - 2 == 3", true, ""},
        {"2 * 3 == 6", true, ""},
        {"6 / 3 == 2", true, ""},
        {"!false", true, ""},
        {"1 + 2 * 3 == 7", true, ""},               // * before +
        {"(1 + 2) * 3 == 9", true, ""},             // parentheses
        {"[1 + 2] * 3 == 9", true, ""},             // brackets are parentheses
        {"1 < 2 == true", true, ""},                // comparison before equality
        {"false && false || true", true, ""},       // && before ||
        {"true || false && false", true, ""},
        {"2 - 1 - 1 == 0", true, ""},               // left-associative
        {"-2 * 3 == -6", true, ""},                 // prefix minus binds tighter than *
        {"1 - -1 == 2", true, ""},
        {"+1 == 1", true, ""},
        {".5 + .5 == 1", true, ""},                 // the %f forms
        {"1e1 == 10", true, ""},
        {"0 / 0 == 0", false, ""},                  // NaN compares unequal
        {"0 / 0 != 0", true, ""},
        {"!(0 / 0)", false, ""},                    // NaN converts to true
        {"input.Metallic > 0.5", true, ""},         // by label
        {"input.metal < 0.5", false, ""},           // by name
        {"input[\"Metallic\"] > 0.5", true, ""},
        {"input.Color.w == 0.75", true, ""},
        {"input.Color.y == 0.5", true, ""},
        {"input[\"Tiling\"].y == 3", true, ""},
        {"input.Tiling == 2", true, ""},            // x by default
        {"input.Enabled", true, ""},                // the boolean kind
        {"input.Off", false, ""},
        {"input.NoSuch && false", false, ""},       // a missing input is true
        {"input.NoSuch || false", true, ""},
        {"input.a_b == 4", true, ""},
        {"input." + kLongName + " == 5", true, ""}, // 127 characters
        {"   ", true, ""},
        // Failures: each shows the input.
        {"input[\"a b\"].y == 1", true, "unrecognized token at the end of the visibleIf expression: input[\"a b\"].y == 1"},
        {"input[\"" + kLongName + "n\"] == 5", true, "unrecognized token at the end of the visibleIf expression"},
        // Cut after 127 characters: the reference is the long input, "n" no token.
        {"input." + kLongName + "n == 5", true, "unrecognized token at the end of the visibleIf expression: n == 5"},
        {"input.Tiling.w > 0", true, "component w does not exist for input Tiling."},
        {"input.Picture > 0", true, "component x does not exist for input Picture."},
        {"!!true", true, "not enough operands during RPN evaluation."},
        {"- -1 == 1", true, "not enough operands during RPN evaluation."},
        {"1 == 1)", true, "mismatched parentheses."},
        {"(1 == 1", true, "unrecognized operand during RPN evaluation."},
        {"1 == 1 garbage", true, "unrecognized token at the end of the visibleIf expression: garbage"},
        {"1 2", true, "too many operands left in the stack at the end of RPN evaluation."},
        {"()", true, ""},                           // an empty queue: visible, nothing to evaluate
        {"1 ==", true, "not enough operands during RPN evaluation."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expression);
        SubstanceInput subject;
        subject.name.assign("Subject");
        subject.visibleIf.assign(c.expression.c_str());
        // Each case gets its own copy with one subject added, so formulas do not pile up and each
        // one sees the same inputs.
        dynamic_array<SubstanceInput> withSubject(inputs, kMemSubstance);
        withSubject.push_back(std::move(subject));
        // Created anew for each case, so the entries belong to this formula alone.
        LogCapture capture;
        EXPECT_EQ(IsProceduralPropertyVisible(withSubject, "Mat", "Subject"), c.visible);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        if (c.message[0] == '\0')
        {
            // The streamed text is evaluated only if the check fails, so front() is not called on
            // an empty list.
            EXPECT_TRUE(entries.empty()) << entries.front().message;
            continue;
        }
        ASSERT_FALSE(entries.empty());
        // rfind with position 0 can match only at the start, which makes this a test for the
        // prefix.
        EXPECT_EQ(entries.front().message.rfind("ProceduralInput VisibleIf evaluator error: ", 0), 0u) << entries.front().message;
        // A row may hold just part of the message, for example without the long expression that
        // follows it.
        EXPECT_NE(entries.front().message.find(c.message), std::string::npos) << entries.front().message;
        EXPECT_EQ(entries.front().type, kLogTypeError);
    }
}

TEST(VisibleIfEvaluator, AMissingInputOrAnEmptyFormulaIsVisible)
{
    dynamic_array<SubstanceInput> inputs = MakeInputs();
    LogCapture capture;
    // The subject is looked up first. An unknown one gives a warning, not an error, and counts as
    // visible.
    EXPECT_TRUE(IsProceduralPropertyVisible(inputs, "Mat", "Nothing"));
    EXPECT_TRUE(capture.Contains("ProceduralMaterial Mat does not have an input named or labeled 'Nothing'."));
    EXPECT_EQ(capture.Entries().front().type, kLogTypeWarning);
    EXPECT_TRUE(IsProceduralPropertyVisible(inputs, "Mat", "Color"));
    // Color exists but has no formula, so it is visible without a message and the count stays at
    // the one warning from the lookup before.
    EXPECT_EQ(capture.Entries().size(), 1u);
}

// An input token has to be replaced by its value before it is converted, and an operator has no
// value at all. Both conversions then warn and fall back to 1 and true, which keeps the property
// visible.
TEST(VisibleIfEvaluator, ConversionsOfOtherKindsWarnAndGiveTheirFallbacks)
{
    const struct
    {
        int32_t kind;
        const char* floatMessage;
        const char* boolMessage;
    } rows[] = {
        {kVisibleIfInput, "ProceduralInput token should have been converted to float already.",
            "ProceduralInput token should have been converted to bool already."},
        {kVisibleIfOperator, "converting an operator to a float is not supported.",
            "converting an operator to a bool is not supported."},
        {9, "unknown operator type during to-float conversion.", "unknown operator type during to-bool conversion."},
    };
    for (const auto& row : rows)
    {
        VisibleIfToken token;
        token.kind = row.kind;
        LogCapture capture;
        EXPECT_EQ(token.ToFloat(), 1.0f);
        EXPECT_TRUE(token.ToBool());
        EXPECT_TRUE(capture.Contains(std::string("ProceduralInput VisibleIf evaluator error: ") + row.floatMessage));
        EXPECT_TRUE(capture.Contains(std::string("ProceduralInput VisibleIf evaluator error: ") + row.boolMessage));
        // ToFloat ran first on a new capture, so the front entry is its warning.
        EXPECT_EQ(capture.Entries().front().type, kLogTypeWarning);
    }
}

// Calls the evaluator directly. Through IsProceduralPropertyVisible the formula "()" also gives an
// empty queue but logs nothing, so that case is settled before the evaluator can report an empty
// stack.
TEST(VisibleIfEvaluator, AnEmptyQueueEvaluatesToVisibleWithItsMessage)
{
    LogCapture capture;
    EXPECT_TRUE(EvaluateVisibleIf(VisibleIfQueue()));
    EXPECT_TRUE(capture.Contains("ProceduralInput VisibleIf evaluator error: empty stack at the end of RPN evaluation."));
}
