// The per-camera step of lens flares: fade values brought up to date by screen and ray tests run as
// jobs, then one geometry job per drawn flare into the device's transient buffer and one draw per
// run of consecutive flares sharing a texture. Flares fade with the camera's renders, not with the
// frame. Main thread; the jobs only touch their own batch, their own slots' fade values and their
// own slice of the vertex buffer.
#include <cmath>
#include <cstring>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"
#include "Runtime/Rendering/Lighting/Flare.h"
#include "Runtime/Rendering/Lighting/FlareGeometry.h"
#include "Runtime/Rendering/Lighting/FlareManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
constexpr int32_t kFlareBatchSize = 10;
// Directional flares have no distance of their own, so colliders further than this from the camera
// do not hide them.
constexpr float kFlareDirectionalRayLength = 10000.0f;
constexpr uint32_t kFlareVertexStride = sizeof(FlareVertex);
constexpr size_t kFlareRecordAlignment = 16;

int32_t s_FlareTextureName = -1;
// The bool is only a vehicle for running the interning call during static initialisation.
const bool s_FlareTextureNameInterned = [] {
    InternPropertyName(s_FlareTextureName, "_FlareTexture");
    return true;
}();

/// The slots of one visibility job.
struct FlareVisibilityBatch
{
    // The three arrays are parallel and valid up to `count`. The pointers lead into the manager's
    // slot table and the camera's fade table, so neither may grow or be cleared until the jobs are
    // done.
    FlareEntry* entries[kFlareBatchSize];
    float* fadeValues[kFlareBatchSize];
    Vector3f viewportPoints[kFlareBatchSize];
    int32_t count;
    float cameraFar;
    Vector3f cameraPosition;
    /// The fade step per unit of fade speed: the frame's delta time while playing, else 1.
    float timeStep;
};

Camera* CurrentFlareCamera()
{
    RenderManager* manager = GetRenderManager();
    return manager != nullptr ? manager->GetCurrentCameraComponent() : nullptr;
}

// Outside play mode a step of 1 makes fades practically immediate: at fade speed 3 the step is 3,
// so a flare reaches 1, or drops to 0, in a single update. With no time manager the step is 0 and
// fades stand still.
float FlareTimeStep()
{
    if (!IsWorldPlaying())
        return 1.0f;
    const TimeManager* time = GetTimeManagerForReading();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

/// The screen test: strictly inside the viewport and, so that a point behind the camera cannot
/// project mirrored onto the screen, strictly in front of it; a point flare also nearer than far.
bool FlareOnScreen(const FlareEntry& entry, const Vector3f& p, float cameraFar)
{
    // Written as a negated comparison so that a NaN depth is rejected too.
    if (!(p.z > 0.0f))
        return false;
    if (!entry.directional && !(p.z < cameraFar))
        return false;
    return p.x > 0.0f && p.x < 1.0f && p.y > 0.0f && p.y < 1.0f;
}

// Casts one ray from the camera towards the flare and reports whether a collider is in the way. It
// runs inside the visibility jobs, which is why UpdateVisibility prepares the physics scenes
// beforehand.
bool FlareRayHidden(const FlareEntry& entry, const Vector3f& cameraPosition)
{
    PhysicsQueryInterface& physics = GetPhysicsQueryInterface();
    Vector3f direction;
    float length;
    if (entry.directional)
    {
        // For a directional flare `position` holds the direction the light travels in, so the ray
        // towards its source runs the opposite way.
        direction = NormalizeSafe(-entry.position);
        length = kFlareDirectionalRayLength;
    }
    else
    {
        const Vector3f difference = entry.position - cameraPosition;
        length = Magnitude(difference);
        // A flare exactly at the camera has no direction to normalise; it counts as not hidden,
        // and the division below never sees 0.
        if (!(length > 0.0f))
            return false;
        direction = difference / length;
    }
    const float origin[3] = {cameraPosition.x, cameraPosition.y, cameraPosition.z};
    const float along[3] = {direction.x, direction.y, direction.z};
    // Ignored layers are taken out of the ray's mask; the slot default of all bits set leaves a
    // mask of 0.
    const uint32_t mask = ~entry.ignoreLayers;
    PhysicsRayHit hit{};
    if (physics.HasPhysics3D() && physics.Raycast(origin, along, mask, 0, &hit, length))
        return true;
    // The 2D scene is asked only if the 3D ray hit nothing, and both use the same origin,
    // direction, mask and length.
    return physics.HasPhysics2D() && physics.GetRayIntersection2D(origin, along, mask, &hit, length);
}

// Moves each fade value of the batch one step towards 1 when its flare is visible and towards 0
// otherwise. Fading out runs at half speed: with fade speed 3 and a time step of 0.02 the step is
// 0.06, so a full fade in takes 17 updates and a full fade out, at 0.03 each, takes 34.
void UpdateFlareVisibilityJob(void* userData)
{
    FlareVisibilityBatch* batch = static_cast<FlareVisibilityBatch*>(userData);
    for (int32_t i = 0; i < batch->count; ++i)
    {
        const FlareEntry& entry = *batch->entries[i];
        const float step = entry.fadeSpeed * batch->timeStep;
        float target = 0.0f;
        // The ray is the expensive part and is cast only for flares that passed the screen test.
        if (FlareOnScreen(entry, batch->viewportPoints[i], batch->cameraFar) && !FlareRayHidden(entry, batch->cameraPosition))
            target = 1.0f;
        // This reference points into the camera's fade table. Each slot belongs to exactly one
        // batch, so no two jobs write the same value. A value already at its target is left alone.
        float& value = *batch->fadeValues[i];
        if (target > value)
            value = std::min(value + step, 1.0f);
        else if (value > target)
            value = std::max(value - 0.5f * step, 0.0f);
    }
    // The job owns its batch and frees it, so a scheduled batch must run exactly once and must not
    // be touched by the scheduling code afterwards.
    FreeMemory(batch, kMemTempJobAlloc);
}

// Copies what the jobs need from the camera, so that they never have to reach for the Camera
// object themselves. The arrays stay uninitialised; only entries below `count` may be read.
FlareVisibilityBatch* NewFlareBatch(Camera& camera, float timeStep)
{
    void* block = AllocateMemory(sizeof(FlareVisibilityBatch), 16, kMemTempJobAlloc);
    if (block == nullptr)
        return nullptr;
    FlareVisibilityBatch* batch = static_cast<FlareVisibilityBatch*>(block);
    batch->count = 0;
    batch->cameraFar = camera.GetFar();
    batch->cameraPosition = camera.GetPosition();
    batch->timeStep = timeStep;
    return batch;
}

// Rounds up to a multiple of `alignment`, which must not be 0: 12 with alignment 16 gives 27 / 16
// * 16 = 16, and 16 stays 16.
size_t FlareRoundUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

/// One flare to draw.
struct FlareToDraw
{
    // The pointers are borrowed for the length of one RenderFlares call; `entry` stays valid
    // because no slot is added during it.
    const FlareEntry* entry;
    float fade;
    const Flare* flare;
    const Texture* texture;
};
} // namespace

void FlareManager::UpdateVisibility()
{
    Camera* camera = CurrentFlareCamera();
    dynamic_array<float>* fades = camera != nullptr ? GetFadeValues(camera) : nullptr;
    // Fade values are addressed by slot index, so a table of another length cannot be used. A
    // camera without a table has no flare layer registered and is skipped.
    if (fades == nullptr || fades->size() != m_Flares.size())
        return;
    const float timeStep = FlareTimeStep();
    dynamic_array<JobDescription> jobs(kMemTempAlloc);
    FlareVisibilityBatch* open = nullptr;
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        FlareEntry& entry = m_Flares[i];
        if (!entry.used)
            continue;
        // Positions are refreshed here on the main thread, before the jobs read them. If the
        // Transform does not resolve, the slot keeps the position it has, which is how an owner
        // without a Transform can place its flare itself.
        if (const Transform* transform =
                static_cast<const Transform*>(ResolveReferenceOfClass(entry.transform, Transform::GetClassTypeRecord())))
            entry.position = entry.directional ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : transform->GetPosition();
        // A full batch is closed only when another used slot turns up, so 10 flares make one job
        // and 23 make three, of 10, 10 and 3.
        if (open != nullptr && open->count == kFlareBatchSize)
        {
            jobs.push_back(JobDescription{&UpdateFlareVisibilityJob, open});
            open = nullptr;
        }
        if (open == nullptr)
        {
            open = NewFlareBatch(*camera, timeStep);
            // When memory runs out, the batches already filled still run and the remaining slots
            // keep their old fade values for this render.
            if (open == nullptr)
                break;
        }
        // A directional flare sits infinitely far away against its forward axis: its image is
        // where that direction (the one its ray and its geometry use) meets the screen.
        const Vector3f world = entry.directional ? open->cameraPosition - entry.position : entry.position;
        open->entries[open->count] = &entry;
        open->fadeValues[open->count] = &(*fades)[i];
        open->viewportPoints[open->count] = camera->WorldToViewportPoint(world);
        ++open->count;
    }
    if (open != nullptr && open->count > 0)
        jobs.push_back(JobDescription{&UpdateFlareVisibilityJob, open});
    else if (open != nullptr)
        FreeMemory(open, kMemTempJobAlloc);
    if (jobs.empty())
        return;

    // No job may make a physics scene synchronise its Transforms: bring them up to date here,
    // then switch the automatic synchronisation off while the rays are cast.
    PhysicsQueryInterface& physics = GetPhysicsQueryInterface();
    const bool has3D = physics.HasPhysics3D();
    const bool has2D = physics.HasPhysics2D();
    if (has3D)
        physics.AutoSyncTransforms();
    if (has2D)
        physics.AutoSyncTransforms2D();
    // Read before the setting is switched off below; otherwise the restore would write back false
    // for good.
    const bool sync3D = has3D && physics.GetAutoSyncTransforms();
    const bool sync2D = has2D && physics.GetAutoSyncTransforms2D();
    if (has3D)
        physics.SetAutoSyncTransforms(false);
    if (has2D)
        physics.SetAutoSyncTransforms2D(false);
    JobFence fence;
    ScheduleMultipleJobs(fence, jobs.data(), uint32_t(jobs.size()));
    // Waiting here is what makes the raw pointers in the batches valid, keeps automatic
    // synchronisation off until the last ray is cast, and lets RenderFlares read finished fade
    // values straight afterwards.
    SyncFence(fence);
    if (has3D)
        physics.SetAutoSyncTransforms(sync3D);
    if (has2D)
        physics.SetAutoSyncTransforms2D(sync2D);
}

// Works in four stages: update the fades, collect the visible flares, have jobs write their quads
// into one chunk, then draw that chunk in runs. Slot order is kept through all of them, because
// the draws find their vertices purely by adding up the counts of the flares before.
void FlareManager::RenderFlares(const Matrix4x4f& worldToCamera)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).GetMaterial(m_Material, 1);
    Shader* shader = m_Material != nullptr ? m_Material->GetShader() : nullptr;
    // These early exits come before UpdateVisibility, so a render without a material, shader,
    // camera or device leaves the fades where they were.
    if (shader == nullptr)
        return;
    const int32_t subShader = shader->GetActiveSubShaderIndex();
    Camera* camera = CurrentFlareCamera();
    GfxDevice* device = GetGfxDevice();
    if (camera == nullptr || device == nullptr)
        return;
    Matrix4x4f cameraToWorld;
    worldToCamera.Invert(cameraToWorld);
    const RenderSettings* renderSettings = GetRenderSettings();
    const float fogDensity = renderSettings != nullptr && renderSettings->GetFog() ? renderSettings->GetFogDensity() : 0.0f;
    const float directionalDistance = 2.0f * camera->GetNear();
    const bool stereo = camera->GetStereoEnabled();

    // Must come before the collection below: it refreshes both the fade values that decide what is
    // drawn and the positions copied into the records.
    UpdateVisibility();
    if (m_Flares.empty())
        return;
    const dynamic_array<float>* fades = GetFadeValues(camera);
    if (fades == nullptr || fades->size() != m_Flares.size())
        return;

    dynamic_array<FlareToDraw> drawn(kMemTempAlloc);
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        const FlareEntry& entry = m_Flares[i];
        const float fade = (*fades)[i];
        // A flare that has just been hidden keeps being drawn while its fade value is still above
        // 0.
        if (!entry.used || !(fade > 0.0f))
            continue;
        const Flare* flare = static_cast<const Flare*>(ResolveReferenceOfClass(entry.flare, Flare::GetClassTypeRecord()));
        if (flare == nullptr || flare->GetTexture() == 0)
            continue;
        const Texture* texture =
            static_cast<const Texture*>(ResolveReferenceOfClass(flare->GetTexture(), Texture::GetClassTypeRecord()));
        if (texture == nullptr)
            continue;
        // Flares are not sorted by texture; slots using textures A, B, A end up as three draws.
        drawn.push_back(FlareToDraw{&entry, fade, flare, texture});
    }
    if (drawn.empty())
        return;

    // One block: the root, the device's instructions, then the data area of one offset per flare
    // followed by the records, each with its elements.
    const size_t count = drawn.size();
    // The instructions and the offset table are padded to 16 bytes so that the data area and every
    // record in it start aligned, given an aligned block. Three flares need 12 bytes of offsets,
    // so the first record starts at byte 16 of the data area.
    const size_t instructionsBytes = FlareRoundUp(sizeof(TransientGeometryJobData) * count, kFlareRecordAlignment);
    const size_t offsetsBytes = FlareRoundUp(sizeof(int32_t) * count, kFlareRecordAlignment);
    size_t dataBytes = offsetsBytes;
    for (const FlareToDraw& flare : drawn)
        dataBytes += FlareRoundUp(sizeof(FlareDrawRecord) + sizeof(FlareElement) * flare.flare->GetElements().size(),
            kFlareRecordAlignment);
    // Record offsets are stored as int32, so a data area they could not address is not built.
    if (dataBytes > size_t(INT32_MAX))
        return;
    uint8_t* block = static_cast<uint8_t*>(AllocateMemory(sizeof(FlareGeometryJobRoot) + instructionsBytes + dataBytes,
        kFlareRecordAlignment, kMemTempJobAlloc));
    if (block == nullptr)
        return;
    FlareGeometryJobRoot* root = reinterpret_cast<FlareGeometryJobRoot*>(block);
    TransientGeometryJobData* instructions = reinterpret_cast<TransientGeometryJobData*>(block + sizeof(FlareGeometryJobRoot));
    root->data = block + sizeof(FlareGeometryJobRoot) + instructionsBytes;
    root->flareCount = int32_t(count);
    root->padding = 0;
    size_t offset = offsetsBytes;
    for (size_t i = 0; i < count; ++i)
    {
        const FlareToDraw& flare = drawn[i];
        const dynamic_array<FlareElement>& elements = flare.flare->GetElements();
        // The block is raw memory, so instructions and records are constructed in place before
        // their fields are set.
        new (&instructions[i]) TransientGeometryJobData();
        // A flare without elements keeps its instruction with 0 vertices, so instruction, offset
        // and drawn flare share one index.
        instructions[i].m_VertexCount = uint32_t(4 * elements.size());
        instructions[i].m_IndexCount = 0;
        instructions[i].m_VertexStride = kFlareVertexStride;
        const int32_t recordOffset = int32_t(offset);
        // The offset counts from the start of the data area, not of the block; a job uses its
        // instruction index to look it up here.
        std::memcpy(root->data + sizeof(int32_t) * i, &recordOffset, sizeof(recordOffset));
        // Everything a job needs is copied into the record, so the jobs do not have to read the
        // slot table, the Flare or the Texture.
        FlareDrawRecord* record = new (root->data + offset) FlareDrawRecord();
        record->worldToCamera = worldToCamera;
        record->cameraToWorld = cameraToWorld;
        // The slot's brightness is scaled by this camera's fade: 0.8 at a fade of 0.5 gives 0.4.
        record->brightness = flare.entry->brightness * flare.fade;
        record->color = flare.entry->color;
        record->textureLayout = flare.flare->GetTextureLayout();
        record->fogDensity = fogDensity;
        record->directionalDistance = directionalDistance;
        record->directional = flare.entry->directional;
        record->useFog = flare.flare->GetUseFog();
        record->position = flare.entry->position;
        float texelX = 0.0f;
        float texelY = 0.0f;
        flare.texture->GetTexelSize(texelX, texelY);
        record->halfTexel[0] = texelX * 0.5f;
        record->halfTexel[1] = texelY * 0.5f;
        record->elementCount = int32_t(elements.size());
        record->stereo = stereo;
        // The elements go directly behind the record, where GetElements looks for them.
        if (!elements.empty())
            std::memcpy(static_cast<void*>(reinterpret_cast<uint8_t*>(record + 1)), elements.data(), sizeof(FlareElement) * elements.size());
        // Has to be the same rounding as in the size sum above, or the last records would run past
        // the end of the block.
        offset += FlareRoundUp(sizeof(FlareDrawRecord) + sizeof(FlareElement) * elements.size(), kFlareRecordAlignment);
    }
    TransientGeometryChunk chunk;
    // The block belongs to the jobs from here on: FreeFlareJobData gives it back.
    device->ScheduleDynamicVBOGeometryJobs(&GenerateFlareGeometryJob, &FreeFlareJobData, nullptr, instructions,
        uint32_t(count), kTransientTopologyQuads, &chunk);
    // The draws read what the jobs wrote: the device settles (waits for and closes) the chunk first.
    device->SyncAllGeometryJobs();

    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    // Without stereo both matrices become identity, so the vertices have to arrive in camera space
    // already; leaving the view set would apply it a second time. With stereo the device's view
    // matrix stays in force, and the records carry the flag so that the jobs know.
    if (!stereo)
        device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);

    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*device);
    const StaticVertexLayout& layout = GetLineGeometryLayout(false);
    uint32_t channels = ~0u;
    // Captures by reference, so it uses whatever channels the latest SetPass returned. It draws
    // nothing while `channels` is still ~0u, the value it starts with.
    const auto drawRun = [&](int32_t vertexByteOffset, int32_t vertexCount) {
        if (buffer == nullptr || vertexCount <= 0 || channels == ~0u)
            return;
        TransientGeometryDrawRange range;
        range.m_Stride = int32_t(kFlareVertexStride);
        range.m_VertexByteOffset = vertexByteOffset;
        range.m_VertexCount = vertexCount;
        range.m_IndexByteOffset = 0;
        // The instructions asked for no indices; a quad of 4 vertices is drawn with 6, so a run of
        // 20 vertices needs 30.
        range.m_IndexCount = 6 * (vertexCount / 4);
        buffer->DrawChunk(chunk, channels, kLineGeometryChannels, GetStaticLayoutDeclaration(*device, layout, channels),
            &range, 1);
    };
    int32_t vertices = 0;
    int32_t byteOffset = 0;
    const Texture* previous = nullptr;
    for (const FlareToDraw& flare : drawn)
    {
        // The collected textures are never null, so the first flare always binds its texture and
        // sets the pass.
        if (flare.texture != previous)
        {
            if (vertices > 0)
            {
                // The pending run must be drawn before the new texture is set, as it belongs to
                // the previous one.
                drawRun(byteOffset, vertices);
                // Advances even if drawRun drew nothing, since the vertices occupy the chunk
                // either way. Two flares of 3 and 2 elements make a run of 12 + 8 = 20 vertices,
                // so the next run starts at 20 * 24 = 480 bytes.
                byteOffset += int32_t(kFlareVertexStride) * vertices;
                vertices = 0;
            }
            Shader::SetGlobalTexture(s_FlareTextureName, flare.texture);
            channels = m_Material->SetPass(0, GetGlobalShaderState(), subShader);
            previous = flare.texture;
        }
        vertices += 4 * int32_t(flare.flare->GetElements().size());
    }
    // The last run has no texture change after it to trigger its draw.
    if (vertices > 0)
        drawRun(byteOffset, vertices);

    // Puts back just what was changed above, under the same stereo condition, so later rendering
    // finds the device's matrices as they were.
    if (!stereo)
        device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}
