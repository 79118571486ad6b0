#pragma once
// The renderer of a strip through points given by scripts or stored with the scene (class 120,
// renderer type 7). It owns the points (a counted block), the world/local and loop flags and its
// line settings; each camera that sees it builds its vertices in a geometry job (LineRendering.h)
// from references to both blocks, so every change here first makes the changed block private.
// Script operations check their arguments, report with the renderer's instance ID and carry on
// with a neutral effect. Main thread.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Core/MeshNodeDraws.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/TrailRendererAnimationBinding.h"

struct LineParameters;
struct LinePositionsBlock;
class RenderNodeQueue;
struct RenderNodeFlattenContext;

class LineRenderer : public Renderer, public LineParametersHolder
{
    QUELT_DECLARE_OBJECT_CLASS(LineRenderer, Renderer)

public:
    static constexpr uint32_t kNodeRendererType = kRendererTypeLine;
    /// Batch keys of line nodes (in the node's renderer word): 24-byte and 52-byte vertices.
    static constexpr uint32_t kBatchKey = 14;
    static constexpr uint32_t kLitBatchKey = 15;

    /// Default line settings and no points (Reset gives the two default points); motion vectors,
    /// light and reflection probes off.
    LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LineRenderer() override;

    /// The field rename, the node callbacks, the transform update and the per-camera preparation of
    /// type 7.
    static void InitializeClass();
    static void CleanupClass();

    /// World space, open, the points (0, 0, 0) and (0, 0, 1), the default width, colour and
    /// rounding; the curve's wrap modes and the gradient's mode are kept.
    void Reset() override;
    /// Renderer's, then a transform update: the loaded points give new bounds.
    void ApplyLoadedState(int32_t mode) override;
    /// Renderer's, then the line settings' limits.
    void CheckConsistency() override;

    /// The Renderer fields, then "m_Positions", "m_Parameters", "m_UseWorldSpace" ("m_WorldSpace"
    /// in older data) and "m_Loop".
    QUELT_DECLARE_OBJECT_TRANSFERS

    LineParameters*& GetLineParametersSlot() override { return m_Parameters; }
    const LineParameters& GetParameters() const { return *m_Parameters; }

    // Script operations.
    int32_t GetPositionCount() const;
    /// A negative count reports "LineRenderer.SetPositionsCount: Vertex count can't be set to
    /// negative value!" and leaves no points; new points are (0, 0, 0).
    void SetPositionCount(int32_t count);
    /// Outside the points reports "LineRenderer.SetPosition index out of bounds!".
    void SetPosition(int32_t index, const Vector3f& position);
    /// Outside the points reports "LineRenderer.GetPosition index out of bounds!", answers (0, 0, 0).
    Vector3f GetPosition(int32_t index) const;
    /// Copies the first min(count, point count) points; the count stays.
    void SetPositions(const Vector3f* positions, int32_t count);
    /// Copies up to `length` points, reporting "LineRenderer.GetPositions array is too small!"
    /// when not all fit; answers the number copied.
    int32_t GetPositions(Vector3f* out, int32_t length) const;
    /// Keeps only the points needed within `tolerance` (in the points' space).
    void Simplify(float tolerance);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool useWorldSpace);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop) { m_Loop = loop; }

    // Per-frame state (LineRendering.cpp).
    LinePositionsBlock* GetPositionsBlock() const { return m_Positions; }
    /// Where this line's vertices of the last batch that included it are.
    LineGeometryRecord& GetGeometry() { return m_Geometry; }
    const LineGeometryRecord& GetGeometry() const { return m_Geometry; }
    /// Two points at least.
    bool HasGeometryToDraw() const { return GetPositionCount() >= 2; }
    /// The record a node draws from: the last batch's chunk and offset, the current vertex count.
    void FillRenderNodeData(LineGeometryRecord& record) const;
    /// One node drawing this line's vertices of the current batch; kNoRenderNode below two points.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;

private:
    LineParameters* m_Parameters = nullptr;
    LinePositionsBlock* m_Positions = nullptr;
    LineGeometryRecord m_Geometry;
    bool m_UseWorldSpace = true;
    bool m_Loop = false;
};
