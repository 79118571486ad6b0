#pragma once
// The ribbon behind a moving object (class 96, renderer type 6). While the renderer is in the
// scene its transform is watched by the trail's own transform-change system: each reported move
// farther than the minimum vertex distance from the newest point records the world position with
// the game time, in a ring of slots that grows one slot at a time. Points older than the lifetime
// expire at the next recording or drawing pass; once a trail that had points has none left it can
// destroy its GameObject (in play). Main thread; geometry jobs hold references to the points and
// the line settings, so every change first makes the changed block private.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Core/MeshNodeDraws.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/TrailRendererAnimationBinding.h"

struct LineParameters;
struct TrailPointsBlock;
struct TransformHandle;
class RenderNodeQueue;
struct RenderNodeFlattenContext;

class TrailRenderer : public Renderer, public LineParametersHolder
{
    QUELT_DECLARE_OBJECT_CLASS(TrailRenderer, Renderer)

public:
    static constexpr uint32_t kNodeRendererType = kRendererTypeTrail;
    /// Batch keys of trail nodes (in the node's renderer word): 24-byte and 52-byte vertices.
    static constexpr uint32_t kBatchKey = 12;
    static constexpr uint32_t kLitBatchKey = 13;

    /// Default line settings, no points, lifetime and minimum distance 0 (Reset gives 5 and 0.1),
    /// light and reflection probes off.
    TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    /// The trail's transform-change system, the renderer-type update callbacks and the animated
    /// width.
    static void InitializeClass();
    static void CleanupClass();
    /// The trail's transform-change system bit; -1 outside class initialisation.
    static int32_t GetTransformSystem();

    /// Lifetime 5, minimum distance 0.1, the default line settings, no points; the autodestruct
    /// flag stays.
    void Reset() override;
    /// Renderer's, then the line settings' limits.
    void CheckConsistency() override;
    /// "m_Time", "m_Parameters", "m_MinVertexDistance", "m_Autodestruct" after the Renderer fields;
    /// version 1 data with two widths and five colours converts.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Watch (stop watching) the placing transform for moves.
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;

    LineParameters*& GetLineParametersSlot() override { return m_Parameters; }
    const LineParameters& GetParameters() const { return *m_Parameters; }

    // Script operations.
    float GetTime() const { return m_Time; }
    void SetTime(float seconds) { m_Time = seconds; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool autodestruct) { m_Autodestruct = autodestruct; }
    int32_t GetPositionCount() const { return m_Count; }
    /// Empties the points (a private, empty block); the bounds become empty.
    void Clear();
    /// Index 0 is the oldest point; outside the points reports "TrailRenderer.GetPosition index out
    /// of bounds!" and answers (0, 0, 0).
    Vector3f GetPosition(int32_t index) const;
    /// Copies up to `length` points, oldest first, reporting "TrailRenderer.GetPositions array is
    /// too small!" when not all fit; answers the number copied.
    int32_t GetPositions(Vector3f* out, int32_t length) const;

    /// Records `worldPosition` at the current game time unless it lies within the minimum distance
    /// of the newest point.
    void AddPosition(const Vector3f& worldPosition);
    /// Drops the points older than the lifetime; with none left after having had some, and
    /// `allowAutodestruct`, the autodestruct flag and the world playing, destroys the GameObject.
    void RemoveExpiredPositions(bool allowAutodestruct);
    /// AddPosition and RemoveExpiredPositions(false) for the new world position, then the point box.
    void RecordPosition(const Vector3f& worldPosition);

    // Per-frame state.
    TrailPointsBlock* GetPointsBlock() const { return m_Points; }
    int32_t GetHead() const { return m_Head; }
    int32_t GetTail() const { return m_Tail; }
    const Vector3f& GetBoundsMin() const { return m_BoundsMin; }
    const Vector3f& GetBoundsMax() const { return m_BoundsMax; }
    /// Where this trail's vertices of the last batch that included it are.
    LineGeometryRecord& GetGeometry() { return m_Geometry; }
    const LineGeometryRecord& GetGeometry() const { return m_Geometry; }
    /// A live point at least: the strip runs from the object through the points.
    bool HasGeometryToDraw() const { return m_Count > 0; }
    /// The record a node draws from: the last batch's chunk and offset, the current vertex count.
    void FillRenderNodeData(LineGeometryRecord& record) const;
    /// One node drawing this trail's vertices of the current batch; kNoRenderNode without points.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;

private:
    bool m_BoundsDirty = true;
    bool m_HadPoints = false;
    TrailPointsBlock* m_Points = nullptr;
    int32_t m_Head = 0;
    int32_t m_Tail = 0;
    int32_t m_Count = 0;
    Vector3f m_BoundsMin;
    Vector3f m_BoundsMax;
    LineParameters* m_Parameters = nullptr;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
    LineGeometryRecord m_Geometry;
};

/// Records the moves of `count` transforms reported for the trail system into every trail renderer
/// of their GameObjects.
void CollectTrailPositions(const TransformHandle* handles, int32_t count);
