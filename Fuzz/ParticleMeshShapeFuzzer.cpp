// A mesh shape from untrusted bytes: a Mesh read by its own reader (vertex count, channel formats
// and streams, sub-mesh ranges and topologies, 16-bit indices, bone weights as a file holds them),
// its triangle table built, and 64 particles emitted from each placement mode (vertex, edge,
// triangle) with the mesh's colours and then without. Checked on every input:
// - the mesh is refused or all the particles are placed (the sanitizers catch every read outside
//   the mesh's arrays; an unusable mesh emits as without a mesh);
// - the shape holds no geometry after an emission, and "Particles" and "TempJobAlloc" are back
//   where they were once the system is gone.
//
// Input: byte 0 bit 0 picks the read (type-checked under the current layout, else binary), bit 1
// a normal offset of 0.25; the rest is the Mesh record. QUELT_FUZZ_WRITE_SEEDS=<folder> writes the
// seeds from the mesh's own writer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzGuardedGeometryDevice.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
constexpr int32_t kEmittedPerMode = 64;

struct MeshShapeFuzzState
{
    FuzzObjectTarget<Mesh> mesh{"Mesh", FuzzObjectReset::kBeforeEachRead};
};

// A unit cube of 8 shared corners with colours, a strip of 6 indices, and a two-bone skinned
// quad: the shapes the mesh sources see in games.
void WriteSeeds(const char* folder)
{
    const auto write = [folder](Mesh& mesh, const char* name) {
        const std::vector<uint8_t> seed = WriteFuzzRoot(mesh, "Mesh");
        WriteFuzzSeedFile(folder, (std::string(name) + "-binary").c_str(), 0, seed);
        WriteFuzzSeedFile(folder, (std::string(name) + "-typechecked").c_str(), 1, seed);
    };
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    const Vector3f corners[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
        {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}};
    const uint16_t cube[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    ColorRGBAf colors[8];
    for (int32_t i = 0; i < 8; ++i)
        colors[i] = ColorRGBAf(float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1), 1.0f);
    mesh->SetVertices(corners, 8);
    mesh->SetColors(colors, 8);
    mesh->SetIndices16(cube, 36, 0, kPrimitiveTriangles, true);
    write(*mesh, "cube");

    const uint16_t strip[6] = {0, 1, 3, 2, 7, 6};
    mesh->SetIndices16(strip, 6, 0, kPrimitiveTriangleStrip, true);
    write(*mesh, "strip");

    const Vector3f quad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    Mesh* skinned = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    skinned->SetVertices(quad, 4);
    skinned->SetIndices16(triangles, 6, 0, kPrimitiveTriangles, true);
    BoneWeights4 weights[4] = {};
    for (int32_t i = 0; i < 4; ++i)
    {
        weights[i].weight[0] = 0.75f;
        weights[i].weight[1] = 0.25f;
        weights[i].boneIndex[0] = 0;
        weights[i].boneIndex[1] = 1;
    }
    skinned->SetBoneWeights(weights, 4);
    Matrix4x4f poses[2];
    poses[0].SetIdentity();
    poses[1].SetTranslate(Vector3f(0.0f, -1.0f, 0.0f));
    skinned->SetBindposes(poses, 2);
    write(*skinned, "skinned-quad");
    DestroyObjectInstance(skinned);
    DestroyObjectInstance(mesh);
}

void EmitFromMesh(Mesh& mesh, bool offset)
{
    const int64_t particleBytes = GetMemoryLabelLiveBytes(kMemParticles);
    const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    {
        GameObject& holder = CreateGameObject("mesh shape", {"Transform", "ParticleSystem"});
        ParticleSystem& system = FindFuzzComponent<ParticleSystem>(holder);
        system.GetReadOnlyState().autoRandomSeed = false;
        ShapeModule& shape = system.GetModules().shape;
        shape.SetEnabled(true);
        shape.type = ShapeModule::kShapeMesh;
        shape.mesh = mesh.GetInstanceID();
        shape.meshNormalOffset = offset ? 0.25f : 0.0f;
        system.GetModules().initial.maxNumParticles = 1000;
        system.Play();
        for (int32_t mode = ShapeModule::kPlacementVertex; mode <= ShapeModule::kPlacementTriangle; ++mode)
        {
            for (const bool colors : {true, false})
            {
                shape.placementMode = mode;
                shape.useMeshColors = colors;
                system.Clear();
                system.Emit(kEmittedPerMode);
                QUELT_FUZZ_CHECK(shape.meshSource.GetGeometry() == nullptr, "an emission kept the mesh's geometry");
                // A mesh that cannot be used emits as without a mesh: the particles still come.
                QUELT_FUZZ_CHECK(system.GetParticles().GetParticleCount() == size_t(kEmittedPerMode), "an emission lost particles");
            }
        }
        DestroyGameObject(holder);
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemParticles) == particleBytes, "a system left \"Particles\" memory behind");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == jobBytes, "an emission left \"TempJobAlloc\" memory behind");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MeshShapeFuzzState& state = FuzzObjectState<MeshShapeFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    Mesh& mesh = *state.mesh.read;
    if (!state.mesh.Read(mesh, (data[0] & 1) != 0, data + 1, size - 1))
        return 0;
    if (!mesh.ValidateLoadedGeometry())
        return 0;
    EmitFromMesh(mesh, (data[0] & 2) != 0);
    return 0;
}
