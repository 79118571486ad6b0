// Presets: the writer's exact text, attribute pieces, the reader's skips and refusals, and the
// round trip of every number input, names with quotes, "&", "<", commas and line breaks included.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Procedural/Inputs/SubstanceInput.h"
#include "Runtime/Procedural/Inputs/SubstancePreset.h"

namespace
{
// Values fill scalar from component 0 upward and components not listed keep their defaults.
// Nothing bounds the copy, so a caller must pass no more values than scalar holds.
SubstanceInput MakeInput(const char* name, int32_t internalType, uint32_t uid, std::initializer_list<float> values)
{
    SubstanceInput input;
    input.name.assign(name);
    input.internalType = internalType;
    input.internalIdentifier = uid;
    int c = 0;
    for (float v : values)
        input.value.scalar[c++] = v;
    return input;
}

// Records what the reader hands the setter.
struct Applied
{
    std::vector<std::string> names;
    std::vector<SubstanceValue> values;
};

// Results are appended to applied, so reading twice into the same object accumulates. The name is
// copied with its explicit size, which keeps escaped characters and line breaks comparable byte
// for byte.
bool Read(const std::string& text, const dynamic_array<SubstanceInput>& inputs, Applied& applied)
{
    return ReadSubstancePreset(text.c_str(), inputs, [&](const SubstanceInput& input, const SubstanceValue& value) {
        applied.names.emplace_back(input.name.c_str(), input.name.size());
        applied.values.push_back(value);
    });
}
}

TEST(SubstancePreset, TheTextIsWrittenLineByLineInTheInputsOrder)
{
    dynamic_array<SubstanceInput> inputs(kMemSubstance);
    inputs.push_back(MakeInput("rough", 0, 7, {0.5f}));
    // Type 4 is written as an integer, and 2.9 must come out as 2: the writer truncates and does
    // not round.
    inputs.push_back(MakeInput("count", 4, 8, {2.9f}));
    inputs.push_back(MakeInput("tile", 1, 9, {0.25f, 1.0f}));
    SubstanceInput text = MakeInput("label", 6, 10, {});
    text.value.stringvalue.assign("wood");
    inputs.push_back(std::move(text));
    // An image has no text form, but it still gets its line, with an empty value.
    inputs.push_back(MakeInput("picture", 5, 11, {}));
    // Integer conversion at its limits: 3e38 is far above the 32-bit range and stops at
    // 2147483647, and NaN becomes 0.
    inputs.push_back(MakeInput("huge", 8, 12, {3e38f, NAN}));
    const core::string preset = WriteSubstancePreset("Mat", inputs);
    EXPECT_EQ(std::string(preset.c_str()),
        "<sbspresets formatversion=\"1.0\" count=\"1\">\n"
        " <sbspreset pkgurl=\"pkg://Mat/Mat\" description=\"Exported from Quelt\" label=\"quelt\">\n"
        " <presetinput identifier=\"rough\" uid=\"7\" type=\"0\" value=\"0.500000\"/>\n"
        " <presetinput identifier=\"count\" uid=\"8\" type=\"4\" value=\"2\"/>\n"
        " <presetinput identifier=\"tile\" uid=\"9\" type=\"1\" value=\"0.250000,1.000000\"/>\n"
        " <presetinput identifier=\"label\" uid=\"10\" type=\"6\" value=\"wood\"/>\n"
        " <presetinput identifier=\"picture\" uid=\"11\" type=\"5\" value=\"\"/>\n"
        " <presetinput identifier=\"huge\" uid=\"12\" type=\"8\" value=\"2147483647,0\"/>\n"
        " </sbspreset>\n"
        "</sbspresets>\n");
}

TEST(SubstancePreset, AttributeValuesSplitAtCommas)
{
    // An empty piece between two commas counts, but a trailing comma adds none. Entities are
    // decoded after the split, so "c&#44;d" stays one piece that contains a comma. A missing
    // closing quote takes the rest of the line, while a missing opening quote gives no pieces.
    const struct
    {
        const char* line;
        std::vector<std::string> pieces;
    } rows[] = {
        {" value=\"1,,2\"", {"1", "", "2"}},
        {" value=\"1,2,\"", {"1", "2"}},
        {" value=\"\"", {}},
        {" value=\"a&amp;b,c&#44;d\"", {"a&b", "c,d"}},
        {" value=\"unterminated", {"unterminated"}},
        {" value=x", {}},
        {" nothing", {}},
    };
    for (const auto& row : rows)
    {
        std::vector<core::string> values;
        const std::string line(row.line);
        EXPECT_EQ(GetPresetAttributeValues(values, "value", line.data(), line.size()), row.pieces.size()) << row.line;
        std::vector<std::string> got;
        for (const core::string& v : values)
            got.emplace_back(v.c_str(), v.size());
        EXPECT_EQ(got, row.pieces) << row.line;
    }
}

TEST(SubstancePreset, WrittenPresetsRestoreEveryNumberInputIncludingEscapedNames)
{
    dynamic_array<SubstanceInput> inputs(kMemSubstance);
    // The first three inputs are the ones expected back. Their names carry characters that would
    // end the attribute, the tag or the line if they were written unescaped.
    inputs.push_back(MakeInput("a\"b", 0, 1, {0.125f}));
    inputs.push_back(MakeInput("c&d<e>", 3, 2, {0.1f, 0.2f, 0.3f, 0.4f}));
    inputs.push_back(MakeInput("line\nbreak,comma", 9, 3, {1, -2, 3}));
    // These two names are written like the others, yet the reader must not hand them to the
    // setter, so they are absent from the expected names below.
    inputs.push_back(MakeInput("$outputsize", 8, 4, {9, 9}));
    inputs.push_back(MakeInput("$normalformat", 4, 5, {1}));
    SubstanceInput text = MakeInput("s", 6, 6, {});
    // Unescaped, this string would close its own attribute and start a second value. String inputs
    // are not restored, so it matters here only for the shape of the line.
    text.value.stringvalue.assign("x\" value=\"9");
    inputs.push_back(std::move(text));
    const core::string preset = WriteSubstancePreset("M\"at & <co>", inputs);
    // The whole text is still one line per input.
    size_t lines = 0;
    // Two opening and two closing lines surround the inputs, so six inputs give ten line breaks. A
    // raw break from the third name would make it eleven.
    for (char c : std::string(preset.c_str()))
        lines += c == '\n';
    EXPECT_EQ(lines, 4 + inputs.size());

    Applied applied;
    ASSERT_TRUE(Read(preset.c_str(), inputs, applied));
    EXPECT_EQ(applied.names, (std::vector<std::string>{"a\"b", "c&d<e>", "line\nbreak,comma"}));
    ASSERT_EQ(applied.values.size(), 3u);
    EXPECT_EQ(applied.values[0].scalar[0], 0.125f);
    // Numbers are written with six decimals, so 0.1f returns only approximately. 0.125 above fits
    // six decimals exactly and can be compared for equality.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(applied.values[1].scalar[c], 0.1f * (c + 1), 1e-6);
    EXPECT_EQ(applied.values[2].scalar[0], 1.0f);
    EXPECT_EQ(applied.values[2].scalar[1], -2.0f);
    EXPECT_EQ(applied.values[2].scalar[2], 3.0f);
}

TEST(SubstancePreset, LinesThatDoNotFitAnInputAreSkippedAndTheRestApplies)
{
    dynamic_array<SubstanceInput> inputs(kMemSubstance);
    // "rough" is named by several lines below, but just one of them is acceptable. A wrongly
    // accepted line would show up as an extra recorded name.
    inputs.push_back(MakeInput("rough", 0, 7, {}));
    inputs.push_back(MakeInput("prototype", 0, 8, {}));
    inputs.push_back(MakeInput("pic", 5, 9, {}));
    inputs.push_back(MakeInput("tile", 1, 10, {}));
    const std::string text =
        "<sbspresets formatversion=\"1.0\" count=\"1\">\n"
        " <presetinput identifier=\"missing\" uid=\"1\" type=\"0\" value=\"1.0\"/>\n"
        " <presetinput identifier=\"rough\" uid=\"7\" type=\"1\" value=\"1.0\"/>\n"     // wrong type
        " <presetinput identifier=\"tile\" uid=\"10\" type=\"1\" value=\"1.0\"/>\n"     // one value short
        " <presetinput identifier=\"prototype\" uid=\"8\" type=\"0\" value=\"1\"/>\n"   // "type" lands in the name
        " <presetinput identifier=\"pic\" uid=\"9\" type=\"5\" value=\"\"/>\n"          // images are not restored
        " <presetinput uid=\"7\" type=\"0\" value=\"1.0\"/>\n"                          // no identifier
        " <presetinput identifier=\"rough\" uid=\"7\" type=\"0\" value=\"0.75abc\"/>\n" // the number prefix
        " </sbspreset>\n"
        " <presetinput identifier=\"rough\" uid=\"7\" type=\"0\" value=\"9\"/>\n"       // after the end
        "</sbspresets>\n";
    Applied applied;
    // Skipped lines do not make the read fail; the result is still true.
    ASSERT_TRUE(Read(text, inputs, applied));
    // This has to be an ASSERT, because the next line indexes the first recorded value.
    ASSERT_EQ(applied.names, std::vector<std::string>{"rough"});
    EXPECT_EQ(applied.values[0].scalar[0], 0.75f);
}

TEST(SubstancePreset, ATextWithoutTheVersionChangesNothing)
{
    dynamic_array<SubstanceInput> inputs(kMemSubstance);
    inputs.push_back(MakeInput("rough", 0, 7, {}));
    Applied applied;
    EXPECT_FALSE(Read("", inputs, applied));
    EXPECT_FALSE(Read("<sbspresets formatversion=\"2.0\">\n <presetinput identifier=\"rough\" type=\"0\" value=\"1\"/>\n",
        inputs, applied));
    // The version on a later line does not count.
    EXPECT_FALSE(Read("<sbspresets>\nformatversion=\"1.0\"\n", inputs, applied));
    // Checked after three refused reads into the same object, so it proves that none of them
    // reached the setter.
    EXPECT_TRUE(applied.names.empty());
    // The header alone is accepted, even without a line break or any input line.
    EXPECT_TRUE(Read("<sbspresets formatversion=\"1.0\" count=\"1\">", inputs, applied));
}
