// The line subsystem's answers to the line and trail bindings, installed when the runtime starts.
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Runtime/Rendering/Renderers/LineTrailRendererServices.h"

namespace
{
// The static_cast checks nothing at run time: handing over an object of another class is undefined
// behaviour. FindLineRenderer tests the type before it comes here; the Line methods below don't,
// so their callers must already know that the object is a line renderer.
LineRenderer& AsLineRenderer(Object& object)
{
    return static_cast<LineRenderer&>(object);
}

// The same unchecked downcast for trails, with FindTrailRenderer as the one caller that tests
// first.
TrailRenderer& AsTrailRenderer(Object& object)
{
    return static_cast<TrailRenderer&>(object);
}

// Holds no data of its own: each override casts its object and forwards the call, so a single
// instance serves all renderers and the state stays in them.
class LineTrailRendererSeam final : public LineTrailRendererServices
{
public:
    // Null means that the object is no line renderer; classes derived from it pass the test too.
    // The cast to LineRenderer has to come first, because the return then converts that pointer to
    // its LineParametersHolder base, which may lie at another address than the Object.
    LineParametersHolder* FindLineRenderer(Object& object) override
    {
        return object.IsDerivedFrom(*LineRenderer::GetClassTypeRecord()) ? &AsLineRenderer(object) : nullptr;
    }
    LineParametersHolder* FindTrailRenderer(Object& object) override
    {
        return object.IsDerivedFrom(*TrailRenderer::GetClassTypeRecord()) ? &AsTrailRenderer(object) : nullptr;
    }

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
    // The buffer stays the caller's: `out` and `length` are passed on unexamined, and the result
    // is the renderer's own count.
    int32_t LineGetPositions(Object& line, Vector3f* out, int32_t length) override
    {
        return AsLineRenderer(line).GetPositions(out, length);
    }
    void LineSimplify(Object& line, float tolerance) override { AsLineRenderer(line).Simplify(tolerance); }
    bool LineGetUseWorldSpace(Object& line) override { return AsLineRenderer(line).GetUseWorldSpace(); }
    void LineSetUseWorldSpace(Object& line, bool useWorldSpace) override { AsLineRenderer(line).SetUseWorldSpace(useWorldSpace); }
    bool LineGetLoop(Object& line) override { return AsLineRenderer(line).GetLoop(); }
    void LineSetLoop(Object& line, bool loop) override { AsLineRenderer(line).SetLoop(loop); }

    // Unlike a line's, a trail's points can only be read or cleared through this interface, not
    // set.
    int32_t TrailGetPositionCount(Object& trail) override { return AsTrailRenderer(trail).GetPositionCount(); }
    Vector3f TrailGetPosition(Object& trail, int32_t index) override { return AsTrailRenderer(trail).GetPosition(index); }
    int32_t TrailGetPositions(Object& trail, Vector3f* out, int32_t length) override
    {
        return AsTrailRenderer(trail).GetPositions(out, length);
    }
    void TrailClear(Object& trail) override { AsTrailRenderer(trail).Clear(); }
    float TrailGetTime(Object& trail) override { return AsTrailRenderer(trail).GetTime(); }
    void TrailSetTime(Object& trail, float seconds) override { AsTrailRenderer(trail).SetTime(seconds); }
    float TrailGetMinVertexDistance(Object& trail) override { return AsTrailRenderer(trail).GetMinVertexDistance(); }
    void TrailSetMinVertexDistance(Object& trail, float distance) override
    {
        AsTrailRenderer(trail).SetMinVertexDistance(distance);
    }
    bool TrailGetAutodestruct(Object& trail) override { return AsTrailRenderer(trail).GetAutodestruct(); }
    void TrailSetAutodestruct(Object& trail, bool autodestruct) override { AsTrailRenderer(trail).SetAutodestruct(autodestruct); }
};

// Declared before the registration below, so it is constructed earlier and destroyed later than
// that object.
LineTrailRendererSeam s_LineTrailRendererSeam;

// Start-up publishes the instance's address and clean-up replaces it with null.
RegisterRuntimeInitializeAndCleanup s_LineTrailRendererSeamInstallation(
    [](void*) { SetLineTrailRendererServices(&s_LineTrailRendererSeam); },
    [](void*) { SetLineTrailRendererServices(nullptr); }, 0, nullptr);
} // namespace
