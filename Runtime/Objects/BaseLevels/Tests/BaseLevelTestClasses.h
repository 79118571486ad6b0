#pragma once
// Classes for the tests of the base levels, the manager table and the tag manager: the smallest
// concrete class of each abstract level, and the preload data with its list of assets. Each takes
// the place of a catalogue class that higher layers build (named in its comment), so the test
// program's registry holds the catalogue's classes and no others. EnsureObjectClassesNumbered
// registers and numbers every class of the test program once.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"

/// Registers every class (RegisterAllClasses) and numbers them, unless that was done already.
void EnsureObjectClassesNumbered();

/// Makes a registered object of Class through its factory.
template<class Class>
Class* MakeTestObject()
{
    return static_cast<Class*>(CreateTestObject(Class::GetClassTypeRecord()));
}
Object* CreateTestObject(const TypeRecord* type);

/// A test whose classes are numbered and whose objects (made with Make) are destroyed at its end.
class ObjectTestFixture : public testing::Test
{
protected:
    void SetUp() override { EnsureObjectClassesNumbered(); }
    void TearDown() override;

    /// A registered object of Class, destroyed when the test ends.
    template<class Class>
    Class* Make()
    {
        Class* object = MakeTestObject<Class>();
        EXPECT_NE(object, nullptr);
        m_Objects.push_back(object);
        return object;
    }

    std::vector<Object*> m_Objects;
};

/// Stands in for TextAsset (49).
class TestNamedAsset : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestNamedAsset, NamedObject)
public:
    TestNamedAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

/// Stands in for Flare (121).
class TestNamedOwner : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestNamedOwner, NamedObject)
public:
    TestNamedOwner(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

/// Stands in for MeshFilter (33).
class TestComponent : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(TestComponent, Component)
public:
    TestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};

/// Stands in for TimeManager (5).
class TestGlobalManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(TestGlobalManager, GlobalGameManager)
public:
    TestGlobalManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};

/// Stands in for InputManager (13).
class TestOtherGlobalManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(TestOtherGlobalManager, GlobalGameManager)
public:
    TestOtherGlobalManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};

/// Stands in for RenderSettings (104).
class TestLevelManager : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(TestLevelManager, LevelGameManager)
public:
    TestLevelManager(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};

/// Stands in for MonoManager (116), which stores itself in slot 5 when it is constructed.
class TestSelfStoringManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(TestSelfStoringManager, GlobalGameManager)
public:
    TestSelfStoringManager(MemLabelIdentifier label, ObjectCreationMode mode);
};

/// Stands in for PreloadData (150), with its list of asset instance IDs.
class TestPreloadData : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestPreloadData, NamedObject)
public:
    TestPreloadData(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    dynamic_array<int32_t> m_Assets;
};
