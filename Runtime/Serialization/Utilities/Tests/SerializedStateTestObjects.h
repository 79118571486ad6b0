#pragma once
// Test support: small object classes with serialized fields for the tests of the object utilities
// and of the serialized file's object reads, and a fixture that numbers the classes and destroys
// what a test made.
//
// - TestFieldsObject and TestOtherFieldsObject: named assets of two classes with the same fields
//   ("m_Name", "m_Value", "m_Scale", "m_Items"); Reset gives the defaults 7, 0.5 and no items.
// - TestScriptedBehaviour: a script component (its class derives from the catalogue's script
//   component class) whose declared fields depend on the instance, as a script's do: "m_Health",
//   then "m_Armor" when it has armour, then "m_Charge" inside its managed instance when it has one.
// - TestScriptAsset: an object of a class derived from the catalogue's script class.
//
// Each object records Reset, CheckConsistency and ApplyLoadedState (a TestFieldsObject also
// SetHideFlags) into its own call list.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

/// Persistent class IDs of the test classes, far from the catalogue's.
constexpr int32_t kTestFieldsObjectID = 990201;
constexpr int32_t kTestOtherFieldsObjectID = 990202;
constexpr int32_t kTestScriptedBehaviourID = 990203;
constexpr int32_t kTestAbstractFieldsObjectID = 990204;
constexpr int32_t kTestImageUserID = 990205;
constexpr int32_t kTestScriptAssetID = 990206;

/// A named asset with a few fields of each kind.
class TestFieldsObject : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestFieldsObject, NamedObject)
public:
    TestFieldsObject(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void ApplyLoadedState(int32_t mode) override;
    /// Records the call, then sets the flags as any object does.
    void SetHideFlags(uint32_t flags) override;
    /// The NamedObject fields, "m_Value" (int), "m_Scale" (float), "m_Items" (vector of int).
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t m_Value = 7;
    float m_Scale = 0.5f;
    dynamic_array<int32_t> m_Items;
    /// "Reset", "CheckConsistency", "ApplyLoadedState <mode>", "SetHideFlags <flags>" in call order.
    std::vector<std::string> m_Calls;
    /// The options of the last reading transfer of this object, and of the last tree description.
    uint32_t m_ReadOptions = 0;
    uint32_t m_TreeOptions = 0;
    /// Type-tree descriptions of any object of this class (or a derived one) so far.
    static inline int s_TreeBuilds = 0;
};

/// Another class with exactly the same fields.
class TestOtherFieldsObject : public TestFieldsObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestOtherFieldsObject, TestFieldsObject)
public:
    TestOtherFieldsObject(MemLabelIdentifier label, ObjectCreationMode mode) : TestFieldsObject(label, mode) {}
};

/// An abstract class with the same fields: files may name it, the player never makes it.
class TestAbstractFieldsObject : public TestFieldsObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestAbstractFieldsObject, TestFieldsObject)
public:
    TestAbstractFieldsObject(MemLabelIdentifier label, ObjectCreationMode mode) : TestFieldsObject(label, mode) {}
};

/// A named asset whose bulk data lies in its file's companion "res" image: it stores an offset
/// there, and a read looks the 4 bytes at that offset up through its block reader.
class TestImageUser : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestImageUser, NamedObject)
public:
    TestImageUser(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    /// The NamedObject fields and "m_ImageOffset" (unsigned int).
    QUELT_DECLARE_OBJECT_TRANSFERS

    uint32_t m_ImageOffset = 0;
    /// Set by a read: whether the reader held the image, and the word found there.
    bool m_FoundImage = false;
    uint32_t m_ImageWord = 0;
};

/// The script component class itself, as its C++ base: never registered or made here, it only
/// gives its descendants the catalogue's record as their base.
class TestScriptComponentBase : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(TestScriptComponentBase, Behaviour)
public:
    TestScriptComponentBase(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

/// The script class itself (`MonoScript`), as its C++ base: like TestScriptComponentBase, it only
/// gives its descendant the catalogue's record as its base.
class TestMonoScriptBase : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestMonoScriptBase, NamedObject)
public:
    TestMonoScriptBase(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

/// A script asset: an object of a class derived from the catalogue's script class.
class TestScriptAsset : public TestMonoScriptBase
{
    QUELT_DECLARE_OBJECT_CLASS(TestScriptAsset, TestMonoScriptBase)
public:
    TestScriptAsset(MemLabelIdentifier label, ObjectCreationMode mode) : TestMonoScriptBase(label, mode) {}
};

/// The managed instance of a TestScriptedBehaviour: its bytes hold "m_Charge".
struct TestManagedInstance
{
    int64_t header = 0;
    int32_t charge = 0;
    int32_t padding = 0;
};

/// A script component whose fields depend on the instance.
class TestScriptedBehaviour : public TestScriptComponentBase
{
    QUELT_DECLARE_OBJECT_CLASS(TestScriptedBehaviour, TestScriptComponentBase)
public:
    TestScriptedBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : TestScriptComponentBase(label, mode) {}

    bool HasPerInstanceSerializedLayout() const override { return true; }
    /// The Behaviour fields, "m_Health", "m_Armor" when m_HasArmor, "m_Charge" of the managed
    /// instance when m_Managed is set.
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t m_Health = 100;
    int32_t m_Armor = 0;
    /// What the "script" declares; not serialized.
    bool m_HasArmor = false;
    TestManagedInstance* m_Managed = nullptr;
};

/// The object's items, for comparisons.
inline std::vector<int32_t> ItemsOf(const TestFieldsObject& object)
{
    return std::vector<int32_t>(object.m_Items.begin(), object.m_Items.end());
}

/// The number of recorded errors whose message is exactly `message`.
inline int ErrorCount(const LogCapture& capture, const std::string& message)
{
    int count = 0;
    for (const CapturedLogEntry& entry : capture.Entries())
        count += entry.message == message && (entry.mode & kLogModeError) != 0 ? 1 : 0;
    return count;
}

/// Registers and numbers every class of the test program once.
void EnsureSerializedStateClassesNumbered();

/// A test whose classes are numbered and whose objects (made with Make) are destroyed at its end.
class SerializedStateTest : public testing::Test
{
protected:
    void SetUp() override { EnsureSerializedStateClassesNumbered(); }
    void TearDown() override;

    /// A registered object of Class, destroyed when the test ends.
    template<class Class>
    Class* Make()
    {
        Class* object = static_cast<Class*>(MakeObject(Class::GetClassTypeRecord()));
        EXPECT_NE(object, nullptr);
        return object;
    }
    Object* MakeObject(const TypeRecord* type);

    std::vector<Object*> m_Objects;
};
