#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/RefinedReciprocalSqrt.h"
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

// The estimate refined by one Newton step: shorter than a square root and a division on the
// chain of averaged sides, within a few parts in ten million. A zero vector stays zero.
Vector2f Normalize2(float x, float y)
{
    const float inverse = _mm_cvtss_f32(RefinedReciprocalSqrt(_mm_set_ss(x * x + y * y)));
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
    /// The colour bytes r, g, b, a in memory order, kept in one word: bytes stored one by one and
    /// read back as a word at once would stall every vertex.
    uint32_t color;
    float u;
    float halfWidth;
};

// The fields go straight to the vertex memory: a vertex assembled on the stack and copied out
// whole is read back before its parts have left the store buffer, which stalls every vertex.
inline void StoreLineVertex(uint8_t*& cursor, const Matrix4x4f& toOutput, const Vector3f& position, uint32_t color,
    const float* u, float v)
{
    const float* m = toOutput.GetPtr();
    const float out[3] = {m[0] * position.x + m[4] * position.y + m[8] * position.z + m[12],
        m[1] * position.x + m[5] * position.y + m[9] * position.z + m[13],
        m[2] * position.x + m[6] * position.y + m[10] * position.z + m[14]};
    std::memcpy(cursor + offsetof(LineVertex, position), out, sizeof(out));
    std::memcpy(cursor + offsetof(LineVertex, color), &color, 4);
    std::memcpy(cursor + offsetof(LineVertex, u), u, sizeof(float));
    std::memcpy(cursor + offsetof(LineVertex, v), &v, sizeof(float));
    cursor += sizeof(LineVertex);
}

inline void StoreLitLineVertex(uint8_t*& cursor, const Matrix4x4f& toOutput, const Vector3f& position, uint32_t color,
    const float* u, const Vector2f& sideSource, float v)
{
    const float* m = toOutput.GetPtr();
    const float out[3] = {m[0] * position.x + m[4] * position.y + m[8] * position.z + m[12],
        m[1] * position.x + m[5] * position.y + m[9] * position.z + m[13],
        m[2] * position.x + m[6] * position.y + m[10] * position.z + m[14]};
    const float normal[3] = {m[8], m[9], m[10]};
    const float tangent[4] = {m[0] * sideSource.y + m[4] * sideSource.x, m[1] * sideSource.y + m[5] * sideSource.x,
        m[2] * sideSource.y + m[6] * sideSource.x, 1.0f};
    std::memcpy(cursor + offsetof(LitLineVertex, position), out, sizeof(out));
    std::memcpy(cursor + offsetof(LitLineVertex, normal), normal, sizeof(normal));
    std::memcpy(cursor + offsetof(LitLineVertex, color), &color, 4);
    std::memcpy(cursor + offsetof(LitLineVertex, u), u, sizeof(float));
    std::memcpy(cursor + offsetof(LitLineVertex, v), &v, sizeof(float));
    std::memcpy(cursor + offsetof(LitLineVertex, tangent), tangent, sizeof(tangent));
    cursor += sizeof(LitLineVertex);
}

// Writes vertices of one layout; the lit writer also takes the vertex's side source.
template<bool Lit>
class VertexSink
{
public:
    VertexSink(uint8_t* memory, const Matrix4x4f& toOutput) : m_Cursor(memory), m_ToOutput(toOutput) {}

    void Write(const EmittedPoint& point, float x, float y, float v, const Vector2f& sideSource)
    {
        const Vector3f position(x, y, point.position.z);
        if constexpr (Lit)
            StoreLitLineVertex(m_Cursor, m_ToOutput, position, point.color, &point.u, sideSource, v);
        else
            StoreLineVertex(m_Cursor, m_ToOutput, position, point.color, &point.u, v);
    }

private:
    uint8_t* m_Cursor;
    const Matrix4x4f& m_ToOutput;
};

template<class Sink>
void AddLineCap(Sink& sink, const EmittedPoint& point, const Vector2f& side, int32_t capVertices, bool endCap)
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
template<class Sink>
void AddLineCorner(Sink& sink, const EmittedPoint& point, const Vector2f& incomingSide,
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

// min(c, 1) × 255 rounded; a channel at or below 0 gives 0, and so does a NaN (a stored gradient
// may hold one).
uint32_t ToColorByte(float channel)
{
    const float positive = channel > 0.0f ? channel : 0.0f;
    return uint32_t(std::min(positive, 1.0f) * 255.0f + 0.5f);
}

// The colour as one word whose bytes in memory are r, g, b, a (b, g, r, a for a device that reads
// vertex colours so), put together in registers: bytes or halves stored apart and read back whole
// would stall every point.
uint32_t ToColorBytes(const ColorRGBAf& color, bool bgra)
{
    static_assert(std::endian::native == std::endian::little, "the colour word is laid out for a little-endian target");
    const uint32_t red = ToColorByte(color.r);
    const uint32_t blue = ToColorByte(color.b);
    return (bgra ? blue : red) | (ToColorByte(color.g) << 8) | ((bgra ? red : blue) << 16) | (ToColorByte(color.a) << 24);
}

// Whether the gradient gives the same colour bytes at every time: every colour key and every
// alpha key alike (a NaN is never alike), so each blend is a key plus zero, or NaN everywhere for
// an infinite pair, and a held key is the first's (a -0 and a +0 both make a 0 byte). Most lines
// are one colour, and a gradient search and four conversions a point were a third of a plain
// strip's build.
bool HasConstantColorBytes(const Gradient& gradient)
{
    const int colorCount = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxKeys);
    const int alphaCount = std::min<int>(gradient.m_NumAlphaKeys, Gradient::kMaxKeys);
    const ColorRGBAf& first = gradient.m_Keys[0];
    if (colorCount > 1)
    {
        for (int i = 1; i < colorCount; ++i)
        {
            const ColorRGBAf& key = gradient.m_Keys[i];
            if (key.r != first.r || key.g != first.g || key.b != first.b)
                return false;
        }
    }
    if (alphaCount > 1)
    {
        for (int i = 1; i < alphaCount; ++i)
            if (gradient.m_Keys[i].a != first.a)
                return false;
    }
    return true;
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
    uint32_t packed;
    std::memcpy(&packed, color, 4);
    StoreLineVertex(cursor, toOutput, position, packed, u, v);
}

void WriteLitLineVertex(uint8_t*& cursor, const Matrix4x4f& toOutput, const Vector3f& position, const uint8_t* color,
    const float* u, const Vector2f& sideSource, float v)
{
    uint32_t packed;
    std::memcpy(&packed, color, 4);
    StoreLitLineVertex(cursor, toOutput, position, packed, u, sideSource, v);
}

void PrepareLinePoints(LineBuildData& data, float& totalLength, const Matrix4x4f& toWork, const Vector3f* points,
    float widthMultiplier)
{
    const uint64_t count = data.count;
    const bool loop = data.loop;
    const uint64_t read = loop ? count - 3 : count;
    // Four rows at once, each summed in the order of a row-by-row product.
    const float* m = toWork.GetPtr();
    const __m128 column0 = _mm_loadu_ps(m), column1 = _mm_loadu_ps(m + 4);
    const __m128 column2 = _mm_loadu_ps(m + 8), column3 = _mm_loadu_ps(m + 12);
    for (uint64_t k = 0; k < count; ++k)
    {
        // A closed line repeats its last point in front and its first two behind.
        const uint64_t source = loop ? (k == 0 ? read - 1 : (k - 1) % read) : k;
        const Vector3f& p = points[source];
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(column0, _mm_set1_ps(p.x)), _mm_mul_ps(column1, _mm_set1_ps(p.y))),
                                          _mm_mul_ps(column2, _mm_set1_ps(p.z))),
            column3);
        _mm_storeu_ps(&data.positions[k].x, sum);
    }

    const float inverseDoubleWidth = 1.0f / (2.0f * widthMultiplier);
    Vector4f lastDirection(1.0f, 0.0f, 0.0f, 0.0f);
    double total = 0.0;
    // The previous point's side as the averaging left it, kept out of memory: the averages chain
    // from point to point, and a reload would lengthen every link.
    Vector2f previousSide(0.0f, 0.0f);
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

        Vector2f side;
        if (data.alignment == 1)
        {
            side = Normalize2(l.y, -l.x);
        }
        else
        {
            const Vector4f& p = data.positions[k];
            const float vx = AwayFromZero(p.x);
            const float vy = AwayFromZero(p.y);
            const float vz = AwayFromZero(p.z);
            side = Normalize2(vy * l.z - vz * l.y, vz * l.x - vx * l.z);
        }

        // A segment short on screen would fold its strip: both its ends share an averaged side.
        if (len4 < 2.0f * widthMultiplier && k > 0 && (!loop || k + 2 < count))
        {
            const float g = 2.0f * std::max(data.screenRatios[k] - 0.5f, 0.0f);
            const Vector2f a = Scale2(Add2(previousSide, side), 0.5f);
            if (g == 0.0f)
            {
                // Both ends take the average itself: one normalisation gives both.
                side = Normalize2(a.x, a.y);
                data.sides[k - 1] = side;
            }
            else
            {
                const Vector2f previous = Add2(a, Scale2(Sub2(previousSide, a), g));
                const Vector2f current = Add2(a, Scale2(Sub2(side, a), g));
                data.sides[k - 1] = Normalize2(previous.x, previous.y);
                side = Normalize2(current.x, current.y);
            }
        }
        data.sides[k] = side;
        previousSide = side;
    }
    totalLength = std::max(float(total), kMinTotalLength);

    if (count <= 2)
        return;
    // Each side's slope serves two joints: the outgoing one of a joint is the next one's incoming.
    Vector2f B = Scale2(data.sides[1], -1.0f);
    float tB = std::clamp(-B.x / B.y, -kMaxJointSlope, kMaxJointSlope);
    float dB = B.y - tB * B.x;
    for (uint64_t k = 0; k + 2 < count; ++k)
    {
        const Vector2f A = B;
        const float tA = tB;
        const float dA = dB;
        B = Scale2(data.sides[k + 2], -1.0f);
        tB = std::clamp(-B.x / B.y, -kMaxJointSlope, kMaxJointSlope);
        dB = B.y - tB * B.x;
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

namespace
{
// Emits the vertices of every point of the prepared strip through the sink.
template<class Sink>
void EmitLinePoints(Sink& sink, const LineParameters& parameters, const LineBuildData& data, float totalLength)
{
    const uint64_t count = data.count;
    const bool loop = data.loop;
    const float widthMultiplier = parameters.widthMultiplier;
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
    const bool bgraColors = GetGpuCapabilities().bgraVertexColors;
    const bool constantColor = HasConstantColorBytes(parameters.colorGradient);
    const uint32_t constantColorBytes = ToColorBytes(parameters.colorGradient.Evaluate(0.0f), bgraColors);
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
        // A NaN parameter (a line through a NaN point) is evaluated as it always was.
        if (constantColor && clamped == clamped)
            point.color = constantColorBytes;
        else
            point.color = ToColorBytes(parameters.colorGradient.Evaluate(clamped), bgraColors);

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
}
} // namespace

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

    if (parameters.generateLightingData)
    {
        VertexSink<true> sink(static_cast<uint8_t*>(vertexMemory), toOutput);
        EmitLinePoints(sink, parameters, data, totalLength);
    }
    else
    {
        VertexSink<false> sink(static_cast<uint8_t*>(vertexMemory), toOutput);
        EmitLinePoints(sink, parameters, data, totalLength);
    }
    FreeMemory(block, kMemTempAlloc);
}

