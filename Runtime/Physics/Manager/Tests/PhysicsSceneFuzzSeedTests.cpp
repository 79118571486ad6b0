// The physics scene read fuzz target's seeds come from the project's writer: run this case with
// QUELT_WRITE_PHYSICS_SCENE_FUZZ_SEEDS naming the corpus folder (Fuzz/Corpus/PhysicsSceneReadFuzzer).
// Each seed is the selector byte (bit 0: type-checked; bits 1-3: what class 4 is), then records of [kind] [length, 16-bit
// little-endian] [bytes]: kind % 8 the class, kind / 8 the GameObject.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/Tests/MeshColliderTestMeshes.h"
#include "Runtime/Physics/Manager/Tests/FuzzSeedFiles.h"
#include "Runtime/Physics/Terrain/TerrainCollider.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
enum SceneSeedClass : uint8_t
{
    kSeedManager = 0,
    kSeedMaterial = 1,
    kSeedBody = 2,
    kSeedBox = 3,
    kSeedSphere = 4,
    kSeedMesh = 7,
};

// Kind `kind` on GameObject `gameObject`.
void AppendSceneSeedRecord(std::vector<uint8_t>& seed, uint8_t kind, uint8_t gameObject, const std::vector<uint8_t>& bytes = {})
{
    AppendFuzzSeedRecord(seed, static_cast<uint8_t>(kind + 8 * gameObject), bytes);
}

class PhysicsSceneFuzzSeedTest : public MeshColliderTestBase
{
};

TEST_F(PhysicsSceneFuzzSeedTest, FuzzSeedsComeFromTheFixtureWriterWhenAsked)
{
    const char* folder = std::getenv("QUELT_WRITE_PHYSICS_SCENE_FUZZ_SEEDS");
    if (folder == nullptr)
        GTEST_SKIP() << "no seed folder asked for";
    WriteFuzzSeed(folder, "empty", 0, {});

    // Defaults only: the manager, a material, a body with a box and a sphere, a mesh collider
    // alone and one on a moving body (which waits without a shape).
    std::vector<uint8_t> defaults;
    AppendSceneSeedRecord(defaults, kSeedManager, 0);
    AppendSceneSeedRecord(defaults, kSeedBox, 0);
    AppendSceneSeedRecord(defaults, kSeedBody, 1);
    AppendSceneSeedRecord(defaults, kSeedSphere, 1);
    AppendSceneSeedRecord(defaults, kSeedMesh, 2);
    AppendSceneSeedRecord(defaults, kSeedBody, 3);
    AppendSceneSeedRecord(defaults, kSeedMesh, 3);
    WriteFuzzSeed(folder, "defaults-binary", 0, defaults);
    WriteFuzzSeed(folder, "defaults-typechecked", 1, defaults);

    // A material and a floor box, then bodies with boxes and spheres in turn.
    std::vector<uint8_t> pile;
    AppendSceneSeedRecord(pile, kSeedMaterial, 0);
    AppendSceneSeedRecord(pile, kSeedBox, 0);
    for (uint8_t gameObject = 1; gameObject < 8; ++gameObject)
    {
        AppendSceneSeedRecord(pile, kSeedBody, gameObject);
        AppendSceneSeedRecord(pile, gameObject % 2 != 0 ? kSeedBox : kSeedSphere, gameObject);
    }
    WriteFuzzSeed(folder, "material-pile-binary", 0, pile);

    // Mesh colliders as the writer stores them: a concave floor, an inflated hull on a moving
    // body, a concave one on a kinematic body and one on a moving body.
    Mesh& cube = Cube();
    GameObject& floor = MakeGameObject("floor", {"MeshCollider"});
    GameObject& hull = MakeGameObject("hull", {"Rigidbody", "MeshCollider"}, Vector3f(0.0f, 3.0f, 0.0f));
    GameObject& carried = MakeGameObject("carried", {"Rigidbody", "MeshCollider"}, Vector3f(3.0f, 1.0f, 0.0f));
    MeshCollider& floorCollider = *Get<MeshCollider>(floor);
    floorCollider.SetSharedMesh(cube.GetInstanceID());
    MeshCollider& hullCollider = *Get<MeshCollider>(hull);
    hullCollider.SetConvex(true);
    hullCollider.SetInflateMesh(true);
    hullCollider.SetSkinWidth(0.05f);
    Rigidbody& carrier = *Get<Rigidbody>(carried);
    carrier.SetIsKinematic(true);
    const std::vector<uint8_t> concaveBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(floorCollider);
    std::vector<uint8_t> meshes;
    AppendSceneSeedRecord(meshes, kSeedMesh, 0, concaveBytes);
    AppendSceneSeedRecord(meshes, kSeedBody, 1, WriteStoredBytes<BinaryStreamWriteTransfer>(*Get<Rigidbody>(hull)));
    AppendSceneSeedRecord(meshes, kSeedMesh, 1, WriteStoredBytes<BinaryStreamWriteTransfer>(hullCollider));
    AppendSceneSeedRecord(meshes, kSeedBody, 2, WriteStoredBytes<BinaryStreamWriteTransfer>(carrier));
    AppendSceneSeedRecord(meshes, kSeedMesh, 2, concaveBytes);
    AppendSceneSeedRecord(meshes, kSeedBody, 3);
    AppendSceneSeedRecord(meshes, kSeedMesh, 3, concaveBytes);
    WriteFuzzSeed(folder, "mesh-colliders-binary", 0, meshes);
    WriteFuzzSeed(folder, "mesh-colliders-typechecked", 1, meshes);

    // Selector bits 1-2 = 1: class 4 is a stored mesh, here the cube as the writer stores it, which
    // a concave collider and a hull on a moving body then cook.
    std::vector<uint8_t> stored;
    AppendSceneSeedRecord(stored, kSeedSphere, 0, WriteStoredBytes<BinaryStreamWriteTransfer>(cube));
    AppendSceneSeedRecord(stored, kSeedMesh, 0, concaveBytes);
    AppendSceneSeedRecord(stored, kSeedBody, 1, WriteStoredBytes<BinaryStreamWriteTransfer>(*Get<Rigidbody>(hull)));
    AppendSceneSeedRecord(stored, kSeedMesh, 1, WriteStoredBytes<BinaryStreamWriteTransfer>(hullCollider));
    WriteFuzzSeed(folder, "stored-mesh-binary", 2, stored);
    WriteFuzzSeed(folder, "stored-mesh-typechecked", 2 | 1, stored);

    // Selector bits 1-2 = 2: class 4 is a terrain collider, on the stand-in terrain's data (bit 3:
    // on its stored reference), with tree colliders on, and bodies with spheres dropped on it.
    GameObject& ground = MakeGameObject("ground", {"TerrainCollider"});
    TerrainCollider& terrainCollider = *Get<TerrainCollider>(ground);
    terrainCollider.SetEnableTreeColliders(true);
    std::vector<uint8_t> terrain;
    AppendSceneSeedRecord(terrain, kSeedSphere, 0, WriteStoredBytes<BinaryStreamWriteTransfer>(terrainCollider));
    for (uint8_t gameObject = 1; gameObject < 4; ++gameObject)
    {
        AppendSceneSeedRecord(terrain, kSeedBody, gameObject);
        AppendSceneSeedRecord(terrain, kSeedBox, gameObject);
    }
    WriteFuzzSeed(folder, "terrain-collider-binary", 4, terrain);
    WriteFuzzSeed(folder, "terrain-collider-typechecked", 4 | 1, terrain);
    WriteFuzzSeed(folder, "terrain-collider-stored-reference", 4 | 8, terrain);
}
} // namespace
