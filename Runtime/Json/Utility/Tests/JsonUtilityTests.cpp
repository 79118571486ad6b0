// The script API through the test scripts (JsonUtilityScripts.cs): each case runs one call in a
// script and answers its outcome, compared here with the exact texts; and the module's entries put
// the JSON tables' build after every assembly load, so a class that a later load adds converts.
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Json/ScriptFields/JsonScriptFields.h"
#include "Runtime/Json/ScriptFields/Tests/JsonScriptTestFixture.h"
#include "Runtime/Json/Utility/Bindings/JsonUtilityBindings.h"
#include "Runtime/Json/Utility/JsonSerializeModule.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Runs named cases inside a managed test script and compares the string each one answers with an
// expected text; a raised exception arrives as text too, its type name followed by its message.
// The fixture adds the internal calls to its base's set-up, and Call carries one string in and one
// string out. The last two tests look at the built-in type transfer tables instead, filled through
// the assembliesLoaded callbacks. They initialize the module themselves and clean it up again,
// because its entry sits in a shared registry.
class JsonUtilityCalls : public JsonScriptFixture
{
protected:
    void SetUp() override
    {
        JsonScriptFixture::SetUp();
        RegisterJsonUtilityBindings();
    }

    // Serves only script methods that take one string and return a string: the result comes back
    // as a plain object pointer and is cast without a check.
    std::string Call(const char* method, const std::string& argument)
    {
        // A managed string is a reference type, so the slot holds the object pointer itself, not
        // the address of a variable.
        void* arguments[] = {ScriptingStringFromUTF8(argument.c_str())};
        ScriptingObjectPtr result = CallTestScript("JsonUtilityCases", method, arguments);
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str();
    }
};
} // namespace

TEST_F(JsonUtilityCalls, EachCallChecksItsArgumentsWithTheExactTexts)
{
    struct Case
    {
        const char* name;
        const char* outcome;
    };
    // Reading an empty object answers "1 0.5", the values that "ToJson plain" writes, so a field
    // absent from the text keeps what the constructor gave it.
    const Case cases[] = {
        {"ToJson null", "empty"},
        {"ToJson plain", "{\"a\":1,\"b\":0.5}"},
        {"ToJson plain pretty", "{\n    \"a\": 1,\n    \"b\": 0.5\n}"},
        {"ToJson struct", "{\"x\":1,\"y\":-2}"},
        {"ToJson no fields", "{}"},
        {"ToJson engine object", "ArgumentException JsonUtility.ToJson does not support engine types."},
        {"ToJson script asset", "{\"a\":3}"},
        {"FromJson empty, null type", "null"},
        {"FromJson null", "null"},
        {"FromJson null type", "ArgumentNullException type"},
        {"FromJson abstract", "ArgumentException Cannot deserialize JSON to new instances of type 'JsonAbstract.'"},
        {"FromJson engine class", "ArgumentException Cannot deserialize JSON to new instances of type 'GameObject.'"},
        {"FromJson script asset", "ArgumentException Cannot deserialize JSON to new instances of type 'JsonAsset.'"},
        {"FromJson array", "ArgumentException JSON must represent an object type."},
        {"FromJson number", "ArgumentException JSON must represent an object type."},
        {"FromJson empty object", "1 0.5"},
        {"FromJson some fields", "1 2.5"},
        {"FromJson struct", "0 7"},
        {"FromJson throwing constructor", "8"},
        {"FromJsonOverwrite null object", "ArgumentNullException objectToOverwrite"},
        {"FromJsonOverwrite empty", "done"},
        {"FromJsonOverwrite engine object",
            "ArgumentException Engine types cannot be overwritten from JSON outside of the Editor."},
        {"FromJsonOverwrite some fields", "4 1.5"},
        {"FromJsonOverwrite bad text keeps the object",
            "ArgumentException JSON parse error: Missing a name for object member. / 4 0.5"},
        {"FromJsonOverwrite script asset", "11"},
        // Before the write once, after each read once, each after its fields.
        {"callbacks", "{\"value\":4} before(4) after(7) after(9)"},
    };
    for (const Case& c : cases)
    {
        LogCapture capture;
        EXPECT_EQ(Call("Run", c.name), c.outcome) << c.name;
    }
    // The calls that raise give back what they took, as the others do.
    const JsonLabelLevels before;
    // The first loop has already run each case once, so what a first call sets up for good is in
    // place before the levels are taken, and only what a repeated call keeps can show.
    for (const Case& c : cases)
        Call("Run", c.name);
    JsonLabelLevels().ExpectSameAs(before);
}

TEST_F(JsonUtilityCalls, TextThatDoesNotParseNamesItsParseError)
{
    // The text leaves out the prefix that the parse errors share; the loop below adds it.
    struct Case
    {
        const char* json;
        const char* text;
    };
    // The reader cannot meet an invalid encoding (it does not validate), a handler's refusal (its
    // document never refuses) or the unspecific error (the iterative parse only): codes 12, 16, 17.
    const Case cases[] = {
        {"   ", "The document is empty."},
        {"{} x", "The document root must not follow by other values."},
        {"nul", "Invalid value."},
        {"{", "Missing a name for object member."},
        {"{\"a\"}", "Missing a colon after a name of object member."},
        {"{\"a\":1 \"b\":2}", "Missing a comma or '}' after an object member."},
        {"{\"a\":[1 2]}", "Missing a comma or ']' after an array element."},
        {"{\"a\":\"\\u00G0\"}", "Incorrect hex digit after \\u escape in string."},
        {"{\"a\":\"\\uD800x\"}", "The surrogate pair in string is invalid."},
        {"{\"a\":\"\\q\"}", "Invalid escape character in string."},
        {"{\"a\":\"abc", "Missing a closing quotation mark in string."},
        {"{\"a\":1e400}", "Number too big to be stored in double."},
        {"{\"a\":1.}", "Miss fraction part in number."},
        {"{\"a\":1e}", "Miss exponent in number."},
    };
    // For "nul" the whole expected answer is "ArgumentException JSON parse error: Invalid value."
    for (const Case& c : cases)
        EXPECT_EQ(Call("FromJsonText", c.json), std::string("ArgumentException JSON parse error: ") + c.text) << c.json;
    // The same script method answers with the class name when the text parses, which shows that
    // the refusals above come from the texts and not from the method.
    EXPECT_EQ(Call("FromJsonText", "{\"a\":2}"), "JsonPlain");
}

TEST_F(JsonUtilityCalls, AWideEnumFieldIsRefusedWithItsClassAndField)
{
    LogCapture capture;
    // The refused field is left out of the text while its neighbour is still written; the call
    // itself does not raise.
    EXPECT_EQ(Call("Run", "wide enum"), "{\"before\":2}");
    EXPECT_EQ(capture.CountContaining("Unsupported enum type 'QueltTests.JsonWideEnum' used for field 'wide' in class 'JsonWideEnumHolder'"),
        1u);
}

TEST_F(JsonUtilityCalls, TheModulePutsTheTablesBuildAfterEveryAssemblyLoad)
{
    // Starting without tables makes the non-null checks below prove that the callback built them.
    ClearBuiltinTypeTransferTables();
    ASSERT_EQ(GetBuiltinTypeTransferTable(kTransferKindJsonRead), nullptr);
    InitializeJsonSerializeModule();
    EXPECT_TRUE(GetCallbackRegistry().assembliesLoaded.Contains(&BuildJsonBuiltinTypeTransferTables));
    // Runs the registered callbacks directly; no assembly is loaded in this test.
    GetCallbackRegistry().assembliesLoaded.Invoke();
    EXPECT_NE(GetBuiltinTypeTransferTable(kTransferKindJsonRead), nullptr);
    EXPECT_NE(GetBuiltinTypeTransferTable(kTransferKindJsonWrite), nullptr);
    CleanupJsonSerializeModule();
    // An entry left behind would run again at the next assembly load in the same process.
    EXPECT_FALSE(GetCallbackRegistry().assembliesLoaded.Contains(&BuildJsonBuiltinTypeTransferTables));
}

TEST_F(JsonUtilityCalls, AClassThatASecondLoadAddsConvertsThroughTheTablesBuiltAfterIt)
{
    const std::string reloadScripts = "QueltJsonReloadScripts.dll";
    const std::string managed = m_Scratch.Path() + "/Game_Data/Managed/";
    // Both the assembly and its .mdb file are linked into the game's managed folder, since the
    // load below names the assembly without a path. The call to symlink fails if the name already
    // exists there.
    for (const std::string& file : {reloadScripts, reloadScripts + ".mdb"})
        ASSERT_EQ(symlink((TestProgramPath("ManagedRuntime") + "/Managed/" + file).c_str(), (managed + file).c_str()), 0) << file;

    // The load clears every table; only the module's entry on the after-load list builds the JSON
    // pair again.
    InitializeJsonSerializeModule();
    {
        LogCapture capture;
        // The order matters: the added assembly comes second, and the image lookup below counts on
        // that.
        LoadGameAssemblies({kJsonTestScriptsAssembly, reloadScripts.c_str()});
    }
    // The entry has done its work during the load. The tables are checked after this clean-up, so
    // they must outlive it.
    CleanupJsonSerializeModule();
    for (uint8_t kind : {uint8_t(kTransferKindJsonWrite), uint8_t(kTransferKindJsonRead)})
    {
        const BuiltinTypeTransferTable* table = GetBuiltinTypeTransferTable(kind);
        ASSERT_NE(table, nullptr) << int(kind);
        // Row numbers start at 1, so row n is entries[n - 1], and a size of kRowDouble is enough
        // to hold the row of that number.
        ASSERT_GE(table->entries.size(), size_t(kRowDouble));
        // Comparing with the classes known now shows that the rows were filled from the current
        // load, not merely that a table exists.
        EXPECT_EQ(table->entries[kRowVector3 - 1].managedClass, GetBuiltinRowClass(kRowVector3));
        EXPECT_EQ(table->entries[kRowString - 1].managedClass, GetBuiltinRowClass(kRowString));
    }

    ScriptingImagePtr image = m_Manager.Get().GetAssemblyImage(MonoManager::kFirstGameAssemblyIndex + 1);
    ASSERT_NE(image, nullptr);
    ScriptingClassPtr added = GetScriptingClassFromName(image, "QueltReloadTests", "JsonReloadAdded");
    ASSERT_NE(added, nullptr);
    // The method takes no parameters and is invoked with a null instance, as a static method is.
    ScriptingMethodPtr roundTrip = FindScriptingMethod(added, "RoundTrip", 0);
    ASSERT_NE(roundTrip, nullptr);
    ScriptingObjectPtr thrown = nullptr;
    ScriptingObjectPtr result = InvokeScriptingMethod(roundTrip, nullptr, nullptr, &thrown);
    ASSERT_EQ(thrown, nullptr);
    const std::string outcome = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str();
    // The outcome is three parts split by newlines: the JSON text, a description of the source
    // object and one of the object read back. Without a newline, first is npos, first + 1 wraps to
    // 0 and the second search fails as well, so one assertion covers both.
    const size_t first = outcome.find('\n');
    const size_t second = outcome.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos) << outcome;
    const std::string text = outcome.substr(0, first);
    const std::string source = outcome.substr(first + 1, second - first - 1);
    // Pinning the source to a literal keeps two equally empty descriptions from passing the
    // comparison that follows.
    EXPECT_EQ(source, "-7 0.1 1.5,-2,3 1,2,3,4 [first,second] in [4,5]");
    EXPECT_EQ(outcome.substr(second + 1), source) << text;
    // A separate parser reads the text, so an error shared by the writer and the reader under test
    // would still show.
    const nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_EQ(json["count"], -7);
    EXPECT_EQ(json["names"], nlohmann::json::array({"first", "second"}));
    EXPECT_EQ(json["inner"]["numbers"], nlohmann::json::array({4, 5}));
}
