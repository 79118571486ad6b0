#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/BatchAllocator.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegenerateDirection = 1e-6f;
constexpr float kMinTotalLength = 1e-6f;
// Keeps the view vector off the axes, so that a point straight ahead still has a side.
constexpr float kMinViewComponent = 0.01f;
constexpr float kMaxJointSlope = 100000.0f;
constexpr float kParallelSlopes = 1e-5f;
// How quickly a bending joint leaves the plain side for the true miter.
constexpr float kMiterBlend = 50.0f;

Vector4f Sub4(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}

float Dot4(const Vector4f& a)
{
    return a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w;
}

Vector2f Normalize2(float x, float y)
{
    const float inverse = 1.0f / std::sqrt(x * x + y * y);
    return Vector2f(x * inverse, y * inverse);
}

Vector2f Add2(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x + b.x, a.y + b.y);
}

Vector2f Sub2(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}

Vector2f Scale2(const Vector2f& a, float s)
{
    return Vector2f(a.x * s, a.y * s);
}

float Length2Squared(const Vector2f& a)
{
    return a.x * a.x + a.y * a.y;
}

float AwayFromZero(float value)
{
    if (value >= 0.0f)
        return std::max(value, kMinViewComponent);
    return std::min(value, -kMinViewComponent);
}

// The point of the strip, with everything an emitted vertex carries besides its position.
struct EmittedPoint
{
    Vector3f position;
    uint8_t color[4];
    float u;
    float halfWidth;
};

// Writes vertices of one layout; the lit writer also takes the vertex's side source.
class VertexSink
{
public:
    VertexSink(uint8_t* memory, const Matrix4x4f& toOutput, bool lit) : m_Cursor(memory), m_ToOutput(toOutput), m_Lit(lit) {}

    void Write(const EmittedPoint& point, float x, float y, float v, const Vector2f& sideSource)
    {
        const Vector3f position(x, y, point.position.z);
        if (m_Lit)
            WriteLitLineVertex(m_Cursor, m_ToOutput, position, point.color, &point.u, sideSource, v);
        else
            WriteLineVertex(m_Cursor, m_ToOutput, position, point.color, &point.u, v);
    }

private:
    uint8_t* m_Cursor;
    const Matrix4x4f& m_ToOutput;
    bool m_Lit;
};

void AddLineCap(VertexSink& sink, const EmittedPoint& point, const Vector2f& side, int32_t capVertices, bool endCap)
{
    const int32_t steps = capVertices + 1;
    const bool flip = endCap != (point.position.z > 0.0f);
    const float step = (flip ? -kPi : kPi) / float(steps);
    const float inverseSteps = 1.0f / float(steps);
    const float h = point.halfWidth;
    for (int32_t k = 0; k <= steps; ++k)
    {
        const Vector2f r = Rotate2D(side, float(k) * step);
        const float rimX = point.position.x + h * r.x;
        const float rimY = point.position.y + h * r.y;
        const float v = float(k) * inverseSteps;
        if (flip)
        {
            sink.Write(point, point.position.x, point.position.y, 0.5f, side);
            sink.Write(point, rimX, rimY, v, side);
        }
        else
        {
            sink.Write(point, rimX, rimY, v, side);
            sink.Write(point, point.position.x, point.position.y, 0.5f, side);
        }
    }
}

// The fan around the inner point of a joint, from the incoming segment's side to the outgoing
// one's; `lastStep` below Z writes only the first pairs (the closing point of a loop).
void AddLineCorner(VertexSink& sink, const EmittedPoint& point, const Vector2f& incomingSide,
    const Vector2f& outgoingSide, const Vector2f& miter, int32_t corners, int32_t lastStep)
{
    const float a0 = std::atan2(incomingSide.y, incomingSide.x);
    const float a1 = std::atan2(outgoingSide.y, outgoingSide.x);
    float delta = a1 - a0;
    if (delta > kPi)
        delta -= 2.0f * kPi;
    else if (delta < -kPi)
        delta += 2.0f * kPi;
    float sign = delta >= 0.0f ? -1.0f : 1.0f;
    // Behind the camera the strip is seen mirrored.
    if (point.position.z > 0.0f)
        sign = -sign;
    const float h = point.halfWidth;
    const float w = 2.0f * h;
    const Vector2f pivot(point.position.x + sign * h * miter.x, point.position.y + sign * h * miter.y);
    const float stepAngle = delta / float(corners);
    for (int32_t k = 0; k <= lastStep; ++k)
    {
        const Vector2f r = Rotate2D(incomingSide, float(k) * stepAngle);
        const Vector2f rim(pivot.x + sign * w * r.x, pivot.y + sign * w * r.y);
        if (sign * w < 0.0f)
        {
            const Vector2f sideSource = Sub2(pivot, rim);
            sink.Write(point, rim.x, rim.y, 1.0f, sideSource);
            sink.Write(point, pivot.x, pivot.y, 0.0f, sideSource);
        }
        else
        {
            const Vector2f sideSource = Sub2(rim, pivot);
            sink.Write(point, pivot.x, pivot.y, 1.0f, sideSource);
            sink.Write(point, rim.x, rim.y, 0.0f, sideSource);
        }
    }
}

uint8_t ToColorByte(float channel)
{
    // Written so that a NaN (a stored gradient may hold one) becomes 0 rather than an undefined cast.
    if (!(channel > 0.0f))
        return 0;
    return uint8_t(std::min(channel, 1.0f) * 255.0f + 0.5f);
}
} // namespace

Vector2f Rotate2D(const Vector2f& vector, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Vector2f(vector.x * c - vector.y * s, vector.x * s + vector.y * c);
}

void WriteLineVertex(uint8_t*& cursor, const Matrix4x4f& toOutput, const Vector3f& position, const uint8_t* color,
    const float* u, float v)
{
    const Vector3f out = toOutput.MultiplyPoint3(position);
    LineVertex vertex;
    vertex.position[0] = out.x;
    vertex.position[1] = out.y;
    vertex.position[2] = out.z;
    std::memcpy(vertex.color, color, 4);
    vertex.u = *u;
    vertex.v = v;
    std::memcpy(cursor, &vertex, sizeof(vertex));
    cursor += sizeof(vertex);
}

void WriteLitLineVertex(uint8_t*& cursor, const Matrix4x4f& toOutput, const Vector3f& position, const uint8_t* color,
    const float* u, const Vector2f& sideSource, float v)
{
    const Vector3f out = toOutput.MultiplyPoint3(position);
    LitLineVertex vertex;
    vertex.position[0] = out.x;
    vertex.position[1] = out.y;
    vertex.position[2] = out.z;
    for (int i = 0; i < 3; ++i)
    {
        vertex.normal[i] = toOutput.Get(i, 2);
        vertex.tangent[i] = toOutput.Get(i, 0) * sideSource.y + toOutput.Get(i, 1) * sideSource.x;
    }
    vertex.tangent[3] = 1.0f;
    std::memcpy(vertex.color, color, 4);
    vertex.u = *u;
    vertex.v = v;
    std::memcpy(cursor, &vertex, sizeof(vertex));
    cursor += sizeof(vertex);
}

void PrepareLinePoints(LineBuildData& data, float& totalLength, const Matrix4x4f& toWork, const Vector3f* points,
    float widthMultiplier)
{
    const uint64_t count = data.count;
    const bool loop = data.loop;
    const uint64_t read = loop ? count - 3 : count;
    for (uint64_t k = 0; k < count; ++k)
    {
        // A closed line repeats its last point in front and its first two behind.
        const uint64_t source = loop ? (k == 0 ? read - 1 : (k - 1) % read) : k;
        const Vector3f& p = points[source];
        Vector4f& out = data.positions[k];
        for (int r = 0; r < 4; ++r)
            (&out.x)[r] = toWork.Get(r, 0) * p.x + toWork.Get(r, 1) * p.y + toWork.Get(r, 2) * p.z + toWork.Get(r, 3);
    }

    const float inverseDoubleWidth = 1.0f / (2.0f * widthMultiplier);
    Vector4f lastDirection(1.0f, 0.0f, 0.0f, 0.0f);
    double total = 0.0;
    for (uint64_t k = 0; k < count; ++k)
    {
        Vector4f l = k == 0 ? Sub4(data.positions[0], data.positions[1]) : Sub4(data.positions[k - 1], data.positions[k]);
        const float lengthSquared = Dot4(l);
        const float len4 = std::sqrt(lengthSquared);
        const bool counts = loop ? (k >= 2 && k + 2 <= count) : k > 0;
        data.lengths[k] = counts ? len4 : 0.0f;
        total += data.lengths[k];
        data.screenRatios[k] = std::sqrt(l.x * l.x + l.y * l.y) * inverseDoubleWidth;

        if (lengthSquared < kDegenerateDirection)
        {
            const uint64_t j = std::max<uint64_t>(k, 1);
            bool found = false;
            if (j + 1 < count)
            {
                const Vector4f next = Sub4(data.positions[j], data.positions[j + 1]);
                if (Dot4(next) >= kDegenerateDirection)
                {
                    l = next;
                    found = true;
                }
            }
            if (!found)
                l = lastDirection;
        }
        lastDirection = l;

        if (data.alignment == 1)
        {
            data.sides[k] = Normalize2(l.y, -l.x);
        }
        else
        {
            const Vector4f& p = data.positions[k];
            const float vx = AwayFromZero(p.x);
            const float vy = AwayFromZero(p.y);
            const float vz = AwayFromZero(p.z);
            data.sides[k] = Normalize2(vy * l.z - vz * l.y, vz * l.x - vx * l.z);
        }

        // A segment short on screen would fold its strip: both its ends share an averaged side.
        if (len4 < 2.0f * widthMultiplier && k > 0 && (!loop || k + 2 < count))
        {
            const float g = 2.0f * std::max(data.screenRatios[k] - 0.5f, 0.0f);
            const Vector2f a = Scale2(Add2(data.sides[k - 1], data.sides[k]), 0.5f);
            const Vector2f previous = Add2(a, Scale2(Sub2(data.sides[k - 1], a), g));
            const Vector2f current = Add2(a, Scale2(Sub2(data.sides[k], a), g));
            data.sides[k - 1] = Normalize2(previous.x, previous.y);
            data.sides[k] = Normalize2(current.x, current.y);
        }
    }
    totalLength = std::max(float(total), kMinTotalLength);

    if (count <= 2)
        return;
    for (uint64_t k = 0; k + 2 < count; ++k)
    {
        const Vector2f A = Scale2(data.sides[k + 1], -1.0f);
        const Vector2f B = Scale2(data.sides[k + 2], -1.0f);
        const float tA = std::clamp(-A.x / A.y, -kMaxJointSlope, kMaxJointSlope);
        const float dA = A.y - tA * A.x;
        const float tB = std::clamp(-B.x / B.y, -kMaxJointSlope, kMaxJointSlope);
        const float dB = B.y - tB * B.x;
        const float J = std::min({1.0f, kMiterBlend * Length2Squared(Sub2(A, B)), kMiterBlend * Length2Squared(Add2(A, B))});
        Vector2f m = A;
        if (std::fabs(tA - tB) >= kParallelSlopes)
        {
            Vector2f X;
            X.x = (dB - dA) / (tA - tB);
            X.y = tA * X.x + dA;
            m = Add2(A, Scale2(Sub2(X, A), J));
        }
        const float limit = std::max(1.0f, 3.0f * std::clamp(data.screenRatios[k], 0.0f, 1.0f));
        const float mSquared = Length2Squared(m);
        if (mSquared > limit * limit)
            m = Scale2(m, limit / std::sqrt(mSquared));
        data.miters[k] = m;
    }
}

void BuildLineGeometry(void* vertexMemory, const LineParameters& parameters, const Matrix4x4f& toWork,
    const Matrix4x4f& toOutput, const Vector3f* points, int64_t pointCount, bool loop)
{
    // A closed line's count includes the repeated first point, which is never read.
    const uint64_t read = uint64_t(loop ? pointCount - 1 : pointCount);
    if (pointCount < 2 || read < 2)
        return;
    const uint64_t count = GetLineWorkPointCount(read, loop);

    LineBuildData data;
    LineBuildData* record = nullptr;
    BatchAllocator batch;
    batch.Allocate(record, 1);
    batch.AllocateField(offsetof(LineBuildData, positions), 0, sizeof(Vector4f), count, 16);
    batch.AllocateField(offsetof(LineBuildData, lengths), 0, sizeof(float), count, alignof(float));
    batch.AllocateField(offsetof(LineBuildData, screenRatios), 0, sizeof(float), count, alignof(float));
    batch.AllocateField(offsetof(LineBuildData, sides), 0, sizeof(Vector2f), count, alignof(Vector2f));
    batch.AllocateField(offsetof(LineBuildData, miters), 0, sizeof(Vector2f), count > 2 ? count - 2 : 1, alignof(Vector2f));
    void* block = batch.Commit(kMemTempAlloc);
    if (block == nullptr)
        return;
    data.positions = record->positions;
    data.lengths = record->lengths;
    data.screenRatios = record->screenRatios;
    data.sides = record->sides;
    data.miters = record->miters;
    data.cornerVertices = parameters.numCornerVertices;
    data.capVertices = parameters.numCapVertices;
    data.count = count;
    data.alignment = parameters.alignment;
    data.loop = loop;

    const float widthMultiplier = parameters.widthMultiplier;
    float totalLength = 0.0f;
    PrepareLinePoints(data, totalLength, toWork, points, widthMultiplier);

    const uint64_t first = loop ? 1 : 0;
    const uint64_t end = loop ? count - 1 : count;
    const uint64_t emitted = end - first;
    const bool perPoint = parameters.textureMode == 2 || parameters.textureMode == 3;
    float uScale = 1.0f;
    if (parameters.textureMode == 1)
        uScale = totalLength;
    else if (parameters.textureMode == 3)
        uScale = float(emitted - 1);
    const float inverseTotal = 1.0f / totalLength;
    const float inverseSteps = 1.0f / float(emitted - 1);
    const int32_t corners = std::max(data.cornerVertices, 0);
    const int32_t caps = data.capVertices;

    // The jobs share the record: each evaluates the curve with a cache of its own.
    AnimationCurve<float>::Cache curveCache;
    VertexSink sink(static_cast<uint8_t*>(vertexMemory), toOutput, parameters.generateLightingData);
    double accumulated = 0.0;
    for (uint64_t i = first; i < end; ++i)
    {
        float t;
        if (perPoint)
        {
            t = float(i - first) * inverseSteps;
        }
        else
        {
            accumulated += data.lengths[i];
            t = float(accumulated) * inverseTotal;
        }
        const float clamped = std::clamp(t, 0.0f, 1.0f);
        EmittedPoint point;
        const Vector4f& p = data.positions[i];
        point.position = Vector3f(p.x, p.y, p.z);
        point.u = t * uScale;
        point.halfWidth = parameters.widthCurve.Evaluate(clamped, &curveCache) * widthMultiplier * 0.5f;
        const ColorRGBAf color = parameters.colorGradient.Evaluate(clamped);
        point.color[0] = ToColorByte(color.r);
        point.color[1] = ToColorByte(color.g);
        point.color[2] = ToColorByte(color.b);
        point.color[3] = ToColorByte(color.a);

        const Vector2f side = data.sides[std::min(i + 1, count - 1)];
        const float h = point.halfWidth;
        const bool endPoint = !loop && (i == 0 || i == count - 1);
        if (endPoint)
        {
            if (i == 0 && caps > 0)
                AddLineCap(sink, point, side, caps, false);
            sink.Write(point, p.x - h * side.x, p.y - h * side.y, 1.0f, side);
            sink.Write(point, p.x + h * side.x, p.y + h * side.y, 0.0f, side);
            if (i == count - 1 && caps > 0)
                AddLineCap(sink, point, side, caps, true);
        }
        else if (corners <= 0)
        {
            const Vector2f& m = data.miters[i - 1];
            sink.Write(point, p.x + h * m.x, p.y + h * m.y, 1.0f, side);
            sink.Write(point, p.x - h * m.x, p.y - h * m.y, 0.0f, side);
        }
        else
        {
            // The closing point of a loop only joins back to the first fan.
            const int32_t lastStep = loop && i + 1 == end ? 0 : corners;
            AddLineCorner(sink, point, data.sides[i], data.sides[i + 1], data.miters[i - 1], corners, lastStep);
        }
    }
    FreeMemory(block, kMemTempAlloc);
}
