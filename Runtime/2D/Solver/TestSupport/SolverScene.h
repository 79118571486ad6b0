#pragma once
// The tests' small text format for a scene, read by both the engine's solver and the peer, so both
// step the same bodies. One statement per line, '#' starts a comment; shapes belong to the last
// body:
//   gravity GX GY
//   body static|kinematic|dynamic X Y [ANGLE [bullet|awake]...]   awake: the body never sleeps
//   velocity VX VY [W]
//   box HX HY [DENSITY FRICTION RESTITUTION]
//   circle R [CX CY DENSITY FRICTION RESTITUTION]
//   edge X1 Y1 X2 Y2 [FRICTION]
//   chain open|loop FRICTION X1 Y1 X2 Y2 ...
//   pyramid ROWS HALF X Y [DENSITY FRICTION]   dynamic boxes of half size HALF, the base row centred on X
//   circles COUNT COLUMNS RADIUS X Y SPACING [DENSITY FRICTION]   dynamic circles in a grid from (X, Y)
//   joint revolute|weld A B X Y   bodies A and B (scene order, from 0) joined at the world point (X, Y)
//   joint wheel|prismatic A B X Y AX AY   the same, sliding along the world axis (AX, AY)
#include <memory>
#include <string>
#include <vector>

#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/TestSupport/PeerWorld.h"

namespace solver2d
{
class TestBodyOwner;

struct SceneShape
{
    enum Kind
    {
        kBox,
        kCircle,
        kEdge,
        kChain,
    };
    Kind kind;
    /// Box: hx, hy; circle: r, cx, cy; edge: x1, y1, x2, y2; chain: the xy pairs.
    std::vector<float> values;
    bool loop = false;
    float density = 1.0f;
    float friction = 0.2f;
    float restitution = 0.0f;
};

struct SceneBody
{
    b2BodyType type;
    float x, y, angle;
    bool bullet;
    bool allowSleep = true;
    float vx = 0.0f, vy = 0.0f, w = 0.0f;
    std::vector<SceneShape> shapes;
};

struct SceneJoint
{
    enum Kind
    {
        kRevolute,
        kWeld,
        kWheel,
        kPrismatic,
    };
    Kind kind;
    int32_t bodyA, bodyB;
    float x, y;
    float axisX = 1.0f, axisY = 0.0f;
};

struct Scene
{
    float gravityX = 0.0f, gravityY = -9.81f;
    std::vector<SceneBody> bodies;
    std::vector<SceneJoint> joints;
};

/// False with a message naming the line when the text is not a scene.
bool ParseScene(const std::string& text, Scene* scene, std::string* error);

/// The scene in the engine's solver; bodies in scene order.
class SolverSceneWorld
{
public:
    explicit SolverSceneWorld(const Scene& scene);
    ~SolverSceneWorld();

    void Step(float dt, int32_t velocityIterations, int32_t positionIterations)
    {
        world->RunStep(dt, velocityIterations, positionIterations);
    }
    b2Joint* CreateSceneJoint(const SceneJoint& joint);

    std::unique_ptr<b2PhysicsWorld> world;
    std::vector<b2Body*> bodies;
    /// In scene order.
    std::vector<b2Joint*> joints;
    std::vector<std::unique_ptr<TestBodyOwner>> owners;
};

/// The scene in the peer; bodies in scene order.
void BuildPeerScene(const Scene& scene, solverpeer::PeerWorld* peer);
} // namespace solver2d
