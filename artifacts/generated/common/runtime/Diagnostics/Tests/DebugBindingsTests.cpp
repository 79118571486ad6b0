// The log bindings through the functions their registrar binds: each managed log type becomes its
// mode bits with the scripts' bit, every entry carries the family's file and line, and the context
// object counts only on the main thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Mono/TextAsset.h"

namespace
{
using InternalLog = void(int32_t, ScriptingStringPtr, ScriptingObjectPtr);

// A wrapper stand-in around a real engine object: the object's address at byte 16.
struct DebugContextStandIn
{
    Object* object = nullptr;
    alignas(16) unsigned char wrapper[32] = {};

    DebugContextStandIn()
    {
        // The class records must be registered before an object can be created from one.
        EnsureAllClassesRegistered();
        object = CreateObjectOfType(TextAsset::GetClassTypeRecord());
        // Copies the pointer's value, not the object, so the wrapper is of use only until the
        // destructor destroys the object.
        std::memcpy(wrapper + 16, &object, sizeof(object));
    }
    ~DebugContextStandIn() { DestroyObjectInstance(object); }
    ScriptingObjectPtr Wrapper() { return reinterpret_cast<ScriptingObjectPtr>(wrapper); }
};

// Finds the binding by its managed name through the registrar, because the function itself has
// internal linkage in its own file. Both tests assert that the result is not null before calling
// it.
InternalLog* InternalLogBinding()
{
    return FindRegisteredBindingAs<InternalLog>(&RegisterDebugBindings, "QueltEngine.DebugLogHandler::Internal_Log");
}
} // namespace

TEST(DebugBindings, EachLogTypeBecomesItsModeBitsWithTheScriptPlace)
{
    InternalLog* log = InternalLogBinding();
    ASSERT_NE(log, nullptr);
    struct Row
    {
        int32_t level;
        uint32_t mode;
        LogType type;
    };
    // Each mode is the type's own bit joined with 0x4000: an error gives 0x100 | 0x4000 = 0x4100.
    // Level 7 is no log type, so it takes the default branch and must equal the assert row.
    const Row rows[] = {
        {0, 0x4100, kLogTypeError},
        {1, 0x204000, kLogTypeAssert},
        {2, 0x4200, kLogTypeWarning},
        {3, 0x4400, kLogTypeLog},
        {4, 0x24000, kLogTypeException},
        {7, 0x204000, kLogTypeAssert},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.level);
        // A new capture for each row keeps earlier rows' entries out, so exactly one entry is
        // expected.
        LogCapture capture;
        // The null message must come through as empty text, as the check below expects.
        log(row.level, nullptr, nullptr);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].mode, row.mode);
        EXPECT_EQ(entries[0].type, row.type);
        EXPECT_EQ(entries[0].message, "");
        EXPECT_EQ(entries[0].file, "artifacts/generated/common/runtime/DebugBindings.gen");
        EXPECT_EQ(entries[0].line, 51);
        EXPECT_EQ(entries[0].errorNumber, 0);
    }
}

TEST(DebugBindings, TheContextObjectCountsOnlyOnTheMainThread)
{
    InternalLog* log = InternalLogBinding();
    ASSERT_NE(log, nullptr);
    DebugContextStandIn context;
    ASSERT_NE(context.object, nullptr);
    const int32_t instanceID = context.object->GetInstanceID();
    // An ID of 0 means no context, so a zero here would make the two entries impossible to tell
    // apart.
    ASSERT_NE(instanceID, 0);
    LogCapture capture;
    log(3, nullptr, context.Wrapper());
    std::thread worker([&] { log(3, nullptr, context.Wrapper()); });
    // Joining before the entries are read fixes their order, main thread first and worker second,
    // and keeps the context alive while the worker uses it.
    worker.join();
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].instanceID, instanceID);
    EXPECT_TRUE(entries[0].isMainThread);
    EXPECT_EQ(entries[1].instanceID, 0);
    EXPECT_FALSE(entries[1].isMainThread);
}
