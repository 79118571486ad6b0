// The tie between a script-backed object, its script and the shared cache: rebuilding the
// managed instance when the script changes, sharing and freeing the cache, and the checks of a
// class's script.
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptReference.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferInstantiation.h"

namespace
{
// Attaches a ScriptReference to an ordinary engine object and checks when it builds, keeps or
// replaces that object's managed instance. The script ID and the cache live in m_Reference, while
// the instance hangs on the owner's wrapper handle, so the helpers read it from there. Scripts
// made by Script() are registered with the manager, which also holds the map of shared caches.
// Changes arrive in three ways, by a direct call, by reading stored data and by remapping IDs, and
// the tests compare instance pointers and classes before and after.
class ScriptReferenceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Manager.Start());
        m_Owner = CreateObjectOfType(FindTypeByName("GameObject"));
        ASSERT_NE(m_Owner, nullptr);
        // The host only points to the owner, so this must be set before the reference is first
        // used.
        m_Host.owner = m_Owner;
    }
    void TearDown() override
    {
        // Detaching goes through the host's owner pointer, so it comes before the owner is
        // destroyed. The scripts go last, once the reference has let go of them.
        m_Reference.Detach(m_Host);
        DestroyObjectInstance(m_Owner);
        for (MonoScript* script : m_Scripts)
            DestroyObjectInstance(script);
    }

    // The order matters: the names must be set before Rebind looks the class up, and the script
    // must be registered before it can be found by its class. A name without a class still yields
    // a script object, which the missing-script test uses.
    MonoScript* Script(const char* className)
    {
        MonoScript* script = static_cast<MonoScript*>(CreateObjectOfType(MonoScript::GetClassTypeRecord()));
        script->SetNames(className, "QueltTests", "QueltMonoTestScripts.dll");
        script->Rebind();
        m_Manager.Get().AddScript(script->GetInstanceID());
        m_Scripts.push_back(script);
        return script;
    }

    // Read anew through the handle at each call, so it follows a rebuild; null when the owner has
    // no instance.
    ScriptingObjectPtr Instance() const { return GetScriptingGCHandleRecordTarget(m_Owner->GetManagedWrapperHandle()); }
    ScriptingClassPtr InstanceClass() const
    {
        // The runtime call needs an object, so an owner without an instance gives a null class
        // instead.
        return Instance() != nullptr ? GetManagedRuntimeApi().mono_object_get_class(Instance()) : nullptr;
    }
    // Reads a static counter of the managed class. It belongs to the class and not to a test, so
    // earlier tests may have raised it, and callers compare against a value taken beforehand.
    static int32_t Constructed()
    {
        int32_t value = 0;
        GetManagedRuntimeApi().mono_field_static_get_value(GetManagedRuntimeApi().mono_class_vtable(
                                                               GetManagedRuntimeApi().mono_domain_get(), TestScriptClass("ReferencedScript")),
            GetScriptingClassFieldByName(TestScriptClass("ReferencedScript"), "constructed"), &value);
        return value;
    }

    // The owner's field list when it holds nothing but the reference.
    struct OwnerFields
    {
        static const char* GetTypeString() { return "TestOwner"; }
        ScriptReference& reference;
        const ScriptReferenceHost& host;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Passes the host along, because a read or a remap may have to rebuild the owner's
            // instance on the spot.
            reference.Transfer(transfer, host);
        }
    };
    // Holds references to the fixture's members, so reading into the result changes m_Reference
    // itself.
    OwnerFields Fields() { return OwnerFields{m_Reference, m_Host}; }

    MonoManagerTestScope m_Manager;
    Object* m_Owner = nullptr;
    ScriptReferenceHost m_Host;
    ScriptReference m_Reference;
    std::vector<MonoScript*> m_Scripts;
};
} // namespace

// Uses both the instance pointer and the constructor count, to show that setting the same script
// again neither replaces the instance nor builds a second one.
TEST_F(ScriptReferenceTest, ChangingTheScriptRebuildsTheInstanceAndTheSameScriptDoesNot)
{
    MonoScript* referenced = Script("ReferencedScript");
    MonoScript* other = Script("CachePlainStart");
    const int32_t before = Constructed();
    m_Reference.SetScriptID(m_Host, referenced->GetInstanceID(), nullptr);
    EXPECT_EQ(InstanceClass(), TestScriptClass("ReferencedScript"));
    EXPECT_EQ(Constructed(), before + 1);
    EXPECT_EQ(m_Reference.GetScriptKind(), kScriptTypeMonoBehaviour);
    EXPECT_EQ(m_Reference.GetCache(), referenced->GetScriptCache()); // shared with the script
    EXPECT_EQ(m_Reference.GetFullClassName(), "QueltTests.ReferencedScript");
    ScriptingObjectPtr first = Instance();

    m_Reference.SetScriptID(m_Host, referenced->GetInstanceID(), nullptr);
    EXPECT_EQ(Instance(), first);
    EXPECT_EQ(Constructed(), before + 1);

    m_Reference.SetScriptID(m_Host, other->GetInstanceID(), nullptr);
    EXPECT_EQ(InstanceClass(), TestScriptClass("CachePlainStart"));
    // The reference's own share is gone after the switch; had it been kept, the count would be 3.
    EXPECT_EQ(referenced->GetScriptCache()->GetRefCount(), 2); // the map and the script
}

// A script whose class cannot be found is an ordinary state: the ID is accepted, the kind becomes
// missing and nothing is logged.
TEST_F(ScriptReferenceTest, AScriptWithoutAClassLeavesTheOwnerWithoutAnInstanceAndSilent)
{
    MonoScript* missing = Script("NoSuchScript");
    // Starts after the script was made, so only what setting the ID logs is counted.
    LogCapture capture;
    m_Reference.SetScriptID(m_Host, missing->GetInstanceID(), nullptr);
    EXPECT_EQ(Instance(), nullptr);
    EXPECT_EQ(m_Reference.GetScriptKind(), kScriptTypeMissing);
    EXPECT_TRUE(capture.Empty());
}

// The log entry must carry the owner's instance ID, which ties the exception to the object whose
// script failed.
TEST_F(ScriptReferenceTest, AConstructorThatThrowsIsLoggedForTheOwner)
{
    MonoScript* throwing = Script("ThrowingConstructorScript");
    LogCapture capture;
    m_Reference.SetScriptID(m_Host, throwing->GetInstanceID(), nullptr);
    // Fatal, since the loop below checks nothing if no entry has this text.
    ASSERT_TRUE(capture.Contains("refused in the constructor"));
    for (const CapturedLogEntry& entry : capture.Entries())
    {
        if (entry.message.find("refused in the constructor") != std::string::npos)
        {
            EXPECT_EQ(entry.instanceID, m_Owner->GetInstanceID());
        }
    }
}

// First the lookup of a script by class, with its four outcomes, then SetClass, which builds on
// it.
TEST_F(ScriptReferenceTest, AClassFindsItsScriptOrIsRefusedWithTheReason)
{
    MonoScript* referenced = Script("ReferencedScript");
    // Static so that the lambda can read it without a capture. It keeps its value between uses, so
    // it is set again for each row.
    static bool s_Accept = true;
    m_Host.acceptsScript = [](const Object&, const MonoScript&, ScriptingClassPtr) { return s_Accept; };
    struct Case
    {
        ScriptingClassPtr klass;
        bool accept;
        MonoScript* expected;
        const char* error; // "" for none
    };
    // The host refuses only in the third row, where a script exists. A class without a script
    // gives null without an error, so a caller cannot take a null result to mean that something
    // was logged.
    const Case cases[] = {
        {nullptr, true, nullptr, "Instance couldn't be created because type was null."},
        {TestScriptClass("CacheParent"), true, nullptr, ""}, // no script of that class
        {TestScriptClass("ReferencedScript"), false, nullptr,
            "Instance of ReferencedScript couldn't be created. The the script class does not derive from the proper base type class."},
        {TestScriptClass("ReferencedScript"), true, referenced, ""},
    };
    for (const Case& row : cases)
    {
        s_Accept = row.accept;
        LogCapture capture;
        EXPECT_EQ(FindScriptForClassChecked(m_Host, row.klass), row.expected) << row.error;
        if (row.error[0] != '\0')
        {
            EXPECT_TRUE(capture.Contains(row.error)) << row.error;
        }
        else
        {
            EXPECT_TRUE(capture.Empty());
        }
    }

    // By class: the class's script is taken; a class without a script rebuilds with the current
    // script, whose class wins.
    s_Accept = true;
    m_Reference.SetClass(m_Host, TestScriptClass("ReferencedScript"), nullptr);
    EXPECT_EQ(m_Reference.GetScriptID(), referenced->GetInstanceID());
    m_Reference.SetClass(m_Host, TestScriptClass("CacheParent"), nullptr);
    EXPECT_EQ(m_Reference.GetScriptID(), referenced->GetInstanceID());
    EXPECT_EQ(InstanceClass(), TestScriptClass("ReferencedScript"));
}

// The class has no script here, so the two references and the manager's map are the cache's
// holders.
TEST_F(ScriptReferenceTest, TwoReferencesToOneClassShareOneCacheUntilBothLetGo)
{
    ScriptingClassPtr klass = TestScriptClass("CacheAsset");
    ScriptReference second;
    m_Reference.EnsureCache(klass, nullptr);
    second.EnsureCache(klass, nullptr);
    ASSERT_EQ(m_Reference.GetCache(), second.GetCache());
    // Copied out because the cache may not be touched after the last release, while the map must
    // still be asked for it.
    const uintptr_t key = second.GetCache()->mapKey;
    EXPECT_EQ(m_Manager.Get().FindScriptCache(key), second.GetCache());
    m_Reference.ReleaseCache();
    EXPECT_NE(m_Manager.Get().FindScriptCache(key), nullptr);
    // The map's own entry does not keep the cache alive: it is removed when the last reference
    // lets go.
    second.ReleaseCache();
    EXPECT_EQ(m_Manager.Get().FindScriptCache(key), nullptr);
}

// Writes one script's ID, switches to another script and reads the bytes back, so the read has a
// real change to make and must rebuild the instance.
TEST_F(ScriptReferenceTest, TheStoredScriptIDRoundTripsAndAReadThatChangesItRebuilds)
{
    MonoScript* referenced = Script("ReferencedScript");
    MonoScript* other = Script("CachePlainStart");
    m_Reference.SetScriptID(m_Host, referenced->GetInstanceID(), nullptr);
    OwnerFields fields = Fields();
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(fields);
    // Without file IDs the instance ID is the file ID, with path ID 0.
    EXPECT_EQ(bytes, StoredBytes(false).I32(referenced->GetInstanceID()).Value<int64_t>(0).Bytes());

    m_Reference.SetScriptID(m_Host, other->GetInstanceID(), nullptr);
    ASSERT_EQ(InstanceClass(), TestScriptClass("CachePlainStart"));
    const StoredReadResult read = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, fields);
    EXPECT_FALSE(read.outOfRange);
    EXPECT_EQ(m_Reference.GetScriptID(), referenced->GetInstanceID());
    EXPECT_EQ(m_Reference.GetCache(), referenced->GetScriptCache());
    EXPECT_EQ(InstanceClass(), TestScriptClass("ReferencedScript"));

    // Reading the script it already holds keeps its instance.
    ScriptingObjectPtr instance = Instance();
    // The ID in the bytes now equals the current one, so this read is no change and must not
    // construct anything.
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, fields);
    EXPECT_EQ(Instance(), instance);
}

// A rebuild needs both conditions, a different ID from the functor and permission to write it
// back. Each row leaves out at most one of them.
TEST_F(ScriptReferenceTest, ARemapRebuildsOnlyWhenItWritesBackAnotherScript)
{
    MonoScript* referenced = Script("ReferencedScript");
    MonoScript* other = Script("CachePlainStart");
    struct ToOther : RemapFunctor
    {
        int32_t from = 0;
        int32_t to = 0;
        // Answers the same ID for anything but the one it looks for, which the transfer must treat
        // as no change.
        int32_t Remap(int32_t instanceID, uint32_t) override { return instanceID == from ? to : instanceID; }
    };
    struct Case
    {
        const char* name;
        bool writeBack;
        bool mapped; // the remap answers another script
        const char* expectedClass;
        bool sameInstance;
    };
    const Case cases[] = {
        {"written back, changed", true, true, "CachePlainStart", false},
        {"not written back", false, true, "ReferencedScript", true},
        {"written back, unchanged", true, false, "ReferencedScript", true},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // The first row leaves the other script in place, so each row starts again from the
        // referenced one before its instance is noted.
        m_Reference.SetScriptID(m_Host, referenced->GetInstanceID(), nullptr);
        ScriptingObjectPtr instance = Instance();
        ToOther remap;
        // Zero does not match the script's ID, so the functor returns that ID unchanged.
        remap.from = row.mapped ? referenced->GetInstanceID() : 0;
        remap.to = other->GetInstanceID();
        PPtrRemapTransfer transfer;
        transfer.Init(kNoTransferOptions, row.writeBack);
        transfer.SetRemapFunctor(&remap);
        OwnerFields fields = Fields();
        transfer.TransferRoot(fields, "TestOwner");
        EXPECT_EQ(InstanceClass(), TestScriptClass(row.expectedClass));
        EXPECT_EQ(Instance() == instance, row.sameInstance);
    }
}
