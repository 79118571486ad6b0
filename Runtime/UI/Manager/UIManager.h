#pragma once
// The one UI manager of the process, published as the UI module interface: the canvases drawn as
// units (every root canvas and every nested canvas that overrides sorting) in render order, and per
// canvas the renderers whose state changed since its last batch build. It runs the UI's share of
// the frame: fitting screen-space canvases, the scripts' will-render callback, the batch builds,
// handing camera and world canvases to the cameras as intermediate renderers, and drawing overlay
// canvases after each display's cameras. Main thread.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"

class Camera;
class Canvas;
class CanvasRenderer;
class Material;
struct CanvasBatchSection;

/// The value of "quelt_GUIZTestMode" while overlays draw (always) and while canvases go to cameras
/// (less or equal).
constexpr float kCanvasOverlayZTest = 8.0f;
constexpr float kCanvasCameraZTest = 4.0f;
/// The keyword of the clipped shader variants.
constexpr const char* kCanvasClipKeyword = "QUELT_UI_CLIP_RECT";

class UIManager : public UIModuleInterface
{
public:
    UIManager() = default;
    ~UIManager() override = default;
    bool IsModulePresent() const override { return true; }

    /// Nothing when listed. A screen-overlay canvas goes before the first listed canvas of a
    /// greater sorting order; any other is appended.
    void AddCanvas(Canvas& canvas);
    /// Removes the first occurrence; a listed canvas also loses its dirty set.
    void RemoveCanvas(Canvas& canvas);
    void ForgetCanvas(Canvas& canvas);
    /// Overlay by sorting order, then camera canvases far first, then world canvases; ties by
    /// instance ID.
    void SortCanvases();
    /// Every listed canvas rebuilds its order next frame.
    void FlagAllCanvasesForResort();
    /// The canvas's index in the list, or the list size when it is not listed.
    int32_t GetCanvasRenderOrder(const Canvas& canvas) const;
    const std::vector<Canvas*>& GetCanvases() const { return m_Canvases; }

    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer);
    /// Each dirty renderer of the canvas copies its state, in address order; the set is emptied.
    void SyncDirtyRenderers(Canvas& canvas);
    size_t GetDirtyRendererCount(Canvas& canvas) const;

    // Frame work.
    void UpdateCanvasRectTransforms();
    void FollowCameras();
    void WillRenderCanvases();
    /// Flag 2 walks the render manager's off-screen cameras, flag 1 its on-screen ones.
    void AddCanvasesToCameras(int32_t listFlags);
    void AddCanvasesToCamera(Camera& camera);
    void RenderOverlays(int32_t display);

private:
    std::vector<Canvas*> m_Canvases;
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
};

/// The manager, or null before the canvas class is initialised and after its clean-up.
UIManager* GetUIManager();
void InitializeUIManager();
void DestroyUIManager();

/// Enables the clip keyword on the material when any batch of the section clips, else disables it.
void SetupClipKeyword(Canvas& canvas, const CanvasBatchSection& section, Material* material);
/// Clears the depth, sets the viewport and the screen parameters of the display and the overlay
/// depth test.
void SetupOverlayRendering(int32_t display);
/// Sets the global float "quelt_GUIZTestMode".
void SetCanvasZTestMode(float mode);
/// The 64-bit sorting word of a canvas's intermediate renderers.
uint64_t ComputeCanvasSortingKey(int32_t sortingOrder, int32_t sortingLayerValue);

/// The built-in UI materials (a render pipeline's own first), made once and kept.
Material* GetDefaultUIMaterial();
Material* GetETC1SupportedUIMaterial();
Material* GetUIOverdrawMaterial();

/// The managed method the manager calls before batching; supplied by the script bindings (null
/// without scripting: nothing is called).
using CanvasWillRenderFunction = void (*)();
void SetCanvasWillRenderFunction(CanvasWillRenderFunction function);
