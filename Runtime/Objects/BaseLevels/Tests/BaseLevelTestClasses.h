#pragma once
// Classes for the tests of the base levels, the manager table and the tag manager: the smallest
// concrete class of each abstract level, and a stand-in for the preload data (class 150, which
// the settings layer implements above the object model). EnsureObjectClassesNumbered registers
// and numbers every class of the test program once.
#include <cstdint>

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

class TestNamedAsset : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestNamedAsset, NamedObject)
public:
    TestNamedAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

/// Stands in for a GameObject where only its name matters (the component's name is its owner's).
class TestNamedOwner : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestNamedOwner, NamedObject)
public:
    TestNamedOwner(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

class TestComponent : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(TestComponent, Component)
public:
    TestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
};

/// A manager directly under GameManager: that level alone names nothing.
class TestPlainManager : public GameManager
{
    QUELT_DECLARE_OBJECT_CLASS(TestPlainManager, GameManager)
public:
    TestPlainManager(MemLabelIdentifier label, ObjectCreationMode mode) : GameManager(label, mode) {}
};

class TestGlobalManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(TestGlobalManager, GlobalGameManager)
public:
    TestGlobalManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};

class TestOtherGlobalManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(TestOtherGlobalManager, GlobalGameManager)
public:
    TestOtherGlobalManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};

class TestLevelManager : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(TestLevelManager, LevelGameManager)
public:
    TestLevelManager(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};

/// Class 150 ("PreloadData") with a list of asset instance IDs.
class TestPreloadData : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TestPreloadData, NamedObject)
public:
    TestPreloadData(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    dynamic_array<int32_t> m_Assets;
};

/// Persistent class IDs of the test classes, far from the catalogue's and the other tests'.
constexpr int32_t kTestNamedAssetID = 990101;
constexpr int32_t kTestNamedOwnerID = 990102;
constexpr int32_t kTestComponentID = 990103;
constexpr int32_t kTestPlainManagerID = 990104;
constexpr int32_t kTestGlobalManagerID = 990105;
constexpr int32_t kTestOtherGlobalManagerID = 990106;
constexpr int32_t kTestLevelManagerID = 990107;
