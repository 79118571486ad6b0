#include "Runtime/Rendering/Lighting/Sky/HaloRenderer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/RotationMatrix.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/HaloList.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
constexpr size_t kHaloBlockAlignment = 16;
/// A triangle strip.
constexpr int32_t kHaloTopology = 1;
/// The centre sits a third of a size in front of the ring (the float 0.333, not one third).
constexpr float kHaloCentreOffset = 0.333f;

// The material is kept by its instance ID: whatever destroys it (the scene's clean-up, a test)
// leaves no pointer behind.
int32_t s_HaloMaterialID = 0;

Material* CachedHaloMaterial()
{
    Object* object = s_HaloMaterialID != 0 ? FindRegisteredObject(s_HaloMaterialID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(*Material::GetClassTypeRecord()) ? static_cast<Material*>(object)
                                                                                        : nullptr;
}

/// What precedes the job records in the render's one block.
struct alignas(kHaloBlockAlignment) HaloJobHeader
{
    HaloBatch* batches;
    uint32_t jobCount;
    bool linear;
    bool swapRedBlue;
};

size_t HaloRoundUp(size_t value)
{
    return (value + kHaloBlockAlignment - 1) / kHaloBlockAlignment * kHaloBlockAlignment;
}

HaloJobHeader& HaloHeaderOf(void* records)
{
    return *reinterpret_cast<HaloJobHeader*>(static_cast<uint8_t*>(records) - sizeof(HaloJobHeader));
}

void HaloGeometryJob(void* records, uint32_t index)
{
    const TransientGeometryJobData& job = static_cast<const TransientGeometryJobData*>(records)[index];
    const HaloJobHeader& header = HaloHeaderOf(records);
    if (job.m_VertexOutput == nullptr || index >= header.jobCount)
        return;
    const HaloBatch& batch = header.batches[index];
    HaloVertex* out = static_cast<HaloVertex*>(job.m_VertexOutput);
    // The device sized the output from the record's count: never write past it.
    const int32_t count = std::min(batch.count, int32_t(job.m_VertexCount / kHaloVertexCount));
    for (int32_t i = 0; i < count; ++i)
        BuildHaloVertices(batch.entries[i], batch.cameraPosition, batch.stereo, header.linear, header.swapRedBlue,
            out + i * kHaloVertexCount);
}

void FreeHaloJobBlock(void* records)
{
    if (records != nullptr)
        FreeMemory(&HaloHeaderOf(records), kMemTempJobAlloc);
}

uint8_t HaloChannelByte(float value)
{
    return uint8_t(std::clamp(std::round(value * 255.0f), 0.0f, 255.0f));
}

float HaloLinearChannel(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return 1.0f;
}

uint8_t HaloStoredByte(float c)
{
    return uint8_t(std::trunc(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f));
}

/// The eight ring points in the order left, bottom-left, bottom, bottom-right, right, top-right,
/// top, top-left, as (x, y) steps of one size.
constexpr float kHaloRing[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
constexpr float kHaloRingUV[8][2] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}};
} // namespace

ColorRGBA32 FadeHaloColor(ColorRGBA32 color, float viewZ, float size)
{
    if (viewZ <= -2.0f * size)
        return color;
    const float factor = std::floor(-viewZ * 255.0f / size - 255.0f + 0.5f) + 1.0f;
    // Nearer than one size (or a size that is no number) fades to nothing.
    const uint32_t f = factor >= 1.0f ? uint32_t(std::min(factor, 256.0f)) : 0u;
    return ColorRGBA32(uint8_t((color.r * f) >> 8), uint8_t((color.g * f) >> 8), uint8_t((color.b * f) >> 8),
        uint8_t((color.a * f) >> 8));
}

void StoreHaloColor(ColorRGBA32 color, bool linear, bool swapRedBlue, uint8_t out[4])
{
    float r = color.r / 255.0f, g = color.g / 255.0f, b = color.b / 255.0f;
    const float a = color.a / 255.0f;
    if (linear)
    {
        r = HaloLinearChannel(r);
        g = HaloLinearChannel(g);
        b = HaloLinearChannel(b);
    }
    out[0] = HaloStoredByte(swapRedBlue ? b : r);
    out[1] = HaloStoredByte(g);
    out[2] = HaloStoredByte(swapRedBlue ? r : b);
    out[3] = HaloStoredByte(a);
}

void BuildHaloVertices(const HaloBatchEntry& halo, const Vector3f& cameraPosition, bool stereo, bool linear,
    bool swapRedBlue, HaloVertex* out)
{
    uint8_t color[4];
    StoreHaloColor(FadeHaloColor(halo.color, halo.viewPosition.z, halo.size), linear, swapRedBlue, color);
    const float s = halo.size;
    Vector3f centre;
    Vector3f ring[8];
    if (!stereo)
    {
        // View space: the ring faces the camera by construction.
        const Vector3f& p = halo.viewPosition;
        centre = Vector3f(p.x, p.y, p.z + kHaloCentreOffset * s);
        for (int i = 0; i < 8; ++i)
            ring[i] = Vector3f(p.x + kHaloRing[i][0] * s, p.y + kHaloRing[i][1] * s, p.z);
    }
    else
    {
        // World space, turned towards the camera position both eyes share.
        const Vector3f& p = halo.worldPosition;
        Matrix3x3f rotation;
        const Vector3f toCamera = cameraPosition - p;
        if (!LookRotationToMatrix(toCamera, Vector3f(0, 1, 0), rotation))
            LookRotationToMatrix(toCamera, Vector3f(1, 0, 0), rotation);
        const Vector3f right = rotation.GetColumn(0), up = rotation.GetColumn(1), forward = rotation.GetColumn(2);
        centre = p - forward * (kHaloCentreOffset * s);
        for (int i = 0; i < 8; ++i)
            ring[i] = p + right * (kHaloRing[i][0] * s) + up * (kHaloRing[i][1] * s);
    }
    const auto write = [&](int index, const Vector3f& position, float u, float v) {
        HaloVertex& vertex = out[index];
        vertex.position[0] = position.x;
        vertex.position[1] = position.y;
        vertex.position[2] = position.z;
        for (int c = 0; c < 4; ++c)
            vertex.color[c] = color[c];
        vertex.uv[0] = u;
        vertex.uv[1] = v;
    };
    // c0, c0, L, c0, BL, ..., TL, c0, L, c0, c0: the repeated centres at both ends join the halos
    // of one strip through degenerate triangles.
    int index = 0;
    write(index++, centre, 0.5f, 0.5f);
    for (int i = 0; i < 9; ++i)
    {
        write(index++, centre, 0.5f, 0.5f);
        const int point = i % 8;
        write(index++, ring[point], kHaloRingUV[point][0], kHaloRingUV[point][1]);
    }
    write(index++, centre, 0.5f, 0.5f);
    write(index++, centre, 0.5f, 0.5f);
}

bool ShouldRenderHalos(const CullResults* results)
{
    const HaloList* list = GetHaloList();
    return list != nullptr && !list->GetEntries().empty() && (results == nullptr || results->m_ReplacementShader == nullptr);
}

Material* GetHaloMaterial()
{
    return CachedHaloMaterial();
}

void ReleaseHaloMaterial()
{
    if (Material* material = CachedHaloMaterial())
        DestroyObjectInstance(material);
    s_HaloMaterialID = 0;
}

void RenderHalos(const CullResults* results, GlobalShaderState& passContext, const Matrix4x4f& worldToCamera)
{
    if (!ShouldRenderHalos(results))
        return;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    GfxDevice* device = GetGfxDevice();
    RenderManager* manager = GetRenderManager();
    Camera* camera = manager != nullptr ? manager->GetCurrentCameraComponent() : nullptr;
    if (settings == nullptr || device == nullptr || camera == nullptr)
        return;
    Material* material = CachedHaloMaterial();
    settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).GetMaterial(material, 1);
    s_HaloMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr)
        return;
    const int32_t subShader = shader->GetActiveSubShaderIndex();

    // One block for the render: header, job records, batches.
    const auto& entries = GetHaloList()->GetEntries();
    const size_t maxJobs = (entries.size() + kHaloBatchSize - 1) / kHaloBatchSize;
    const size_t recordsBytes = HaloRoundUp(sizeof(TransientGeometryJobData) * maxJobs);
    uint8_t* block = static_cast<uint8_t*>(AllocateMemory(sizeof(HaloJobHeader) + recordsBytes + sizeof(HaloBatch) * maxJobs,
        kHaloBlockAlignment, kMemTempJobAlloc));
    if (block == nullptr)
        return;
    HaloJobHeader* header = new (block) HaloJobHeader();
    TransientGeometryJobData* records = reinterpret_cast<TransientGeometryJobData*>(block + sizeof(HaloJobHeader));
    header->batches = reinterpret_cast<HaloBatch*>(block + sizeof(HaloJobHeader) + recordsBytes);
    header->jobCount = 0;
    header->linear = GetActiveColorSpace() == 1;
    header->swapRedBlue = GetGpuCapabilities().swapRedBlueInColors;

    const uint32_t cullingMask = camera->GetCullingMask();
    const Vector3f cameraPosition = camera->GetPosition();
    const bool stereo = camera->GetStereoEnabled();
    int32_t totalVertices = 0;
    HaloBatch* open = nullptr;
    const auto closeBatch = [&]() {
        TransientGeometryJobData* record = new (&records[header->jobCount]) TransientGeometryJobData();
        record->m_VertexCount = uint32_t(open->count * kHaloVertexCount);
        record->m_IndexCount = 0;
        record->m_VertexStride = sizeof(HaloVertex);
        totalVertices += open->count * kHaloVertexCount;
        ++header->jobCount;
        open = nullptr;
    };
    for (const HaloEntry& entry : entries)
    {
        const Transform* transform =
            static_cast<const Transform*>(ResolveReferenceOfClass(entry.transformID, Transform::GetClassTypeRecord()));
        // An entry whose Transform went away has nowhere to be drawn.
        if (transform == nullptr)
            continue;
        const Vector3f world = transform->GetPosition();
        const Vector3f view = worldToCamera.MultiplyPoint3(world);
        // The view looks down -z: a halo must stand at least one size in front of the camera. A
        // size from a file that is not positive would turn that test round and let a halo behind
        // the camera through; such a halo has no extent to draw.
        if (!(entry.size > 0.0f) || !(view.z <= -entry.size) || (entry.layerMask & cullingMask) == 0)
            continue;
        if (open == nullptr)
        {
            open = new (&header->batches[header->jobCount]) HaloBatch();
            open->count = 0;
            open->cameraPosition = cameraPosition;
            open->stereo = stereo;
        }
        HaloBatchEntry& copy = open->entries[open->count++];
        copy.worldPosition = world;
        copy.viewPosition = view;
        copy.color = ColorRGBA32(HaloChannelByte(entry.color.r), HaloChannelByte(entry.color.g),
            HaloChannelByte(entry.color.b), HaloChannelByte(entry.color.a));
        copy.size = entry.size;
        if (open->count == kHaloBatchSize)
            closeBatch();
    }
    if (open != nullptr)
        closeBatch();
    if (header->jobCount == 0)
    {
        FreeMemory(block, kMemTempJobAlloc);
        return;
    }

    TransientGeometryChunk chunk;
    // The block belongs to the jobs from here on: FreeHaloJobBlock gives it back after the last.
    device->ScheduleDynamicVBOGeometryJobs(&HaloGeometryJob, &FreeHaloJobBlock, nullptr, records, header->jobCount,
        kHaloTopology, &chunk);
    // The draw reads what the jobs wrote.
    device->SyncAllGeometryJobs();

    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    if (!stereo)
        device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);
    const uint32_t channels = material->SetPass(0, passContext, subShader);
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*device);
    if (buffer != nullptr && channels != ~0u)
    {
        TransientGeometryDrawRange range;
        range.m_Stride = int32_t(sizeof(HaloVertex));
        range.m_VertexByteOffset = 0;
        range.m_VertexCount = totalVertices;
        range.m_IndexByteOffset = 0;
        range.m_IndexCount = 0;
        buffer->DrawChunk(chunk, channels, kHaloChannels,
            GetStaticLayoutDeclaration(*device, GetLineGeometryLayout(false), channels), &range, 1);
    }
    if (!stereo)
        device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}
