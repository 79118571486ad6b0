#include <gtest/gtest.h>

#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Tilemaps/MonoTileScriptHost.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/2D/Tilemaps/TilemapModule.h"
#include "Runtime/2D/Tilemaps/Tests/TilemapTestSupport.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
using TilemapModuleTest = TilemapTest;
} // namespace

TEST(TilemapModule, FillsTheTilemapSlot)
{
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotTilemap), &RegisterTilemapModule);
}

// The module's start-up puts the managed runtime's tile scripts behind every tilemap; its clean-up
// takes them away and leaves a host that another installed alone.
TEST(TilemapModule, InitialiseInstallsTheManagedTileScriptHostAndCleanupRemovesOnlyIt)
{
    InitializeTilemapModule();
    EXPECT_EQ(&GetTileScriptHost(), &GetMonoTileScriptHost());
    CleanupTilemapModule();
    EXPECT_NE(&GetTileScriptHost(), &GetMonoTileScriptHost());

    TestTileScriptHost other;
    SetTileScriptHost(&other);
    CleanupTilemapModule();
    EXPECT_EQ(&GetTileScriptHost(), &other);
    SetTileScriptHost(nullptr);
}

TEST_F(TilemapModuleTest, AfterCleanupAndANewInitialisationTilemapsHearHierarchyChangesAgain)
{
    CleanupTilemapClass();
    EXPECT_EQ(Tilemap::HierarchySystem(), -1);
    EXPECT_FALSE(GetCallbackRegistry().crashHandling.Contains(&ForgetTileScriptHostState));
    // Removing the entry a second time leaves the list as it is.
    const int count = GetCallbackRegistry().crashHandling.GetCount();
    CleanupTilemapClass();
    EXPECT_EQ(GetCallbackRegistry().crashHandling.GetCount(), count);

    InitializeTilemapClass();
    EXPECT_NE(Tilemap::HierarchySystem(), -1);
    EXPECT_TRUE(GetCallbackRegistry().crashHandling.Contains(&ForgetTileScriptHostState));
    GameObject* loose = MakeNode("loose");
    Add<TilemapMessageRecorder>(*loose);
    auto* tilemap = Add<Tilemap>(*loose);
    ClearHeard();
    ASSERT_TRUE(loose->GetTransform()->SetParent(m_GridNode->GetTransform(), Transform::kWorldPositionStays));
    EXPECT_EQ(tilemap->GetParentGrid(), m_Grid);
    EXPECT_EQ(TilemapMessageRecorder::Heard(kHeardTilemapChanged).size(), 1u);

    // The list-21 entry makes the host forget what it caches.
    const int forgotten = m_Host.forgotten;
    ForgetTileScriptHostState();
    EXPECT_EQ(m_Host.forgotten, forgotten + 1);
}
