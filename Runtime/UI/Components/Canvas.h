#pragma once
// The behaviour (class 223) that gathers the canvas renderers below it into one drawable user
// interface. A canvas under another enabled canvas is nested: it takes the render mode, camera,
// display, scale factor and reference pixels per unit of its root, and its sorting and pixel
// perfection from the nearest ancestor that decides them. A root canvas in a screen-space mode
// drives its own RectTransform to cover the display or the camera's view. Each canvas owns its
// render entry list and its batch data; the UI manager runs its frame work. Main thread; every
// change of the entries or the batches waits for the canvas's batch-job fence first.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Rendering/Core/CanvasBatchIntermediateRenderer.h"
#include "Runtime/UI/Batching/CanvasBatchData.h"
#include "Runtime/UI/Batching/CanvasRenderEntry.h"

class Camera;
class RectTransform;
class Transform;

enum CanvasRenderMode : int32_t
{
    kCanvasScreenSpaceOverlay = 0,
    kCanvasScreenSpaceCamera = 1,
    kCanvasWorldSpace = 2,
};

/// The smallest scale factor a setter stores, and the smallest a loaded canvas keeps.
constexpr float kCanvasMinimumSetScaleFactor = 0.0001f;
constexpr float kCanvasMinimumLoadedScaleFactor = 0.001f;

class Canvas : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Canvas, Behaviour)

public:
    Canvas(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Canvas() override;

    /// Version 3: the behaviour's fields, then render mode, camera, plane distance, the four
    /// flags, the bucket size and the shader channels, aligned, then the sorting layer, order and
    /// target display (hidden). Data of version 2 or older reads its shader channels as 25.
    QUELT_DECLARE_OBJECT_TRANSFERS

    void ReleaseBeforeDestroy() override;
    void ApplyLoadedState(int32_t mode) override;
    void CheckConsistency() override;
    void OnGameObjectDestroying() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    /// Drops the batches; the next frame builds them again.
    void ReleaseBatchData();

    // Effective values: every call walks the parent chain.
    int32_t GetRenderMode() const;
    bool GetPixelPerfect() const;
    int32_t GetTargetDisplay() const;
    int32_t GetSortingLayerID() const;
    core::string GetSortingLayerName() const;
    int32_t GetRootCameraID() const;
    float GetSortingBucketNormalizedSize() const;
    /// The camera's pixel rectangle for a camera canvas, else the display's size.
    Rectf GetPixelRect() const;

    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas& GetRootCanvas();
    const Canvas& GetRootCanvas() const;
    /// Up while the canvas does not override sorting.
    const Canvas& GetSortingCanvas() const;
    /// The nearest canvas from this one up that overrides sorting or has no parent (the sorting
    /// order scripts read).
    int16_t GetEffectiveSortingOrder() const { return GetSortingCanvas().m_SortingOrder; }

    // Stored fields.
    int32_t GetStoredRenderMode() const { return m_RenderMode; }
    int32_t GetCameraID() const { return m_Camera; }
    float GetScaleFactor() const { return m_ScaleFactor; }
    float GetReferencePixelsPerUnit() const { return m_ReferencePixelsPerUnit; }
    bool GetStoredPixelPerfect() const { return m_PixelPerfect; }
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    int32_t GetStoredSortingLayerID() const { return m_SortingLayerID; }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int8_t GetStoredTargetDisplay() const { return m_TargetDisplay; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    float GetStoredSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    int32_t GetAdditionalShaderChannels() const { return m_AdditionalShaderChannelsFlag; }
    int16_t GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    float GetNestedOrder() const { return m_NestedOrder; }
    const dynamic_array<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    bool IsBeingDestroyed() const { return m_IsBeingDestroyed; }

    // Setters of the scripts.
    void SetRenderMode(int32_t mode);
    void SetCamera(int32_t cameraInstanceID);
    void SetScaleFactor(float factor);
    void SetReferencePixelsPerUnit(float value);
    void SetPixelPerfect(bool value);
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    void SetPlaneDistance(float distance);
    void SetOverrideSorting(bool value);
    void SetSortingOrder(int32_t order);
    void SetSortingLayerID(int32_t id);
    void SetSortingLayerName(const core::string& name);
    void SetTargetDisplay(int32_t display);
    void SetSortingBucketNormalizedSize(float size);
    void SetAdditionalShaderChannels(int32_t channels);

    // Hierarchy.
    void UpdateParentCanvas();
    void OverrideSortingChanged();
    void AddNestedCanvas(Canvas& child);
    void RemoveNestedCanvas(Canvas& child);
    void UpdateCanvasMatrix();

    /// Fits a screen-space root to its display or camera, then visits the nested canvases.
    void UpdateCanvasRectTransform(bool placement);
    /// A camera root keeps in front of its camera.
    void FollowCamera();

    /// The frame work: fitting when `rebuild`, the renderers' changes, the order, then the batch
    /// jobs when the entries changed; recursively over the nested canvases.
    void UpdateBatches(bool rebuild);
    void UpdateRenderOrder();
    /// The canvas-space bounds of the batches and the nested canvases.
    const MinMaxAABB& GetBounds();
    const MinMaxAABB& GetSortingCanvasBounds();
    float GetInheritedAlpha() const;

    CanvasRenderEntryList& GetRenderEntryList() { return m_EntryList; }
    CanvasBatchData& GetBatchData() { return m_BatchData; }
    JobFence& GetBatchFence() { return m_BatchData.m_Fence; }
    CanvasBatchUsers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    void SetBoundsDirtyUpwards();

    // Drawing (the UI manager's frame work).
    void DrawOverlay();
    void AddCanvasToCamera(Camera& camera, uint16_t& counter, bool force);
    /// The overlay matrix last used (left 0, right w, bottom 0, top h, near -1000, far 1000 times
    /// the root's local-to-world matrix).
    const Matrix4x4f& GetOverlayMatrix() const { return m_OverlayMatrix; }

    /// Registers the message handlers and the transform systems, creates the UI manager.
    static void InitializeClass();
    static void CleanupClass();
    /// The changes of the canvas transform system: each changed canvas updates its matrix.
    static void HandleCanvasTransformChanges();

private:
    void GatherRenderers(Transform& transform, int32_t& counter);
    void AssignAbsoluteDepths(int32_t& counter);
    void BroadcastFromTransform(const MessageDescriptor& message);
    void SetTransformInterest(bool interested);
    void AddSectionToCamera(const CanvasBatchSection& section, int32_t layer, Camera& camera, uint16_t depth,
        const Matrix4x4f& matrix);
    void DrawSection(const CanvasBatchSection& section);
    uint32_t PlaceInFrontOfCamera(Camera& camera);
    Camera* GetRootCamera() const;
    void FlagEntries() { m_EntryList.m_Flags |= CanvasRenderEntryList::kGeometryChanged | CanvasRenderEntryList::kOrderChanged; }

    int32_t m_RenderMode = kCanvasWorldSpace;
    int32_t m_Camera = 0;
    bool m_OverlayMatrixAuto = true;
    Matrix4x4f m_OverlayMatrix = Matrix4x4f::identity;
    CanvasRenderEntryList m_EntryList;
    CanvasBatchData m_BatchData;
    Canvas* m_ParentCanvas = nullptr;
    float m_NestedOrder = 0.0f;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    bool m_PixelPerfect = false;
    bool m_OverridePixelPerfect = false;
    bool m_ReceivesEvents = true;
    float m_PlaneDistance = 100.0f;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int8_t m_TargetDisplay = 0;
    bool m_OverrideSorting = false;
    MinMaxAABB m_Bounds;
    bool m_BoundsDirty = true;
    float m_SortingBucketNormalizedSize = 0.0f;
    bool m_IsBeingDestroyed = false;
    int32_t m_AdditionalShaderChannelsFlag = 0;
    float m_LastPlaneDistance = 100.0f;
    bool m_LastPixelPerfect = false;
    bool m_LastOverrideSorting = false;
    float m_LastSortingBucketNormalizedSize = 0.0f;
    int16_t m_CachedSortingLayerValue = 0;
    dynamic_array<Canvas*> m_NestedCanvases;
    CanvasBatchUsers m_IntermediateRenderers;
};

/// The display's rendering size for 0 < display < the display count, else the screen's.
void GetCanvasDisplaySize(int32_t display, float& width, float& height);
/// The sort grid's smallest cell: 120 without a RectTransform, else the larger side of the rectangle
/// times the root's normalized size, at least 1.
int32_t ComputeSortingBucketSize(Canvas& canvas);
/// Orders nested canvases: sorting values, then the gather's order (unplaced last).
bool NestedCanvasLess(const Canvas* a, const Canvas* b);
