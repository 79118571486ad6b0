/*
 * Maps each added engine object to a plain record and, for the line and trail operations, first
 * appends the call's text to one shared list and then reads or changes that record. AddLine or
 * AddTrail has to come before such an operation, since the record is looked up with a throwing
 * `at`. The two Find functions answer null for an object that was not added and leave no text. A
 * test drives the bindings, then compares what TakeCalls hands out and looks at the record through
 * Of.
 */
#pragma once
// Line and trail renderers for the bindings' tests and fuzzer, standing in for the line
// subsystem's components: any engine object can be made a line or a trail renderer with a line
// settings record, and every component operation the bindings call is recorded as a text
// ("LineSetPositions 3") and acts on a plain list of points and plain fields. A point count set
// above kMaxPoints keeps kMaxPoints points, so fuzzed counts stay cheap. Main thread.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"
#include "Runtime/Rendering/Renderers/LineTrailRendererServices.h"
#include "Runtime/Rendering/Renderers/TrailRendererAnimationBinding.h"

class RecordingLineTrailRenderers final : public LineTrailRendererServices
{
public:
    static constexpr int32_t kMaxPoints = 1024;

    struct Renderer final : LineParametersHolder
    {
        // Hands out the pointer itself by reference, so a caller can put another record in its
        // place. Whatever pointer is in the slot at the end is the one released.
        LineParameters*& GetLineParametersSlot() override { return parameters; }

        // Decides which of the two Find functions sees the object. The operations reached through
        // Of do not look at it.
        bool trail = false;
        // One counted reference owned by this record, or null. Renderer has no destructor of its
        // own, so the reference is given back by Add and by the outer destructor.
        LineParameters* parameters = nullptr;
        std::vector<Vector3f> points;
        bool useWorldSpace = false;
        bool loop = false;
        float time = 5.0f;
        float minVertexDistance = 0.1f;
        bool autodestruct = false;
    };

    RecordingLineTrailRenderers() = default;
    // A copy would hold the same parameter pointers and release each reference a second time.
    RecordingLineTrailRenderers(const RecordingLineTrailRenderers&) = delete;
    RecordingLineTrailRenderers& operator=(const RecordingLineTrailRenderers&) = delete;
    ~RecordingLineTrailRenderers() override
    {
        // Destroying the map frees the records but not the references they hold, so these are
        // released by hand first.
        for (auto& entry : m_Renderers)
            if (entry.second.parameters != nullptr)
                entry.second.parameters->Release();
    }

    /// Makes `object` a line renderer holding `parameters` (its reference is taken over).
    Renderer& AddLine(Object& object, LineParameters* parameters) { return Add(object, parameters, false); }
    /// Makes `object` a trail renderer holding `parameters` (its reference is taken over).
    Renderer& AddTrail(Object& object, LineParameters* parameters) { return Add(object, parameters, true); }
    // Throws std::out_of_range for an object that was not added. The reference stays valid while
    // other objects are added, because std::map does not move its nodes.
    Renderer& Of(Object& object) { return m_Renderers.at(&object); }

    /// Whether calls are recorded (a long fuzzing run keeps none).
    void SetRecording(bool recording) { m_Recording = recording; }
    /// The operations called since the last take, in order.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        // Swapping with a fresh vector hands the texts over without copying and leaves m_Calls
        // empty for the next take.
        calls.swap(m_Calls);
        return calls;
    }

    LineParametersHolder* FindLineRenderer(Object& object) override { return Find(object, false); }
    LineParametersHolder* FindTrailRenderer(Object& object) override { return Find(object, true); }

    int32_t LineGetPositionCount(Object& line) override
    {
        Record("LineGetPositionCount");
        return int32_t(Of(line).points.size());
    }
    void LineSetPositionCount(Object& line, int32_t count) override
    {
        // The text keeps the count as asked: 5000 is recorded as 5000 while 1024 points are kept.
        // A negative count is recorded too but leaves the points alone.
        Record("LineSetPositionCount " + std::to_string(count));
        if (count >= 0)
            Of(line).points.resize(size_t(std::min(count, kMaxPoints)), Vector3f(0.0f, 0.0f, 0.0f));
    }
    void LineSetPosition(Object& line, int32_t index, const Vector3f& position) override
    {
        Record("LineSetPosition " + std::to_string(index) + " " + Text(position));
        std::vector<Vector3f>& points = Of(line).points;
        // An index outside the list is recorded but writes nothing and does not grow the list:
        // with 3 points, index 3 is ignored.
        if (index >= 0 && size_t(index) < points.size())
            points[size_t(index)] = position;
    }
    void LineSetPositions(Object& line, const Vector3f* positions, int32_t count) override
    {
        Record("LineSetPositions " + std::to_string(count));
        // Replaces the whole list, so the count follows: giving 3 points to a line of 10 leaves 3.
        Of(line).points.assign(positions, positions + std::min(count, kMaxPoints));
    }
    Vector3f LineGetPosition(Object& line, int32_t index) override
    {
        Record("LineGetPosition " + std::to_string(index));
        return PointAt(Of(line), index);
    }
    int32_t LineGetPositions(Object& line, Vector3f* out, int32_t length) override
    {
        Record("LineGetPositions " + std::to_string(length));
        return CopyPoints(Of(line), out, length);
    }
    void LineSimplify(Object& line, float tolerance) override
    {
        // The text is the whole effect. The points stay as they were, and the object is not looked
        // up.
        Record("LineSimplify " + Text(tolerance));
        (void)line;
    }
    bool LineGetUseWorldSpace(Object& line) override
    {
        Record("LineGetUseWorldSpace");
        return Of(line).useWorldSpace;
    }
    void LineSetUseWorldSpace(Object& line, bool useWorldSpace) override
    {
        Record(std::string("LineSetUseWorldSpace ") + (useWorldSpace ? "1" : "0"));
        Of(line).useWorldSpace = useWorldSpace;
    }
    bool LineGetLoop(Object& line) override
    {
        Record("LineGetLoop");
        return Of(line).loop;
    }
    void LineSetLoop(Object& line, bool loop) override
    {
        Record(std::string("LineSetLoop ") + (loop ? "1" : "0"));
        Of(line).loop = loop;
    }

    int32_t TrailGetPositionCount(Object& trail) override
    {
        Record("TrailGetPositionCount");
        return int32_t(Of(trail).points.size());
    }
    Vector3f TrailGetPosition(Object& trail, int32_t index) override
    {
        Record("TrailGetPosition " + std::to_string(index));
        return PointAt(Of(trail), index);
    }
    int32_t TrailGetPositions(Object& trail, Vector3f* out, int32_t length) override
    {
        Record("TrailGetPositions " + std::to_string(length));
        return CopyPoints(Of(trail), out, length);
    }
    void TrailClear(Object& trail) override
    {
        Record("TrailClear");
        Of(trail).points.clear();
    }
    float TrailGetTime(Object& trail) override
    {
        Record("TrailGetTime");
        return Of(trail).time;
    }
    void TrailSetTime(Object& trail, float seconds) override
    {
        Record("TrailSetTime " + Text(seconds));
        Of(trail).time = seconds;
    }
    float TrailGetMinVertexDistance(Object& trail) override
    {
        Record("TrailGetMinVertexDistance");
        return Of(trail).minVertexDistance;
    }
    void TrailSetMinVertexDistance(Object& trail, float distance) override
    {
        Record("TrailSetMinVertexDistance " + Text(distance));
        Of(trail).minVertexDistance = distance;
    }
    bool TrailGetAutodestruct(Object& trail) override
    {
        Record("TrailGetAutodestruct");
        return Of(trail).autodestruct;
    }
    void TrailSetAutodestruct(Object& trail, bool autodestruct) override
    {
        Record(std::string("TrailSetAutodestruct ") + (autodestruct ? "1" : "0"));
        Of(trail).autodestruct = autodestruct;
    }

private:
    Renderer& Add(Object& object, LineParameters* parameters, bool trail)
    {
        // Creates an empty record for a new object, with null parameters, or finds the one from an
        // earlier Add.
        Renderer& renderer = m_Renderers[&object];
        if (renderer.parameters != nullptr)
            renderer.parameters->Release();
        // Puts all fields back to their defaults, so an object added again starts without the
        // points, times and flags of its earlier life.
        renderer = Renderer();
        renderer.trail = trail;
        renderer.parameters = parameters;
        return renderer;
    }
    Renderer* Find(Object& object, bool trail)
    {
        auto found = m_Renderers.find(&object);
        // An object of the other kind is answered like an unknown one.
        if (found == m_Renderers.end() || found->second.trail != trail)
            return nullptr;
        return &found->second;
    }
    static Vector3f PointAt(const Renderer& renderer, int32_t index)
    {
        // Outside the list the answer is the origin. The sign is tested first, because a negative
        // index cast to size_t would become a huge number.
        if (index < 0 || size_t(index) >= renderer.points.size())
            return Vector3f(0.0f, 0.0f, 0.0f);
        return renderer.points[size_t(index)];
    }
    static int32_t CopyPoints(const Renderer& renderer, Vector3f* out, int32_t length)
    {
        // Limits the copy to both sides: with 3 points, a length of 10 copies 3, a length of 2
        // copies 2 and a length of -1 copies none.
        const int32_t copied = std::min(std::max(length, 0), int32_t(renderer.points.size()));
        std::copy(renderer.points.begin(), renderer.points.begin() + copied, out);
        return copied;
    }
    static std::string Text(float value)
    {
        char text[32];
        // "%g" keeps six significant digits, so the float 0.1f is written as "0.1" and 5.0f as
        // "5". Expected texts must use that form.
        std::snprintf(text, sizeof(text), "%g", double(value));
        return text;
    }
    static std::string Text(const Vector3f& value) { return Text(value.x) + " " + Text(value.y) + " " + Text(value.z); }
    void Record(std::string call)
    {
        // With recording off the text is dropped here, so the list does not grow during a long
        // run.
        if (m_Recording)
            m_Calls.push_back(std::move(call));
    }

    // Keyed by the object's address; the objects themselves are not owned.
    std::map<const Object*, Renderer> m_Renderers;
    std::vector<std::string> m_Calls;
    bool m_Recording = true;
};
