// Prepared managed calls against the real runtime: argument kinds and copies, the result forms and
// their neutral values after an exception, the checked call, and the static calls by name.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedCodeLocation.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
class ManagedMethodCallTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(EnsureTestManagedRuntime()); }

    // The count -1 accepts a method with whatever number of parameters, so one helper serves
    // Describe with eight as well as Square with one. A miss is a nonfatal failure, and the null
    // method is still returned to the test.
    static ScriptingMethodPtr Method(const char* className, const char* name)
    {
        ScriptingMethodPtr method = FindScriptingMethod(TestScriptClass(className), name, -1);
        EXPECT_NE(method, nullptr) << className << "." << name;
        return method;
    }

    static std::string Text(ScriptingObjectPtr string)
    {
        const core::string text = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string));
        return std::string(text.c_str(), text.size());
    }

    // Counts entries by a part of their text. The type of an entry is not looked at, so a warning
    // with the same text would count too.
    static int ErrorsContaining(const LogCapture& capture, const std::string& text)
    {
        int count = 0;
        for (const CapturedLogEntry& entry : capture.Entries())
            if (entry.message.find(text) != std::string::npos)
                ++count;
        return count;
    }
};

// Fills the arguments of CallTargets.Describe.
void AddDescribeArguments(ManagedArgumentList& list, ScriptingObjectPtr script)
{
    // The order is that of the parameters of Describe, and the expected text in the test that uses
    // this list follows it. A change here needs the same change in the script and in that text.
    list.AddBoolean(true);
    list.AddInt(-7);
    // The script shows both fractions in quarters: 1.5 arrives as "6/4" and the 0.25 below as
    // "1/4".
    list.AddFloat(1.5f);
    list.AddDouble(0.25);
    list.AddString("caf\xc3\xa9");
    // Both 64-bit values are beyond the smaller types: -5000000000 does not fit in 32 bits, and
    // 18000000000000000000 is above the largest signed 64-bit value, so a cut or a wrong sign
    // would show in the text.
    list.AddInt64(-5000000000LL);
    list.AddUInt64(18000000000000000000ULL);
    list.AddEngineObject(script);
}
} // namespace

TEST_F(ManagedMethodCallTest, ValueArgumentsPointAtTheirOwnSlotsAndReferencesPassThemselves)
{
    int marker = 0;
    ScriptingObjectPtr object = NewScriptingObject(TestScriptClass("Counter"));
    ManagedArgumentList list;
    list.AddBoolean(true);
    list.AddEnum(3);
    list.AddIntPtr(-2);
    list.AddObject(object);
    // The struct and the raw reference are given the same address, so what tells them apart below
    // is their kind and not their pointer.
    list.AddStruct(&marker);
    list.AddRawReference(&marker);
    list.AddNullObject();
    // The loop below indexes the kinds table with this count, so a wrong count has to stop the
    // test first.
    ASSERT_EQ(list.GetCount(), 7);

    // A null object has no kind of its own: AddNullObject records an engine object whose pointer
    // is null.
    const int32_t kinds[] = {kManagedArgumentBoolean, kManagedArgumentEnum, kManagedArgumentIntPtr, kManagedArgumentObject,
        kManagedArgumentStruct, kManagedArgumentRawReference, kManagedArgumentEngineObject};
    for (int i = 0; i < list.GetCount(); ++i)
        EXPECT_EQ(list.GetKind(i), kinds[i]) << i;
    EXPECT_TRUE(list.GetBoolean(0));
    // Values are passed by the address of their slot, so each is read back with the width the
    // runtime will read: one byte for a boolean, 32 bits for an enum, pointer size for an IntPtr.
    EXPECT_EQ(*static_cast<uint8_t*>(list.GetArgumentPointer(0)), 1);
    EXPECT_EQ(*static_cast<int32_t*>(list.GetArgumentPointer(1)), 3);
    EXPECT_EQ(*static_cast<intptr_t*>(list.GetArgumentPointer(2)), -2);
    // From here on the entry is the reference or address that was added, with no slot in between.
    EXPECT_EQ(list.GetArgumentPointer(3), object);
    EXPECT_EQ(list.GetArgumentPointer(4), &marker);
    EXPECT_EQ(list.GetArgumentPointer(5), &marker);
    EXPECT_EQ(list.GetArgumentPointer(6), nullptr);

    list.Reset();
    EXPECT_EQ(list.GetCount(), 0);
    // An emptied list still has a readable pointer array, whose first entry is null again.
    EXPECT_EQ(list.GetArgumentPointers()[0], nullptr);
}

TEST_F(ManagedMethodCallTest, EveryArgumentKindReachesTheScriptAndACopyOutlivesItsSource)
{
    ScriptingObjectPtr script = NewScriptingObject(TestScriptClass("DerivedScript"));
    const std::string expected = "True -7 6/4 1/4 caf\xc3\xa9 -5000000000 18000000000000000000 DerivedScript";

    ManagedMethodCall call;
    call.InitForMethod(Method("CallTargets", "Describe"));
    AddDescribeArguments(call, script);
    // A non-null dummy that is never dereferenced: the check for null after the call passes only
    // if Invoke clears the output on success.
    ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(&call);
    EXPECT_EQ(Text(call.Invoke(&exception)), expected);
    EXPECT_EQ(exception, nullptr);

    // The copy's value pointers must point at its own slots, not at the freed source's.
    ManagedMethodCall copy;
    copy.InitForMethod(Method("CallTargets", "Describe"));
    {
        auto source = std::make_unique<ManagedArgumentList>();
        AddDescribeArguments(*source, script);
        // The cast assigns just the argument part, so the method set by InitForMethod on the copy
        // stays in place.
        static_cast<ManagedArgumentList&>(copy) = *source;
        // Overwriting the source before it is freed turns a pointer left into its slots into a
        // visibly wrong argument, where freed memory might still hold the old values. The
        // destructor runs on the overwritten bytes afterwards, so the list must own nothing that
        // its destructor would release.
        std::memset(static_cast<void*>(source.get()), 0xff, sizeof(ManagedArgumentList));
    }
    EXPECT_EQ(Text(copy.Invoke(&exception)), expected);
    EXPECT_TRUE(copy.GetBoolean(0));
    EXPECT_EQ(copy.GetInt(1), -7);

    ManagedArgumentList& self = copy;
    // Assigning a list to itself must keep the values and leave the pointers on its own slots; the
    // call after it would show a loss.
    self = copy;
    EXPECT_EQ(Text(copy.Invoke(&exception)), expected);
}

TEST_F(ManagedMethodCallTest, EachResultFormConvertsItsResultAndGivesItsNeutralValueAfterAnException)
{
    ManagedMethodCall call;
    ScriptingObjectPtr exception = nullptr;
    call.InitForMethod(Method("CallTargets", "IsTrue"));
    call.AddBoolean(true);
    EXPECT_TRUE(call.InvokeAsBool(&exception));
    // The same call object is prepared again. Each Init has to drop the earlier arguments, or the
    // boolean from above would still be the first argument of Square.
    call.InitForMethod(Method("CallTargets", "Square"));
    call.AddInt(-9);
    EXPECT_EQ(call.InvokeAsInt(&exception), 81);
    call.InitForMethod(Method("CallTargets", "Half"));
    call.AddFloat(3.0f);
    // 3.0 and 1.5 are exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(call.InvokeAsFloat(&exception), 1.5f);
    call.InitForClassMethodName(TestScriptClass("CallTargets"), "Greet");
    call.AddString("world");
    EXPECT_EQ(call.InvokeToEngineString(&exception), core::string("hello world"));

    struct Case
    {
        const char* method;
        bool logged;
    };
    // ThrowingCheck runs with logging on and off; the other two cover the neutral values of the
    // int and string forms, 0 and an empty string.
    for (const Case row : {Case{"ThrowingCheck", true}, Case{"ThrowingCheck", false}, Case{"ThrowingCount", true}, Case{"ThrowingName", true}})
    {
        LogCapture capture;
        call.InitForMethod(Method("CallTargets", row.method));
        call.SetContextInstanceID(4242);
        call.SetLogExceptions(row.logged);
        exception = nullptr;
        if (std::string(row.method) == "ThrowingCheck")
            EXPECT_FALSE(call.InvokeAsBool(&exception));
        else if (std::string(row.method) == "ThrowingCount")
            EXPECT_EQ(call.InvokeAsInt(&exception), 0);
        else
            EXPECT_TRUE(call.InvokeToEngineString(&exception).empty());
        // Turning logging off silences the entry but not the output: the caller receives the
        // exception in every row.
        EXPECT_NE(exception, nullptr) << row.method;
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), row.logged ? 1u : 0u) << row.method;
        if (row.logged)
        {
            EXPECT_EQ(entries[0].mode, static_cast<uint32_t>(kLogModeManagedException));
            EXPECT_EQ(entries[0].instanceID, 4242);
            EXPECT_NE(entries[0].message.find("InvalidOperationException"), std::string::npos) << entries[0].message;
        }
    }
}

TEST_F(ManagedMethodCallTest, InstanceAndValueTypeTargetsAreCalledOnThemselves)
{
    ScriptingObjectPtr counter = NewScriptingObject(TestScriptClass("Counter"));
    ManagedMethodCall call;
    ScriptingObjectPtr exception = nullptr;
    call.InitForObjectMethodName(counter, "Add");
    call.AddInt(5);
    EXPECT_EQ(call.InvokeAsInt(&exception), 5);
    // Invoking does not use up the arguments, and the object keeps its state: the same 5 is added
    // again, which gives 10.
    EXPECT_EQ(call.InvokeAsInt(&exception), 10);

    // The call still holds Add from before, so a null object must clear the method and not leave
    // the old one callable.
    call.InitForObjectMethodName(nullptr, "Add");
    EXPECT_EQ(call.GetMethod(), nullptr);

    // Must match the fields of the script's Span in order and size, because the method works
    // directly on this memory. With 3 and 11 its length is 11 - 3 = 8.
    struct SpanData
    {
        int32_t from;
        int32_t to;
    } span{3, 11};
    call.InitForValueTypeTarget(&span, Method("Span", "Length"));
    EXPECT_EQ(call.InvokeAsInt(&exception), 8);

    call.InitForClassMethod("QueltMonoTestScripts.dll", "QueltTests", "CallTargets", "Square");
    EXPECT_NE(call.GetMethod(), nullptr);
    // A class that is not found leaves a null method, which the caller has to check before
    // invoking.
    call.InitForClassMethod("QueltMonoTestScripts.dll", "QueltTests", "NoSuchClass", "ToString");
    EXPECT_EQ(call.GetMethod(), nullptr);
    call.InitForMethodChecked(Method("CallTargets", "Square"));
    EXPECT_NE(call.GetMethod(), nullptr);
}

TEST_F(ManagedMethodCallTest, TheCheckedCallRefusesWrongTargetsAndArgumentsBeforeCalling)
{
    ScriptingObjectPtr counter = NewScriptingObject(TestScriptClass("Counter"));
    ScriptingObjectPtr wrongScript = NewScriptingObject(TestScriptClass("Counter"));
    ScriptingObjectPtr rightScript = NewScriptingObject(TestScriptClass("DerivedScript"));
    struct Case
    {
        const char* name;
        ScriptingMethodPtr method;
        ScriptingObjectPtr target;
        // A null engine object is written as {nullptr}, a vector with one null element. It is
        // therefore not empty, and the row passes that null instead of the int.
        std::vector<ScriptingObjectPtr> engineObjects; // empty: one int argument
        bool calls;
        // Null means that nothing is logged. For a row that must not call, this is a silent
        // refusal: wrong arguments give just a null result, while a wrong target or a null method
        // also gives an error entry.
        const char* error;
    };
    const Case cases[] = {
        {"null method", nullptr, nullptr, {}, false, "Failed to call function because it was null"},
        {"static with a target", Method("CallTargets", "Square"), counter, {}, false,
            "Failed to call static function Square because an object was provided"},
        {"instance without a target", Method("Counter", "Add"), nullptr, {}, false,
            "Failed to call instance function Add because the no object was provided"},
        {"one argument too few", Method("CallTargets", "Describe"), nullptr, {}, false, nullptr},
        {"an engine object of another class", Method("CallTargets", "Take"), nullptr, {wrongScript}, false, nullptr},
        {"an engine object of a derived class", Method("CallTargets", "Take"), nullptr, {rightScript}, true, nullptr},
        {"a null engine object", Method("CallTargets", "Take"), nullptr, {nullptr}, true, nullptr},
        {"an instance method on its target", Method("Counter", "Add"), counter, {}, true, nullptr},
    };
    for (const Case& row : cases)
    {
        ManagedMethodCall call;
        call.InitForTarget(row.target, row.method);
        call.SetContextInstanceID(77);
        if (row.engineObjects.empty())
            call.AddInt(2);
        for (ScriptingObjectPtr object : row.engineObjects)
            call.AddEngineObject(object);
        LogCapture capture;
        ScriptingObjectPtr exception = nullptr;
        // A null result stands for "not called". This works because the methods of the rows that
        // do call, Take and Add, return something other than null; a void method could not be told
        // apart this way.
        EXPECT_EQ(call.InvokeChecked(&exception) != nullptr, row.calls) << row.name;
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), row.error != nullptr ? 1u : 0u) << row.name;
        if (row.error != nullptr)
        {
            EXPECT_EQ(entries[0].message, row.error);
            EXPECT_EQ(entries[0].type, kLogTypeError);
            // With a null method the error carries instance 0 although 77 was set on the call; the
            // two target errors carry the 77.
            EXPECT_EQ(entries[0].instanceID, row.method != nullptr ? 77 : 0) << row.name;
        }
    }
}

TEST_F(ManagedMethodCallTest, ClampingDropsTheArgumentsPastTheParameters)
{
    ManagedMethodCall call;
    call.InitForMethod(Method("CallTargets", "Square"));
    call.AddInt(4);
    call.AddInt(5);
    call.AddInt(6);
    // Square has one parameter, so 5 and 6 are dropped from the end and the first argument stays:
    // the result is 4 * 4 = 16.
    call.ClampArguments();
    EXPECT_EQ(call.GetCount(), 1);
    ScriptingObjectPtr exception = nullptr;
    EXPECT_EQ(UnboxScriptingInt32(call.InvokeChecked(&exception)), 16);
    // A list that already fits is left as it is.
    call.ClampArguments();
    EXPECT_EQ(call.GetCount(), 1);
}

TEST_F(ManagedMethodCallTest, StaticCallsByNameNameWhatIsMissingAndLogExceptions)
{
    int32_t value = 6;
    // A value argument is passed by the address of the raw value, while the result comes back
    // boxed, hence the unboxing below.
    void* arguments[] = {&value};
    ScriptingClassPtr targets = TestScriptClass("CallTargets");
    ScriptingObjectPtr exception = nullptr;
    EXPECT_EQ(UnboxScriptingInt32(InvokeStaticMethodOfClass(targets, "Square", arguments)), 36);
    EXPECT_EQ(UnboxScriptingInt32(InvokeStaticMethodOfNamespaceClass("CallTargets", "QueltTests", "Square", arguments)), 36);
    EXPECT_EQ(UnboxScriptingInt32(InvokeStaticMethodOfNamespaceClassWithException("CallTargets", "QueltTests", "Square", arguments, &exception)), 36);
    // A class of the core library is found before the loaded assemblies.
    void* parseArguments[] = {ScriptingStringFromUTF8("41")};
    EXPECT_EQ(UnboxScriptingInt32(InvokeStaticMethodOfNamespaceClass("Int32", "System", "Parse", parseArguments)), 41);

    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; what they
        // need comes in as parameters.
        ScriptingObjectPtr (*call)(void** arguments, ScriptingObjectPtr* exception);
        const char* error;
    };
    // The wording depends on the form. With a class at hand the message says that the method
    // wasn't found in it; the engine forms and the plain namespace form leave open whether class
    // or method is missing; the namespace form with an exception names just the class.
    const Case cases[] = {
        {"class form", [](void** a, ScriptingObjectPtr*) { return InvokeStaticMethodOfClass(TestScriptClass("CallTargets"), "Cube", a); },
            "Couldn't call method Cube in class CallTargets because it wasn't found."},
        {"class form with exception",
            [](void** a, ScriptingObjectPtr* e) { return InvokeStaticMethodOfClassWithException(TestScriptClass("CallTargets"), "Cube", a, e); },
            "Couldn't call method Cube in class CallTargets because it wasn't found."},
        {"engine form", [](void** a, ScriptingObjectPtr*) { return InvokeStaticMethodOfQueltEngineClass("NoSuchClass", "Run", a); },
            "Couldn't call method Run because the class NoSuchClass or method couldn't be found."},
        {"engine form with exception",
            [](void** a, ScriptingObjectPtr* e) { return InvokeStaticMethodOfQueltEngineClassWithException("Object", "NoSuchMethod", a, e); },
            "Couldn't call method NoSuchMethod because the class Object or method couldn't be found."},
        {"namespace form", [](void** a, ScriptingObjectPtr*) { return InvokeStaticMethodOfNamespaceClass("CallTargets", "Elsewhere", "Square", a); },
            "Couldn't call method Square because the class CallTargets or method couldn't be found."},
        {"namespace form with exception",
            [](void** a, ScriptingObjectPtr* e) { return InvokeStaticMethodOfNamespaceClassWithException("CallTargets", "Elsewhere", "Square", a, e); },
            "Couldn't call method Square because the class CallTargets couldn't be found."},
    };
    for (const Case& row : cases)
    {
        LogCapture capture;
        EXPECT_EQ(row.call(arguments, &exception), nullptr) << row.name;
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u) << row.name;
        EXPECT_EQ(entries[0].message, row.error);
        EXPECT_EQ(entries[0].type, kLogTypeError);
    }

    LogCapture capture;
    // ThrowingCount takes no parameters, so the argument array may be null.
    EXPECT_EQ(InvokeStaticMethodOfClassWithException(targets, "ThrowingCount", nullptr, &exception), nullptr);
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(InvokeStaticMethodOfClass(targets, "ThrowingCount", nullptr), nullptr);
    // Both forms log the exception, including the one that also hands it to the caller, which
    // makes two entries.
    EXPECT_EQ(ErrorsContaining(capture, "the count failed"), 2);
}

TEST_F(ManagedMethodCallTest, AStaticCallByNameFromAThreadNotAttachedIsRefused)
{
    ScriptingClassPtr targets = TestScriptClass("CallTargets");
    LogCapture capture;
    // The address of a local serves as a non-null start value, so the null seen after the join
    // must have been written by the refused call.
    ScriptingObjectPtr result = reinterpret_cast<ScriptingObjectPtr>(&capture);
    // A new std::thread is unknown to the Mono runtime until it is attached, and nothing here
    // attaches it.
    std::thread worker([&] {
        int32_t value = 3;
        void* arguments[] = {&value};
        result = InvokeStaticMethodOfClass(targets, "Square", arguments);
    });
    // The result and the captured entries are read after the join, so the worker can no longer be
    // writing them.
    worker.join();
    EXPECT_EQ(result, nullptr);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Thread is not attached to scripting runtime");
    // The mode is compared as a whole: an error that asks for no stack trace extraction, with no
    // other flag set.
    EXPECT_EQ(entries[0].mode, static_cast<uint32_t>(kLogModeError | kLogModeDontExtractStacktrace));
}

TEST_F(ManagedMethodCallTest, SupportCallsAskTheCoreAssemblyAndLogWhatThrows)
{
    EXPECT_EQ(CallGetDefaultExecutionOrderFor(TestScriptClass("EarlyScript")), -40);
    // Counter stands for a class without an order of its own, for which the answer is 0.
    EXPECT_EQ(CallGetDefaultExecutionOrderFor(TestScriptClass("Counter")), 0);

    // An enumeration's description arrives as the managed EnumInfo's arrays.
    const char* names[] = {"None", "Some", "All"};
    const int32_t values[] = {0, 5, -1};
    const char* annotations[] = {nullptr, "a few", nullptr};
    ScriptingObjectPtr info = CreateManagedEnumInfo(NativeEnumDescription{3, names, values, annotations, true});
    ASSERT_NE(info, nullptr);
    // The lambda holds info by reference, so assigning another object to info further down makes
    // the same lambda read that object.
    auto field = [&info](const char* name) {
        ScriptingObjectPtr value = nullptr;
        // For a field of a reference type the runtime writes the object pointer into the variable,
        // so value must be pointer-sized.
        GetManagedRuntimeApi().mono_field_get_value(info, GetScriptingClassFieldByName(GetManagedObjectClass(info), name), &value);
        return value;
    };
    ScriptingArrayPtr managedNames = reinterpret_cast<ScriptingArrayPtr>(field("names"));
    ScriptingArrayPtr managedValues = reinterpret_cast<ScriptingArrayPtr>(field("values"));
    ScriptingArrayPtr managedAnnotations = reinterpret_cast<ScriptingArrayPtr>(field("annotations"));
    ASSERT_EQ(GetScriptingArrayLength(managedNames), 3);
    EXPECT_EQ(ScriptingStringToUTF8(GetScriptingArrayElementString(managedNames, 2)), core::string("All"));
    ASSERT_EQ(GetScriptingArrayLength(managedValues), 3);
    // The element size of 4 must match the int32 values; with it index 1 is the 5.
    EXPECT_EQ(*static_cast<int32_t*>(GetScriptingArrayElementPtr(managedValues, 1, 4)), 5);
    // A missing annotation stays a null string in the managed array and does not become an empty
    // one.
    EXPECT_EQ(GetScriptingArrayElementString(managedAnnotations, 0), nullptr);
    EXPECT_EQ(ScriptingStringToUTF8(GetScriptingArrayElementString(managedAnnotations, 1)), core::string("a few"));
    // A managed boolean field is copied as one byte, so the variable it is written to is one byte
    // wide.
    uint8_t isFlags = 0;
    GetManagedRuntimeApi().mono_field_get_value(info, GetScriptingClassFieldByName(GetManagedObjectClass(info), "isFlags"), &isFlags);
    EXPECT_EQ(isFlags, 1);
    ScriptingObjectPtr noValues = CreateManagedEnumInfo(NativeEnumDescription{2, names, nullptr, nullptr, false});
    ASSERT_NE(noValues, nullptr);
    info = noValues;
    // Without native values the managed array exists with length 0, even though the description
    // counts two names.
    EXPECT_EQ(GetScriptingArrayLength(reinterpret_cast<ScriptingArrayPtr>(field("values"))), 0);

    LogCapture capture;
    ScriptingObjectPtr object = NewScriptingObjectConstructedLogged(TestScriptClass("ThrowingConstruction"));
    // A constructor that throws does not cost the caller the object: it is returned with its
    // class, and the exception ends up as a single log entry.
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(GetManagedObjectClass(object), TestScriptClass("ThrowingConstruction"));
    EXPECT_EQ(ErrorsContaining(capture, "construction failed"), 1);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].instanceID, 0);
}

TEST_F(ManagedMethodCallTest, AnAddressInCompiledScriptCodeNamesItsMethodFileAndLine)
{
    // The engine never compiles a method itself; the test asks the runtime behind the bound library.
    using CompileMethod = void* (*)(MonoMethod*);
    auto compile = reinterpret_cast<CompileMethod>(dlsym(GetManagedRuntimeApi().libraryHandle, "mono_compile_method"));
    ASSERT_NE(compile, nullptr);
    char* code = static_cast<char*>(compile(Method("CallTargets", "Square")));
    ASSERT_NE(code, nullptr);

    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    // The size of the compiled method bounds the search below, so the offsets stay inside the code
    // of Square.
    const int codeSize = api.mono_jit_info_get_code_size(api.mono_jit_info_table_find(api.mono_domain_get(), code));
    ASSERT_GT(codeSize, 0);
    // The prologue has no source line; the first instruction of the body has.
    ManagedCodeLocation location;
    // Every address tried must already be recognised as managed code, even where no source file is
    // known yet; the loop ends at the first one that has a file.
    for (int offset = 0; offset < codeSize && location.sourceFile.empty(); ++offset)
        ASSERT_TRUE(DescribeManagedCodeAddress(code + offset, location)) << offset;
    EXPECT_EQ(location.methodName, core::string("Square"));
    EXPECT_NE(std::string(location.fullMethodName.c_str()).find("QueltTests.CallTargets:Square (int)"), std::string::npos)
        << location.fullMethodName.c_str();
    EXPECT_EQ(location.imageName, core::string("QueltMonoTestScripts"));
    const std::string file = location.sourceFile.c_str();
    ASSERT_EQ(file.substr(file.rfind('/') + 1), "MethodCallScripts.cs") << file;
    ASSERT_GT(location.sourceLine, 0);
    // The source is opened at the path recorded when the scripts were built, so it must still be
    // there. If it can't be opened, line stays empty and the last check on it fails.
    std::ifstream source(file);
    std::string line;
    for (int i = 0; i < location.sourceLine && std::getline(source, line); ++i)
    {
    }
    // This needs the body of Square to start on the line that carries its name; moving the body to
    // a line of its own in the script would break the check.
    EXPECT_NE(line.find("Square"), std::string::npos) << location.sourceLine << ": " << line;

    ManagedCodeLocation untouched;
    untouched.methodName = "untouched";
    // The address of a native function lies in no managed method: the answer is false and the
    // fields set before keep their values.
    EXPECT_FALSE(DescribeManagedCodeAddress(reinterpret_cast<void*>(&AddDescribeArguments), untouched));
    EXPECT_EQ(untouched.methodName, core::string("untouched"));
    EXPECT_TRUE(untouched.sourceFile.empty());
}
