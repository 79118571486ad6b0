#pragma once
// A crowd over one square floor tile of 1 m quads (holes for walls), set up as the navigation
// manager sets its crowd up (4 slots, the quality levels, 4096 nodes), with helpers that add
// agents, step the update and read agents back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Query/Tests/NavQueryWorld.h"

class CrowdWorldTest : public NavQueryWorldTest
{
protected:
    void TearDown() override
    {
        m_Crowd.reset();
        NavQueryWorldTest::TearDown();
    }

    /// A floor of side x side quads of 1 m from the origin, the quads of `holes` (x + z * side) left out.
    CrowdManager& Floor(int side, std::vector<int> holes = {})
    {
        m_Grid.quadsPerSide = side;
        m_Grid.cellsPerTile = 2 * side;
        m_Grid.cellSize = 0.5f;
        m_Grid.holes = std::move(holes);
        NavMeshBuildSettings settings;
        settings.cellSize = 0.5f;
        settings.tileSize = 2 * side;
        const int32_t surface = Store().CreateSurface(1, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        m_Tile = Attach(MakeGridTile(m_Grid), surface);
        m_Crowd = std::make_unique<CrowdManager>();
        EXPECT_TRUE(m_Crowd->Initialize(4));
        SetCrowdAvoidanceQualityLevels(*m_Crowd);
        EXPECT_TRUE(m_Crowd->InitQueries(&Store(), nullptr, 4096));
        return *m_Crowd;
    }

    static CrowdAgentParams Walker(uint8_t flags = kCrowdAvoidObstacles | kCrowdAutoBraking | kCrowdAutoRepath)
    {
        CrowdAgentParams params;
        params.radius = 0.5f;
        params.height = 2.0f;
        params.acceleration = 8.0f;
        params.speed = 3.5f;
        params.priority = 49;
        params.updateFlags = flags;
        params.obstacleAvoidanceType = 4;
        return params;
    }

    CrowdHandle Add(const Vector3f& position, const CrowdAgentParams& params = Walker())
    {
        const CrowdHandle handle = m_Crowd->AddAgent(position, 0xFFFFFFFFu, -1, params);
        EXPECT_NE(handle, 0u);
        return handle;
    }

    CrowdAgent& Agent(CrowdHandle handle) { return *m_Crowd->GetAgent(handle); }

    void Step(int frames, float timeStep = 0.02f)
    {
        for (int i = 0; i < frames; ++i)
            m_Crowd->Update(timeStep);
    }

    NavTestGrid m_Grid;
    NavRef m_Tile = 0;
    std::unique_ptr<CrowdManager> m_Crowd;
};
