// The joints beside the peer solver's: the same scene text stepped by both, every body's pose
// compared after each step.
#include <algorithm>
#include <cmath>
#include <string>

#include "Runtime/2D/Solver/Tests/SolverTestFixture.h"
#include "Runtime/2D/Solver/TestSupport/PeerWorld.h"
#include "Runtime/2D/Solver/TestSupport/SolverScene.h"

namespace solver2d
{
namespace
{
class JointPeerTests : public SolverTest
{
};

// Builds the scene text for a straight chain hanging from a static body at the origin. Body 0 is
// the ground, so link i is body i + 1 and its joint names bodies i and i + 1. Link 2, for example,
// is centred at 1.25 with half length 0.25, and its joint to body 2 sits at its left end, x = 1.0.
// Zero links leave the ground alone.
std::string ChainScene(int32_t links)
{
    std::string text = "gravity 0 -9.81\nbody static 0 0\n";
    for (int32_t i = 0; i < links; ++i)
    {
        text += "body dynamic " + std::to_string(0.25f + 0.5f * static_cast<float>(i)) + " 0\nbox 0.25 0.05\n";
        text += "joint revolute " + std::to_string(i) + " " + std::to_string(i + 1) + " "
            + std::to_string(0.5f * static_cast<float>(i)) + " 0\n";
    }
    return text;
}

// Parses a row's text once and builds both worlds from that one Scene. The worst difference over
// all steps is kept, so a gap that opens and closes again still counts.
TEST_F(JointPeerTests, JointScenesFollowThePeersScenes)
{
    struct Row
    {
        const char* scene;
        std::string text;
        int32_t steps;
        float positionTolerance;
        float angleTolerance;
    };
    const Row rows[] = {
        {"a five-link chain swinging down", ChainScene(5), 50, 2e-3f, 2e-3f},
        {"a box welded off-centre to the ground, sagging under gravity",
            "body static 0 0\nbody dynamic 1 0\nbox 0.5 0.1\njoint weld 0 1 0.5 0\n", 60, 1e-3f, 1e-3f},
        {"a box on a wheel joint sliding down a tilted line",
            "body static 0 0\nbody dynamic 0 0\nbox 0.2 0.2\njoint wheel 0 1 0 0 0.8 -0.6\n", 60, 1e-3f, 1e-3f},
        {"a box on a prismatic joint sliding down a tilted axis",
            "body static 0 0\nbody dynamic 0 0\nbox 0.2 0.2\njoint prismatic 0 1 0 0 0.8 -0.6\n", 60, 1e-3f, 1e-3f},
        {"two boxes welded together falling onto the ground",
            "body static 0 -2\nbox 5 0.5\nbody dynamic 0 0\nbox 0.5 0.5\nbody dynamic 1 0\nbox 0.5 0.5\n"
            "joint weld 1 2 0.5 0\n",
            80, 2e-3f, 2e-3f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scene);
        Scene scene;
        std::string error;
        ASSERT_TRUE(ParseScene(row.text, &scene, &error)) << error;
        SolverSceneWorld engine(scene);
        solverpeer::PeerWorld peer(scene.gravityX, scene.gravityY);
        // With the continuous phase off, the peer's poses come from its discrete step alone.
        peer.SetContinuous(false);
        BuildPeerScene(scene, &peer);
        float worstPosition = 0.0f;
        float worstAngle = 0.0f;
        for (int32_t step = 0; step < row.steps; ++step)
        {
            // Both worlds need the same step time and iteration counts, because an iterative
            // solver's result depends on them.
            engine.Step(0.02f, 8, 3);
            peer.Step(0.02f, 8, 3);
            for (size_t i = 0; i < engine.bodies.size(); ++i)
            {
                float x, y, angle;
                // Index i has to mean the same body in both worlds, which relies on both being
                // built in scene order.
                peer.GetPose(static_cast<int32_t>(i), &x, &y, &angle);
                const b2Pose& pose = engine.bodies[i]->m_Pose;
                worstPosition = std::max(worstPosition, std::hypot(pose.position.x - x, pose.position.y - y));
                // The angles are compared without wrapping, so a whole turn between the two would
                // count as a difference of 2 pi.
                worstAngle = std::max(worstAngle, std::fabs(engine.bodies[i]->GetAngle() - angle));
            }
        }
        EXPECT_LE(worstPosition, row.positionTolerance);
        EXPECT_LE(worstAngle, row.angleTolerance);
    }
}
} // namespace
} // namespace solver2d
