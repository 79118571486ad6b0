#pragma once
// The quads of the legacy particle renderer: what a render node keeps of one camera's view of an
// emitter, and the four world-space vertices per particle built from it at draw time, straight into
// the device's transient buffer. The draw reads only the node's copies, so the emitter may move on
// while the frame is drawn.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Legacy/LegacyParticle.h"

class RenderNodeQueue;
struct RenderNode;

/// The render modes of the legacy renderer; any other stored value draws as a billboard.
enum LegacyParticleRenderMode : int32_t
{
    kLegacyParticleBillboard = 0,
    kLegacyParticleStretchedScreenAligned = 1,
    kLegacyParticleSortedBillboard = 2,
    kLegacyParticleStretched = 3,
    kLegacyParticleHorizontalBillboard = 4,
    kLegacyParticleVerticalBillboard = 5,
};

/// One camera's snapshot of a renderer and its emitter, held by the render node.
struct LegacyParticleNodeData
{
    Matrix4x4f modelMatrix = Matrix4x4f::identity; // world rotation and position, no scale
    Matrix4x4f viewMatrix = Matrix4x4f::identity;  // world to camera
    Vector3f cameraVelocity = Vector3f(0.0f, 0.0f, 0.0f); // in the particles' space
    Quaternionf cameraRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    float sizePerDepth = 0.0f; // the size limit is depth × sizePerDepth + sizeConstant
    float sizeConstant = 0.0f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 0.0f;
    int32_t renderMode = 0;
    int32_t totalFrames = 0;
    bool useWorldSpace = true;
    int32_t particleCount = 0;
    LegacyParticle* particles = nullptr; // "TempJobAlloc", freed by the node's release
    int32_t frameCount = 0;
    Rectf* frames = nullptr;             // in the queue's frame pages, or null
};

/// One vertex of the particle layout (position, normal, colour, first texture coordinate).
struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    uint8_t color[4];
    float uv[2];
};
static_assert(sizeof(LegacyParticleVertex) == 36, "the device reads 36-byte vertices of channel mask 15");

/// Channel mask of the particle vertices: position, normal, colour, first texture coordinate.
constexpr uint32_t kLegacyParticleVertexChannels = 15;

/// Fills 4 × data.particleCount vertices from the node's particles (or `particles` when given,
/// which must hold as many) and frames. `bgraColors`: the device wants colours as B, G, R, A.
void GenerateLegacyParticleQuads(LegacyParticleVertex* out, const LegacyParticleNodeData& data, bool bgraColors);

/// The render node's draw callback: the quads into the device's transient buffer, drawn with the
/// identity world matrix. A buffer that refuses the chunk draws nothing.
void DrawLegacyParticleRenderNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
/// The render node's clean-up: frees the particle copy.
void ReleaseLegacyParticleRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex);
