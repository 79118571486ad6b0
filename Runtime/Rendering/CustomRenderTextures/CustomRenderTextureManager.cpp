/*
 * Initialises and updates custom render textures once per frame. Settings changes, script requests
 * and material changes file registered textures into pending or realtime lists. The frame update
 * links new registrations, runs a step over every registered texture, then initialises, updates in
 * dependency order and empties the pending lists. The lists hold plain pointers, so a texture must
 * be unregistered before it is destroyed. One manager exists between Initialize and Cleanup, and a
 * device initialisation files its textures again.
 */
#include "Runtime/Rendering/CustomRenderTextures/CustomRenderTextureManager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/CustomRenderTextures/CustomRenderTextureDependencies.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"

namespace
{
// Null before Initialize and after Cleanup; callers of GetCustomRenderTextureManager must expect
// that.
CustomRenderTextureManager* s_CustomRenderTextureManager = nullptr;

constexpr int32_t kCustomTextureModeOnce = 0;
constexpr int32_t kCustomTextureModeRealtime = 1;
constexpr int32_t kCustomTextureZoneSpacePixels = 1;
constexpr int32_t kCustomTextureCubeFaces = 6;
// The manager's own copy material is neither shown nor saved.
constexpr uint32_t kCustomTextureBlitHideFlags = 61;
// Depth writes off, compare "always".
constexpr int32_t kCustomTextureDepthCompareAlways = 8;
// Two triangles for each zone's quad.
constexpr int32_t kCustomTextureVerticesPerZone = 6;

struct CustomTexturePropertyIDs
{
    int32_t centers = PropertyNameToId("CustomRenderTextureCenters");
    int32_t sizesAndRotations = PropertyNameToId("CustomRenderTextureSizesAndRotations");
    int32_t primitiveIDs = PropertyNameToId("CustomRenderTexturePrimitiveIDs");
    int32_t parameters = PropertyNameToId("CustomRenderTextureParameters");
    int32_t info = PropertyNameToId("_CustomRenderTextureInfo");
    int32_t self2D = PropertyNameToId("_SelfTexture2D");
    int32_t self3D = PropertyNameToId("_SelfTexture3D");
    int32_t selfCube = PropertyNameToId("_SelfTextureCube");
    int32_t color = PropertyNameToId("_Color");
    int32_t mainTex = PropertyNameToId("_MainTex");
};

const CustomTexturePropertyIDs& CustomTextureProperties()
{
    static const CustomTexturePropertyIDs ids;
    return ids;
}

bool ListContains(const dynamic_array<CustomRenderTexture*>& list, const CustomRenderTexture* texture)
{
    return std::find(list.begin(), list.end(), texture) != list.end();
}

void AddOnce(dynamic_array<CustomRenderTexture*>& list, CustomRenderTexture* texture)
{
    if (!ListContains(list, texture))
        list.push_back(texture);
}

void RemoveFirst(dynamic_array<CustomRenderTexture*>& list, const CustomRenderTexture* texture)
{
    CustomRenderTexture** at = std::find(list.begin(), list.end(), texture);
    if (at == list.end())
        return;
    std::copy(at + 1, list.end(), at);
    list.pop_back();
}

// Drops every entry of the texture and keeps the order of the rest; QueueUpdate files a texture
// several times when several updates are asked for.
void RemoveAll(dynamic_array<CustomRenderTexture*>& list, const CustomRenderTexture* texture)
{
    const size_t kept = size_t(std::remove(list.begin(), list.end(), texture) - list.begin());
    list.resize_uninitialized(kept);
}

void FreeList(dynamic_array<CustomRenderTexture*>& list)
{
    // A swap with a temporary, so the storage is freed and not just the length reset.
    dynamic_array<CustomRenderTexture*>(kMemDynamicArray).swap(list);
}

// The integer part of a zone bound; values a float cannot give as an int (NaN, huge) stop at the
// volume's limits instead of overflowing.
int32_t TruncateSliceBound(float value)
{
    // Only NaN differs from itself. It must be caught before the clamp, whose comparisons would
    // let it through to a cast that is undefined.
    if (!(value == value))
        return 0;
    constexpr float kLimit = 1 << 30;
    // The cast cuts toward zero: 2.7 gives 2 and -0.5 gives 0.
    return static_cast<int32_t>(std::clamp(value, -kLimit, kLimit));
}

Vector4f CustomTextureInfo(const CustomRenderTexture& texture, int32_t index)
{
    // The last component is the index of the draw, such as the cube face or the volume slice.
    return Vector4f(float(texture.GetWidth()), float(texture.GetHeight()), float(texture.GetVolumeDepth()), float(index));
}

Vector4f CustomTextureParameters(const CustomRenderTexture& texture, int32_t index)
{
    // First, 1 for zones given in pixels; second, the index as a fraction of the depth, so slice 3
    // of 8 gives 0.375; third, 1 for a volume.
    return Vector4f(texture.GetUpdateZoneSpace() == kCustomTextureZoneSpacePixels ? 1.0f : 0.0f,
        float(index) / float(texture.GetVolumeDepth()), texture.GetDimension() == kRTDimension3D ? 1.0f : 0.0f, 0.0f);
}

// One surface to initialise: face and slice choose where the draw lands, with face -1 outside
// cubes, while index is the number handed to the shader.
struct CustomTextureDraw
{
    int32_t face;
    int32_t slice;
    int32_t index;
};
} // namespace

CustomRenderTextureManager* GetCustomRenderTextureManager()
{
    return s_CustomRenderTextureManager;
}

void CustomRenderTextureManager::Initialize()
{
    if (s_CustomRenderTextureManager != nullptr)
        return;
    // Allocation and construction are separate steps, so Cleanup runs the destructor itself and
    // frees the memory under the same label.
    void* memory = AllocateMemory(sizeof(CustomRenderTextureManager), alignof(CustomRenderTextureManager), kMemDefault);
    s_CustomRenderTextureManager = new (memory) CustomRenderTextureManager();
    // A full list reports itself; the textures then keep their content over a device change.
    GetCallbackRegistry().gfxDeviceInitialized.Register(&CustomRenderTextureManager::ReinitializeAll);
}

void CustomRenderTextureManager::Cleanup()
{
    if (s_CustomRenderTextureManager == nullptr)
        return;
    // Unregistered first, so the callback list no longer refers to the manager's function once the
    // object is gone.
    GetCallbackRegistry().gfxDeviceInitialized.Unregister(&CustomRenderTextureManager::ReinitializeAll);
    s_CustomRenderTextureManager->~CustomRenderTextureManager();
    FreeMemory(s_CustomRenderTextureManager, kMemDefault);
    s_CustomRenderTextureManager = nullptr;
}

CustomRenderTextureManager::CustomRenderTextureManager()
    : m_Registered(kMemDynamicArray)
    , m_PendingInitialize(kMemDynamicArray)
    , m_RealtimeInitialize(kMemDynamicArray)
    , m_RealtimeUpdate(kMemDynamicArray)
    , m_PendingUpdate(kMemDynamicArray)
    , m_NewRegistrations(kMemDynamicArray)
{
    // Looks the property names up now instead of during the first draw.
    CustomTextureProperties();
}

CustomRenderTextureManager::~CustomRenderTextureManager()
{
    // The registry must still give this same object for the stored ID; the pointer alone cannot
    // tell whether the material was destroyed elsewhere.
    if (m_BlitMaterial != nullptr && FindRegisteredObject(m_BlitMaterialID) == m_BlitMaterial)
        DestroyObjectInstance(m_BlitMaterial);
}

// A static callback, so it fetches the manager itself. Textures in a realtime mode ignore the
// matching request below, because their realtime list already covers them.
void CustomRenderTextureManager::ReinitializeAll()
{
    CustomRenderTextureManager* manager = GetCustomRenderTextureManager();
    if (manager == nullptr)
        return;
    // The depth state comes from the device, so it is made again for the new one.
    manager->CreateBlitResources();
    for (CustomRenderTexture* texture : manager->m_Registered)
    {
        if (Material* material = texture->ResolveMaterial())
            manager->PrepareMaterialArrays(*material);
        manager->RequestInitialize(*texture);
        manager->QueueUpdate(*texture, 1);
    }
}

void CustomRenderTextureManager::CreateBlitResources()
{
    // Set even without a device, so Update does not try every frame; the device callback calls
    // this again.
    m_BlitResourcesCreated = true;
    GfxDepthState depth;
    depth.depthWrite = false;
    depth.depthFunction = kCustomTextureDepthCompareAlways;
    GfxDevice* device = GetGfxDevice();
    m_DepthState = device != nullptr ? device->CreateDepthState(depth) : nullptr;
}

Material* CustomRenderTextureManager::GetBlitMaterial()
{
    if (m_BlitMaterial != nullptr && FindRegisteredObject(m_BlitMaterialID) == m_BlitMaterial)
        return m_BlitMaterial;
    // Forgotten before the lookup, so a failure below returns null and not a destroyed material.
    m_BlitMaterial = nullptr;
    // The built-in copy material's shader, found when a texture first initialises from a texture
    // (a player without the built-in shader loaded never asks); a material of its own, since the
    // initialisation sets its colour and texture.
    if (Material* shared = ::GetBlitMaterial(kBlitMaterialCopy))
    {
        if (Shader* shader = shared->GetShader())
        {
            m_BlitMaterial = Material::CreateMaterial(shader, kCustomTextureBlitHideFlags);
            m_BlitMaterialID = m_BlitMaterial != nullptr ? m_BlitMaterial->GetInstanceID() : 0;
        }
    }
    // Null when the shared copy material or its shader is not there; InitializeTextureFace then
    // clears to the initial colour, and a later call tries again.
    return m_BlitMaterial;
}

// Sets the three zone arrays to zeros at the full length of a run. Updates later write just as
// many entries as the run being drawn has zones.
void CustomRenderTextureManager::PrepareMaterialArrays(Material& material)
{
    const CustomTexturePropertyIDs& ids = CustomTextureProperties();
    const Vector4f zeros[CustomRenderTexture::kMaxZonesPerRun] = {};
    const float zeroFloats[CustomRenderTexture::kMaxZonesPerRun] = {};
    material.SetVectorArrayProperty(ids.centers, zeros, CustomRenderTexture::kMaxZonesPerRun);
    material.SetVectorArrayProperty(ids.sizesAndRotations, zeros, CustomRenderTexture::kMaxZonesPerRun);
    material.SetFloatArrayProperty(ids.primitiveIDs, zeroFloats, CustomRenderTexture::kMaxZonesPerRun);
}

// Registration and filing

void CustomRenderTextureManager::Register(CustomRenderTexture& texture)
{
    // A repeated registration is ignored, so a texture stands at most once in m_Registered and
    // m_NewRegistrations.
    if (ListContains(m_Registered, &texture))
        return;
    if (Material* material = texture.ResolveMaterial())
    {
        PrepareMaterialArrays(*material);
        const Shader* shader = material->GetShader();
        // A texture whose material has an unsupported shader enters no list, though the material's
        // properties are still built. A material without a shader does not stop the registration.
        if (shader != nullptr && !shader->IsSupported())
        {
            if (!material->IsSharedStateBuilt())
                material->BuildProperties();
            return;
        }
    }
    // Its links are made at the start of the next frame update, not here.
    m_NewRegistrations.push_back(&texture);
    m_Registered.push_back(&texture);
    // Must follow the insertion into m_Registered, because the call returns early for a texture
    // not listed there.
    OnTextureSettingsChanged(texture);
}

// Takes the texture out of every list of pointers. m_UpdateOrder needs no removal: its ranks hold
// IDs, and its entries are rewritten by each sort before they are read.
void CustomRenderTextureManager::Unregister(CustomRenderTexture& texture)
{
    RemoveAll(m_PendingUpdate, &texture);
    RemoveFirst(m_PendingInitialize, &texture);
    RemoveFirst(m_RealtimeUpdate, &texture);
    RemoveFirst(m_RealtimeInitialize, &texture);
    RemoveFirst(m_NewRegistrations, &texture);
    ClearCustomRenderTextureDependencies(texture);
    // Resets the checksums of the textures that read this one, so that they rebuild their links
    // without it.
    ClearCustomRenderTextureDependents(texture);
    RemoveFirst(m_Registered, &texture);
}

void CustomRenderTextureManager::OnTextureSettingsChanged(CustomRenderTexture& texture)
{
    // A texture set up before it is loaded is filed when it registers; one that was refused (its
    // shader unsupported) gets no frame steps, so it must not be drawn either.
    if (!ListContains(m_Registered, &texture))
        return;
    const int32_t initMode = texture.GetInitializationMode();
    const int32_t updateMode = texture.GetUpdateMode();
    if (updateMode == kCustomTextureModeRealtime)
        RemoveFirst(m_PendingUpdate, &texture);
    if (initMode == kCustomTextureModeRealtime)
        RemoveFirst(m_PendingInitialize, &texture);
    // The texture leaves both realtime lists first and is then filed by its present modes. A mode
    // that is neither once nor realtime files it nowhere, so it waits for a request.
    RemoveFirst(m_RealtimeUpdate, &texture);
    RemoveFirst(m_RealtimeInitialize, &texture);
    // In the mode "once", each settings change files the texture again, so it is drawn anew at the
    // next frame update; AddOnce folds several changes before that into one entry.
    if (initMode == kCustomTextureModeOnce)
        AddOnce(m_PendingInitialize, &texture);
    else if (initMode == kCustomTextureModeRealtime)
        AddOnce(m_RealtimeInitialize, &texture);
    if (updateMode == kCustomTextureModeOnce)
        AddOnce(m_PendingUpdate, &texture);
    else if (updateMode == kCustomTextureModeRealtime)
    {
        AddOnce(m_RealtimeUpdate, &texture);
        // The texture went to the end of the list, whatever its place was before, so the next
        // frame update must sort it again.
        m_RealtimeListChanged = true;
    }
}

void CustomRenderTextureManager::QueueUpdate(CustomRenderTexture& texture, int32_t count)
{
    // A realtime texture is updated from its own list by its period, so requests for it are
    // dropped, as are counts of 0 or less.
    if (texture.GetUpdateMode() == kCustomTextureModeRealtime || count <= 0)
        return;
    // Each pending entry is one full update in this frame: a script's count is not allowed to
    // make the frame endless.
    const int32_t pending = int32_t(std::count(m_PendingUpdate.begin(), m_PendingUpdate.end(), &texture));
    const int32_t room = std::max(kMaxUpdatesPerFrame - pending, 0);
    if (count > room)
    {
        // The sum is taken in long long, because a count near INT32_MAX plus the pending entries
        // would overflow an int.
        ReportLogEntry(FormatString("Custom Render Texture %s: %lld updates requested for one frame; only %d are run.",
                           texture.GetName(), static_cast<long long>(count) + pending, kMaxUpdatesPerFrame)
                           .c_str(),
            0, __FILE__, __LINE__, kLogModeWarning, texture.GetInstanceID());
        count = room;
    }
    // One entry per update: a request for three makes UpdateTexture run three times, swapping the
    // buffers before each.
    for (int32_t index = 0; index < count; ++index)
        m_PendingUpdate.push_back(&texture);
}

void CustomRenderTextureManager::RequestInitialize(CustomRenderTexture& texture)
{
    // Realtime initialisation already runs every frame from its own list.
    if (texture.GetInitializationMode() == kCustomTextureModeRealtime)
        return;
    AddOnce(m_PendingInitialize, &texture);
}

// The frame

void CustomRenderTextureManager::Update()
{
    const TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    Update(time->GetFrameCount(), time->GetDeltaTime());
}

void CustomRenderTextureManager::Update(int32_t frameCount, float deltaTime)
{
    // A second call in the same frame does nothing, so timers do not advance twice and updates are
    // not repeated.
    if (frameCount == m_LastFrame)
        return;
    m_LastFrame = frameCount;
    if (!m_BlitResourcesCreated)
        CreateBlitResources();

    // Comes before the frame steps because the rebuild also stores the checksums; otherwise the
    // first step would take a new texture's material as changed.
    for (CustomRenderTexture* texture : m_NewRegistrations)
        RebuildCustomRenderTextureDependencies(*texture);
    FreeList(m_NewRegistrations);

    // The steps finish for all textures before anything is drawn, so updates they queue are in the
    // list when it is sorted.
    for (CustomRenderTexture* texture : m_Registered)
    {
        TakeScriptRequests(*texture);
        FrameStep(*texture, deltaTime);
    }

    // Initialisation precedes the updates, which therefore start from initialised content.
    InitializeTextures(m_PendingInitialize);
    InitializeTextures(m_RealtimeInitialize);
    // Pending updates run before realtime ones, so one that reads a realtime texture sees its
    // content from before this frame's realtime update.
    UpdateTextures(m_PendingUpdate, true);
    // This list lasts from frame to frame and keeps its sorted order, so it is sorted only when a
    // texture was filed into it.
    UpdateTextures(m_RealtimeUpdate, m_RealtimeListChanged);

    // Emptied whether or not the entries were drawn: a texture skipped for lack of surfaces is not
    // tried again unless it is filed anew.
    FreeList(m_PendingUpdate);
    FreeList(m_PendingInitialize);
    m_RealtimeListChanged = false;
}

void CustomRenderTextureManager::TakeScriptRequests(CustomRenderTexture& texture)
{
    if (texture.IsInitializationRequested())
        RequestInitialize(texture);
    if (texture.GetRequestedUpdateCount() > 0)
        QueueUpdate(texture, texture.GetRequestedUpdateCount());
    // Cleared once filed, so one request is not counted again in the next frame.
    texture.ClearRequests();
}

void CustomRenderTextureManager::FrameStep(CustomRenderTexture& texture, float deltaTime)
{
    // Time adds up here until UpdateTexture sets it back to 0; UpdateTextures compares it with the
    // period.
    texture.SetTimeSinceUpdate(texture.GetTimeSinceUpdate() + deltaTime);
    // Done ahead of the drawing, which skips textures that are not created.
    RenderTexture::EnsureCreatedOrNull(&texture);
    texture.RebuildUpdateZoneArrays();
    texture.UpdateDoubleBuffer();
    // Kept in a variable because the rebuild stores the new checksums, after which the same
    // question would answer no.
    const bool changed = HaveCustomRenderTextureMaterialsChanged(texture);
    // A material set to none changes no checksum but leaves links to drop.
    if (changed || texture.IsMaterialChanged())
    {
        RebuildCustomRenderTextureDependencies(texture);
        texture.ClearMaterialChanged();
    }
    // Only a changed checksum queues an update; a material set to none just has its links dropped.
    if (changed)
        QueueUpdate(texture, 1);
}

// Initialisation

void CustomRenderTextureManager::InitializeTextures(const dynamic_array<CustomRenderTexture*>& textures)
{
    // Kept so that the caller's active target can be set again after the draws.
    RenderTexture* previous = RenderTexture::GetActive();
    dynamic_array<CustomTextureDraw> draws(kMemTempAlloc);
    for (CustomRenderTexture* texture : textures)
    {
        // Without surfaces the draws would land on whatever is bound, the back buffer at worst.
        if (!texture->IsCreated())
            continue;
        // Asked before drawing, since the draws write properties into the material and move its
        // checksum. The new checksum is stored afterwards only if nothing had changed before, so a
        // real change is still noticed.
        const bool hashesCurrent = !HaveCustomRenderTextureMaterialsChanged(*texture);
        draws.clear();
        const int32_t depth = texture->GetVolumeDepth();
        // Lists the surfaces to fill: one for 2D, six faces for a cube, one per slice for a
        // volume, so a depth of 4 gives slices 0 to 3.
        switch (texture->GetDimension())
        {
            case kRTDimension2D:
                draws.push_back({-1, 0, 0});
                break;
            case kRTDimensionCube:
                for (int32_t face = 0; face < kCustomTextureCubeFaces; ++face)
                    draws.push_back({face, 0, face});
                break;
            case kRTDimension3D:
                for (int32_t slice = 0; slice < depth; ++slice)
                    draws.push_back({-1, slice, slice});
                break;
            default:
                for (int32_t index = 0; index < depth; ++index)
                    draws.push_back({-1, 0, index});
                break;
        }
        // May be another buffer than the texture itself; each draw is then repeated into the
        // texture.
        RenderTexture* target = texture->GetRenderTarget();
        for (const CustomTextureDraw& draw : draws)
        {
            RenderTexture::SetActive(target, 0, draw.face, draw.slice);
            InitializeTextureFace(*texture, *target, draw.face, draw.slice, draw.index);
            // Both buffers start equal.
            if (target != texture)
            {
                RenderTexture::SetActive(texture, 0, draw.face, draw.slice);
                InitializeTextureFace(*texture, *texture, draw.face, draw.slice, draw.index);
            }
        }
        if (hashesCurrent)
            StoreCustomRenderTextureMaterialHashes(*texture);
    }
    RenderTexture::SetActive(previous, 0, -1, 0);
}

// Fills one surface in one of three ways: with the initialisation material, with a copy of the
// initialisation texture tinted by the initial colour, or with a clear to that colour when there
// is no texture or no copy material.
void CustomRenderTextureManager::InitializeTextureFace(CustomRenderTexture& texture, RenderTexture& target, int32_t face,
    int32_t slice, int32_t index)
{
    const CustomTexturePropertyIDs& ids = CustomTextureProperties();
    if (texture.UsesInitializationMaterial())
    {
        Material* material = texture.ResolveInitializationMaterial();
        material->SetVector(ids.parameters, CustomTextureParameters(texture, index));
        material->SetVector(ids.info, CustomTextureInfo(texture, index));
        BlitMaterial(GetGlobalShaderState(), nullptr, &target, slice, *material, 0, 0, face);
        return;
    }
    Texture* source = texture.ResolveInitializationTexture();
    // The copy material is asked for only when there is a texture to copy.
    Material* blit = source != nullptr ? GetBlitMaterial() : nullptr;
    if (blit == nullptr)
    {
        // The clear takes no target and hits the active one, so the caller must have set the
        // surface active first.
        if (GfxDevice* device = GetGfxDevice())
            device->Clear(kGraphicsClearColor, texture.GetInitColor(), 1.0f, 0);
        return;
    }
    const ColorRGBAf& color = texture.GetInitColor();
    blit->SetColor(ids.color, Vector4f(color.r, color.g, color.b, color.a));
    blit->SetTexture(ids.mainTex, source);
    BlitMaterial(GetGlobalShaderState(), nullptr, &target, slice, *blit, 0, 0, face);
}

// Updates

void CustomRenderTextureManager::UpdateTextures(dynamic_array<CustomRenderTexture*>& textures, bool sort)
{
    // Sorting puts a texture after those it reads, so it sees their new content in the same pass.
    if (sort && !textures.empty())
        m_UpdateOrder.Sort(textures);
    RenderTexture* previous = RenderTexture::GetActive();
    for (CustomRenderTexture* texture : textures)
    {
        // With a period of 0.5 and frames of 0.2, a timer starting at 0 is skipped at 0.2 and 0.4
        // and updated at 0.6.
        if (texture->GetUpdateMode() == kCustomTextureModeRealtime && texture->GetUpdatePeriod() > texture->GetTimeSinceUpdate())
            continue;
        if (!texture->IsCreated())
            continue;
        UpdateTexture(*texture);
    }
    RenderTexture::SetActive(previous, 0, -1, 0);
}

void CustomRenderTextureManager::UpdateTexture(CustomRenderTexture& texture)
{
    // Taken before the update writes its own values into the material, as in InitializeTextures.
    const bool hashesCurrent = !HaveCustomRenderTextureMaterialsChanged(texture);
    // Set to 0 rather than reduced by the period, so time beyond the period is not carried over.
    texture.SetTimeSinceUpdate(0.0f);
    // The texture gets the newest content before the update reads it as itself.
    texture.SwapBuffers();
    RenderTexture* target = texture.GetRenderTarget();
    switch (texture.GetDimension())
    {
        case kRTDimensionCube:
            for (int32_t face = 0; face < kCustomTextureCubeFaces; ++face)
            {
                // One bit per face: a mask of 5 draws faces 0 and 2.
                if ((static_cast<uint32_t>(texture.GetCubemapFaceMask()) & (1u << face)) == 0)
                    continue;
                RenderTexture::SetActive(target, 0, face, 0);
                UpdateTextureFace(texture, face);
            }
            break;
        case kRTDimension3D:
        {
            const int32_t depth = texture.GetVolumeDepth();
            // Without zones the whole depth is drawn.
            int32_t first = 0;
            int32_t end = depth;
            const dynamic_array<CustomRenderTextureUpdateZoneRecord>& zones = texture.GetUpdateZones();
            if (!zones.empty())
            {
                const bool pixels = texture.GetUpdateZoneSpace() == kCustomTextureZoneSpacePixels;
                // Zones not in pixels are fractions of the depth. With depth 8, centre 0.5 and
                // size 0.25, the zone starts at (0.5 - 0.125) * 8 = 3 and counts 2 slices, so
                // slices 3 and 4 are drawn.
                const float scale = pixels ? 1.0f : float(depth);
                // Reversed limits, so the first zone sets both ends.
                first = INT32_MAX;
                end = INT32_MIN;
                for (const CustomRenderTextureUpdateZoneRecord& zone : zones)
                {
                    const int32_t zoneFirst = TruncateSliceBound((zone.center[2] - zone.size[2] * 0.5f) * scale);
                    const int32_t zoneCount = TruncateSliceBound(zone.size[2] * scale);
                    // One range spans all zones, gaps included: zones on slices 0 to 1 and 6 to 7
                    // make the loop visit 0 to 7.
                    first = std::min(first, zoneFirst);
                    end = std::max(end, zoneFirst + zoneCount);
                }
                // Clamped to the volume. Zones wholly outside leave an empty range: slices 10 to
                // 11 at depth 8 give first 10 and end 8, and nothing is drawn.
                first = std::max(first, 0);
                end = std::min(end, depth);
            }
            for (int32_t slice = first; slice < end; ++slice)
            {
                RenderTexture::SetActive(target, 0, -1, slice);
                UpdateTextureFace(texture, slice);
            }
            break;
        }
        default:
            RenderTexture::SetActive(target, 0, -1, 0);
            UpdateTextureFace(texture, 0);
            break;
    }
    if (hashesCurrent)
        StoreCustomRenderTextureMaterialHashes(texture);
}

// Draws the texture's zone runs into the surface the caller made active; `index` is the cube face,
// the volume slice or 0.
void CustomRenderTextureManager::UpdateTextureFace(CustomRenderTexture& texture, int32_t index)
{
    Material* material = texture.ResolveMaterial();
    GfxDevice* device = GetGfxDevice();
    // Nothing is drawn without a material or device, although the caller has already swapped the
    // buffers and reset the timer.
    if (material == nullptr || device == nullptr)
        return;
    const CustomTexturePropertyIDs& ids = CustomTextureProperties();
    device->SetViewport(RectInt {0, 0, texture.GetWidth(), texture.GetHeight()});
    material->SetVector(ids.info, CustomTextureInfo(texture, index));
    material->SetVector(ids.parameters, CustomTextureParameters(texture, index));
    const bool doubleBuffered = texture.GetDoubleBuffered();
    const int32_t dimension = texture.GetDimension();
    // Only a double-buffered texture is offered to its own shader, in the slot of its dimension.
    // The other slots are set to null, so a material used by several textures keeps none from an
    // earlier draw.
    material->SetTexture(ids.self2D, doubleBuffered && dimension == kRTDimension2D ? &texture : nullptr);
    material->SetTexture(ids.self3D, doubleBuffered && dimension == kRTDimension3D ? &texture : nullptr);
    material->SetTexture(ids.selfCube, doubleBuffered && dimension == kRTDimensionCube ? &texture : nullptr);
    device->SetDepthState(m_DepthState);

    const dynamic_array<CustomRenderTextureZoneRun>& runs = texture.GetUpdateZoneRuns();
    const int32_t passCount = material->GetPassCount();
    // Position of the next run's first zone in the per-zone arrays, which hold the zones of all
    // runs one after another.
    int32_t zone = 0;
    for (size_t run = 0; run < runs.size(); ++run)
    {
        const CustomRenderTextureZoneRun& batch = runs[run];
        // The first run needs no swap here, because UpdateTexture swapped before drawing.
        if (batch.needsSwap != 0 && run != 0)
            texture.SwapBuffers();
        // A zone pass of -1 takes the texture's own shader pass.
        const int32_t pass = batch.pass == -1 ? texture.GetShaderPass() : batch.pass;
        const int32_t first = zone;
        // Advanced before the pass is checked, so a run that is not drawn does not shift the zones
        // of later ones: runs of 16, 16 and 5 start at 0, 16 and 32.
        zone += batch.zoneCount;
        // Passes from a file or a zone record are unchecked; the material applies an index unchecked.
        if (pass < 0 || pass >= passCount)
        {
            LogOnce(FormatString("Custom Render Texture %s: pass %d does not exist on material %s; its update zones are "
                                 "not drawn.",
                        texture.GetName(), pass, material->GetName()),
                kLogModeWarning, texture.GetInstanceID());
            continue;
        }
        // Each array is passed from this run's first zone on, so the entries start at 0 for every
        // draw.
        material->SetVectorArrayProperty(ids.centers, texture.GetUpdateZoneCenters().data() + first, batch.zoneCount);
        material->SetVectorArrayProperty(ids.sizesAndRotations, texture.GetUpdateZoneSizesAndRotations().data() + first,
            batch.zoneCount);
        material->SetFloatArrayProperty(ids.primitiveIDs, texture.GetUpdateZonePrimitiveIDs().data() + first, batch.zoneCount);
        material->SetPass(pass, GetGlobalShaderState());
        // The draw has no vertex data of its own, just a count: a full run of 16 zones makes 96
        // vertices.
        device->DrawNullGeometry(kMeshTopologyTriangles, kCustomTextureVerticesPerZone * batch.zoneCount, 1);
    }
}
