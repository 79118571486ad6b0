/*
 * Keeps the list of canvases in render order and runs their share of each frame through hooks in
 * the player loop. InitializeUIManager creates the single manager and installs free functions that
 * forward to it, and DestroyUIManager takes them out again. The hooks fit and move canvases, run
 * the script callback and the batch updates, hand canvases to cameras and draw the overlays of a
 * display. Changed renderers are gathered per canvas in a map that SyncDirtyRenderers drains. The
 * depth test mode is a global shader value, so both camera paths and the overlay setup write their
 * own.
 */
#include "Runtime/UI/Manager/UIManager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderPipeline/RenderPipelineDefaultMaterial.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/UI/Components/Canvas.h"
#include "Runtime/UI/Components/CanvasRenderer.h"

namespace
{
UIManager* s_UIManager = nullptr;
CanvasWillRenderFunction s_WillRender = nullptr;

// The two per-frame loop entries (early in the frame and after the late update) share one function.
constexpr int32_t kCanvasRectTransformsEntryEarly = 25;
constexpr int32_t kCanvasRectTransformsEntryLate = 77;

// Strict ordering for std::sort. The render mode's number decides first, so the mode constants'
// values fix which group draws earlier.
bool CanvasRenderLess(const Canvas* a, const Canvas* b)
{
    const int32_t modeA = a->GetRenderMode();
    const int32_t modeB = b->GetRenderMode();
    if (modeA != modeB)
        return modeA < modeB;
    if (modeA == kCanvasScreenSpaceOverlay)
    {
        const int16_t orderA = a->GetEffectiveSortingOrder();
        const int16_t orderB = b->GetEffectiveSortingOrder();
        if (orderA != orderB)
            return orderA < orderB;
    }
    else if (modeA == kCanvasScreenSpaceCamera && a->GetPlaneDistance() != b->GetPlaneDistance())
        return a->GetPlaneDistance() > b->GetPlaneDistance();
    // Instance IDs settle what is still equal, which keeps the result the same from sort to sort
    // although std::sort is not stable.
    return a->GetInstanceID() < b->GetInstanceID();
}

// The loop slots take plain function pointers, so each hook here finds the manager through the
// static and does nothing while there is none.
void UpdateCanvasRectTransformsEntry()
{
    if (s_UIManager != nullptr)
        s_UIManager->UpdateCanvasRectTransforms();
}
void FollowCamerasHook()
{
    if (s_UIManager != nullptr)
        s_UIManager->FollowCameras();
}
void WillRenderCanvasesHook()
{
    if (s_UIManager != nullptr)
        s_UIManager->WillRenderCanvases();
}
void AddCanvasesToOnScreenCamerasHook()
{
    if (s_UIManager != nullptr)
        s_UIManager->AddCanvasesToCameras(1);
}
void AddCanvasesToOffScreenCamerasHook()
{
    if (s_UIManager != nullptr)
        s_UIManager->AddCanvasesToCameras(2);
}
void RenderOverlaysHook(int32_t display)
{
    if (s_UIManager != nullptr)
        s_UIManager->RenderOverlays(display);
}
// Runs from the camera render callback for one given camera, while the two loop hooks above walk
// whole camera lists.
void AddCanvasesToCameraCallback(Camera& camera)
{
    if (s_UIManager != nullptr)
        s_UIManager->AddCanvasesToCamera(camera);
}

// The cache is a reference to one of the static pointers below, so a material made here is found
// again on the next call.
Material* GetOrMakeUIMaterial(Material*& cache, int32_t kind, const char* shaderName, const char* materialName)
{
    // Asked on each call and never cached, so a pipeline's material takes over, or drops out
    // again, as soon as the pipeline's answer changes.
    if (Material* supplied = GetDefaultMaterialFromRenderPipeline(kind))
        return supplied;
    if (cache != nullptr)
        return cache;
    Shader* shader = nullptr;
    if (const ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader(core::string(shaderName));
    // Covers both a missing script mapper and a shader name it cannot find, so CreateMaterial is
    // handed the error shader instead of null.
    if (shader == nullptr)
        shader = GetErrorShader();
    // Hidden and kept out of saving and unloading: the process keeps it.
    constexpr uint32_t kUIMaterialHideFlags = 61;
    cache = Material::CreateMaterial(shader, kUIMaterialHideFlags);
    // A failed creation leaves the cache null, so the next call tries again.
    if (cache != nullptr)
        cache->SetName(materialName);
    return cache;
}

Material* s_DefaultMaterial = nullptr;
Material* s_ETC1Material = nullptr;
Material* s_OverdrawMaterial = nullptr;
} // namespace

UIManager* GetUIManager()
{
    return s_UIManager;
}

void SetCanvasWillRenderFunction(CanvasWillRenderFunction function)
{
    s_WillRender = function;
}

void InitializeUIManager()
{
    // A second call returns before touching anything, so the callback below is registered once per
    // manager.
    if (s_UIManager != nullptr)
        return;
    // Built by placement new in memory from the renderer label, which is why DestroyUIManager
    // calls the destructor by hand and frees with the same label instead of using delete.
    s_UIManager = new (AllocateMemory(sizeof(UIManager), 16, kMemRenderer, kAllocateOptionNone, __FILE__, __LINE__)) UIManager();
    SetPlayerLoopEntry(kCanvasRectTransformsEntryEarly, &UpdateCanvasRectTransformsEntry);
    SetPlayerLoopEntry(kCanvasRectTransformsEntryLate, &UpdateCanvasRectTransformsEntry);
    SetPlayerLoopEntry(kPlayerLoopHookCanvasFirst, &FollowCamerasHook);
    SetPlayerLoopEntry(kPlayerLoopHookCanvasSecond, &WillRenderCanvasesHook);
    SetPlayerLoopEntry(kPlayerLoopHookCanvasRenderSecond, &AddCanvasesToOnScreenCamerasHook);
    SetPlayerLoopEntry(kPlayerLoopHookCanvasRenderFirst, &AddCanvasesToOffScreenCamerasHook);
    SetPlayerLoopDisplayEntry(kPlayerLoopHookCanvasOverlay, &RenderOverlaysHook);
    GetCallbackRegistry().cameraRender.Register(&AddCanvasesToCameraCallback);
    // Published last, once the manager exists and its hooks are in place.
    SetUIModuleInterface(s_UIManager);
}

void DestroyUIManager()
{
    if (s_UIManager == nullptr)
        return;
    s_UIManager->~UIManager();
    FreeMemory(s_UIManager, kMemRenderer);
    // Cleared right after the memory is freed, because every hook tests this pointer before using
    // it.
    s_UIManager = nullptr;
    SetUIModuleInterface(nullptr);
    GetCallbackRegistry().cameraRender.Unregister(&AddCanvasesToCameraCallback);
    // These calls mirror InitializeUIManager slot for slot; a hook added there needs its null
    // entry here.
    SetPlayerLoopEntry(kCanvasRectTransformsEntryEarly, nullptr);
    SetPlayerLoopEntry(kCanvasRectTransformsEntryLate, nullptr);
    SetPlayerLoopEntry(kPlayerLoopHookCanvasFirst, nullptr);
    SetPlayerLoopEntry(kPlayerLoopHookCanvasSecond, nullptr);
    SetPlayerLoopEntry(kPlayerLoopHookCanvasRenderSecond, nullptr);
    SetPlayerLoopEntry(kPlayerLoopHookCanvasRenderFirst, nullptr);
    SetPlayerLoopDisplayEntry(kPlayerLoopHookCanvasOverlay, nullptr);
}

void UIManager::AddCanvas(Canvas& canvas)
{
    // A canvas may appear only once, since each entry in the list is updated and drawn on its own.
    if (std::find(m_Canvases.begin(), m_Canvases.end(), &canvas) != m_Canvases.end())
        return;
    if (canvas.GetRenderMode() != kCanvasScreenSpaceOverlay)
    {
        m_Canvases.push_back(&canvas);
        return;
    }
    const int16_t order = canvas.GetEffectiveSortingOrder();
    // Stops at the first strictly greater order, so equal orders keep their order of arrival:
    // adding 5 to overlays ordered 0, 5, 9 places it between the 5 and the 9.
    auto place = std::find_if(m_Canvases.begin(), m_Canvases.end(),
        [order](const Canvas* listed) { return listed->GetEffectiveSortingOrder() > order; });
    m_Canvases.insert(place, &canvas);
}

void UIManager::RemoveCanvas(Canvas& canvas)
{
    auto found = std::find(m_Canvases.begin(), m_Canvases.end(), &canvas);
    if (found == m_Canvases.end())
        return;
    m_Canvases.erase(found);
    // The dirty map is keyed by the canvas pointer, so its entry has to go with the canvas.
    ForgetCanvas(canvas);
}

void UIManager::ForgetCanvas(Canvas& canvas)
{
    m_DirtyRenderers.erase(&canvas);
}

void UIManager::SortCanvases()
{
    std::sort(m_Canvases.begin(), m_Canvases.end(), &CanvasRenderLess);
}

void UIManager::FlagAllCanvasesForResort()
{
    // Only sets a flag bit and leaves the others alone; the list of canvases itself is not sorted
    // here.
    for (Canvas* canvas : m_Canvases)
        canvas->GetRenderEntryList().m_Flags |= CanvasRenderEntryList::kOrderChanged;
}

int32_t UIManager::GetCanvasRenderOrder(const Canvas& canvas) const
{
    auto found = std::find(m_Canvases.begin(), m_Canvases.end(), &canvas);
    return int32_t(found - m_Canvases.begin());
}

void UIManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer)
{
    if (canvas == nullptr)
        return;
    // A canvas without a game object, or one inactive in the hierarchy, collects no dirty
    // renderers, so a change reported in that state is not remembered here.
    const GameObject* gameObject = canvas->GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Creates the canvas's set on first use. Being a set, it holds a renderer reported several
    // times only once.
    m_DirtyRenderers[canvas].insert(&renderer);
}

void UIManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer)
{
    if (canvas == nullptr)
        return;
    m_DirtyRenderers[canvas].erase(&renderer);
}

void UIManager::SyncDirtyRenderers(Canvas& canvas)
{
    auto found = m_DirtyRenderers.find(&canvas);
    if (found == m_DirtyRenderers.end())
        return;
    // A renderer's copy never joins or leaves a set, so the walk is safe; the set is taken first
    // anyway so that a script-driven change during the copy waits for the next frame.
    std::set<CanvasRenderer*> renderers;
    // The swap leaves an empty set under the canvas's key; the key itself stays until
    // ForgetCanvas.
    renderers.swap(found->second);
    for (CanvasRenderer* renderer : renderers)
        renderer->SyncDirtyState();
}

size_t UIManager::GetDirtyRendererCount(Canvas& canvas) const
{
    auto found = m_DirtyRenderers.find(&canvas);
    // An unknown canvas and one whose set has been drained both count 0.
    return found != m_DirtyRenderers.end() ? found->second.size() : 0;
}

void UIManager::UpdateCanvasRectTransforms()
{
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->UpdateCanvasRectTransform(false);
}

void UIManager::FollowCameras()
{
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        // Overlay and world-space canvases do not take part in following.
        if (m_Canvases[i]->GetRenderMode() == kCanvasScreenSpaceCamera)
            m_Canvases[i]->FollowCamera();
    }
}

void UIManager::WillRenderCanvases()
{
    // Comes before the batch updates so that what scripts change in the callback is already in
    // place when UpdateBatches runs.
    if (s_WillRender != nullptr)
        s_WillRender();
    // Indexed: a script may have enabled or disabled canvases during the callback.
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->UpdateBatches(false);
}

void SetCanvasZTestMode(float mode)
{
    // The name is interned on the first call and reused afterwards; -1 marks it as not yet
    // interned.
    static int32_t name = -1;
    if (name == -1)
        InternPropertyName(name, "quelt_GUIZTestMode");
    GetGlobalShaderState().GetGlobalSheet().SetFloat(name, mode);
}

uint64_t ComputeCanvasSortingKey(int32_t sortingOrder, int32_t sortingLayerValue)
{
    // Adding 32768 moves the signed 16-bit range to 0..65535, so negative orders compare below
    // positive ones as unsigned: -1 becomes 32767 and 0 becomes 32768. Values outside the 16-bit
    // range wrap around.
    const uint64_t order = uint64_t(uint16_t(sortingOrder + 32768));
    const uint64_t layer = uint64_t(uint16_t(sortingLayerValue + 32768));
    // The top 20 bits are all ones, the layer fills bits 16 to 31 and the order bits 0 to 15, so
    // the layer outweighs the order. Layer 0 with order 0 gives 0xFFFFF00080008000.
    return (0xFFFFFull << 44) | (layer << 16) | order;
}

void UIManager::AddCanvasesToCameras(int32_t listFlags)
{
    SetCanvasZTestMode(kCanvasCameraZTest);
    // One counter variable serves the whole pass; it is not restarted for each canvas or camera.
    uint16_t counter = 0;
    RenderManager* renderManager = GetRenderManager();
    if (renderManager == nullptr)
        return;
    // Only the exact value 2 picks the off-screen list; any other value walks the on-screen one.
    const CameraIDList& cameras = listFlags == 2 ? renderManager->GetOffScreenCameras() : renderManager->GetOnScreenCameras();
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas& canvas = *m_Canvases[i];
        const int32_t mode = canvas.GetRenderMode();
        if (mode != kCanvasScreenSpaceCamera && mode != kCanvasWorldSpace)
            continue;
        const int32_t cameraID = canvas.GetRootCameraID();
        for (int32_t id : cameras)
        {
            // The lists hold instance IDs, not pointers, so an ID that no longer resolves to a
            // camera is skipped.
            Camera* camera = static_cast<Camera*>(ResolveReferenceOfClass(id, Camera::GetClassTypeRecord()));
            if (camera == nullptr)
                continue;
            // A world-space canvas goes to every camera in the list, a camera-space canvas only to
            // the camera with its root's ID.
            if (mode == kCanvasWorldSpace || id == cameraID)
                canvas.AddCanvasToCamera(*camera, counter, false);
        }
    }
}

void UIManager::AddCanvasesToCamera(Camera& camera)
{
    SetCanvasZTestMode(kCanvasCameraZTest);
    uint16_t counter = 0;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas& canvas = *m_Canvases[i];
        const int32_t mode = canvas.GetRenderMode();
        // Same choice of canvases as AddCanvasesToCameras, for a single camera, but with true as
        // the last argument.
        if (mode == kCanvasWorldSpace || (mode == kCanvasScreenSpaceCamera && canvas.GetRootCameraID() == camera.GetInstanceID()))
            canvas.AddCanvasToCamera(camera, counter, true);
    }
}

void SetupOverlayRendering(int32_t display)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->Clear(4, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    float w = 0.0f;
    float h = 0.0f;
    GetCanvasDisplaySize(display, w, h);
    Rectf viewport;
    viewport.width = w;
    viewport.height = h;
    device->SetViewport(RectfToRectInt(viewport));
    int32_t screenParams = -1;
    // The index is looked up by name, and when there is no such parameter the values are left
    // alone.
    if (FindBuiltinVectorParam("_ScreenParams", &screenParams) && screenParams >= 0)
    {
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        // A zero-sized display divides to infinity, as the camera's own parameters do.
        values.GetWritableVectorParam(screenParams) = Vector4f(w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h);
        // The vector was written through a reference, so the change is announced separately.
        values.SetDirty();
    }
    SetCanvasZTestMode(kCanvasOverlayZTest);
}

void UIManager::RenderOverlays(int32_t display)
{
    // Setup waits for the first matching canvas, so a display without overlays keeps its depth and
    // viewport untouched. Later canvases share that one setup.
    bool setUp = false;
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas& canvas = *m_Canvases[i];
        if (canvas.GetTargetDisplay() != display || canvas.GetRenderMode() != kCanvasScreenSpaceOverlay)
            continue;
        if (!setUp)
        {
            SetupOverlayRendering(display);
            setUp = true;
        }
        canvas.DrawOverlay();
    }
}

void SetupClipKeyword(Canvas& canvas, const CanvasBatchSection& section, Material* material)
{
    if (material == nullptr)
        return;
    const CanvasBatchData& data = canvas.GetBatchData();
    const int32_t useClipRect = GetCanvasBatchPropertyNames().m_UseClipRect;
    bool clipped = false;
    // Ends at the first clipping batch, since one is enough for the whole section.
    for (int32_t b = 0; b < section.m_BatchCount && !clipped; ++b)
    {
        const size_t index = size_t(section.m_FirstBatch + b);
        // An index past the batch list, or a batch without a property sheet, counts as not
        // clipping.
        if (index >= data.m_Batches.size() || data.m_Batches[index].m_Sheet == nullptr)
            continue;
        const ShaderParameterSheet& sheet = *data.m_Batches[index].m_Sheet;
        const int32_t found = sheet.Find(kShaderParamFloat, useClipRect);
        if (found >= 0)
        {
            const float value = sheet.GetFloatAt(found);
            // Any value but zero clips, NaN included.
            clipped = value != 0.0f || std::isnan(value);
        }
    }
    if (clipped)
        material->EnableKeyword(kCanvasClipKeyword);
    else
        material->DisableKeyword(kCanvasClipKeyword);
}

Material* GetDefaultUIMaterial()
{
    return GetOrMakeUIMaterial(s_DefaultMaterial, 4, "UI/Default", "Default UI Material");
}

Material* GetETC1SupportedUIMaterial()
{
    return GetOrMakeUIMaterial(s_ETC1Material, 6, "UI/DefaultETC1", "ETC1 Supported UI Material");
}

Material* GetUIOverdrawMaterial()
{
    return GetOrMakeUIMaterial(s_OverdrawMaterial, 5, "Hidden/UI/Overdraw", "UI Overdraw Material");
}
