// A Cloth from untrusted bytes on a fixture skinned strip (8 × 8 vertices and a seam) with two
// sphere colliders and a capsule collider beside it, run for 30 frames as the cloth job runs
// them: the late update, the skinned stream handed over, the scene's step and the read-back into
// the stream. Checked on every input:
// - every read is refused or yields a cloth whose particles stay finite through the frames;
// - the read-back writes only inside the stream it was handed (the guard vertices after it keep
//   their bytes);
// - "Physics" and "VertexData" memory are back where they were once the scene is torn down.
//
// Input: byte 0 bit 0 picks the read (type-checked under the current layout, else binary), bits
// 1-2 shorten the stream by 0-3 vertices; the rest is the Cloth record (coefficients, sphere pairs
// and capsule references among its fields). A stored collider reference of 1 or 2 names the
// fixture's spheres and 3 its capsule; any other value stays as read. QUELT_FUZZ_WRITE_SEEDS=<folder>
// writes the seeds from the class's own writer.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Fuzz/PhysicsFuzzObjects.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/Cloth/ClothScene.h"
#include "Runtime/Physics/Cloth/Tests/ClothStripMesh.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitCloth.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/PhysicsModuleService.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

namespace
{
constexpr uint32_t kClothFuzzColumns = 8;
constexpr uint32_t kClothFuzzRows = 8;
constexpr float kClothFuzzSpacing = 0.1f;
constexpr int kClothFuzzFrames = 30;
constexpr float kClothFuzzStep = 0.02f;
constexpr size_t kClothFuzzGuardVertices = 4;
constexpr int32_t kClothFuzzColliders = 3;

// A skinned stream as the renderer writes it: position, normal, then other data.
struct ClothFuzzVertex
{
    Vector3f position;
    Vector3f normal;
    float rest[2];
};

struct ClothFuzzState
{
    ClothFuzzState()
    {
        FillGlobalManagerTableTypes();
        // Kept for the whole run, so every input's "Physics" count starts with it.
        CreatePhysicsModuleInterface();
    }
};

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The fixture's colliders for the small stored references 1..3; others stay as read.
int32_t FixtureCollider(int32_t stored, const int32_t (&fixture)[kClothFuzzColliders])
{
    return stored >= 1 && stored <= kClothFuzzColliders ? fixture[stored - 1] : stored;
}

void PointListsAtFixture(Cloth& cloth, const int32_t (&fixture)[kClothFuzzColliders])
{
    std::vector<ClothSphereColliderPair> pairs(cloth.GetSphereColliders().begin(), cloth.GetSphereColliders().end());
    for (ClothSphereColliderPair& pair : pairs)
    {
        pair.first = FixtureCollider(pair.first, fixture);
        pair.second = FixtureCollider(pair.second, fixture);
    }
    cloth.SetSphereColliders(pairs.data(), pairs.size());
    std::vector<int32_t> capsules;
    for (const ClothCapsuleColliderReference& capsule : cloth.GetCapsuleColliders())
        capsules.push_back(FixtureCollider(capsule.collider, fixture));
    cloth.SetCapsuleColliders(capsules.data(), capsules.size());
}

GameObject& MakeCollider(const char* className, const Vector3f& position)
{
    GameObject& gameObject = CreateGameObject(className, {"Transform"});
    gameObject.GetTransform()->SetPosition(position);
    gameObject.AddComponentByName(className, nullptr);
    return gameObject;
}

int32_t ColliderID(const GameObject& gameObject, const TypeRecord& type)
{
    const Component* collider = FindComponentOfType(gameObject, type);
    QUELT_FUZZ_CHECK(collider != nullptr, "a fixture collider did not attach");
    return collider->GetInstanceID();
}

// The stream as the skinning writes it this frame: the mesh's rest shape swaying along x, guard
// vertices after the `count` handed over.
void FillStream(std::vector<ClothFuzzVertex>& stream, const std::vector<Vector3f>& positions, uint32_t count, int frame)
{
    const float sway = 0.05f * std::sin(0.3f * float(frame));
    for (size_t i = 0; i < stream.size(); ++i)
    {
        ClothFuzzVertex& vertex = stream[i];
        const bool inside = i < count && i < positions.size();
        vertex.position = inside ? positions[i] + Vector3f(sway, 0.0f, 0.0f) : Vector3f(-7.0f, -7.0f, -7.0f);
        vertex.normal = inside ? Vector3f(0.0f, 1.0f, 0.0f) : Vector3f(-7.0f, -7.0f, -7.0f);
        vertex.rest[0] = vertex.rest[1] = -7.0f;
    }
}

void CheckGuard(const std::vector<ClothFuzzVertex>& stream, uint32_t count)
{
    for (size_t i = count; i < stream.size(); ++i)
        QUELT_FUZZ_CHECK(stream[i].position.x == -7.0f && stream[i].position.y == -7.0f && stream[i].position.z == -7.0f &&
                stream[i].normal.x == -7.0f && stream[i].normal.y == -7.0f && stream[i].normal.z == -7.0f,
            "the read-back wrote past the stream it was handed");
    for (size_t i = 0; i < stream.size(); ++i)
        QUELT_FUZZ_CHECK(stream[i].rest[0] == -7.0f && stream[i].rest[1] == -7.0f, "the read-back wrote outside positions and normals");
}

void CheckParticles(const Cloth& cloth)
{
    const KitCloth* kit = cloth.GetKitCloth();
    if (kit == nullptr)
        return;
    const KitClothParticle* particles = kit->GetParticles();
    for (uint32_t p = 0; p < cloth.GetParticleCount(); ++p)
        QUELT_FUZZ_CHECK(IsFinite(particles[p].position), "a cloth particle is not finite");
}

// An enabled cloth with the default settings; the strip's top row fixed with pairs (1, 2), (2, 0)
// and the capsule; and the same with settings at their clamps and a random acceleration; each
// binary and type-checked. Written from a cloth built on the fixture strip, so that it is stored
// enabled with one coefficient per particle.
void WriteSeeds(const char* folder)
{
    PhysicsManager* manager = &BeginPhysicsFuzzWorld();
    Mesh* mesh = MakeClothStripMesh(kClothFuzzColumns, kClothFuzzRows, kClothFuzzSpacing);
    GameObject& holder = CreateGameObject("cloth", {"Transform"});
    holder.AddComponentByName("SkinnedMeshRenderer", nullptr);
    static_cast<SkinnedMeshRenderer&>(*FindComponentOfType(holder, *SkinnedMeshRenderer::GetClassTypeRecord())).SetMesh(mesh);
    holder.AddComponentByName("Cloth", nullptr);
    Cloth* cloth = static_cast<Cloth*>(FindComponentOfType(holder, *Cloth::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(cloth != nullptr, "the seed cloth could not be made");
    cloth->SetEnabled(true);
    QUELT_FUZZ_CHECK(cloth->GetCoefficients().size() == kClothFuzzColumns * kClothFuzzRows, "the seed cloth was not built");
    const auto write = [&](const char* name) {
        const std::vector<uint8_t> seed = WriteFuzzRoot(*cloth, "Cloth");
        WriteFuzzSeedFile(folder, (std::string(name) + "-binary").c_str(), 0, seed);
        WriteFuzzSeedFile(folder, (std::string(name) + "-typechecked").c_str(), 1, seed);
    };
    write("defaults");
    std::vector<ClothConstrainCoefficients> coefficients(cloth->GetCoefficients().size(), ClothConstrainCoefficients{0.5f, 0.05f});
    for (uint32_t i = 0; i < kClothFuzzColumns; ++i)
        coefficients[i].maxDistance = 0.0f;
    cloth->SetCoefficients(coefficients.data());
    const ClothSphereColliderPair pairs[2] = {{1, 2}, {2, 0}};
    cloth->SetSphereColliders(pairs, 2);
    const int32_t capsule = 3;
    cloth->SetCapsuleColliders(&capsule, 1);
    write("fixed-top-row");
    cloth->SetStretchingStiffness(0.2f);
    cloth->SetBendingStiffness(1.0f);
    cloth->SetDamping(1.0f);
    cloth->SetSolverFrequency(1.0f);
    cloth->SetWorldVelocityScale(100.0f);
    cloth->SetWorldAccelerationScale(100.0f);
    cloth->SetRandomAcceleration(Vector3f(50.0f, 50.0f, 50.0f));
    cloth->SetExternalAcceleration(Vector3f(0.0f, 30.0f, 0.0f));
    write("extremes");
    DestroyGameObject(holder);
    DestroyObjectInstance(mesh);
    EndPhysicsFuzzWorld(*manager);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzObjectState<ClothFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const bool typeChecked = (data[0] & 1) != 0;
    const uint32_t shortBy = (data[0] >> 1) & 3;
    const int64_t physicsBytes = GetMemoryLabelLiveBytes(kMemPhysics);
    const int64_t vertexBytes = GetMemoryLabelLiveBytes(kMemVertexData);
    PhysicsManager* manager = &BeginPhysicsFuzzWorld();

    GameObject& first = MakeCollider("SphereCollider", Vector3f(0.2f, -0.3f, 0.3f));
    GameObject& second = MakeCollider("SphereCollider", Vector3f(0.5f, -0.4f, 0.4f));
    GameObject& capsule = MakeCollider("CapsuleCollider", Vector3f(0.4f, -0.5f, 0.2f));
    const int32_t fixture[kClothFuzzColliders] = {ColliderID(first, *SphereCollider::GetClassTypeRecord()),
        ColliderID(second, *SphereCollider::GetClassTypeRecord()), ColliderID(capsule, *CapsuleCollider::GetClassTypeRecord())};

    Mesh* mesh = MakeClothStripMesh(kClothFuzzColumns, kClothFuzzRows, kClothFuzzSpacing);
    GameObject& holder = CreateGameObject("cloth", {"Transform"});
    holder.AddComponentByName("SkinnedMeshRenderer", nullptr);
    static_cast<SkinnedMeshRenderer&>(*FindComponentOfType(holder, *SkinnedMeshRenderer::GetClassTypeRecord())).SetMesh(mesh);

    Cloth* cloth = static_cast<Cloth*>(CreateObjectOfType(Cloth::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(cloth != nullptr, "a cloth to read into could not be made");
    const bool read = ReadPhysicsFuzzObject(*cloth, "Cloth", typeChecked, data + 1, size - 1);
    // A read reference may name any object: the cloth joins only its holder.
    cloth->SetGameObjectInternal(nullptr);
    if (!read)
        DestroyObjectInstance(cloth);
    else
    {
        cloth->CheckConsistency();
        holder.AppendComponent(*cloth);
        // As after a load: an enabled cloth on an active GameObject builds its kit cloth.
        cloth->ApplyLoadedState(0);
        PointListsAtFixture(*cloth, fixture);

        const uint32_t vertexCount = cloth->GetMeshVertexCount();
        const uint32_t count = vertexCount > shortBy ? vertexCount - shortBy : 0;
        std::vector<ClothFuzzVertex> stream(size_t(vertexCount) + kClothFuzzGuardVertices);
        std::vector<Vector3f> rest(mesh->GetVertexCount());
        mesh->GetVertices(rest.data());
        for (int frame = 0; frame < kClothFuzzFrames; ++frame)
        {
            holder.GetTransform()->SetPosition(Vector3f(0.02f * float(frame), 0.0f, 0.0f));
            cloth->AdvanceFrame(kClothFuzzStep, 1.0f / kClothFuzzStep);
            FillStream(stream, rest, count, frame);
            if (count != 0)
                cloth->SetUpSkinnedBuffers(&stream[0].position, &stream[0].normal, sizeof(ClothFuzzVertex), count);
            if (ClothScene* scene = GetClothScene())
                SimulateClothScene(*scene, kClothFuzzStep, true);
            CheckParticles(*cloth);
            CheckGuard(stream, count);
        }
    }

    DestroyGameObject(holder);
    DestroyObjectInstance(mesh);
    for (GameObject* gameObject : {&first, &second, &capsule})
        DestroyGameObject(*gameObject);
    QUELT_FUZZ_CHECK(GetClothScene() == nullptr, "the cloth scene outlived its last cloth");
    EndPhysicsFuzzWorld(*manager);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemPhysics) == physicsBytes, "physics memory outlived the scene");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemVertexData) == vertexBytes, "vertex memory outlived the scene");
    return 0;
}
