// The serialized fields of the test scripts' every-kind class (FieldKindScripts.cs) through the two
// JSON kinds: written and read back into a fresh object they compare equal and run each callback
// once, the text reads independently as the values the object holds, and the reading rules for
// arrays and fixed-size buffers hold on real managed arrays.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Json/ScriptFields/JsonScriptFields.h"
#include "Runtime/Json/ScriptFields/Tests/JsonScriptTestFixture.h"
#include "Runtime/Json/Transfer/JsonReadTransfer.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// The every-kind class's objects, written and read by the JSON kinds.
class JsonScriptFields : public JsonScriptFixture
{
protected:
    void SetUp() override
    {
        JsonScriptFixture::SetUp();
        m_Class = TestScriptClass("FieldKindScript");
        ASSERT_NE(m_Class, nullptr);
    }

    // Unfilled, the object holds what its constructor set and serves as a fresh target to read
    // into; filled, the script's own Fill has set its values.
    ScriptingObjectPtr NewScript(bool filled)
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr object = NewScriptingObjectConstructed(m_Class, &exception);
        EXPECT_EQ(exception, nullptr);
        if (filled)
        {
            void* arguments[] = {object};
            CallTestScript("FieldKindScript", "Fill", arguments);
        }
        return object;
    }

    std::string CallText(const char* method, ScriptingObjectPtr a, ScriptingObjectPtr b = nullptr)
    {
        // The array has two entries either way; a script method with a single parameter, such as
        // CallbackCounts, takes just the first.
        void* arguments[] = {a, b};
        // The temporary string lives to the end of the return expression, long enough for its text
        // to be copied into the result.
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallTestScript("FieldKindScript", method, arguments))).c_str();
    }

    std::string Write(ScriptingObjectPtr object, bool pretty = false) { return WriteObject(object, m_Class, pretty); }
    void Read(const std::string& text, ScriptingObjectPtr object) { ReadObject(text, object, m_Class); }

    // This and ReadObject take the class separately, so that tests and the derived fixture can
    // convert objects of classes other than m_Class.
    std::string WriteObject(ScriptingObjectPtr object, ScriptingClassPtr klass, bool pretty = false)
    {
        JsonWriteTransfer transfer(kTransferJsonUtility);
        EXPECT_TRUE(WriteScriptFieldsAsJson(transfer, object, klass));
        core::string text;
        transfer.OutputToString(text, pretty);
        return std::string(text.c_str(), text.size());
    }

    void ReadObject(const std::string& text, ScriptingObjectPtr object, ScriptingClassPtr klass)
    {
        // The reader gets a mutable copy here, not the caller's const string. No length is passed,
        // so the terminator has to be added by hand, and the buffer is declared before the
        // transfer so that it is destroyed after it.
        std::vector<char> writable(text.begin(), text.end());
        writable.push_back('\0');
        JsonReadTransfer transfer(writable.data(), kTransferJsonUtility, true);
        // A parse error ends this helper before any field is read; the calling test itself carries
        // on.
        ASSERT_EQ(transfer.GetParseError(), rapidjson::kParseErrorNone) << text;
        EXPECT_TRUE(ReadScriptFieldsFromJson(transfer, object, klass));
    }

    // The text the test scripts compute from the object by reflection (JsonExpectedForms.cs).
    std::string ExpectedText(ScriptingObjectPtr object)
    {
        void* arguments[] = {object};
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallTestScript("JsonExpectedForms", "Of", arguments))).c_str();
    }

    // How many doubles lie between a and b (0: the same value).
    static uint64_t StepsBetween(double a, double b)
    {
        // Maps a double's bits to an integer that grows with the value. Positive doubles already
        // sort that way; negative ones sort backwards and are mirrored at the int64 minimum. The
        // bits of -0.0 are that minimum and become 0, the same as +0.0. The negative value nearest
        // to zero becomes -1 and its positive twin 1, so they lie two steps apart.
        auto ordered = [](double value) {
            int64_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
        };
        const int64_t x = ordered(a);
        const int64_t y = ordered(b);
        // Taken unsigned, larger minus smaller: between values of opposite sign the distance can
        // exceed the int64 range, where a signed subtraction would overflow.
        return x > y ? uint64_t(x) - uint64_t(y) : uint64_t(y) - uint64_t(x);
    }

    // The engine's text read by nlohmann against the expected text: the same members in the same
    // order, integers and texts equal, numbers that either side gives as a float within one step.
    static void ExpectSameMembers(const std::string& text, const std::string& expectedText)
    {
        const nlohmann::ordered_json actual = nlohmann::ordered_json::parse(text);
        const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(expectedText);
        // Runs over the whole document. CompareMembers prints just the first eight differences, so
        // one broken field kind does not flood the log, while the total still decides the result.
        size_t differences = 0;
        CompareMembers(actual, expected, "", differences);
        EXPECT_EQ(differences, 0u) << text << "\nexpected " << expectedText;
    }

    // Walks both documents in step. A node that differs in kind, names or length is reported once
    // and its children are skipped, but its siblings are still compared. The path, such as
    // ".nestedList[2].x", says where in the document a message belongs.
    static void CompareMembers(const nlohmann::ordered_json& actual, const nlohmann::ordered_json& expected, const std::string& path,
        size_t& differences)
    {
        const bool bothNumbers = actual.is_number() && expected.is_number();
        if (bothNumbers && (actual.is_number_float() || expected.is_number_float()))
        {
            // The order of the two conditions matters: the counter rises on a real mismatch alone,
            // and the post-increment lets counts 0 to 7 print. With one step allowed, 1.0 matches
            // the very next double but not the one after it.
            if (StepsBetween(actual.get<double>(), expected.get<double>()) > 1 && differences++ < 8)
                ADD_FAILURE() << path << ": " << actual.dump() << ", expected " << expected.dump();
            return;
        }
        // The parser stores 5 as an unsigned and -5 as a signed integer, which are two types to
        // type(). Pairs of numbers therefore pass here and are judged by value below.
        if (actual.type() != expected.type() && !bothNumbers)
        {
            if (differences++ < 8)
                ADD_FAILURE() << path << ": " << actual.dump() << ", expected " << expected.dump();
            return;
        }
        if (actual.is_object())
        {
            std::vector<std::string> actualNames, expectedNames;
            for (auto it = actual.begin(); it != actual.end(); ++it)
                actualNames.push_back(it.key());
            for (auto it = expected.begin(); it != expected.end(); ++it)
                expectedNames.push_back(it.key());
            // Comparing the name lists checks the order as well as the presence of members. It has
            // to come before the lookups below, as operator[] on a const object must not be given
            // a missing key.
            if (actualNames != expectedNames)
            {
                if (differences++ < 8)
                    ADD_FAILURE() << path << ": members " << actual.dump() << ", expected " << expected.dump();
                return;
            }
            for (const std::string& name : actualNames)
                CompareMembers(actual[name], expected[name], path + "." + name, differences);
        }
        else if (actual.is_array())
        {
            // The loop below indexes both arrays with one i, so unequal sizes have to end the
            // comparison here.
            if (actual.size() != expected.size())
            {
                if (differences++ < 8)
                    ADD_FAILURE() << path << ": " << actual.dump() << ", expected " << expected.dump();
                return;
            }
            for (size_t i = 0; i < actual.size(); ++i)
                CompareMembers(actual[i], expected[i], path + "[" + std::to_string(i) + "]", differences);
        }
        else if (actual != expected && !(bothNumbers && actual.get<double>() == expected.get<double>()))
        {
            if (differences++ < 8)
                ADD_FAILURE() << path << ": " << actual.dump() << ", expected " << expected.dump();
        }
    }


    template<class T>
    T Field(ScriptingObjectPtr object, const char* name)
    {
        ScriptingFieldPtr field = GetScriptingClassFieldByName(m_Class, name);
        EXPECT_NE(field, nullptr) << name;
        // Starts as zero or null, which is what a caller gets for a missing field after the failed
        // check. The value is copied out, so it does not follow later writes to the field.
        T value{};
        if (field != nullptr)
            std::memcpy(&value, reinterpret_cast<const char*>(object) + GetScriptingFieldOffset(field), sizeof(T));
        return value;
    }

    std::vector<int32_t> IntArray(ScriptingObjectPtr object, const char* name)
    {
        ScriptingArrayPtr array = Field<ScriptingArrayPtr>(object, name);
        std::vector<int32_t> values;
        // A null array and an empty one both give an empty vector. Tests that care about the
        // difference look at the field itself as well.
        if (array == nullptr)
            return values;
        const int32_t* elements = static_cast<const int32_t*>(GetScriptingArrayElementPtr(array, 0, 4));
        values.assign(elements, elements + GetScriptingArrayLength(array));
        return values;
    }

    // The four ints of the fixed buffer inside the struct field "buffer".
    std::vector<int32_t> BufferValues(ScriptingObjectPtr object)
    {
        ScriptingClassPtr bufferClass = TestScriptClass("FieldKindBuffer");
        ScriptingFieldPtr values = bufferClass != nullptr ? GetScriptingClassFieldByName(bufferClass, "values") : nullptr;
        ScriptingFieldPtr buffer = GetScriptingClassFieldByName(m_Class, "buffer");
        EXPECT_TRUE(values != nullptr && buffer != nullptr);
        if (values == nullptr || buffer == nullptr)
            return {};
        // Mono reports the offset of a struct's field as if the struct were boxed, counting the
        // object header of two pointers, 16 bytes in a 64-bit process. Embedded in another object
        // the struct has no header, so it is taken off once: with the struct at 200 and its values
        // at 16, the ints start at 200 + 16 - 16 = 200.
        const char* address = reinterpret_cast<const char*>(object) + GetScriptingFieldOffset(buffer)
            + GetScriptingFieldOffset(values) - 16;
        // Four int32 values make up the 16 bytes copied next.
        std::vector<int32_t> result(4);
        std::memcpy(result.data(), address, 16);
        return result;
    }

    ScriptingClassPtr m_Class = nullptr;
};
} // namespace

TEST_F(JsonScriptFields, TheJsonTablesNameTheLoadedClassesInRowOrder)
{
    for (uint8_t kind : {uint8_t(kTransferKindJsonWrite), uint8_t(kTransferKindJsonRead)})
    {
        const BuiltinTypeTransferTable* table = GetBuiltinTypeTransferTable(kind);
        ASSERT_NE(table, nullptr);
        // At least, not exactly: a style row follows kRowDouble while a GUI style class is
        // supplied. The check also covers the loop's highest index, kRowDouble - 1.
        ASSERT_GE(table->entries.size(), size_t(kRowDouble));
        for (int32_t row = kRowInt32; row <= kRowDouble; ++row)
        {
            // Row numbers start at 1 and entries at 0, so row 1 is entry 0.
            const BuiltinTypeTransferEntry& entry = table->entries[size_t(row - 1)];
            EXPECT_EQ(entry.managedClass, GetBuiltinRowClass(BuiltinTypeRow(row))) << row;
            EXPECT_NE(entry.managedClass, nullptr) << row;
            EXPECT_NE(entry.transferField, nullptr) << row;
            EXPECT_NE(entry.transferCollection, nullptr) << row;
        }
        // The loop compares two lookups with each other and would pass if both named the same
        // wrong class. These two rows are therefore checked by class name too.
        EXPECT_STREQ(GetScriptingClassName(table->entries[kRowVector3 - 1].managedClass), "Vector3");
        EXPECT_STREQ(GetScriptingClassName(table->entries[kRowLayerMask - 1].managedClass), "LayerMask");
        // These three stand outside the rows, so the loop above does not reach them.
        EXPECT_NE(table->transferCallbacks, nullptr);
        EXPECT_NE(table->nestedClassEntry.transferField, nullptr);
        EXPECT_NE(table->objectReferenceEntry.transferField, nullptr);
    }
}

TEST_F(JsonScriptFields, EveryFieldKindReadsBackEqualAndRunsEachCallbackOnce)
{
    ScriptingObjectPtr source = NewScript(true);
    const std::string text = Write(source);
    // Left unfilled, so that a field the read skips keeps its constructor value and can show up in
    // Differences.
    ScriptingObjectPtr copy = NewScript(false);
    Read(text, copy);
    EXPECT_EQ(CallText("Differences", source, copy), "") << text;
    // In each pair a write raises the first number and a read the second. The source has to be
    // checked at this point, since the pretty write below runs its callbacks again.
    EXPECT_EQ(CallText("CallbackCounts", source), "1/0 1/0 1/0 1/0");
    EXPECT_EQ(CallText("CallbackCounts", copy), "0/1 0/1 0/1 0/1");
    // The pretty text is the same document.
    EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(Write(source, true)));

    // A call gives back all it took of the labels.
    const JsonLabelLevels before;
    // The levels were taken after the conversions above, so memory that a first conversion sets up
    // and keeps is part of the baseline and does not count as a loss here.
    ScriptingObjectPtr again = NewScript(false);
    Read(Write(source), again);
    JsonLabelLevels().ExpectSameAs(before);
}

TEST_F(JsonScriptFields, SeededRandomObjectsReadBackEqualAndTheTextHoldsTheirValuesMemberByMember)
{
    ScriptingClassPtr extrasClass = TestScriptClass("JsonRandomExtras");
    ASSERT_NE(extrasClass, nullptr);
    // A live object and a destroyed one for the references.
    ScriptingObjectPtr live = CallTestScript("JsonReferenceHolder", "NewTarget", nullptr);
    ScriptingObjectPtr destroyed = CallTestScript("JsonReferenceHolder", "NewTarget", nullptr);
    ASSERT_TRUE(live != nullptr && destroyed != nullptr);
    // Destroys the native object while its managed wrapper lives on, which gives the random fill a
    // reference to something gone.
    DestroyObject(static_cast<Object*>(GetWrapperNativePointer(destroyed)));

    // Fixed seeds make the objects repeatable, and the trace names the seed in a failure message,
    // so a failing case can be run again alone.
    for (int32_t seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ScriptingObjectPtr source = NewScript(false);
        // Arguments of a managed call: an object goes in as its pointer, a value such as the seed
        // by its address.
        void* fill[] = {source, &seed};
        CallTestScript("JsonRandomFill", "Fill", fill);
        const std::string text = Write(source);
        ScriptingObjectPtr copy = NewScript(false);
        Read(text, copy);
        EXPECT_EQ(CallText("Differences", source, copy), "") << text;
        // The compact and pretty texts are one document, which holds what the object holds.
        EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(Write(source, true)));
        // A round trip alone would miss an error made alike in writing and reading. The expected
        // text comes from the source object and not from the JSON code, so it catches that.
        ExpectSameMembers(text, ExpectedText(source));

        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr extras = NewScriptingObjectConstructed(extrasClass, &exception);
        ASSERT_EQ(exception, nullptr);
        // The extras also receive the live and the destroyed target, so the checks below cover
        // references in both states.
        void* fillExtras[] = {extras, &seed, live, destroyed};
        CallTestScript("JsonRandomExtras", "Fill", fillExtras);
        const std::string extrasText = WriteObject(extras, extrasClass);
        ScriptingObjectPtr extrasCopy = NewScriptingObjectConstructed(extrasClass, &exception);
        ReadObject(extrasText, extrasCopy, extrasClass);
        void* compared[] = {extras, extrasCopy};
        EXPECT_EQ(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallTestScript("JsonRandomExtras", "Differences", compared)))
                      .c_str(),
            std::string()) << extrasText;
        EXPECT_EQ(nlohmann::json::parse(extrasText), nlohmann::json::parse(WriteObject(extras, extrasClass, true)));
        ExpectSameMembers(extrasText, ExpectedText(extras));
    }
    // The other target was destroyed before the loop, so the live one is what remains to be
    // destroyed.
    DestroyObject(static_cast<Object*>(GetWrapperNativePointer(live)));
}

namespace
{
// Allocation calls under any label but "TempAlloc" made on the counting thread.
thread_local bool t_CountingAllocations = false;
// Thread-local like the flag: hook calls on other threads neither add to this counter nor race
// with it.
thread_local uint64_t t_AllocationsOutsideTemp = 0;

// Counts calls and ignores the size, since the test compares how many blocks are made and not how
// large they are.
void CountAllocationOutsideTemp(size_t, MemLabelIdentifier label)
{
    if (t_CountingAllocations && label != kMemTempAlloc)
        ++t_AllocationsOutsideTemp;
}
} // namespace

TEST_F(JsonScriptFields, ConversionsAllocateOutsideTempAllocAlikeForSmallAndLargeGraphs)
{
    ScriptingClassPtr graphClass = TestScriptClass("JsonBenchGraph");
    ASSERT_NE(graphClass, nullptr);
    // Counted for a write and a read of one graph; the first conversion of the class warms up.
    auto allocationsOf = [&](int32_t records) {
        void* arguments[] = {&records};
        ScriptingObjectPtr graph = CallTestScript("JsonBenchGraph", "Make", arguments);
        const std::string text = WriteObject(graph, graphClass);
        ReadObject(text, graph, graphClass);
        // Zeroed after the warm-up. The hook is installed before the flag goes up and removed
        // after it is cleared, so counting covers the block in between and nothing else.
        t_AllocationsOutsideTemp = 0;
        SetAllocationCountHook(&CountAllocationOutsideTemp);
        t_CountingAllocations = true;
        {
            // The inner block destroys the transfers while counting is still on, so whatever they
            // allocate on the way out is included.
            JsonWriteTransfer transfer(kTransferJsonUtility);
            WriteScriptFieldsAsJson(transfer, graph, graphClass);
            // Takes the temporary label explicitly. Under another label the growth of the text
            // itself would be counted, and the text gets longer with the graph.
            core::string out(kMemTempAlloc);
            transfer.OutputToString(out, false);
            JsonReadTransfer reader(out.c_str(), kTransferJsonUtility);
            // Reads back into the graph the text came from, whose arrays already have the lengths
            // in the text.
            ReadScriptFieldsFromJson(reader, graph, graphClass);
        }
        t_CountingAllocations = false;
        SetAllocationCountHook(nullptr);
        return t_AllocationsOutsideTemp;
    };
    // Both calls do their own warm-up, so the smaller graph, converted first, is not charged with
    // blocks that are made once.
    const uint64_t small = allocationsOf(20);
    const uint64_t large = allocationsOf(400);
    // Texts, nested objects and arrays take temporary memory alone: twenty times the graph makes
    // no more blocks elsewhere (the command lists and the transfers' stacks).
    EXPECT_EQ(large, small);
}

TEST_F(JsonScriptFields, TheTextHoldsTheObjectsValuesInTheirForms)
{
    ScriptingObjectPtr source = NewScript(true);
    // Members are looked up by name here, so the plain json type with its sorted keys will do.
    // Member order is the business of ExpectSameMembers.
    const nlohmann::json json = nlohmann::json::parse(Write(source));
    // Where the expected value is read from the object's memory, the check follows Fill if its
    // numbers change. The literals, such as the string below, are tied to what Fill sets.
    EXPECT_EQ(json["int32Field"], Field<int32_t>(source, "int32Field"));
    EXPECT_EQ(json["booleanField"], true);
    // The float is widened before comparing, so the text must parse to the widened value: for 0.1f
    // that is 0.10000000149011612 and not 0.1.
    EXPECT_EQ(json["singleField"], double(Field<float>(source, "singleField")));
    EXPECT_EQ(json["stringField"], "h\xc3\xa9llo, field");
    EXPECT_EQ(json["int64Field"], Field<int64_t>(source, "int64Field"));
    EXPECT_EQ(json["uInt64Field"], Field<uint64_t>(source, "uInt64Field"));
    // A char is written as the number of its UTF-16 code unit and not as text: 'A' would appear as
    // 65.
    EXPECT_EQ(json["charField"], Field<uint16_t>(source, "charField"));
    // An enum is a number too. It is read from the object as one byte, so the check needs the
    // enum's underlying type to stay that size.
    EXPECT_EQ(json["enumField"], Field<uint8_t>(source, "enumField"));
    // The version is a JSON string; a comparison with the number 2 would fail.
    EXPECT_EQ(json["layerMaskField"]["serializedVersion"], "2");
    EXPECT_EQ(json["layerMaskField"]["m_Bits"], Field<uint32_t>(source, "layerMaskField"));
    EXPECT_EQ(json["rectField"]["serializedVersion"], "2");
    float matrix[16];
    {
        ScriptingFieldPtr field = GetScriptingClassFieldByName(m_Class, "matrixField");
        ASSERT_NE(field, nullptr);
        std::memcpy(matrix, reinterpret_cast<const char*>(source) + GetScriptingFieldOffset(field), sizeof(matrix));
    }
    // "eRC" is the element of row R and column C, stored at C * 4 + R.
    EXPECT_EQ(json["matrixField"]["e01"], double(matrix[4]));
    // Row 1, column 0 gives 0 * 4 + 1 = 1, while e01 above gives 1 * 4 + 0 = 4. Checking both
    // catches a transposed matrix, which would swap them.
    EXPECT_EQ(json["matrixField"]["e10"], double(matrix[1]));
    EXPECT_EQ(json["int32Array"].size(), IntArray(source, "int32Array").size());
    EXPECT_EQ(json["emptyArray"], nlohmann::json::array());
    // The length of a buffer is fixed by its declaration, so these sizes do not depend on the
    // values Fill chose.
    EXPECT_EQ(json["buffer"]["values"].size(), 4u);
    EXPECT_EQ(json["buffer"]["bytes"].size(), 3u);
    EXPECT_TRUE(json["nested"].is_object());
    EXPECT_TRUE(json["nestedList"].is_array());
    EXPECT_FALSE(json.contains("nonSerializedField"));
    EXPECT_FALSE(json.contains("staticField"));
}

TEST_F(JsonScriptFields, ArrayFieldsFollowTheReadRules)
{
    ScriptingObjectPtr object = NewScript(true);
    // Kept for comparing identity later: IntArray sees values alone and cannot tell a reused array
    // from a new one with the same content.
    ScriptingArrayPtr held = Field<ScriptingArrayPtr>(object, "int32Array");
    ASSERT_NE(held, nullptr);
    const size_t length = IntArray(object, "int32Array").size();

    // An array of the same length is overwritten in place; another length gets a new array.
    std::string same = "{\"int32Array\":[";
    // Gives 40, 41, 42 and so on, one number for each element the array already has.
    for (size_t i = 0; i < length; ++i)
        same += (i != 0 ? "," : "") + std::to_string(i + 40);
    same += "]}";
    Read(same, object);
    EXPECT_EQ(Field<ScriptingArrayPtr>(object, "int32Array"), held);
    EXPECT_EQ(IntArray(object, "int32Array")[0], 40);
    Read(R"({"int32Array":[1,2]})", object);
    EXPECT_EQ(IntArray(object, "int32Array"), (std::vector<int32_t>{1, 2}));
    // Holds as long as Fill gives the array a length other than 2; with just two elements it would
    // be reused here as well.
    EXPECT_NE(Field<ScriptingArrayPtr>(object, "int32Array"), held);

    // Absent keeps the array; null and another kind leave an empty one (the other kind reported).
    Read(R"({})", object);
    EXPECT_EQ(IntArray(object, "int32Array"), (std::vector<int32_t>{1, 2}));
    Read(R"({"int32Array":null})", object);
    // Needed beside the next check, because IntArray returns an empty vector for a null array too.
    ASSERT_NE(Field<ScriptingArrayPtr>(object, "int32Array"), nullptr);
    EXPECT_TRUE(IntArray(object, "int32Array").empty());
    // Puts an element back, so that the empty array seen afterwards is the work of the read that
    // follows.
    Read(R"({"int32Array":[5]})", object);
    {
        LogCapture capture;
        Read(R"({"int32Array":"abc"})", object);
        EXPECT_EQ(capture.CountContaining("Unexpected node type."), 1u);
    }
    ASSERT_NE(Field<ScriptingArrayPtr>(object, "int32Array"), nullptr);
    EXPECT_TRUE(IntArray(object, "int32Array").empty());

    // Booleans take JSON booleans, numbers and numeric text.
    Read(R"({"booleanArray":[true,false,2,"1"]})", object);
    ScriptingArrayPtr booleans = Field<ScriptingArrayPtr>(object, "booleanArray");
    ASSERT_NE(booleans, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(booleans), 4);
    const uint8_t* bytes = static_cast<const uint8_t*>(GetScriptingArrayElementPtr(booleans, 0, 1));
    // The number 2 is stored as the byte 2 and not reduced to 1, while the text "1" becomes 1.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 0, 2, 1}));
}

TEST_F(JsonScriptFields, FixedBuffersTakeTheFirstElementsThatFit)
{
    ScriptingObjectPtr object = NewScript(false);
    // Puts 9 in all four places, so a place that the next read failed to write would stand out.
    Read(R"({"buffer":{"values":[9,9,9,9]}})", object);
    EXPECT_EQ(BufferValues(object), (std::vector<int32_t>{9, 9, 9, 9}));
    Read(R"({"buffer":{"values":[1,2,3,4,5,6]}})", object);
    // The 5 and the 6 have no place in a buffer of four and are dropped.
    EXPECT_EQ(BufferValues(object), (std::vector<int32_t>{1, 2, 3, 4}));
    Read(R"({"buffer":{"values":[7]}})", object);
    // One element replaces the first place, and 2, 3 and 4 stay from the read before. An array
    // field would have become one element long instead.
    EXPECT_EQ(BufferValues(object), (std::vector<int32_t>{7, 2, 3, 4}));
    Read(R"({"buffer":{"values":null}})", object);
    // Null changes nothing here, whereas it empties an array field. The expected values carry over
    // from read to read, so the order of these steps matters.
    EXPECT_EQ(BufferValues(object), (std::vector<int32_t>{7, 2, 3, 4}));
}

namespace
{
// A holder of references (JsonFieldScripts.cs) and script assets for it to refer to, destroyed at
// the end of each test.
class JsonScriptReferences : public JsonScriptFields
{
protected:
    void SetUp() override
    {
        JsonScriptFields::SetUp();
        m_Holder = TestScriptClass("JsonReferenceHolder");
        ASSERT_NE(m_Holder, nullptr);
    }

    void TearDown() override
    {
        // Runs before the base TearDown, while the managed side is still set up. A null entry is
        // an asset that could not be made or one that a test has destroyed itself.
        for (Object* asset : m_Assets)
        {
            if (asset != nullptr)
                DestroyObject(asset);
        }
        JsonScriptFields::TearDown();
    }

    // Makes an asset by the named script method and hands its native object to the fixture for
    // destruction. A failed creation is recorded as null, so an asset's index in m_Assets is its
    // place in the order of creation. A test that destroys an asset has to null its entry, or
    // TearDown would destroy it a second time.
    ScriptingObjectPtr NewAsset(const char* maker)
    {
        ScriptingObjectPtr asset = CallTestScript("JsonReferenceHolder", maker, nullptr);
        EXPECT_NE(asset, nullptr);
        m_Assets.push_back(asset != nullptr ? static_cast<Object*>(GetWrapperNativePointer(asset)) : nullptr);
        return asset;
    }

    ScriptingObjectPtr NewHolder()
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr holder = NewScriptingObjectConstructed(m_Holder, &exception);
        EXPECT_EQ(exception, nullptr);
        return holder;
    }

    // Gives the address of a reference field inside the holder, to store into or to read through.
    // It serves array fields as well, whose reference the caller then casts.
    ScriptingObjectPtr* Slot(ScriptingObjectPtr holder, const char* name)
    {
        ScriptingFieldPtr field = GetScriptingClassFieldByName(m_Holder, name);
        EXPECT_NE(field, nullptr) << name;
        return reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<char*>(holder) + GetScriptingFieldOffset(field));
    }

    std::string WriteHolder(ScriptingObjectPtr holder) { return WriteObject(holder, m_Holder); }
    void ReadHolder(const std::string& text, ScriptingObjectPtr holder) { ReadObject(text, holder, m_Holder); }

    ScriptingClassPtr m_Holder = nullptr;
    std::vector<Object*> m_Assets;
};
} // namespace

TEST_F(JsonScriptReferences, ALiveObjectIsWrittenAsItsInstanceIDAndReadBackToTheSameWrapper)
{
    ScriptingObjectPtr target = NewAsset("NewTarget");
    ASSERT_NE(target, nullptr);
    const int32_t instanceID = GetInstanceIDOfWrapper(target);
    // In the text an ID of 0 stands for no object, as the array case below shows, so a target with
    // that ID could not be told from an empty reference.
    ASSERT_NE(instanceID, 0);
    ScriptingObjectPtr holder = NewHolder();
    StoreScriptReference(Slot(holder, "target"), target);
    StoreScriptReference(Slot(holder, "anyAsset"), target);
    const std::string text = WriteHolder(holder);
    const nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_EQ(json["target"], (nlohmann::json{{"m_FileID", instanceID}, {"m_PathID", 0}})) << text;
    EXPECT_EQ(json["anyAsset"]["m_FileID"], instanceID);
    EXPECT_EQ(json["targets"], nlohmann::json::array());

    ScriptingObjectPtr copy = NewHolder();
    ReadHolder(text, copy);
    // Compares pointers: the read finds the existing wrapper by its ID and does not make a second
    // managed object for it.
    EXPECT_EQ(*Slot(copy, "target"), target);
    EXPECT_EQ(*Slot(copy, "anyAsset"), target);

    // Arrays and lists of references, an empty reference among them.
    const std::string id = std::to_string(instanceID);
    // Neither the zero ID nor the null shortens the array: three entries in the text give length
    // 3, with null at 1 and 2. The references also resolve without an m_PathID.
    ReadHolder("{\"targets\":[{\"m_FileID\":" + id + "},{\"m_FileID\":0},null],\"targetList\":[{\"m_FileID\":" + id + "}]}", copy);
    ScriptingArrayPtr targets = reinterpret_cast<ScriptingArrayPtr>(*Slot(copy, "targets"));
    ASSERT_NE(targets, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(targets), 3);
    EXPECT_EQ(GetScriptingArrayElementObject(targets, 0), target);
    EXPECT_EQ(GetScriptingArrayElementObject(targets, 1), nullptr);
    EXPECT_EQ(GetScriptingArrayElementObject(targets, 2), nullptr);
    const std::string again = WriteHolder(copy);
    // The extra pair of braces makes this an array holding one object; with two pairs, as in the
    // check of the single target above, it would be the object itself.
    EXPECT_EQ(nlohmann::json::parse(again)["targetList"], (nlohmann::json{{{"m_FileID", instanceID}, {"m_PathID", 0}}})) << again;
}

TEST_F(JsonScriptReferences, DestroyedUnknownAndWrongClassObjectsReadAsNull)
{
    ScriptingObjectPtr target = NewAsset("NewTarget");
    ScriptingObjectPtr other = NewAsset("NewOther");
    ASSERT_TRUE(target != nullptr && other != nullptr);
    // Both IDs are taken while the objects are alive, so the wrapper need not be asked once its
    // native object is gone.
    const int32_t otherID = GetInstanceIDOfWrapper(other);
    const int32_t destroyedID = GetInstanceIDOfWrapper(target);
    // The target came from the first NewAsset call, so it is entry 0. The entry is nulled right
    // after, so that TearDown passes over it.
    DestroyObject(m_Assets[0]);
    m_Assets[0] = nullptr;

    // Pairs a text with whether the reference held before the read is still there after it.
    struct Case
    {
        std::string json;
        bool keepsPrevious;
    };
    // Naming the field is enough to overwrite it, with null where the text leads to no fitting
    // object. The last text does not name it, so the old reference stays.
    const Case cases[] = {
        // An object of another class than the field's.
        {"{\"target\":{\"m_FileID\":" + std::to_string(otherID) + ",\"m_PathID\":0}}", false},
        {"{\"target\":{\"m_FileID\":" + std::to_string(destroyedID) + "}}", false},
        // An ID no object has, of either sign.
        {"{\"target\":{\"m_FileID\":987654321}}", false},
        {"{\"target\":{\"m_FileID\":-987654321}}", false},
        {"{\"target\":{\"m_PathID\":5}}", false},
        {"{\"target\":17}", false},
        {"{\"target\":\"abc\"}", false},
        {"{}", true},
    };
    for (const Case& c : cases)
    {
        ScriptingObjectPtr holder = NewHolder();
        // A new holder for each case starts with a reference in place, so a null afterwards is the
        // work of the read. In the first case the text names the very object already held and the
        // field still ends up null, because the object's class does not fit the field.
        StoreScriptReference(Slot(holder, "target"), other);
        ReadHolder(c.json, holder);
        EXPECT_EQ(*Slot(holder, "target"), c.keepsPrevious ? other : nullptr) << c.json;
    }
    // The field of the base class takes the other class.
    ScriptingObjectPtr holder = NewHolder();
    ReadHolder("{\"anyAsset\":{\"m_FileID\":" + std::to_string(otherID) + "}}", holder);
    // This is the ID that the target field refused, so the refusal came from that field's class
    // and not from the ID.
    EXPECT_EQ(*Slot(holder, "anyAsset"), other);
}
