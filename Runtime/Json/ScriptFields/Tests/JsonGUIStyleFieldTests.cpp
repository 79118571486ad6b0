// Script fields of the GUI style class through the two JSON kinds, on a stand-in class of the test
// scripts (JsonFieldScripts.cs) that a test provider reports as the style class and whose native
// records the test's services copy: the row exists only with the class, a style is written in its
// form in the fixed member order, read back from the default style with one after-read call per
// object, and an exception of that call leaves the rest of the walk alone.
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Json/BuiltinTypes/JsonBuiltinForms.h"
#include "Runtime/Json/ScriptFields/JsonGUIStyleServices.h"
#include "Runtime/Json/ScriptFields/JsonScriptFields.h"
#include "Runtime/Json/ScriptFields/Tests/JsonScriptTestFixture.h"
#include "Runtime/Json/Transfer/JsonReadTransfer.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// The stand-in's records live as long as the program: a managed object may outlast its test.
std::deque<JsonGUIStyle>& StandInRecords()
{
    // A deque, as emplace_back leaves the elements already there at their addresses; a vector
    // would move them on growth and leave the managed objects pointing at freed memory.
    static std::deque<JsonGUIStyle> records;
    return records;
}

// Serves as the managed class's Internal_Create: a call adds a default record and hands back its
// address, the one RecordOf later gets from the wrapper.
void* CreateStandInRecord()
{
    StandInRecords().emplace_back();
    return &StandInRecords().back();
}

// Null in gives null out, so both services below can take an empty reference and answer false.
JsonGUIStyle* RecordOf(ScriptingObjectPtr style)
{
    return style != nullptr ? static_cast<JsonGUIStyle*>(GetWrapperNativePointer(style)) : nullptr;
}

// Fills out and returns true when the style has a record; otherwise out stays as it was, so a
// caller has to look at the result first.
bool CopyStandInStyle(ScriptingObjectPtr style, JsonGUIStyle& out)
{
    const JsonGUIStyle* record = RecordOf(style);
    if (record != nullptr)
        out = *record;
    return record != nullptr;
}

// Replaces the whole record and merges nothing, so the value passed in has to be complete already.
bool ReplaceStandInStyle(ScriptingObjectPtr style, const JsonGUIStyle& value)
{
    JsonGUIStyle* record = RecordOf(style);
    if (record != nullptr)
        *record = value;
    return record != nullptr;
}

ScriptingClassPtr StandInStyleClass()
{
    return TestScriptClass("JsonStandInStyle");
}

// SetUp hands out the address of this constant, which is why it has static storage instead of
// being a member of the fixture.
const JsonGUIStyleServices kStandInServices{&CopyStandInStyle, &ReplaceStandInStyle};

class JsonGUIStyleFields : public JsonScriptFixture
{
protected:
    void SetUp() override
    {
        JsonScriptFixture::SetUp();
        static const bool registered = [] {
            RegisterInternalCall("QueltTests.JsonStandInStyle::Internal_Create", reinterpret_cast<const void*>(&CreateStandInRecord));
            return true;
        }();
        (void)registered;
        m_Holder = TestScriptClass("JsonStyleHolder");
        ASSERT_NE(m_Holder, nullptr);
        ASSERT_NE(StandInStyleClass(), nullptr);
        // The tables take their style row from the provider at the time they are built, so the
        // provider and the services are set first and the build comes last.
        SetBuiltinGUIStyleClassProvider(&StandInStyleClass);
        SetJsonGUIStyleServices(&kStandInServices);
        BuildJsonBuiltinTypeTransferTables();
    }

    void TearDown() override
    {
        SetBuiltinGUIStyleClassProvider(nullptr);
        SetJsonGUIStyleServices(nullptr);
        BuildJsonBuiltinTypeTransferTables();
        JsonScriptFixture::TearDown();
    }

    // Runs the managed constructor and records a failure if it throws. EXPECT does not stop the
    // test, so whatever came back is returned even then.
    ScriptingObjectPtr New(ScriptingClassPtr klass)
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr object = NewScriptingObjectConstructed(klass, &exception);
        EXPECT_EQ(exception, nullptr);
        return object;
    }

    // Gives a reference straight into the managed object's memory, good for reading and for
    // assigning. T must match the managed field in size and layout.
    template<class T>
    T& Field(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name)
    {
        ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, name);
        EXPECT_NE(field, nullptr) << name;
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + (field != nullptr ? GetScriptingFieldOffset(field) : 0));
    }

    ScriptingObjectPtr& Style(ScriptingObjectPtr holder) { return Field<ScriptingObjectPtr>(holder, m_Holder, "style"); }
    int32_t AfterReads(ScriptingObjectPtr style) { return Field<int32_t>(style, StandInStyleClass(), "afterReads"); }

    std::string Write(ScriptingObjectPtr holder)
    {
        JsonWriteTransfer transfer(kTransferJsonUtility);
        EXPECT_TRUE(WriteScriptFieldsAsJson(transfer, holder, m_Holder));
        core::string text;
        transfer.OutputToString(text, false);
        return std::string(text.c_str(), text.size());
    }

    void Read(const std::string& text, ScriptingObjectPtr holder)
    {
        // An ASSERT leaves just this helper, which has to return void for it: after a parse error
        // nothing is read, but the calling test goes on.
        JsonReadTransfer transfer(text.c_str(), kTransferJsonUtility);
        ASSERT_EQ(transfer.GetParseError(), rapidjson::kParseErrorNone) << text;
        EXPECT_TRUE(ReadScriptFieldsFromJson(transfer, holder, m_Holder));
    }

    // A style with a distinct value in every member.
    static void Fill(JsonGUIStyle& style)
    {
        // Covers a two-byte UTF-8 character and quotes that JSON has to escape. The hex escape
        // ends before the t, which is no hex digit.
        style.name = core::string("b\xc3\xbctton \"x\"");
        for (int i = 0; i < JsonGUIStyle::kStateCount; ++i)
        {
            // State i gets ID 100 + i and a colour that moves in steps of 1/8. Eighths, halves and
            // quarters are exact in a float, so the parsed numbers can be compared for equality.
            style.states[i].background.instanceID = 100 + i;
            style.states[i].textColor = ColorRGBAf(0.125f * float(i), 0.5f, 1.0f - 0.125f * float(i), 0.75f);
        }
        style.border = RectOffset{1, 2, 3, 4};
        // Negative offsets at differing sides show that the sign survives and that the sides are
        // not mixed up.
        style.margin = RectOffset{-5, 6, -7, 8};
        style.padding = RectOffset{9, 10, 11, 12};
        style.overflow = RectOffset{13, 14, 15, -16};
        style.font.instanceID = 77;
        style.fontSize = 12;
        style.fontStyle = 2;
        style.alignment = 4;
        style.wordWrap = true;
        // Rich text and both stretch flags get the opposite of the defaults that the null field
        // test checks, so a member lost in writing or reading shows up.
        style.richText = false;
        style.textClipping = 1;
        style.imagePosition = 3;
        style.contentOffset = Vector2f(1.5f, -2.0f);
        style.fixedWidth = 10.25f;
        style.fixedHeight = 20.5f;
        style.stretchWidth = false;
        style.stretchHeight = true;
    }

    ScriptingClassPtr m_Holder = nullptr;
};

std::vector<std::string> MemberNames(const nlohmann::ordered_json& object)
{
    // An ordered_json iterates in the order of the text. The plain json type sorts its keys and
    // would hide a wrong member order.
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it)
        names.push_back(it.key());
    return names;
}
} // namespace

TEST_F(JsonGUIStyleFields, TheStyleRowIsInBothTablesOnlyWhileTheGUIClassIsSupplied)
{
    for (uint8_t kind : {uint8_t(kTransferKindJsonWrite), uint8_t(kTransferKindJsonRead)})
    {
        const BuiltinTypeTransferTable* table = GetBuiltinTypeTransferTable(kind);
        ASSERT_NE(table, nullptr);
        // Rows are numbered from 1, so a table of size kRowGUIStyle has the style row as its last
        // entry, at index kRowGUIStyle - 1.
        ASSERT_EQ(table->entries.size(), size_t(kRowGUIStyle));
        const BuiltinTypeTransferEntry& row = table->entries.back();
        EXPECT_EQ(row.managedClass, StandInStyleClass());
        EXPECT_NE(row.transferField, nullptr);
        EXPECT_NE(row.transferCollection, nullptr);
        EXPECT_EQ(row.transferFixedBuffer, nullptr);
        EXPECT_EQ(row.metaFlags, 0u);
        EXPECT_EQ(row.mayHoldReferences, 1);
    }
    // Rebuilt under a null provider, the tables end at kRowDouble again.
    SetBuiltinGUIStyleClassProvider(nullptr);
    BuildJsonBuiltinTypeTransferTables();
    for (uint8_t kind : {uint8_t(kTransferKindJsonWrite), uint8_t(kTransferKindJsonRead)})
        EXPECT_EQ(GetBuiltinTypeTransferTable(kind)->entries.size(), size_t(kRowDouble));
}

TEST_F(JsonGUIStyleFields, AStyleIsWrittenInItsFormAndEachObjectReadGetsOneAfterReadCall)
{
    ScriptingObjectPtr holder = New(m_Holder);
    Style(holder) = New(StandInStyleClass());
    Fill(*RecordOf(Style(holder)));
    ScriptingArrayPtr styles = NewScriptingArray(StandInStyleClass(), int32_t(sizeof(void*)), 3);
    ASSERT_NE(styles, nullptr);
    for (int32_t i = 0; i < 3; ++i)
    {
        SetScriptingArrayElementObject(styles, i, New(StandInStyleClass()));
        // Font sizes 20, 21 and 22 tell the elements apart; index 2 is looked up as 22 below.
        RecordOf(GetScriptingArrayElementObject(styles, i))->fontSize = 20 + i;
    }
    Field<ScriptingArrayPtr>(holder, m_Holder, "styles") = styles;
    const std::string text = Write(holder);

    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
    const nlohmann::ordered_json& style = json["style"];
    EXPECT_EQ(MemberNames(style), (std::vector<std::string>{"m_Name", "m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal",
                                      "m_OnHover", "m_OnActive", "m_OnFocused", "m_Border", "m_Margin", "m_Padding", "m_Overflow",
                                      "m_Font", "m_FontSize", "m_FontStyle", "m_Alignment", "m_WordWrap", "m_RichText",
                                      "m_TextClipping", "m_ImagePosition", "m_ContentOffset", "m_FixedWidth", "m_FixedHeight",
                                      "m_StretchWidth", "m_StretchHeight"}))
        << text;
    EXPECT_EQ(style["m_Name"], "b\xc3\xbctton \"x\"");
    // The last state has index 7: ID 100 + 7 = 107, red 0.125 * 7 = 0.875 and blue 1 - 0.875 =
    // 0.125.
    EXPECT_EQ(style["m_OnFocused"], nlohmann::ordered_json::parse(
                                        R"({"m_Background":{"instanceID":107},"m_TextColor":{"r":0.875,"g":0.5,"b":0.125,"a":0.75}})"));
    EXPECT_EQ(style["m_Overflow"], nlohmann::ordered_json::parse(R"({"m_Left":13,"m_Right":14,"m_Top":15,"m_Bottom":-16})"));
    EXPECT_EQ(style["m_Font"], nlohmann::ordered_json::parse(R"({"instanceID":77})"));
    EXPECT_EQ(style["m_WordWrap"], true);
    EXPECT_EQ(style["m_RichText"], false);
    EXPECT_EQ(style["m_ContentOffset"], nlohmann::ordered_json::parse(R"({"x":1.5,"y":-2.0})"));
    EXPECT_EQ(style["m_FixedWidth"], 10.25);
    EXPECT_EQ(json["styles"].size(), 3u);
    EXPECT_EQ(json["styles"][2]["m_FontSize"], 22);

    // The style field of a new holder is null, so the read has to create the object as well as
    // fill it.
    ScriptingObjectPtr copy = New(m_Holder);
    Read(text, copy);
    ASSERT_NE(Style(copy), nullptr);
    EXPECT_EQ(AfterReads(Style(copy)), 1);
    // Comparing the second text with the first also covers the members that were not looked at
    // singly above, in the array elements too.
    EXPECT_EQ(Write(copy), text);
    ScriptingArrayPtr read = Field<ScriptingArrayPtr>(copy, m_Holder, "styles");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(read), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(AfterReads(GetScriptingArrayElementObject(read, i)), 1) << i;
    // A list of styles is read the same way; an absent member calls nothing.
    Read(R"({"styleList":[{},{"m_Name":"two"}]})", copy);
    EXPECT_EQ(AfterReads(Style(copy)), 1);
}

TEST_F(JsonGUIStyleFields, AReadStartsFromTheDefaultStyleAndANullFieldIsWrittenAsOne)
{
    // A null field is written as a new style of the class, which the field never gets.
    ScriptingObjectPtr holder = New(m_Holder);
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(Write(holder));
    EXPECT_EQ(Style(holder), nullptr);
    EXPECT_EQ(json["style"]["m_Name"], "");
    EXPECT_EQ(json["style"]["m_Font"], nlohmann::ordered_json::parse(R"({"instanceID":0})"));
    // The default text colour is opaque black. The partial colour read further down relies on it.
    EXPECT_EQ(json["style"]["m_Normal"]["m_TextColor"], nlohmann::ordered_json::parse(R"({"r":0.0,"g":0.0,"b":0.0,"a":1.0})"));
    EXPECT_EQ(json["style"]["m_RichText"], true);
    EXPECT_EQ(json["style"]["m_StretchWidth"], true);
    EXPECT_EQ(json["style"]["m_StretchHeight"], false);
    EXPECT_EQ(json["styles"], nlohmann::ordered_json::array());

    // Absent: the null field stays null.
    Read("{}", holder);
    EXPECT_EQ(Style(holder), nullptr);

    // Present: the field's own object takes the text over the default style, so every member the
    // text leaves out is reset.
    ScriptingObjectPtr style = New(StandInStyleClass());
    Fill(*RecordOf(style));
    Style(holder) = style;
    Read(R"({"style":{"m_FontSize":30,"m_Normal":{"m_TextColor":{"r":1},"m_Background":{}},"m_Font":5,)"
         R"("m_WordWrap":"TRUE","m_StretchHeight":2,"m_Hover":{"m_Background":{"instanceID":9}}}})",
        holder);
    // The style is still the same object, so other references to it see the new record too.
    ASSERT_EQ(Style(holder), style);
    const JsonGUIStyle& record = *RecordOf(style);
    EXPECT_EQ(record.fontSize, 30);
    EXPECT_EQ(record.name, core::string(""));
    // The text gives red alone: r is 1, while g, b and a are the default 0, 0 and 1, not the 0.5,
    // 1 and 0.75 that Fill had set.
    EXPECT_EQ(record.states[0].textColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(record.states[0].background.instanceID, 0);
    EXPECT_EQ(record.states[1].background.instanceID, 9);
    // State 1 is the hover state that the text gives ID 9. State 2 is absent from the text and
    // falls from Fill's 102 to 0.
    EXPECT_EQ(record.states[2].background.instanceID, 0);
    // A bare 5 where an object is expected sets nothing: the font ends with neither 5 nor Fill's
    // 77 but with the default 0.
    EXPECT_EQ(record.font.instanceID, 0);
    EXPECT_EQ(record.border.left, 0);
    // Comes from the text "TRUE", so a boolean member also takes a word in capitals.
    EXPECT_TRUE(record.wordWrap);
    EXPECT_TRUE(record.richText);
    EXPECT_TRUE(record.stretchWidth);
    // The number 2 reads as true. The default is false, so the true set by Fill cannot be what is
    // seen here.
    EXPECT_TRUE(record.stretchHeight);
    EXPECT_EQ(record.fixedWidth, 0.0f);
    EXPECT_EQ(AfterReads(style), 1);
}

TEST_F(JsonGUIStyleFields, AnExceptionOfTheAfterReadCallIsLoggedAndTheWalkGoesOn)
{
    ScriptingObjectPtr holder = New(m_Holder);
    ScriptingObjectPtr style = New(StandInStyleClass());
    Field<uint8_t>(style, StandInStyleClass(), "throwAfterRead") = 1;
    Style(holder) = style;
    {
        // The capture spans the read alone, so the count of 1 is not mixed with log lines of the
        // checks that follow.
        LogCapture capture;
        Read(R"({"style":{"m_FontSize":8},"after":9})", holder);
        EXPECT_EQ(capture.CountContaining("the style refuses its record"), 1u);
    }
    // Count and font size together show the order: the record is replaced first, then the call is
    // made and counts itself before it throws.
    EXPECT_EQ(AfterReads(style), 1);
    EXPECT_EQ(RecordOf(style)->fontSize, 8);
    EXPECT_EQ(Field<int32_t>(holder, m_Holder, "after"), 9);
}
