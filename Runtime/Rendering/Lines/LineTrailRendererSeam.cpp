// The line subsystem's answers to the line and trail bindings, installed when the runtime starts.
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Renderers/LineTrailRendererServices.h"

namespace
{
LineRenderer& AsLineRenderer(Object& object)
{
    return static_cast<LineRenderer&>(object);
}

class LineTrailRendererSeam final : public LineTrailRendererServices
{
public:
    LineParametersHolder* FindLineRenderer(Object& object) override
    {
        return object.IsDerivedFrom(*LineRenderer::GetClassTypeRecord()) ? &AsLineRenderer(object) : nullptr;
    }
    // No trail renderer component exists yet: no object is one.
    LineParametersHolder* FindTrailRenderer(Object&) override { return nullptr; }

    int32_t LineGetPositionCount(Object& line) override { return AsLineRenderer(line).GetPositionCount(); }
    void LineSetPositionCount(Object& line, int32_t count) override { AsLineRenderer(line).SetPositionCount(count); }
    void LineSetPosition(Object& line, int32_t index, const Vector3f& position) override
    {
        AsLineRenderer(line).SetPosition(index, position);
    }
    void LineSetPositions(Object& line, const Vector3f* positions, int32_t count) override
    {
        AsLineRenderer(line).SetPositions(positions, count);
    }
    Vector3f LineGetPosition(Object& line, int32_t index) override { return AsLineRenderer(line).GetPosition(index); }
    int32_t LineGetPositions(Object& line, Vector3f* out, int32_t length) override
    {
        return AsLineRenderer(line).GetPositions(out, length);
    }
    void LineSimplify(Object& line, float tolerance) override { AsLineRenderer(line).Simplify(tolerance); }
    bool LineGetUseWorldSpace(Object& line) override { return AsLineRenderer(line).GetUseWorldSpace(); }
    void LineSetUseWorldSpace(Object& line, bool useWorldSpace) override { AsLineRenderer(line).SetUseWorldSpace(useWorldSpace); }
    bool LineGetLoop(Object& line) override { return AsLineRenderer(line).GetLoop(); }
    void LineSetLoop(Object& line, bool loop) override { AsLineRenderer(line).SetLoop(loop); }

    // Reached only for an object FindTrailRenderer accepted: none yet.
    int32_t TrailGetPositionCount(Object&) override { return 0; }
    Vector3f TrailGetPosition(Object&, int32_t) override { return Vector3f(0.0f, 0.0f, 0.0f); }
    int32_t TrailGetPositions(Object&, Vector3f*, int32_t) override { return 0; }
    void TrailClear(Object&) override {}
    float TrailGetTime(Object&) override { return 0.0f; }
    void TrailSetTime(Object&, float) override {}
    float TrailGetMinVertexDistance(Object&) override { return 0.0f; }
    void TrailSetMinVertexDistance(Object&, float) override {}
    bool TrailGetAutodestruct(Object&) override { return false; }
    void TrailSetAutodestruct(Object&, bool) override {}
};

LineTrailRendererSeam s_LineTrailRendererSeam;

RegisterRuntimeInitializeAndCleanup s_LineTrailRendererSeamInstallation(
    [](void*) { SetLineTrailRendererServices(&s_LineTrailRendererSeam); },
    [](void*) { SetLineTrailRendererServices(nullptr); }, 0, nullptr);
} // namespace
