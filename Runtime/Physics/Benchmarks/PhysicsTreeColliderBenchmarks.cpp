// Tree colliders: a terrain collider building the colliders of 10,000 trees (one box each, from a
// tree prefab, on 13 × 13 cell actors) on the terrain stand-in, against a bare loop creating the
// same Bullet objects (a compound per occupied cell with one box child per tree, added to a world).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Physics/Benchmarks/PhysicsManagerBenchmarkScene.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Terrain/TerrainCollider.h"
#include "Runtime/Physics/Terrain/Tests/TerrainStandIn.h"

namespace
{
// Times two ways of giving 10,000 trees their box colliders and registers the pair for a ratio.
// Both sides draw the same trees from BenchmarkTrees, and the Bullet loop takes its grid size from
// TerrainCollider::TreeGridSize. The first benchmark sets its scene up once and times repeated
// CreateIfActive calls; the second times both creating the Bullet objects and tearing them down in
// every iteration.
constexpr int kBenchmarkTrees = 10000;
constexpr float kTreeTerrainSize = 512.0f;

std::vector<TerrainTreeInstanceInfo> BenchmarkTrees()
{
    // The fixed seed gives both benchmarks identical trees. The draws run in a set order (x, z,
    // width, height), so adding or moving one changes the later trees too.
    std::mt19937 random(10000);
    std::uniform_real_distribution<float> place(0.0f, 1.0f);
    std::vector<TerrainTreeInstanceInfo> trees(kBenchmarkTrees);
    for (TerrainTreeInstanceInfo& tree : trees)
    {
        tree.position[0] = place(random);
        tree.position[2] = place(random);
        tree.widthScale = 1.0f + place(random);
        tree.heightScale = 1.0f + place(random);
    }
    return trees;
}

void BM_PhysicsTreeColliderBuild(benchmark::State& state)
{
    PhysicsManagerBenchmarkScene scene{[](MessageHandlerTable&) {}};
    TerrainModuleStandIn terrain;
    GameObject& prefab = scene.Make("tree", {"BoxCollider"}, Vector3f(0.0f, -100.0f, 0.0f));
    // Matches the half extents in the Bullet loop, 0.5 / 2 = 0.25 times the width scale and 4 / 2
    // = 2 times the height scale, so the two must change together.
    static_cast<BoxCollider*>(FindComponentOfType(prefab, *BoxCollider::GetClassTypeRecord()))->SetSize(Vector3f(0.5f, 4.0f, 0.5f));
    GameObject& dataObject = scene.Make("terrain data", {}, Vector3f());
    // 65 samples a side leave 64 intervals of 512 / 64 = 8 units, so the terrain spans the same
    // 512 units the Bullet loop spreads its trees over.
    TerrainDataStandIn& data = terrain.Add(dataObject, 65, 65, Vector3f(kTreeTerrainSize / 64.0f, 50.0f, kTreeTerrainSize / 64.0f), 0);
    data.prefabs = {prefab.GetInstanceID()};
    data.trees = BenchmarkTrees();
    GameObject& terrainObject = scene.Make("terrain", {"TerrainCollider"}, Vector3f());
    TerrainCollider& collider = *static_cast<TerrainCollider*>(FindComponentOfType(terrainObject, *TerrainCollider::GetClassTypeRecord()));
    collider.SetTerrainData(dataObject.GetInstanceID());
    for (auto _ : state)
        collider.CreateIfActive();
    state.counters["cells"] = double(collider.GetNbTreeCells());
}

void BM_PhysicsTreeColliderBuildWithBullet(benchmark::State& state)
{
    const std::vector<TerrainTreeInstanceInfo> trees = BenchmarkTrees();
    const int n = int(TerrainCollider::TreeGridSize(uint32_t(trees.size())));
    // The world holds pointers to these three, so they are declared before it and destroyed after
    // it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    for (auto _ : state)
    {
        std::vector<btCompoundShape*> cells(size_t(n) * n, nullptr);
        std::vector<btCollisionShape*> boxes;
        for (const TerrainTreeInstanceInfo& tree : trees)
        {
            // With n = 13, a tree at x 0.5 and z 0.99 falls in column 6, row 12, cell 6 + 12 × 13
            // = 162. The min keeps a position of exactly 1, which float rounding can produce, in
            // the last cell instead of past it.
            const int cell = std::min(int(n * tree.position[0]), n - 1) + std::min(int(n * tree.position[2]), n - 1) * n;
            if (cells[size_t(cell)] == nullptr)
                cells[size_t(cell)] = new btCompoundShape();
            btBoxShape* box = new btBoxShape(btVector3(0.25f * tree.widthScale, 2.0f * tree.heightScale, 0.25f * tree.widthScale));
            boxes.push_back(box);
            // Raised by the half height so the box stands on y = 0: a height scale of 1.5 gives a
            // box from 0 to 6.
            const btVector3 at(kTreeTerrainSize * tree.position[0], 2.0f * tree.heightScale, kTreeTerrainSize * tree.position[2]);
            cells[size_t(cell)]->addChildShape(btTransform(btQuaternion::getIdentity(), at), box);
        }
        std::vector<btCollisionObject*> objects;
        for (btCompoundShape* cell : cells)
            if (cell != nullptr)
            {
                btCollisionObject* object = new btCollisionObject();
                object->setCollisionShape(cell);
                world.addCollisionObject(object);
                objects.push_back(object);
            }
        for (btCollisionObject* object : objects)
        {
            world.removeCollisionObject(object);
            delete object;
        }
        // Compounds go once no object uses them. They do not own their children, so the boxes need
        // the separate list and loop below.
        for (btCompoundShape* cell : cells)
            delete cell;
        for (btCollisionShape* box : boxes)
            delete box;
    }
}

BENCHMARK(BM_PhysicsTreeColliderBuild)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PhysicsTreeColliderBuildWithBullet)->Unit(benchmark::kMillisecond)->Iterations(5);

const bool s_PhysicsTreeColliderBuildRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsTreeColliderBuild", "BM_PhysicsTreeColliderBuildWithBullet");
} // namespace
