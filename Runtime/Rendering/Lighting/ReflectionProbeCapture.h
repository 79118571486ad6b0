#pragma once
// Refreshing a reflection probe: the scene around the probe rendered by the reflection-probe
// manager's hidden capture camera into a capture record's capture texture (six cube faces, or
// one flat orthographic view), then filtered into a chain of blurred mips. The manager owns the
// pool of records and decides when a probe is refreshed; it hands the probe's settings and
// transform over as a plain record. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Hashing/Hash128.h"

class RenderTexture;

/// One entry of the manager's pool: the texture the scene is rendered into and the one it is
/// filtered into, held by instance ID (0: none) and resolved at use.
struct ReflectionProbeCaptureRecord
{
    /// The hash of the capture parameters the pool matches records by.
    Hash128 key;
    bool free = true;
    int32_t captureTexture = 0;
    int32_t outputTexture = 0;
    /// Set by the manager when it made both textures; not read by the capture.
    bool texturesCreated = false;

    ReflectionProbeCaptureRecord() = default;
    /// A record in use (free false) of the two textures, with a zero key.
    ReflectionProbeCaptureRecord(RenderTexture* capture, RenderTexture* output, bool created);
};

/// What the capture reads of a probe: its settings and its transform.
struct ReflectionProbeCaptureProbe
{
    /// 0 renders a cube map, 1 one flat orthographic view; anything else renders nothing.
    int32_t type = 0;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    /// Negative values capture with 0.
    float shadowDistance = 100.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint32_t clearFlags = 1;
    /// Red, green and blue are used.
    ColorRGBAf backgroundColor{0.192157f, 0.301961f, 0.474510f, 0.0f};
    bool useOcclusionCulling = true;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};
};

namespace ReflectionProbeCapture
{
/// Renders into the record's capture texture with the manager's capture camera: a cube capture
/// of the faces in `faceMask` without a probe (the scene's default reflection: only the sky) or
/// for a probe of type 0, one flat view for type 1, nothing otherwise (or without a capture
/// texture or capture camera).
void Capture(ReflectionProbeCaptureRecord& record, const ReflectionProbeCaptureProbe* probe, int32_t faceMask,
    bool useOcclusionCulling);
/// When the capture texture has mip maps, the mip filtering of the capture texture with the
/// output texture, the five values handed on; otherwise nothing.
void Filter(ReflectionProbeCaptureRecord& record, bool skipPrepCopy, int32_t faceMask, uint32_t firstMip,
    uint32_t lastMip, bool finish);
/// Filter of every face and mip in one call.
void FilterAllFaces(ReflectionProbeCaptureRecord& record);
} // namespace ReflectionProbeCapture

/// How many cube captures are running now (0 outside them; a capture set off from inside another
/// counts 2).
int32_t GetReflectionProbeCaptureDepth();
/// The 8-bit quantisation of a capture's background colour: each of red, green and blue clamped
/// to 0..1, to the nearest 255th; alpha 1.
ColorRGBAf QuantizeReflectionCaptureBackground(const ColorRGBAf& color);
