/*
 * Turns a legacy emitter's live particles into render nodes and keeps the renderer's bounds in
 * step with them. Loading fills the settings through Transfer, and ApplyLoadedState then builds
 * the tile frame table from them. For a camera, AddAsRenderNode copies particles, frames and
 * camera values into node data, so that drawing does not depend on the emitter's later changes.
 * UpdateParticleRendererBounds works apart from that, on batches of transforms, and reads the same
 * emitter particles and update data. The frame table and its count change together: a count above
 * 0 means that a table exists.
 */
#include "Runtime/Particles/Legacy/ParticleRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Particles/Legacy/LegacyParticleQuads.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"

namespace
{
constexpr PersistentTypeID kParticleRendererClassID = 26;
// Transfer writes this version; typed data that is not of the current version is read in the older
// layout.
constexpr int32_t kParticleRendererVersion = 2;
// More tiles than this are finer than any texture's texels: a stored grid past it (16 MB of
// frames, copied again into every camera's node) is treated as one that cannot be sized.
constexpr int64_t kMaxUVFrames = int64_t(1) << 20;

// The UV animation as files store it: "UVAnimation" with the tile counts and the cycles.
struct UVAnimationField
{
    // References, so a transfer reads into or writes from the renderer's own members. The struct
    // holds no values and must not outlive the Transfer call that builds it.
    int32_t& xTile;
    int32_t& yTile;
    float& cycles;

    static const char* GetTypeString() { return "UVAnimation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile");
        transfer.Transfer(yTile, "y Tile");
        transfer.Transfer(cycles, "cycles");
    }
};

// ParticleEmitter is abstract, so the component found is one of its subclasses. Both callers treat
// null as a GameObject without an emitter.
ParticleEmitter* FindEmitter(const GameObject& gameObject)
{
    return static_cast<ParticleEmitter*>(FindComponentOfType(gameObject, *ParticleEmitter::GetClassTypeRecord()));
}

} // namespace

void RegisterParticleRendererUpdates()
{
    RendererUpdateManager* updates = GetRendererUpdateManager();
    // The slot's change callback serves as the mark of an earlier registration, so calling this
    // again does nothing. Without an update manager nothing is registered.
    if (updates != nullptr && updates->GetSlot(kRendererTypeLegacyParticle).m_Change != &UpdateParticleRendererBounds)
        RegisterRendererTypeUpdates(*updates, kRendererTypeLegacyParticle, &UpdateParticleRendererBounds,
            &BeginStandardRendererUpdate, &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
}

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(ParticleRenderer, kParticleRendererClassID)

void RegisterParticleRendererType()
{
    RegisterCatalogueClass(kParticleRendererClassID, &ParticleRenderer::CreateInstance, int32_t(sizeof(ParticleRenderer)),
        ClassCallbacks{&RegisterParticleRendererUpdates, nullptr, nullptr});
}

ParticleRenderer::ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererTypeLegacyParticle, label, mode)
{
}

ParticleRenderer::~ParticleRenderer()
{
    FreeUVFrames();
}

void ParticleRenderer::SetDefaults()
{
    // Sets the plain settings and leaves m_UVFrames alone. The table follows the tile counts when
    // RebuildUVFrames runs, as it does after loading.
    m_StretchParticles = 0;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_XTile = 1;
    m_YTile = 1;
    m_Cycles = 1.0f;
    m_CameraVelocityScale = 0.0f;
}

void ParticleRenderer::Reset()
{
    Super::Reset();
    SetDefaults();
}

void ParticleRenderer::PostReset()
{
    Super::PostReset();
    SetDefaults();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Tile counts are divisors in RebuildUVFrames, so 0 and negative values must not remain.
    m_XTile = std::max(m_XTile, 1);
    m_YTile = std::max(m_YTile, 1);
    // Written so that a NaN also becomes 0.
    m_MaxParticleSize = m_MaxParticleSize >= 0.0f ? m_MaxParticleSize : 0.0f;
    m_Cycles = m_Cycles >= 0.0f ? m_Cycles : 0.0f;
}

void ParticleRenderer::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Has to follow the load, because the table is not stored and is derived from the tile counts
    // just read.
    RebuildUVFrames();
}

void ParticleRenderer::FreeUVFrames()
{
    // The label must be the one used for the allocation; both places that allocate the table pass
    // GetMemoryLabel().
    if (m_UVFrames != nullptr)
        FreeMemory(m_UVFrames, GetMemoryLabel());
    m_UVFrames = nullptr;
    m_UVFrameCount = 0;
}

void ParticleRenderer::SetUVFrames(const Rectf* frames, int32_t count)
{
    // The old table goes before the copy is made, so frames must not point into this renderer's
    // own table. Each early return below therefore leaves the renderer with no table and a count
    // of 0.
    FreeUVFrames();
    // The limit is divided rather than the count multiplied, so the check itself cannot wrap.
    if (count <= 0 || frames == nullptr || size_t(count) > std::numeric_limits<size_t>::max() / sizeof(Rectf))
        return;
    m_UVFrames = static_cast<Rectf*>(AllocateMemory(sizeof(Rectf) * size_t(count), 16, GetMemoryLabel()));
    if (m_UVFrames == nullptr)
        return;
    std::memcpy(m_UVFrames, frames, sizeof(Rectf) * size_t(count));
    m_UVFrameCount = count;
}

void ParticleRenderer::SetUVAnimationXTile(int32_t tiles)
{
    // Clamped before the comparison, so setting 0 on a renderer with one column counts as no
    // change. An unchanged value also keeps frames that SetUVFrames supplied, while a changed one
    // replaces them with the regular grid.
    tiles = std::max(tiles, 1);
    if (tiles == m_XTile)
        return;
    m_XTile = tiles;
    RebuildUVFrames();
}

void ParticleRenderer::SetUVAnimationYTile(int32_t tiles)
{
    tiles = std::max(tiles, 1);
    if (tiles == m_YTile)
        return;
    m_YTile = tiles;
    RebuildUVFrames();
}

void ParticleRenderer::SetUVAnimationCycles(float cycles)
{
    // A NaN stays: only a negative count of cycles has a meaning to correct.
    m_Cycles = cycles < 0.0f ? 0.0f : cycles;
}

void ParticleRenderer::RebuildUVFrames()
{
    // Repeated here because loading reaches this method directly; the divisions below need counts
    // of at least 1.
    m_XTile = std::max(m_XTile, 1);
    m_YTile = std::max(m_YTile, 1);
    FreeUVFrames();
    // Multiplied in 64 bits: 65536 by 65536 tiles is 4294967296, which does not fit in 32 bits and
    // would slip past the limit.
    const int64_t count = int64_t(m_XTile) * int64_t(m_YTile);
    if (count == 1 || count > kMaxUVFrames)
        return;
    m_UVFrames = static_cast<Rectf*>(AllocateMemory(sizeof(Rectf) * size_t(count), 16, GetMemoryLabel()));
    if (m_UVFrames == nullptr)
        return;
    m_UVFrameCount = int32_t(count);
    const float width = 1.0f / float(m_XTile);
    const float height = 1.0f / float(m_YTile);
    for (int32_t i = 0; i < m_UVFrameCount; ++i)
    {
        // Column is i % m_XTile and row is i / m_XTile, with y measured from the bottom. For 4 by
        // 2 tiles, frame 0 gets x 0 and y 1 - 0.5 - 0 = 0.5, the upper row; frame 5 gets x 0.25
        // and y 1 - 0.5 - 0.5 = 0.
        m_UVFrames[i].x = float(i % m_XTile) / float(m_XTile);
        m_UVFrames[i].y = 1.0f - height - float(i / m_XTile) / float(m_YTile);
        m_UVFrames[i].width = width;
        m_UVFrames[i].height = height;
    }
}

uint32_t ParticleRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    GameObject* gameObject = GetGameObjectPtr();
    ParticleEmitter* emitter = gameObject != nullptr ? FindEmitter(*gameObject) : nullptr;
    if (emitter == nullptr || emitter->GetParticles().empty())
        return kNoRenderNode;
    const dynamic_array<LegacyParticle>& live = emitter->GetParticles();
    // Uses the context's own cursor when it has one, and otherwise the queue's first.
    PageAllocatorCursor& cursor = context.m_PageCursor != nullptr ? *context.m_PageCursor : queue.GetPageCursor(0);
    auto* data = AllocateFromPageCursor<LegacyParticleNodeData>(cursor, 1);
    Rectf* frames = m_UVFrameCount > 0 ? AllocateFromPageCursor<Rectf>(cursor, uint32_t(m_UVFrameCount)) : nullptr;
    // The particle copy comes from the temporary job allocator, unlike the node data and frames
    // from the page cursor, so it is the one block the failure path has to free.
    auto* particles = static_cast<LegacyParticle*>(
        AllocateMemory(sizeof(LegacyParticle) * live.size(), 16, kMemTempJobAlloc));
    if (data == nullptr || particles == nullptr || (m_UVFrameCount > 0 && frames == nullptr))
    {
        if (particles != nullptr)
            FreeMemory(particles, kMemTempJobAlloc);
        return kNoRenderNode;
    }
    // The node is added after all allocations have succeeded, so a failure leaves no half-filled
    // node in the queue.
    const uint32_t index = FlattenRendererToRenderNode(queue, context);
    std::memcpy(particles, live.data(), sizeof(LegacyParticle) * live.size());
    if (frames != nullptr)
        std::memcpy(frames, m_UVFrames, sizeof(Rectf) * size_t(m_UVFrameCount));

    // Page memory arrives unconstructed. The constructor must run before the fields are set, and
    // its defaults stand when there is no transform or camera.
    new (data) LegacyParticleNodeData();
    const Transform* transform = gameObject->GetTransform();
    if (transform != nullptr)
        data->modelMatrix = transform->GetLocalToWorldMatrixNoScale();
    RenderManager* manager = GetRenderManager();
    Camera* camera = manager != nullptr ? manager->GetCurrentCameraComponent() : nullptr;
    if (camera != nullptr)
    {
        data->viewMatrix = camera->GetWorldToCameraMatrix();
        data->cameraVelocity = camera->GetVelocity();
        const Transform* cameraTransform = GetTransformOfObject(camera);
        if (cameraTransform != nullptr)
            data->cameraRotation = cameraTransform->GetRotation();
        // The size limit is a share of the projection plane distance. An orthographic camera gets
        // it as a constant; another gets a negative factor per unit of depth. With a distance of
        // 800, a limit of 0.25 and a far plane at 1000, viewWidth is 200 and sizePerDepth is -0.2.
        const float viewWidth = camera->GetProjectionPlaneDistance() * m_MaxParticleSize;
        if (camera->GetOrthographic())
            data->sizeConstant = viewWidth;
        else
            data->sizePerDepth = -viewWidth / camera->GetFar();
    }
    const LegacyParticleUpdateData& update = emitter->GetUpdateData();
    // Particles simulated in local space have local velocities, so the camera's world velocity is
    // turned into the same space before the two are combined.
    if (!update.useWorldSpace && transform != nullptr)
        data->cameraVelocity = transform->InverseTransformDirection(data->cameraVelocity);
    data->cameraVelocityScale = m_CameraVelocityScale;
    data->velocityScale = m_VelocityScale;
    data->lengthScale = m_LengthScale;
    data->renderMode = m_StretchParticles;
    const float total = float(m_UVFrameCount) * m_Cycles;
    // Frames shown over a whole life: 8 frames at 2.5 cycles give 20. The range test precedes the
    // cast because converting a float outside int32_t is undefined; a NaN fails the test and gives
    // 0, as does an absent table.
    data->totalFrames = total > 0.0f && total < 2147483648.0f ? int32_t(total) : 0;
    data->useWorldSpace = update.useWorldSpace;
    data->particleCount = int32_t(live.size());
    data->particles = particles;
    data->frameCount = frames != nullptr ? m_UVFrameCount : 0;
    data->frames = frames;

    RenderNode& node = queue.GetNode(index);
    node.m_CustomData = data;
    node.m_DrawCallback = &DrawLegacyParticleRenderNode;
    node.m_CleanupCallback = &ReleaseLegacyParticleRenderNode;
    return index;
}

void UpdateParticleRendererBounds(void* jobData, int32_t, const TransformHandle* handles, const uint64_t*, int32_t count)
{
    // The first index and the masks are unused; handles is read from 0 to count - 1.
    RendererUpdateJobData& job = *static_cast<RendererUpdateJobData*>(jobData);
    for (int32_t i = 0; i < count; ++i)
    {
        const Transform* transform = handles[i].hierarchy->transformObjects[handles[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        auto* renderer =
            static_cast<ParticleRenderer*>(FindComponentOfType(*gameObject, *ParticleRenderer::GetClassTypeRecord()));
        if (renderer == nullptr)
            continue;
        Matrix4x4f world;
        transform->ComputeWorldMatrix(world);
        const ParticleEmitter* emitter = FindEmitter(*gameObject);
        // With no emitter or no particles both boxes stay at the origin with no extent.
        // AddAsRenderNode adds no node in those cases.
        AABB worldBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        AABB localBox = worldBox;
        if (emitter != nullptr && !emitter->GetParticles().empty())
        {
            const LegacyParticleUpdateData& update = emitter->GetUpdateData();
            MinMaxAABB box = update.bounds;
            // The emitter's bounds cover particle positions, but a stretched quad reaches back
            // along the velocity, so its tail end has to be added.
            if (renderer->GetRenderMode() == kLegacyParticleStretched)
            {
                for (const LegacyParticle& particle : emitter->GetParticles())
                {
                    const float speedSquared = SqrMagnitude(particle.velocity);
                    // Keeps the division below away from zero; particles slower than about 0.0032
                    // units per second add no tail.
                    if (speedSquared > 0.00001f)
                    {
                        // The tail's length comes to length scale times size plus velocity scale
                        // times speed. With length scale 2, size 0.5, speed 4 and velocity scale
                        // 0.1, stretch is 1 / 4 + 0.1 = 0.35, and the tail ends 4 * 0.35 = 1.4
                        // behind the particle.
                        const float stretch =
                            renderer->GetLengthScale() * particle.size / std::sqrt(speedSquared) + renderer->GetVelocityScale();
                        box.Encapsulate(particle.position - particle.velocity * stretch);
                    }
                }
            }
            // Half the diagonal of a square with the largest size as its side, so a quad centred
            // on its particle fits at any rotation. A size of 2 grows the box by about 1.41 on
            // each side.
            const float grow = 0.70710677f * update.maxGrownSize;
            const Vector3f growth(grow, grow, grow);
            const AABB particleBox((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f + growth);
            // The particle box is already in the simulation space, so just the other box is
            // derived, through the inverse matrix for world space or the matrix itself for local
            // space.
            if (update.useWorldSpace)
            {
                worldBox = particleBox;
                Matrix4x4f inverse;
                world.Invert(inverse);
                TransformAABB(particleBox, inverse, localBox);
            }
            else
            {
                localBox = particleBox;
                TransformAABB(particleBox, world, worldBox);
            }
        }
        renderer->SetTransformInfo(job.m_Stamp, world, uint32_t(transform->ComputeTransformType()), worldBox);
        renderer->GetRendererData().m_LocalBounds = localBox;
        // A negative scene handle has no entry in the shared bounds array and must not index it.
        if (job.m_Bounds != nullptr && renderer->GetSceneHandle() >= 0)
            job.m_Bounds[renderer->GetSceneHandle()] = worldBox;
    }
}

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // These fields are plain numbers and hold no object references, so a reference remap has
    // nothing to do here.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.SetVersion(kParticleRendererVersion);
        transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(m_StretchParticles, "m_StretchParticles");
        transfer.Transfer(m_LengthScale, "m_LengthScale");
        transfer.Transfer(m_VelocityScale, "m_VelocityScale");
        transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
        bool oldForm = false;
        // Just the type-checked read can meet older data; the other transfers use the current
        // layout.
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
            oldForm = !transfer.IsCurrentVersion();
        if (oldForm)
        {
            // The older layout has one count, which becomes the columns; rows and cycles keep the
            // values they had before the read.
            transfer.Transfer(m_XTile, "m_AnimatedTextureCount");
        }
        else
        {
            UVAnimationField animation{m_XTile, m_YTile, m_Cycles};
            transfer.Transfer(animation, "UV Animation");
        }
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ParticleRenderer)
