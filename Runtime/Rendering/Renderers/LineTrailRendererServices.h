#pragma once
// What the script bindings of line and trail renderers ask of the two components, which belong to
// the line subsystem: whether an object is one of them, answered with the holder of its line
// settings (the slot the trail's animated width also reaches; the bindings read the record and
// write it through a private copy themselves), the operations on a line's list of points and a
// trail's ring of points, and the few flags and values each component keeps. The subsystem
// installs its object when it starts; until it does, no object is a line or a trail renderer and
// every instance binding of those classes raises the missing-component exception. Main thread.
#include <cstdint>

class LineParametersHolder;
class Object;
struct Vector3f;

class LineTrailRendererServices
{
public:
    virtual ~LineTrailRendererServices();

    /// `object` as a line renderer, through the holder of its line settings; null when it is none.
    virtual LineParametersHolder* FindLineRenderer(Object& object) = 0;
    /// `object` as a trail renderer, through the holder of its line settings; null when it is none.
    virtual LineParametersHolder* FindTrailRenderer(Object& object) = 0;

    // A line renderer, given only after FindLineRenderer accepted it.
    virtual int32_t LineGetPositionCount(Object& line) = 0;
    /// Logs "LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!" for a
    /// negative count.
    virtual void LineSetPositionCount(Object& line, int32_t count) = 0;
    /// Logs "LineRenderer.SetPosition index out of bounds!" outside the points.
    virtual void LineSetPosition(Object& line, int32_t index, const Vector3f& position) = 0;
    /// Copies the first min(`count`, point count) points from `positions`; the point count stays.
    virtual void LineSetPositions(Object& line, const Vector3f* positions, int32_t count) = 0;
    /// Logs "LineRenderer.GetPosition index out of bounds!" and answers (0, 0, 0) outside the points.
    virtual Vector3f LineGetPosition(Object& line, int32_t index) = 0;
    /// Copies up to `length` points into `out` (logging "LineRenderer.GetPositions array is too
    /// small!" when not all fit); answers the number copied.
    virtual int32_t LineGetPositions(Object& line, Vector3f* out, int32_t length) = 0;
    /// Keeps only the points needed within `tolerance`.
    virtual void LineSimplify(Object& line, float tolerance) = 0;
    virtual bool LineGetUseWorldSpace(Object& line) = 0;
    /// Stores the flag and refreshes the renderer's bounds.
    virtual void LineSetUseWorldSpace(Object& line, bool useWorldSpace) = 0;
    virtual bool LineGetLoop(Object& line) = 0;
    virtual void LineSetLoop(Object& line, bool loop) = 0;

    // A trail renderer, given only after FindTrailRenderer accepted it.
    /// The trail's current number of points.
    virtual int32_t TrailGetPositionCount(Object& trail) = 0;
    /// Logs "TrailRenderer.GetPosition index out of bounds!" and answers (0, 0, 0) outside the points.
    virtual Vector3f TrailGetPosition(Object& trail, int32_t index) = 0;
    /// Copies up to `length` points into `out` (logging "TrailRenderer.GetPositions array is too
    /// small!" when not all fit); answers the number copied.
    virtual int32_t TrailGetPositions(Object& trail, Vector3f* out, int32_t length) = 0;
    /// Drops every point.
    virtual void TrailClear(Object& trail) = 0;
    /// The trail's lifetime in seconds.
    virtual float TrailGetTime(Object& trail) = 0;
    virtual void TrailSetTime(Object& trail, float seconds) = 0;
    virtual float TrailGetMinVertexDistance(Object& trail) = 0;
    virtual void TrailSetMinVertexDistance(Object& trail, float distance) = 0;
    virtual bool TrailGetAutodestruct(Object& trail) = 0;
    virtual void TrailSetAutodestruct(Object& trail, bool autodestruct) = 0;
};

/// Installs the services (kept, not copied); null: none, no object is a line or trail renderer.
void SetLineTrailRendererServices(LineTrailRendererServices* services);
/// The installed services, or null.
LineTrailRendererServices* GetLineTrailRendererServices();
