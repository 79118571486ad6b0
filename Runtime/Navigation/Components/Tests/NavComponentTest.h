#pragma once
// The fixture of the navigation components' tests on real GameObjects: the navigation manager's
// singleton with the agent and obstacle classes initialised, floors of 4 m test tiles, and
// GameObjects the test makes, all taken down afterwards with "AI" back where it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

class NavComponentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        ASSERT_EQ(GetNavMeshManager(), nullptr);
        m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI);
        CreateNavMeshManager();
        // The test runner registers classes without their class initialisation, and without a
        // message handler table for the obstacle's handler.
        NavMeshAgent::InitializeClass();
        NavMeshObstacle::InitializeTransformSystem();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        EXPECT_TRUE(Manager().GetAgents().empty() && Manager().GetObstacles().empty() && Manager().GetOffMeshLinks().empty())
            << "destroyed components leave the manager";
        for (NavMeshData* data : m_Data)
            DestroyObjectInstance(data);
        EXPECT_EQ(Manager().GetTileStore(), nullptr) << "nothing left keeps the navigation mesh";
        NavMeshObstacle::CleanupClass();
        EXPECT_EQ(NavMeshObstacle::GetObstacleTransformSystem(), -1);
        NavMeshAgent::CleanupClass();
        EXPECT_EQ(NavMeshAgent::GetAgentPositionSystem(), -1);
        DestroyNavMeshManager();
        SetWorldPlaying(true);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart) << "every navigation block freed";
    }
    static NavMeshManager& Manager() { return *GetNavMeshManager(); }

    /// A data asset of the grids' tiles (4 m each, at height 0) for an agent of radius 0.5, height 2
    /// and climb 0.4, destroyed after the test.
    NavMeshData* MakeData(const std::vector<NavTestGrid>& grids)
    {
        auto* data = static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
        m_Data.push_back(data);
        NavMeshBuildSettings& settings = data->GetBuildSettings();
        settings.cellSize = 0.5f;
        settings.tileSize = 8;
        settings.agentRadius = 0.5f;
        settings.agentHeight = 2.0f;
        settings.agentClimb = 0.4f;
        for (const NavTestGrid& grid : grids)
        {
            NavMeshTileData tile;
            tile.m_MeshData = MakeGridTile(grid);
            data->GetTiles().push_back(std::move(tile));
        }
        return data;
    }
    /// One tile per listed x (z 0 to 4) loaded; the quads of tile 0 listed in `areas` take their
    /// areas. The surface's ID.
    int32_t LoadTiles(const std::vector<int>& tileXs, const std::vector<std::pair<int, uint8_t>>& areas = {})
    {
        std::vector<NavTestGrid> grids;
        for (int x : tileXs)
        {
            NavTestGrid grid;
            grid.tileX = x;
            if (x == 0)
                grid.quadAreas = areas;
            grids.push_back(grid);
        }
        return Manager().AddNavMeshData(MakeData(grids));
    }
    /// `tiles` tiles along x from 0.
    int32_t LoadFloor(int tiles)
    {
        std::vector<int> xs;
        for (int x = 0; x < tiles; ++x)
            xs.push_back(x);
        return LoadTiles(xs);
    }

    GameObject& MakeObject(std::initializer_list<const char*> components, const Vector3f& position)
    {
        GameObject& gameObject = CreateGameObject("object", components);
        m_GameObjects.push_back(&gameObject);
        gameObject.GetTransform()->SetPosition(position);
        return gameObject;
    }
    template<class T>
    static T* ComponentOf(GameObject& gameObject)
    {
        return static_cast<T*>(FindComponentOfType(gameObject, *T::GetClassTypeRecord()));
    }
    /// An agent added to a GameObject at the point, as a script adds one: enabled, so it joins
    /// the crowd there at once.
    NavMeshAgent& MakeAgent(const Vector3f& position)
    {
        GameObject& gameObject = MakeObject({"Transform"}, position);
        gameObject.AddComponentByName("NavMeshAgent", nullptr);
        return *ComponentOf<NavMeshAgent>(gameObject);
    }
    /// Destroys the component's GameObject now.
    void Destroy(Component& component)
    {
        GameObject* gameObject = component.GetGameObjectPtr();
        std::erase(m_GameObjects, gameObject);
        DestroyGameObject(*gameObject);
    }
    static Transform& TransformOf(const Component& component) { return *component.GetGameObjectPtr()->GetTransform(); }

    int64_t m_AIAtStart = 0;
    std::vector<GameObject*> m_GameObjects;
    std::vector<NavMeshData*> m_Data;
};
