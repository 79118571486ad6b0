/*
 * Turns a node's particle copies into four world-space vertices apiece. The draw callback reserves
 * room in the device's transient buffer, has the generator fill it, releases the chunk with its
 * vertex count and then draws it under an identity world matrix; a separate release callback frees
 * the particle copy. The generator first folds the sorted and vertical modes into simpler ones,
 * then runs one loop that builds stretched, flat or camera-facing corners and hands them to a
 * shared vertex writer. A vertex layout registered during static initialisation describes those
 * vertices to the draw.
 */
#include "Runtime/Particles/Legacy/LegacyParticleQuads.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"

namespace
{
StaticVertexLayout s_LegacyParticleLayout;
struct LegacyParticleLayoutRegistration
{
    LegacyParticleLayoutRegistration() { RegisterStaticVertexLayout(s_LegacyParticleLayout, kLegacyParticleVertexChannels); }
};
// Must stay below s_LegacyParticleLayout: statics of one source file are constructed in order of
// definition, and this constructor uses the layout.
LegacyParticleLayoutRegistration s_LegacyParticleLayoutRegistration;

// Below this many particles the sort keys live on the stack.
constexpr int32_t kStackSortLimit = 250;

// Sorting moves these small pairs instead of whole particles; index leads back to the particle
// afterwards.
struct SortKey
{
    float depth;
    int32_t index;
};

Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

Vector3f Rotate3x3(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

// The approximate 1/sqrt of the stretched mode's width: the hardware estimate, capped, and one
// Newton step with the constants that keep every build's result the same.
float StretchedInverseLength(float lengthSquared)
{
    const float estimate =
        std::min(_mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(lengthSquared * 0.9999998f))), std::numeric_limits<float>::max());
    // With lengthSquared 4 and an estimate near 0.5 this gives 0.5 * 0.5 * (3 - 4 * 0.25) = 0.5.
    // Zero or tiny input can overflow here, so the caller has to test the result for being finite.
    return estimate * 0.5f * (3.0000002f - lengthSquared * estimate * estimate);
}

float AwayFromZero(float value)
{
    return std::fabs(value) < 0.01f ? std::copysign(0.01f, value) : value;
}

struct QuadFrame
{
    float x, y, w, h;
};

QuadFrame FrameOf(const LegacyParticle& particle, const LegacyParticleNodeData& data)
{
    // Without a frame table the quad shows the whole texture.
    if (data.frameCount <= 0 || data.frames == nullptr)
        return {0.0f, 0.0f, 1.0f, 1.0f};
    float t = particle.energy / particle.startEnergy;
    // NaN (a particle of no start energy) counts as the end of its life.
    t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
    // Frames advance as energy runs out. With totalFrames 8, frameCount 4 and a quarter of the
    // energy left, scaled is 6 and the modulo picks frame 2, so a total above frameCount repeats
    // the table.
    const float scaled = float(data.totalFrames) * (1.0f - t);
    // The range test keeps the conversion defined, since casting a negative or too large float to
    // uint32_t is undefined behaviour.
    const uint32_t step = scaled > 0.0f && scaled < 4294967296.0f ? uint32_t(scaled) : 0u;
    const Rectf& frame = data.frames[step % uint32_t(data.frameCount)];
    return {frame.x, frame.y, frame.width, frame.height};
}

// Corners must come in the order of uvs: 0 and 1 take the v = y + h edge, 2 and 3 the v = y edge,
// and u grows from 0 to 1 and from 3 to 2. Another order would mirror or twist the image.
void WriteQuad(LegacyParticleVertex* out, const Vector3f corners[4], const Vector3f& normal, const LegacyParticle& particle,
    const QuadFrame& frame, bool bgraColors)
{
    uint8_t color[4] = {particle.color.r, particle.color.g, particle.color.b, particle.color.a};
    if (bgraColors)
        std::swap(color[0], color[2]);
    const float uvs[4][2] = {{frame.x, frame.y + frame.h}, {frame.x + frame.w, frame.y + frame.h}, {frame.x + frame.w, frame.y},
        {frame.x, frame.y}};
    for (int i = 0; i < 4; ++i)
    {
        out[i].position = corners[i];
        out[i].normal = normal;
        std::memcpy(out[i].color, color, 4);
        out[i].uv[0] = uvs[i][0];
        out[i].uv[1] = uvs[i][1];
    }
}
} // namespace

void GenerateLegacyParticleQuads(LegacyParticleVertex* out, const LegacyParticleNodeData& data, bool bgraColors)
{
    const int32_t count = data.particleCount;
    if (count <= 0 || data.particles == nullptr)
        return;
    // World-space particles need no model transform; with identity, horizontal quads also lie
    // along the world x and z axes.
    const Matrix4x4f model = data.useWorldSpace ? Matrix4x4f::identity : data.modelMatrix;
    Matrix4x4f cameraToWorld;
    // A view that cannot be inverted leaves whatever the inverse wrote: the axes are then undefined.
    data.viewMatrix.Invert(cameraToWorld);
    const Vector3f right = Column(cameraToWorld, 0);
    const Vector3f up = Column(cameraToWorld, 1);
    const Vector3f back = Column(cameraToWorld, 2);
    const Matrix4x4f viewModel = data.viewMatrix * model;
    // Computes just the z row of the view transform, for a point already in world space.
    auto depthOf = [&](const Vector3f& q) {
        return data.viewMatrix.Get(2, 0) * q.x + data.viewMatrix.Get(2, 1) * q.y + data.viewMatrix.Get(2, 2) * q.z +
               data.viewMatrix.Get(2, 3);
    };
    // A depth of -10 with sizePerDepth -0.5 and sizeConstant 0 gives 5, so a particle of size 8 is
    // drawn 5 wide.
    auto sizeLimit = [&](float depth) { return depth * data.sizePerDepth + data.sizeConstant; };

    const LegacyParticle* particles = data.particles;
    LegacyParticle* sorted = nullptr;
    int32_t mode = data.renderMode;
    if (mode == kLegacyParticleSortedBillboard)
    {
        SortKey stackKeys[kStackSortLimit];
        SortKey* keys = count < kStackSortLimit
            ? stackKeys
            : static_cast<SortKey*>(AllocateMemory(sizeof(SortKey) * size_t(count), 16, kMemTempAlloc));
        // The node's own array keeps its order; the reordered copy must live until the quad loop
        // ends. If either allocation fails, the particles are drawn in stored order.
        sorted = static_cast<LegacyParticle*>(AllocateMemory(sizeof(LegacyParticle) * size_t(count), 16, kMemTempAlloc));
        if (keys != nullptr && sorted != nullptr)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                const Vector3f& p = particles[i].position;
                // The translation term is left out because it is the same for all particles and
                // cannot change their order.
                keys[i] = {viewModel.Get(2, 0) * p.x + viewModel.Get(2, 1) * p.y + viewModel.Get(2, 2) * p.z, i};
            }
            // Ascending view z puts the farthest particle first when the camera looks down
            // negative z, as blending needs. Equal depths may come out in any order.
            std::sort(keys, keys + count, [](const SortKey& a, const SortKey& b) { return a.depth < b.depth; });
            for (int32_t i = 0; i < count; ++i)
                sorted[i] = particles[keys[i].index];
            particles = sorted;
        }
        if (keys != stackKeys)
            FreeMemory(keys, kMemTempAlloc);
        mode = kLegacyParticleBillboard;
    }

    Vector3f axisX = Column(model, 0);
    Vector3f axisZ = Column(model, 2);
    if (mode == kLegacyParticleVerticalBillboard)
    {
        const Vector3f forward = RotateVectorByQuat(data.cameraRotation, Vector3f(0.0f, 0.0f, 1.0f));
        const Vector3f modelUp = Column(model, 1);
        Vector3f side = Cross(modelUp, Rotate3x3(model, forward));
        const float length = Magnitude(side);
        // When the two directions are nearly parallel there is no usable side; a zero axis
        // collapses the quad to a line instead of dividing by almost nothing.
        side = length > 0.00001f ? side / length : Vector3f(0.0f, 0.0f, 0.0f);
        axisX = side;
        axisZ = modelUp;
        // From here a vertical billboard is a flat quad with other axes, so both share one path in
        // the loop.
        mode = kLegacyParticleHorizontalBillboard;
    }
    const bool stretched = mode == kLegacyParticleStretchedScreenAligned || mode == kLegacyParticleStretched;
    const bool flat = mode == kLegacyParticleHorizontalBillboard;
    // Once set it stays set, so the form of a flat quad depends on the particles before it. A
    // camera-facing quad with rotation 0 gets the same corners in either form.
    bool rotated = false;
    for (int32_t i = 0; i < count; ++i, out += 4)
    {
        const LegacyParticle& particle = particles[i];
        Vector3f corners[4];
        if (stretched)
        {
            const Vector3f relative = particle.velocity - data.cameraVelocity * data.cameraVelocityScale;
            const float speedSquared = SqrMagnitude(relative);
            // relative * k has length lengthScale * size + velocityScale * speed: with 2, 0.5, 0.1
            // and speed 4, k is 0.35 and the stretch 1.4. Near rest k is 0, which avoids the
            // division and puts tail on head.
            const float k = speedSquared > 0.00001f
                ? data.lengthScale * particle.size / std::sqrt(speedSquared) + data.velocityScale
                : 0.0f;
            const Vector3f head = viewModel.MultiplyPoint3(particle.position);
            Vector3f tail;
            Vector3f n;
            if (mode == kLegacyParticleStretchedScreenAligned)
            {
                // In this mode tail lies ahead of the particle along its relative motion; in the
                // other stretched mode it lies behind.
                tail = viewModel.MultiplyPoint3(particle.position + relative * k);
                float ex = tail.x - head.x;
                float ey = tail.y - head.y;
                const float lengthSquared = ex * ex + ey * ey;
                // Motion straight along the view axis has no direction on screen, so view x stands
                // in and the division by a tiny length is avoided.
                if (lengthSquared < 0.00001f)
                {
                    ex = 1.0f;
                    ey = 0.0f;
                }
                else
                {
                    const float length = std::sqrt(lengthSquared);
                    ex /= length;
                    ey /= length;
                }
                const float h = std::min(sizeLimit(tail.z), particle.size) * 0.5f;
                // The on-screen direction turned by a quarter and scaled to half the width; z
                // stays 0, so the width runs parallel to the view plane.
                n = Vector3f(-ey * h, ex * h, 0.0f);
            }
            else
            {
                tail = viewModel.MultiplyPoint3(particle.position - relative * k);
                const float h = std::min(sizeLimit(tail.z), particle.size) * 0.5f;
                // In view space the camera is the origin, so head is also the view ray. Its cross
                // product with the stretch is perpendicular to both, and the x and y of that give
                // the width direction. For a ray near (0.01, 0.01, -5) and a stretch (1, 0, 0), cx
                // is 0, cy is -5 and n becomes about (0, -h, 0).
                const Vector3f a(AwayFromZero(head.x), AwayFromZero(head.y), AwayFromZero(head.z));
                const Vector3f g = head - tail;
                const float cx = a.y * g.z - a.z * g.y;
                const float cy = a.z * g.x - a.x * g.z;
                const float lengthSquared = cx * cx + cy * cy;
                // A stretch of no width (at rest, or straight along the view ray) has no finite
                // inverse: a zero-width quad keeps it invisible.
                const float r = lengthSquared > 0.0f ? StretchedInverseLength(lengthSquared) : 0.0f;
                n = std::isfinite(r) ? Vector3f(cx * r * h, cy * r * h, 0.0f) : Vector3f(0.0f, 0.0f, 0.0f);
            }
            // Back to world space, which the identity world matrix of the draw expects. Texture u
            // runs from head to tail.
            corners[0] = cameraToWorld.MultiplyPoint3(head + n);
            corners[1] = cameraToWorld.MultiplyPoint3(tail + n);
            corners[2] = cameraToWorld.MultiplyPoint3(tail - n);
            corners[3] = cameraToWorld.MultiplyPoint3(head - n);
        }
        else
        {
            const Vector3f w = model.MultiplyPoint3(particle.position);
            // From the first turned particle on, every particle of the draw takes the turned form.
            rotated = rotated || particle.rotation != 0.0f;
            if (flat)
            {
                if (!rotated)
                {
                    // The limit is taken at a depth shifted by half the diagonal of a square of
                    // the particle's size; the turned form uses the centre's depth.
                    const float h = std::min(sizeLimit(depthOf(w) - 0.70710677f * particle.size), particle.size) * 0.5f;
                    const Vector3f x = axisX * h;
                    const Vector3f z = axisZ * h;
                    corners[0] = w - x + z;
                    corners[1] = w + x + z;
                    corners[2] = w + x - z;
                    corners[3] = w - x - z;
                }
                else
                {
                    const float h = std::min(sizeLimit(depthOf(w)), particle.size) * 0.5f;
                    const float s = std::sin(particle.rotation);
                    const float c = std::cos(particle.rotation);
                    const Vector3f x = (axisX * c + axisZ * s) * h;
                    const Vector3f z = (axisZ * c - axisX * s) * h;
                    // Here the corners lie on the turned axes themselves, at distance h from the
                    // centre.
                    corners[0] = w + x;
                    corners[1] = w + z;
                    corners[2] = w - x;
                    corners[3] = w - z;
                }
            }
            else
            {
                const float h = std::min(sizeLimit(depthOf(w)), particle.size) * 0.5f;
                Vector3f r;
                Vector3f u;
                if (!rotated)
                {
                    r = right * h;
                    u = up * h;
                }
                else
                {
                    const float s = std::sin(particle.rotation);
                    const float c = std::cos(particle.rotation);
                    // A quarter turn (s = 1, c = 0) moves corner 0 from upper left to upper right,
                    // so positive rotation is clockwise on screen.
                    r = (right * c - up * s) * h;
                    u = (right * s + up * c) * h;
                }
                corners[0] = w - r + u;
                corners[1] = w + r + u;
                corners[2] = w + r - u;
                corners[3] = w - r - u;
            }
        }
        // The camera's back axis serves as normal in all modes, flat quads included.
        WriteQuad(out, corners, back, particle, FrameOf(particle, data), bgraColors);
    }
    if (sorted != nullptr)
        FreeMemory(sorted, kMemTempAlloc);
}

void DrawLegacyParticleRenderNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t)
{
    const RenderNode& node = nodes[nodeIndex];
    const auto* data = static_cast<const LegacyParticleNodeData*>(node.m_CustomData);
    GfxDevice* device = GetGfxDevice();
    if (data == nullptr || device == nullptr || data->particleCount <= 0)
        return;
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*device);
    if (buffer == nullptr)
        return;
    const uint32_t vertexCount = uint32_t(data->particleCount) * 4u;
    TransientGeometryChunk chunk;
    if (!buffer->GetChunk(sizeof(LegacyParticleVertex), vertexCount, 0, kTransientTopologyQuads, chunk))
        return;
    // A chunk granted without memory is still handed back, with zero vertices, before giving up.
    if (chunk.m_Vertices == nullptr)
    {
        buffer->ReleaseChunk(chunk, 0, 0);
        return;
    }
    GenerateLegacyParticleQuads(static_cast<LegacyParticleVertex*>(chunk.m_Vertices), *data,
        GetGpuCapabilities().bgraVertexColors);
    // Releasing comes after the fill and before the draw, and reports how many vertices were
    // written.
    buffer->ReleaseChunk(chunk, vertexCount, 0);
    // The model matrix is already applied to the corners; setting it here would apply it twice.
    SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    if (node.m_RendererData.m_CustomProperties != nullptr)
        device->ApplySharedPropertiesToCurrentProgram(*node.m_RendererData.m_CustomProperties);
    buffer->DrawChunk(chunk, channelMask, kLegacyParticleVertexChannels,
        GetStaticLayoutDeclaration(*device, s_LegacyParticleLayout, channelMask), nullptr, 0);
}

void ReleaseLegacyParticleRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* data = static_cast<LegacyParticleNodeData*>(node.m_CustomData);
    if (data == nullptr || data->particles == nullptr)
        return;
    // The label must match the one the copy was allocated with. The frames are left alone because
    // the queue's pages own them, and the null below makes a second call harmless.
    FreeMemory(data->particles, kMemTempJobAlloc);
    data->particles = nullptr;
}
