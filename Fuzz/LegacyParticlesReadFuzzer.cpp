// One legacy particle component from untrusted bytes (the ellipsoid or mesh emitter, the animator,
// the world collider or the renderer) on a GameObject that carries the others at their defaults,
// then 30 frames of the emitter driving its animator and collider over a fixture mesh and a floor
// the collider's rays meet, and the renderer's node and quads of what is left. Checked on every
// input:
// - every read is refused or yields components whose frames finish with at most 16,250 particles
//   (the sanitizer catches any read outside the particles, the mesh, the vertex data, the frame
//   table or the quads);
// - "Particles" and "TempJobAlloc" memory are back where they were once the node is released and
//   the GameObject destroyed.
//
// Input: byte 0 bits 0-1 pick the component (0 ellipsoid emitter, 1 mesh emitter, 2 animator,
// 3 collider; bit 3 set: the renderer instead), bit 2 the read (type-checked under the current
// layout, else binary); the rest is the component's record. A stored mesh reference of 1 names the fixture mesh.
// QUELT_FUZZ_WRITE_SEEDS=<folder> writes the seeds from the classes' own writers.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/LegacyParticleQuads.h"
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
constexpr int kLegacyFuzzFrames = 30;
constexpr float kLegacyFuzzStep = 0.02f;

// A floor at y = -1 facing up, hit by every falling ray within its length.
class LegacyFuzzFloor : public PhysicsQueryInterface
{
public:
    bool IsModulePresent() const override { return true; }
    bool HasPhysics3D() const override { return true; }
    bool Raycast(const float origin[3], const float direction[3], uint32_t, int32_t, PhysicsRayHit* hit, float length) override
    {
        if (!(direction[1] < 0.0f))
            return false;
        const float distance = (-1.0f - origin[1]) / direction[1];
        if (!(distance >= 0.0f && distance <= length))
            return false;
        *hit = PhysicsRayHit{};
        hit->point[0] = origin[0] + direction[0] * distance;
        hit->point[1] = -1.0f;
        hit->point[2] = origin[2] + direction[2] * distance;
        hit->normal[1] = 1.0f;
        hit->distance = distance;
        return true;
    }
};

struct LegacyFuzzState
{
    LegacyFuzzState()
    {
        FillGlobalManagerTableTypes();
        SetPhysicsQueryInterface(&floor);
        // A square of two triangles with normals, kept for the whole run.
        mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(mesh != nullptr, "the fixture mesh could not be made");
        const Vector3f points[4] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
            Vector3f(1.0f, 1.0f, 0.0f)};
        const Vector3f normals[4] = {Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, 1.0f),
            Vector3f(0.0f, 0.0f, 1.0f)};
        const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
        mesh->SetVertices(points, 4);
        mesh->SetNormals(normals, 4);
        mesh->SetIndices16(indices, 6, 0, kPrimitiveTriangles, false);
    }
    LegacyFuzzFloor floor;
    Mesh* mesh = nullptr;
};

enum LegacyFuzzTarget
{
    kFuzzEllipsoid = 0,
    kFuzzMesh = 1,
    kFuzzAnimator = 2,
    kFuzzCollider = 3,
    kFuzzRendererBit = 8,
};

// A camera's node of the renderer and its quads; the node's copies released again.
void DrawOnce(ParticleRenderer& renderer)
{
    const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    RenderNodeQueue queue;
    RenderNodeFlattenContext context;
    context.m_Renderer = &renderer;
    context.m_NodeIndex = uint32_t(queue.AddNode());
    const uint32_t index = renderer.AddAsRenderNode(queue, context);
    if (index != kNoRenderNode)
    {
        RenderNode& node = queue.GetNode(index);
        const auto* data = static_cast<const LegacyParticleNodeData*>(node.m_CustomData);
        QUELT_FUZZ_CHECK(data != nullptr && data->particleCount <= kMaxLegacyParticleCount, "a node without its particles");
        QUELT_FUZZ_CHECK((data->frameCount == 0) == (data->frames == nullptr), "a frame count without its table");
        std::vector<LegacyParticleVertex> vertices(size_t(data->particleCount) * 4);
        GenerateLegacyParticleQuads(vertices.data(), *data, false);
        node.m_CleanupCallback(queue, index);
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == jobBytes, "a node's particle copy outlived it");
}

template<class T>
T& Find(GameObject& gameObject)
{
    T* component = static_cast<T*>(FindComponentOfType(gameObject, *T::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(component != nullptr, "a fixture component did not attach");
    return *component;
}

template<class T>
bool ReadInto(T& component, const char* name, bool typeChecked, const uint8_t* data, size_t size)
{
    GameObject* owner = component.GetGameObjectPtr();
    const bool read = typeChecked ? ReadTypeCheckedFuzzRoot(FuzzDefaultLayout<T>(name), component, name, data, size, 0)
                                  : ReadFuzzRoot(component, name, data, size);
    // A read reference may name any object: the component stays on its own GameObject.
    component.SetGameObjectInternal(owner);
    return read;
}

GameObject& MakeHolder(bool meshEmitter)
{
    GameObject& gameObject = meshEmitter
        ? CreateGameObject("legacy", {"Transform", "MeshParticleEmitter", "ParticleAnimator", "WorldParticleCollider", "ParticleRenderer"})
        : CreateGameObject("legacy", {"Transform", "EllipsoidParticleEmitter", "ParticleAnimator", "WorldParticleCollider", "ParticleRenderer"});
    Find<ParticleRenderer>(gameObject).Reset();
    Find<WorldParticleCollider>(gameObject).Reset();
    return gameObject;
}

void WriteSeeds(const char* folder)
{
    const auto write = [&](const char* name, uint8_t target, const std::vector<uint8_t>& seed) {
        WriteFuzzSeedFile(folder, (std::string(name) + "-binary").c_str(), target, seed);
        WriteFuzzSeedFile(folder, (std::string(name) + "-typechecked").c_str(), uint8_t(target | 4), seed);
    };
    GameObject& ellipsoidHolder = MakeHolder(false);
    EllipsoidParticleEmitter& ellipsoid = Find<EllipsoidParticleEmitter>(ellipsoidHolder);
    write("ellipsoid-defaults", kFuzzEllipsoid, WriteFuzzRoot(ellipsoid, "EllipsoidParticleEmitter"));
    ellipsoid.SetOneShot(true);
    ellipsoid.SetEmissionRange(200.0f, 400.0f);
    ellipsoid.GetSpawnSettings().rndVelocity = Vector3f(1.0f, 5.0f, 1.0f);
    ellipsoid.GetSpawnSettings().tangentVelocity = Vector3f(1.0f, 1.0f, 1.0f);
    ellipsoid.GetSpawnSettings().rndRotation = true;
    ellipsoid.SetUseWorldSpace(false);
    write("ellipsoid-burst-local", kFuzzEllipsoid, WriteFuzzRoot(ellipsoid, "EllipsoidParticleEmitter"));
    ParticleAnimator& animator = Find<ParticleAnimator>(ellipsoidHolder);
    write("animator-defaults", kFuzzAnimator, WriteFuzzRoot(animator, "ParticleAnimator"));
    animator.force = Vector3f(0.0f, -9.81f, 0.0f);
    animator.rndForce = Vector3f(2.0f, 2.0f, 2.0f);
    animator.damping = 0.5f;
    animator.sizeGrow = 0.3f;
    animator.worldRotationAxis = Vector3f(0.0f, 1.0f, 0.0f);
    animator.SetAutodestruct(true);
    write("animator-forces", kFuzzAnimator, WriteFuzzRoot(animator, "ParticleAnimator"));
    WorldParticleCollider& collider = Find<WorldParticleCollider>(ellipsoidHolder);
    write("collider-defaults", kFuzzCollider, WriteFuzzRoot(collider, "WorldParticleCollider"));
    collider.SetBounceFactor(1.0f);
    collider.SetCollisionEnergyLoss(0.5f);
    collider.SetMinKillVelocity(1.0f);
    write("collider-lossy", kFuzzCollider, WriteFuzzRoot(collider, "WorldParticleCollider"));
    ParticleRenderer& renderer = Find<ParticleRenderer>(ellipsoidHolder);
    write("renderer-defaults", kFuzzRendererBit, WriteFuzzRoot(renderer, "ParticleRenderer"));
    renderer.SetRenderMode(3);
    renderer.SetVelocityScale(0.5f);
    renderer.SetUVAnimationXTile(4);
    renderer.SetUVAnimationYTile(2);
    renderer.SetUVAnimationCycles(3.0f);
    write("renderer-stretched-tiles", kFuzzRendererBit, WriteFuzzRoot(renderer, "ParticleRenderer"));
    renderer.SetRenderMode(2);
    write("renderer-sorted-tiles", kFuzzRendererBit, WriteFuzzRoot(renderer, "ParticleRenderer"));
    DestroyGameObject(ellipsoidHolder);

    GameObject& meshHolder = MakeHolder(true);
    MeshParticleEmitter& mesh = Find<MeshParticleEmitter>(meshHolder);
    mesh.Reset();
    // The fixture is named by the stored reference 1.
    mesh.SetMesh(1);
    write("mesh-vertices", kFuzzMesh, WriteFuzzRoot(mesh, "MeshParticleEmitter"));
    mesh.interpolateTriangles = true;
    mesh.maxNormalVelocity = 2.0f;
    write("mesh-triangles", kFuzzMesh, WriteFuzzRoot(mesh, "MeshParticleEmitter"));
    mesh.systematic = true;
    write("mesh-systematic", kFuzzMesh, WriteFuzzRoot(mesh, "MeshParticleEmitter"));
    DestroyGameObject(meshHolder);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LegacyFuzzState& state = FuzzObjectState<LegacyFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const int target = data[0] & 3;
    const bool typeChecked = (data[0] & 4) != 0;
    const bool rendererRecord = (data[0] & kFuzzRendererBit) != 0;
    const int64_t particleBytes = GetMemoryLabelLiveBytes(kMemParticles);

    GameObject& holder = MakeHolder(target == kFuzzMesh);
    bool read = true;
    ParticleRenderer& renderer = Find<ParticleRenderer>(holder);
    switch (rendererRecord ? -1 : target)
    {
        case -1:
            read = ReadInto(renderer, "ParticleRenderer", typeChecked, data + 1, size - 1);
            renderer.CheckConsistency();
            renderer.RebuildUVFrames();
            break;
        case kFuzzEllipsoid:
            read = ReadInto(Find<EllipsoidParticleEmitter>(holder), "EllipsoidParticleEmitter", typeChecked, data + 1, size - 1);
            break;
        case kFuzzMesh:
        {
            MeshParticleEmitter& mesh = Find<MeshParticleEmitter>(holder);
            read = ReadInto(mesh, "MeshParticleEmitter", typeChecked, data + 1, size - 1);
            if (mesh.GetMesh() == 1)
                mesh.SetMesh(state.mesh->GetInstanceID());
            break;
        }
        case kFuzzAnimator:
            read = ReadInto(Find<ParticleAnimator>(holder), "ParticleAnimator", typeChecked, data + 1, size - 1);
            break;
        default:
            read = ReadInto(Find<WorldParticleCollider>(holder), "WorldParticleCollider", typeChecked, data + 1, size - 1);
            break;
    }
    if (read)
    {
        ParticleEmitter& emitter = static_cast<ParticleEmitter&>(*FindComponentOfType(holder, *ParticleEmitter::GetClassTypeRecord()));
        emitter.ApplyLoadedState(0);
        for (int frame = 0; frame < kLegacyFuzzFrames; ++frame)
        {
            holder.GetTransform()->SetPosition(Vector3f(0.05f * float(frame), 0.0f, 0.0f));
            emitter.UpdateParticleSystem(kLegacyFuzzStep);
            QUELT_FUZZ_CHECK(emitter.GetParticles().size() <= size_t(kMaxLegacyParticleCount), "more particles than the cap");
        }
        emitter.EmitFromScript(int(data[0] & 7) - 3);
        QUELT_FUZZ_CHECK(emitter.GetParticles().size() <= size_t(kMaxLegacyParticleCount), "script emission passed the cap");
        DrawOnce(renderer);
    }
    DestroyGameObject(holder);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemParticles) == particleBytes, "particle memory outlived the emitter");
    return 0;
}
