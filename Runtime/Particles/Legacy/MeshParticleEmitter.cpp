/*
 * Gives newly appended particles a starting place on a mesh and a push along its normals.
 * InitNewParticles looks the mesh up once per call, prepares bounds-checked readers for positions
 * and normals plus the scale and normal matrices, and then takes one of four routes: at the
 * emitter, through the vertices in order, on random triangles or on random vertices. The routes
 * share one closing step, which sets position, velocity, spin and look and grows the bounds.
 * Randomness comes from a single generator shared by mesh emitters and reseeded on scene
 * activation, so the order of the draws is part of the result.
 */
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Particles/Legacy/LegacyMeshSpawnPick.h"
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"

namespace
{
constexpr PersistentTypeID kMeshParticleEmitterClassID = 87;

// The rendering's mesh-reference helper cannot be included here: a batch of this module already
// defines its names type under the same name.
struct LegacySpawnMeshReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Mesh>";
};

void ReseedMeshRandomOnSceneActivation() { ReseedLegacyMeshRandom(); }
void InitializeMeshEmitterClass()
{
    CallbackArray<>& activated = GetCallbackRegistry().afterSceneActivation;
    // Without this test a second initialisation could add the callback again; the cleanup below
    // removes it by the same function address.
    if (!activated.Contains(&ReseedMeshRandomOnSceneActivation))
        activated.Register(&ReseedMeshRandomOnSceneActivation);
}
void CleanupMeshEmitterClass() { GetCallbackRegistry().afterSceneActivation.Unregister(&ReseedMeshRandomOnSceneActivation); }

// One float3 channel of a mesh's vertex block, or none when it is absent, of another format or
// would reach past the block.
struct MeshFloat3Channel
{
    // Null means the channel cannot be used; Get does not test for it, so callers must.
    const uint8_t* data = nullptr;
    uint32_t stride = 0;

    Vector3f Get(uint32_t vertex) const
    {
        float value[3];
        // Offset and stride come from the mesh's data and need not be a multiple of four, so the
        // floats are copied out rather than read through a float pointer.
        std::memcpy(value, data + size_t(vertex) * stride, sizeof(value));
        return Vector3f(value[0], value[1], value[2]);
    }
};

MeshFloat3Channel FindFloat3Channel(const VertexData& vertices, int channel)
{
    MeshFloat3Channel found;
    const uint32_t count = vertices.GetVertexCount();
    if (!vertices.HasChannel(channel) || vertices.GetDataPtr() == nullptr || count == 0)
        return found;
    const ChannelInfo& info = vertices.GetChannel(channel);
    if (info.format != kVertexFormatFloat || info.dimension < 3)
        return found;
    const StreamInfo& stream = vertices.GetStream(info.stream);
    // The sums are done in 64 bits because an offset plus count times stride can exceed 32 bits,
    // and a wrapped end would pass the size test below.
    const uint64_t start = uint64_t(stream.offset) + info.offset;
    // The last vertex needs only its own 12 bytes, not a full stride: 4 vertices of stride 32 with
    // the channel at offset 12 end at 12 + 96 + 12 = 120, inside a 128-byte block.
    const uint64_t end = start + uint64_t(count - 1) * stream.stride + 3 * sizeof(float);
    if (end > vertices.GetDataSize())
        return found;
    found.data = vertices.GetDataPtr() + start;
    found.stride = stream.stride;
    return found;
}

// What one frame's spawn reads of the mesh and the emitter's transform.
struct MeshSpawnFrame
{
    MeshFloat3Channel positions;
    MeshFloat3Channel normals;
    Matrix3x3f scale;  // the world scale with the rotation divided out
    Matrix3x3f normal; // transpose of the inverse of rotation x scale
    Vector3f position; // of the chosen point before scale
    Vector3f direction;
};

Vector3f NormalisedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    // A zero or NaN length gives the zero vector, which means no push along the normal, instead of
    // a division by zero.
    return length > 0.0f ? v / length : Vector3f();
}
} // namespace

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(MeshParticleEmitter, kMeshParticleEmitterClassID)

void RegisterMeshParticleEmitterType()
{
    RegisterCatalogueClass(kMeshParticleEmitterClassID, &MeshParticleEmitter::CreateInstance,
        int32_t(sizeof(MeshParticleEmitter)), ClassCallbacks{&InitializeMeshEmitterClass, nullptr, &CleanupMeshEmitterClass});
}

MeshParticleEmitter::MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}

void MeshParticleEmitter::Reset()
{
    Super::Reset();
    // The mesh reference and the walk's cursor are left as they are by this override.
    interpolateTriangles = false;
    systematic = false;
    minNormalVelocity = 0.0f;
    maxNormalVelocity = 0.0f;
}

template<class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The reference remap is concerned only with object references, so the plain values are
    // skipped for it.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(interpolateTriangles, "m_InterpolateTriangles");
        transfer.Transfer(systematic, "m_Systematic");
        transfer.Align();
        transfer.Transfer(minNormalVelocity, "m_MinNormalVelocity");
        transfer.Transfer(maxNormalVelocity, "m_MaxNormalVelocity");
    }
    // The transfer works on a temporary, so m_Mesh changes only where one of the branches below
    // copies the result back.
    StoredReference<LegacySpawnMeshReferenceNames> reference;
    reference.m_InstanceID = m_Mesh;
    transfer.Transfer(reference, "m_Mesh");
    if constexpr (TransferFunction::kIsReading)
    {
        // Data without this field leaves the current mesh in place.
        if (WasFieldRead(transfer))
            m_Mesh = reference.m_InstanceID;
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        if (transfer.IsWriteBack())
            m_Mesh = reference.m_InstanceID;
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(MeshParticleEmitter)

void MeshParticleEmitter::InitNewParticles(dynamic_array<LegacyParticle>& particles, const Vector3f& emitterVelocity,
    const Matrix3x3f& rotation, size_t firstIndex)
{
    Rand& random = GetLegacyMeshRandom();
    const LegacySpawnSettings& settings = GetSpawnSettings();
    const LegacyEmitterMotion motion = MakeMotion(emitterVelocity, rotation);
    MinMaxAABB& bounds = GetUpdateData().bounds;

    MeshSpawnFrame frame;
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    frame.scale = transform != nullptr ? transform->GetWorldScaleMatrix() : Matrix3x3f(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    frame.normal = rotation;
    // Normals need the inverse transpose to stay perpendicular under uneven scale: with x
    // stretched by 2 and no rotation, a normal along (1, 1, 0) becomes (0.5, 1, 0) before it is
    // normalised.
    frame.normal *= frame.scale;
    frame.normal.InvertTranspose();

    const Mesh* mesh = static_cast<const Mesh*>(ResolveReferenceOfClass(m_Mesh, Mesh::GetClassTypeRecord()));
    const uint16_t* indices = nullptr;
    size_t indexCount = 0;
    int32_t topology = kPrimitiveTriangles;
    uint32_t vertexCount = 0;
    // A missing mesh, or one without sub-meshes, leaves the readers and the index pointer null,
    // which sends the particles down the emitter route. Only sub-mesh 0 is used for spawning.
    if (mesh != nullptr && mesh->GetSubMeshCount() > 0)
    {
        frame.positions = FindFloat3Channel(mesh->GetVertexData(), kVertexChannelVertex);
        frame.normals = FindFloat3Channel(mesh->GetVertexData(), kVertexChannelNormal);
        indices = mesh->GetSubMeshIndexPointer(0);
        indexCount = mesh->GetSubMesh(0).indexCount;
        topology = mesh->GetSubMesh(0).topology;
        vertexCount = mesh->GetVertexCount();
    }
    // Untrusted data: every index must name a vertex whose position can be read.
    const bool usable = frame.positions.data != nullptr && indices != nullptr &&
                        IsLegacySpawnMeshUsable(indices, indexCount, vertexCount);

    // The steps after the shape's: the birth position moved by the scaled offset, the normal
    // speed, the random velocity and the common tail.
    auto finish = [&](LegacyParticle& particle, const Vector3f& point, const Vector3f& direction) {
        // The point is scaled first and then rotated. In local simulation EmitParticles passes an
        // identity rotation, so only the scale applies. The calls from here to the look step share
        // one generator, so moving one changes the values that later ones get.
        particle.position = LegacyBirthPosition(random, motion) + rotation.MultiplyVector3(frame.scale.MultiplyVector3(point));
        // The speed is requested even when the direction is zero, so a mesh without normals goes
        // through the same sequence of calls.
        const float speed = LegacyRangedRandom(random, minNormalVelocity, maxNormalVelocity);
        // The direction already carries the rotation through frame.normal; the random velocity
        // added next does not, so it is rotated on its own.
        particle.velocity = direction * speed + motion.velocity;
        particle.velocity += rotation.MultiplyVector3(LegacyRandomBallPoint(random, settings.rndVelocity));
        InitLegacyParticleSpin(random, particle, settings);
        InitLegacyParticleLook(random, particle, settings);
        bounds.Encapsulate(particle.position);
    };
    auto normalOf = [&](const Vector3f& n) {
        return frame.normals.data != nullptr ? NormalisedOrZero(frame.normal.MultiplyVector3(n)) : Vector3f();
    };
    auto spawnOnTriangle = [&](LegacyParticle& particle, uint16_t i0, uint16_t i1, uint16_t i2) {
        float u = 0.0f, v = 0.0f;
        DrawLegacyTriangleWeights(random, u, v);
        // The three weights sum to 1, which keeps the point in the triangle's plane: u = 0.2 and v
        // = 0.3 leave 0.5 for the third corner.
        const float w = 1.0f - u - v;
        const Vector3f point =
            frame.positions.Get(i0) * u + frame.positions.Get(i1) * v + frame.positions.Get(i2) * w;
        // A blend of unit normals is usually shorter than 1, so normalOf restores the length;
        // without a normal channel this stays zero.
        Vector3f n;
        if (frame.normals.data != nullptr)
            n = frame.normals.Get(i0) * u + frame.normals.Get(i1) * v + frame.normals.Get(i2) * w;
        finish(particle, point, normalOf(n));
    };
    // With a zero point and direction the particle starts at its plain birth position and gets the
    // emitter and random velocities, but no push along a normal.
    auto spawnAtEmitter = [&](LegacyParticle& particle) {
        InitLegacyParticleEnergy(random, particle, settings.minEnergy, settings.maxEnergy, motion.deltaTime);
        finish(particle, Vector3f(), Vector3f());
    };

    if (!usable)
    {
        for (size_t i = firstIndex; i < particles.size(); ++i)
            spawnAtEmitter(particles[i]);
        return;
    }
    if (systematic)
    {
        // The cursor outlives a change of mesh: 40 left over from a larger mesh would lie outside
        // one of 24 vertices, so the walk restarts at 0.
        if (m_VertexCursor >= int32_t(vertexCount) || m_VertexCursor < 0)
            m_VertexCursor = 0;
        for (size_t i = firstIndex; i < particles.size(); ++i)
        {
            LegacyParticle& particle = particles[i];
            // The cursor is a member, so the next call goes on from where this one stops instead
            // of starting again at vertex 0.
            const uint32_t vertex = NextLegacySystematicVertex(m_VertexCursor, vertexCount);
            InitLegacyParticleEnergy(random, particle, settings.minEnergy, settings.maxEnergy, motion.deltaTime);
            finish(particle, frame.positions.Get(vertex),
                frame.normals.data != nullptr ? normalOf(frame.normals.Get(vertex)) : Vector3f());
        }
        return;
    }
    if (interpolateTriangles)
    {
        // Other topologies leave the new particles zero-filled: without energy they die at once.
        if (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip)
            return;
        const uint32_t triangles = LegacyListTriangleCount(indexCount);
        for (size_t i = firstIndex; i < particles.size(); ++i)
        {
            LegacyParticle& particle = particles[i];
            InitLegacyParticleEnergy(random, particle, settings.minEnergy, settings.maxEnergy, motion.deltaTime);
            if (topology == kPrimitiveTriangles)
            {
                // Triangle b owns three consecutive indices, so b = 2 reads entries 6, 7 and 8.
                // The zero case avoids a modulo by zero.
                const uint32_t b = triangles > 0 ? random.Get() % triangles : 0;
                spawnOnTriangle(particle, indices[3 * b], indices[3 * b + 1], indices[3 * b + 2]);
                continue;
            }
            size_t end = 0;
            // The pick reports the position of the triangle's last index: end = 4 stands for
            // entries 2, 3 and 4. When no triangle is found, finish is called directly because
            // spawnAtEmitter would draw the energy a second time.
            if (PickLegacyStripTriangle(random, indices, indexCount, end))
                spawnOnTriangle(particle, indices[end - 2], indices[end - 1], indices[end]);
            else
                finish(particle, Vector3f(), Vector3f());
        }
        return;
    }
    for (size_t i = firstIndex; i < particles.size(); ++i)
    {
        LegacyParticle& particle = particles[i];
        // The modulo needs a vertex count above zero, which holds here because a usable mesh has
        // indices that name existing vertices. The vertex is drawn before the energy, and swapping
        // the two would change the random sequence.
        const uint32_t vertex = random.Get() % vertexCount;
        InitLegacyParticleEnergy(random, particle, settings.minEnergy, settings.maxEnergy, motion.deltaTime);
        finish(particle, frame.positions.Get(vertex),
            frame.normals.data != nullptr ? normalOf(frame.normals.Get(vertex)) : Vector3f());
    }
}
