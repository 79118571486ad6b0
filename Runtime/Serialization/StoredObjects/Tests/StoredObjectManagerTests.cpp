/*
 * Checks the life cycle of the single global manager and of the type converter registry, which
 * creation fills and destruction empties. Both tests share that global state, so each first
 * requires that no manager exists and destroys the one it made before ending.
 */
#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Serialization/TypeChecked/TypeConverterRegistry.h"

TEST(StoredObjectManagerInstance, CreationPublishesThePlayersManagerAndRegistersTheBuiltinConverters)
{
    ASSERT_EQ(GetStoredObjectManager(), nullptr);
    // With the registry emptied first, the int to float converter found below can only come from
    // the creation.
    ClearTypeConverters();
    CreateStoredObjectManager();
    StoredObjectManager* manager = GetStoredObjectManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(FindTypeConverter("int", "float"), nullptr);
    EXPECT_EQ(manager->GetReadFileIndex(), -1);
    EXPECT_EQ(manager->GetWriteFileIndex(), -1);
    EXPECT_FALSE(manager->IsLoadingAborted());

    // The player's path table is behind it.
    EXPECT_EQ(manager->GetInstanceIDForPathAndLocalID(core::string("globalgamemanagers"), 1), 2);
    // Letter case does not matter for paths, and false asks for a lookup that adds no entry.
    EXPECT_EQ(manager->PathToIndex(core::string("GlobalGameManagers"), false), 0);

    DestroyStoredObjectManager();
    EXPECT_EQ(GetStoredObjectManager(), nullptr);
    // Nothing left to destroy.
    DestroyStoredObjectManager();
}

namespace
{
// Only its address matters: the test registers and looks up the pair but never converts with it.
bool ConvertNothingForTest(void*, TypeCheckedReadTransfer&)
{
    return false;
}
}

TEST(StoredObjectManagerInstance, DestructionClearsTheConvertersAndANewManagerRegistersOnlyTheBuiltinOnes)
{
    ASSERT_EQ(GetStoredObjectManager(), nullptr);
    CreateStoredObjectManager();
    RegisterTypeConverter("TestStoredType", "TestExpectedType", &ConvertNothingForTest);
    ASSERT_NE(FindTypeConverter("TestStoredType", "TestExpectedType"), nullptr);
    DestroyStoredObjectManager();
    EXPECT_EQ(FindTypeConverter("TestStoredType", "TestExpectedType"), nullptr);
    EXPECT_EQ(FindTypeConverter("int", "float"), nullptr);

    CreateStoredObjectManager();
    EXPECT_EQ(FindTypeConverter("TestStoredType", "TestExpectedType"), nullptr) << "a pair of the old manager is gone";
    EXPECT_NE(FindTypeConverter("int", "float"), nullptr);
    DestroyStoredObjectManager();
}
