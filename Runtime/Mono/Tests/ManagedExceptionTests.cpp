// Exceptions raised by internal calls into their script callers, and script exceptions turned
// into one log entry with the script's file and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
// The file and line of a script frame are read once the file system exists, as in the player.
class ManagedExceptionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here ends SetUp before the file system is made; GoogleTest then skips
        // the test body but still runs TearDown.
        ASSERT_TRUE(EnsureTestManagedRuntime());
        m_FileSystem.Make();
    }
    void TearDown() override
    {
        m_FileSystem.Release();
    }

    TestFileSystem m_FileSystem;

    // Managed calls hand back plain object pointers, so the cast to a string is unchecked: the
    // caller must pass a managed string.
    static std::string Text(ScriptingObjectPtr string)
    {
        const core::string text = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string));
        return std::string(text.c_str(), text.size());
    }

    // The message of an exception object, through System.Exception.Message.
    static std::string MessageOf(ScriptingObjectPtr exception)
    {
        const ManagedRuntimeApi& api = GetManagedRuntimeApi();
        // The getter is taken from System.Exception itself, and mono_runtime_invoke does no
        // virtual dispatch, so an override of Message in a derived class is not what runs here.
        MonoProperty* property = api.mono_class_get_property_from_name(api.mono_get_exception_class(), "Message");
        // Given a place to store it, the invoke returns an exception of the getter here instead of
        // letting it escape. The value is not examined.
        ScriptingObjectPtr thrown = nullptr;
        return Text(api.mono_runtime_invoke(api.mono_property_get_get_method(property), exception, nullptr, &thrown));
    }
};
} // namespace

TEST_F(ManagedExceptionTest, AnArgumentExceptionRaisedByAnInternalCallIsCaughtByTheScript)
{
    // A reference argument goes into the array as the object pointer itself, not as the address of
    // a variable that holds it.
    void* arguments[] = {ScriptingStringFromUTF8("the angle is not finite")};
    EXPECT_EQ(Text(CallTestScript("Scenarios", "CatchArgumentFromNative", arguments)), "caught: the angle is not finite");
    // The internal call runs again after a raise: nothing of the first call is left locked.
    EXPECT_EQ(Text(CallTestScript("Scenarios", "CatchArgumentFromNative", arguments)), "caught: the angle is not finite");
}

TEST_F(ManagedExceptionTest, ANullCheckRaisesOnlyForNullWithTheMessageNull)
{
    void* nullArgument[] = {nullptr};
    // A null argument must reach the script as an exception whose message is the text "(null)";
    // with an object the internal call comes back normally and the script answers "returned".
    EXPECT_EQ(Text(CallTestScript("Scenarios", "CatchNullFromNative", nullArgument)), "caught: (null)");
    void* objectArgument[] = {ScriptingStringFromUTF8("present")};
    EXPECT_EQ(Text(CallTestScript("Scenarios", "CatchNullFromNative", objectArgument)), "returned");
}

TEST_F(ManagedExceptionTest, CreatedExceptionsCarryTheirClassAndCutMessages)
{
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    struct Case
    {
        ScriptingExceptionPtr exception;
        const char* className;
        std::string message;
    };
    // Longer than a created message can be: of these 6000 characters the last row expects the
    // first 5119, so 881 are cut off and the exception is still created.
    const std::string longText(6000, 'x');
    const Case cases[] = {
        {CreateArgumentException("bad %d", 7), "ArgumentException", "bad 7"},
        {CreateInvalidOperationException("not now"), "InvalidOperationException", "not now"},
        {CreateNullReferenceException("gone"), "NullReferenceException", "gone"},
        {CreateIndexOutOfRangeException("index %d", -1), "IndexOutOfRangeException", "index -1"},
        {CreateArgumentException("%s", longText.c_str()), "ArgumentException", std::string(5119, 'x')},
    };
    for (const Case& row : cases)
    {
        ASSERT_NE(row.exception, nullptr) << row.className;
        ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(row.exception);
        EXPECT_STREQ(api.mono_class_get_name(api.mono_object_get_class(object)), row.className);
        EXPECT_EQ(MessageOf(object), row.message) << row.className;
    }
    // The argument here is the name of a parameter, not a message, so this exception stands
    // outside the table and is read through ParamName.
    ScriptingObjectPtr argumentNull = reinterpret_cast<ScriptingObjectPtr>(CreateArgumentNullException("texture"));
    EXPECT_STREQ(api.mono_class_get_name(api.mono_object_get_class(argumentNull)), "ArgumentNullException");
    const ManagedRuntimeApi& runtime = GetManagedRuntimeApi();
    // ArgumentException declares ParamName; the lookup starts at the derived ArgumentNullException
    // and finds the property in its base class.
    MonoProperty* parameterName = runtime.mono_class_get_property_from_name(
        runtime.mono_object_get_class(argumentNull), "ParamName");
    ScriptingObjectPtr thrown = nullptr;
    EXPECT_EQ(Text(runtime.mono_runtime_invoke(runtime.mono_property_get_get_method(parameterName), argumentNull, nullptr, &thrown)),
        "texture");
}

// The search works on text alone, so this is a plain TEST without the runtime or the file system
// of the fixture.
TEST(ManagedStackTraceLocation, IsTakenFromTheFirstFrameWithASourceFile)
{
    struct Case
    {
        const char* trace;
        bool found;
        const char* file;
        int32_t line;
    };
    const Case cases[] = {
        {"Foo:Update () (at Assets\\Scripts\\Foo.cs:42)\n", true, "Assets/Scripts/Foo.cs", 42},
        {"A:B ()\nFoo:Update () (at Assets/Foo.cs:7)\nBar:Run () (at Assets/Bar.cs:9)\n", true, "Assets/Foo.cs", 7},
        {"Foo:Update () (at C:\\x\\y.cs:7)\n", true, "C", 0},
        {"Foo:Update ()\n", false, "", 0},
        {"(at ", false, "", 0},
        {"Foo (at Assets/NoColon.cs)", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& row : cases)
    {
        core::string file("unchanged");
        // No row expects -5, so a found location has to write the line even when it is 0. After a
        // miss neither output is checked.
        int32_t line = -5;
        EXPECT_EQ(FindManagedStackTraceLocation(core::string(row.trace), file, line), row.found) << row.trace;
        if (row.found)
        {
            EXPECT_EQ(file, core::string(row.file)) << row.trace;
            EXPECT_EQ(line, row.line) << row.trace;
        }
    }
}

TEST_F(ManagedExceptionTest, AScriptExceptionIsLoggedOnceWithTheFileAndLineOfItsFrame)
{
    ScriptingObjectPtr exception = nullptr;
    CallTestScript("Scenarios", "FailInScript", nullptr, &exception);
    ASSERT_NE(exception, nullptr);

    ManagedExceptionText text;
    GetManagedExceptionText(exception, text);
    EXPECT_EQ(text.message, core::string("InvalidOperationException: the script failed"));
    EXPECT_NE(std::string(text.strippedStackTrace.c_str()).find("QueltTests.Scenarios:FailInScript ()"), std::string::npos)
        << text.strippedStackTrace.c_str();
    EXPECT_NE(std::string(text.stackTrace.c_str()).find("FailInScript"), std::string::npos);
    const std::string file = text.file.c_str();
    // The directory depends on where the scripts were built, so just the last part of the path is
    // compared. Without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole
    // path.
    EXPECT_EQ(file.substr(file.rfind('/') + 1), "MonoTestScripts.cs") << file;
    EXPECT_GT(text.line, 0);

    // The capture starts after the texts were read, so the single entry expected below comes from
    // LogManagedException alone.
    LogCapture capture;
    LogManagedException(exception, 1234, "Error: ", true);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    const CapturedLogEntry& entry = entries[0];
    EXPECT_EQ(entry.type, kLogTypeException);
    EXPECT_EQ(entry.mode, static_cast<uint32_t>(kLogModeManagedException));
    EXPECT_EQ(entry.instanceID, 1234);
    // Searching backwards from position 0 can match only at the start, so this checks a prefix:
    // the caller's "Error: ", then the message, then a line break before the rest.
    EXPECT_EQ(entry.message.rfind("Error: InvalidOperationException: the script failed\n", 0), 0u) << entry.message;
    EXPECT_EQ(entry.file, file);
    EXPECT_EQ(entry.line, text.line);
}

TEST_F(ManagedExceptionTest, AnExtractionThatThrowsIsReportedOnceWithItsClassAndLeavesTheTextsEmpty)
{
    LogCapture capture;
    ManagedExceptionText text;
    // A managed string is a valid object but no exception, which makes the managed extraction
    // throw an ArgumentException of its own. That second exception must end as one error entry and
    // not reach the caller.
    GetManagedExceptionText(reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8("not an exception")), text);
    EXPECT_TRUE(text.message.empty());
    EXPECT_TRUE(text.stackTrace.empty());
    EXPECT_TRUE(text.strippedStackTrace.empty());
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Couldn't extract exception string from exception (another exception of class 'ArgumentException' was "
                                  "thrown while processing the stack trace)");
    EXPECT_EQ(entries[0].type, kLogTypeError);
}

TEST_F(ManagedExceptionTest, AManagedNullDereferenceBecomesAManagedException)
{
    void* arguments[] = {nullptr};
    // The runtime has to turn the null access into a NullReferenceException that the script's own
    // catch receives.
    EXPECT_EQ(Text(CallTestScript("Scenarios", "DereferenceNull", arguments)), "caught NullReferenceException");
}
