/*
 * Renders the surroundings of a reflection probe into a capture texture and hands that texture to
 * the mip filtering. Capture picks a path by probe type: the cube path renders the masked faces
 * around the probe's position, the flat path renders one orthographic image looking back through
 * the probe's plane. Both paths borrow the manager's one capture camera, and both swap the global
 * shadow distance while a probe is being rendered. Filter reads what Capture left in the record's
 * capture texture, so it belongs after it. Textures are resolved from instance IDs on each call,
 * and a capture texture that no longer resolves makes either call do nothing.
 */
#include "Runtime/Rendering/Lighting/ReflectionProbeCapture.h"

#include <algorithm>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderToCubemap.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/CubemapFiltering.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Raised and lowered by the cube path alone; flat captures leave it as it is.
int32_t s_ReflectionProbeCaptureDepth = 0;

// One bit for each cube face: 63 is binary 111111.
constexpr int32_t kReflectionCaptureAllFaces = 63;
constexpr uint32_t kReflectionCaptureClearWithSky = 1;
constexpr int32_t kReflectionCaptureTypeCube = 0;
constexpr int32_t kReflectionCaptureTypeFlat = 1;
// Keeps the flat view's aspect division away from zero: a scale of 0 on both axes gives 0.01 /
// 0.01 = 1.
constexpr float kReflectionCaptureMinimumHalfSize = 0.01f;

RenderTexture* ResolveReflectionCaptureTexture(int32_t instanceID)
{
    // The dynamic_cast also gives null when the ID belongs to an object that is no render texture.
    return instanceID != 0 ? dynamic_cast<RenderTexture*>(FindRegisteredObject(instanceID)) : nullptr;
}

// Decides whether the capture camera renders in HDR, so that the camera matches what the target
// can store.
bool IsHalfOrFloatColorFormat(int32_t format)
{
    switch (format)
    {
    case kRTFormatColorHalf4:
    case kRTFormatColorFloat4:
    case kRTFormatColorFloat2:
    case kRTFormatColorHalf2:
    case kRTFormatColorFloat1:
    case kRTFormatColorHalf1:
    case kRTFormatColorFloat111110:
        return true;
    default:
        return false;
    }
}

// The default reflection shows the sky only: no scene object is drawn whatever the mask.
void ReflectionCaptureDropVisibleObjects(CullResults& results, void*)
{
    // Runs on the cull results of a capture without a probe. Only the sizes are zeroed, so the
    // lists keep their storage.
    for (IndexList& list : results.m_Output.m_Visible)
        list.m_Size = 0;
}

/// The quality shadow distance, kept while the probe's own is in force.
class ReflectionCaptureShadowDistance
{
public:
    // Reads the current distance before overwriting it. Without quality settings nothing is
    // changed, and Restore has nothing to put back.
    explicit ReflectionCaptureShadowDistance(float probeDistance)
    {
        m_Settings = GetQualitySettings();
        if (m_Settings == nullptr)
            return;
        m_Kept = m_Settings->GetShadowDistance();
        // The setting is global, so it stays changed for everything that reads it until Restore
        // runs; a probe distance of -5 becomes 0.
        m_Settings->SetShadowDistance(std::max(probeDistance, 0.0f));
    }
    void Restore()
    {
        if (m_Settings != nullptr)
            m_Settings->SetShadowDistance(m_Kept);
        // Clearing the pointer makes a second call do nothing, so the destructor does not write
        // the value again after an explicit Restore.
        m_Settings = nullptr;
    }
    ~ReflectionCaptureShadowDistance() { Restore(); }

private:
    QualitySettings* m_Settings = nullptr;
    float m_Kept = 0.0f;
};

void SetUpReflectionCaptureCamera(Camera& camera, const ReflectionProbeCaptureProbe& probe, bool useOcclusionCulling)
{
    camera.SetNear(probe.nearClip);
    camera.SetFar(probe.farClip);
    camera.SetCullingMask(probe.cullingMask);
    camera.SetClearFlags(probe.clearFlags);
    // The quantised colour has alpha 1, so the alpha of the probe's background colour is dropped.
    camera.SetBackgroundColor(QuantizeReflectionCaptureBackground(probe.backgroundColor));
    camera.SetUseOcclusionCulling(useOcclusionCulling);
}

void PlaceReflectionCaptureCamera(Camera& camera, const Vector3f& position, const Quaternionf& rotation)
{
    if (Transform* transform = GetTransformOfObject(&camera))
        transform->SetPositionAndRotation(position, rotation);
}

void CaptureReflectionCube(Camera& camera, const ReflectionProbeCaptureProbe* probe, RenderTexture& target,
    int32_t faceMask, bool useOcclusionCulling)
{
    // The first argument is true only when all six faces are about to be rendered. With a partial
    // mask such as 1 it is false, because the other faces may hold the results of earlier
    // captures.
    target.DiscardContents(faceMask == kReflectionCaptureAllFaces, true);
    camera.SetOrthographic(false);
    camera.SetHDR(IsHalfOrFloatColorFormat(target.GetColorFormat()));
    // Raised before the render and lowered after it, so code that runs inside the render reads a
    // depth of at least 1.
    ++s_ReflectionProbeCaptureDepth;
    if (probe != nullptr)
    {
        // A cube capture takes the probe's position but not its rotation; the camera gets the
        // identity rotation.
        PlaceReflectionCaptureCamera(camera, probe->position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        ReflectionCaptureShadowDistance shadows(probe->shadowDistance);
        SetUpReflectionCaptureCamera(camera, *probe, useOcclusionCulling);
        camera.SetAspect(1.0f);
        RenderToCubemap(camera, target, faceMask, nullptr, nullptr);
        shadows.Restore();
    }
    else
    {
        // The default reflection belongs to no probe, so it is taken from the world origin.
        PlaceReflectionCaptureCamera(camera, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        camera.SetClearFlags(kReflectionCaptureClearWithSky);
        camera.SetAspect(1.0f);
        RenderToCubemap(camera, target, faceMask, &ReflectionCaptureDropVisibleObjects, nullptr);
    }
    --s_ReflectionProbeCaptureDepth;
}

void CaptureReflectionFlat(Camera& camera, const ReflectionProbeCaptureProbe& probe, RenderTexture& target,
    bool useOcclusionCulling)
{
    Matrix4x4f rotation;
    // With a zero translation the matrix holds the rotation alone: column 2 is the probe's rotated
    // z axis and column 1 its rotated y axis.
    rotation.SetTR(Vector3f(0.0f, 0.0f, 0.0f), probe.rotation);
    const Vector3f forward(rotation.Get(0, 2), rotation.Get(1, 2), rotation.Get(2, 2));
    const Vector3f up(rotation.Get(0, 1), rotation.Get(1, 1), rotation.Get(2, 1));
    // The scale counts as half extents, because the orthographic size is half the view's height. A
    // scale of x 2 and y 1 gives a view 4 wide and 2 high, with an aspect of 2.
    const float halfHeight = std::max(probe.scale.y, kReflectionCaptureMinimumHalfSize);
    const float halfWidth = std::max(probe.scale.x, kReflectionCaptureMinimumHalfSize);

    Quaternionf look(0.0f, 0.0f, 0.0f, 1.0f);
    // The camera looks against the probe's forward axis with its up axis reversed; when no
    // rotation can be built from the two, the identity is used.
    if (!LookRotationToQuaternion(-forward, -up, look))
        look = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // Steps nearClip along forward while the camera looks back, which puts the near plane through
    // the probe's position: with 0.3 the eye is 0.3 in front of the probe and clipping starts 0.3
    // behind the eye.
    PlaceReflectionCaptureCamera(camera, probe.position + forward * probe.nearClip, look);
    ReflectionCaptureShadowDistance shadows(probe.shadowDistance);
    SetUpReflectionCaptureCamera(camera, probe, useOcclusionCulling);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(halfHeight);
    camera.SetAspect(halfWidth / halfHeight);
    camera.SetTargetTexture(&target);
    camera.Render(Camera::kRenderFlagInStack, nullptr, core::string());
    shadows.Restore();
}
} // namespace

// Keeps IDs instead of pointers, so a texture destroyed later leaves no dangling pointer in the
// pool; a null texture becomes ID 0.
ReflectionProbeCaptureRecord::ReflectionProbeCaptureRecord(RenderTexture* capture, RenderTexture* output, bool created)
    : free(false)
    , captureTexture(capture != nullptr ? capture->GetInstanceID() : 0)
    , outputTexture(output != nullptr ? output->GetInstanceID() : 0)
    , texturesCreated(created)
{
}

int32_t GetReflectionProbeCaptureDepth()
{
    return s_ReflectionProbeCaptureDepth;
}

ColorRGBAf QuantizeReflectionCaptureBackground(const ColorRGBAf& color)
{
    const auto quantize = [](float channel) {
        const float clamped = std::clamp(channel, 0.0f, 1.0f);
        // Adding 0.5 turns the truncating cast into rounding: 0.5 gives 128.0, so the result is
        // 128 / 255, about 0.502.
        return float(int32_t(clamped * 255.0f + 0.5f)) / 255.0f;
    };
    return ColorRGBAf(quantize(color.r), quantize(color.g), quantize(color.b), 1.0f);
}

void ReflectionProbeCapture::Capture(ReflectionProbeCaptureRecord& record, const ReflectionProbeCaptureProbe* probe,
    int32_t faceMask, bool useOcclusionCulling)
{
    // A null probe counts as a cube, so the flat branch below can dereference the probe without a
    // check.
    const int32_t type = probe != nullptr ? probe->type : kReflectionCaptureTypeCube;
    if (type != kReflectionCaptureTypeCube && type != kReflectionCaptureTypeFlat)
        return;
    RenderTexture* target = ResolveReflectionCaptureTexture(record.captureTexture);
    ReflectionProbes* probes = GetReflectionProbes();
    // May create the camera, since the manager makes it on first request.
    Camera* camera = probes != nullptr ? probes->GetCaptureCamera() : nullptr;
    if (target == nullptr || camera == nullptr)
        return;
    if (type == kReflectionCaptureTypeCube)
        CaptureReflectionCube(*camera, probe, *target, faceMask, useOcclusionCulling);
    else
        CaptureReflectionFlat(*camera, *probe, *target, useOcclusionCulling);
}

// Only the capture texture is checked here; an output texture that does not resolve is passed on
// as null.
void ReflectionProbeCapture::Filter(ReflectionProbeCaptureRecord& record, bool skipPrepCopy, int32_t faceMask,
    uint32_t firstMip, uint32_t lastMip, bool finish)
{
    RenderTexture* capture = ResolveReflectionCaptureTexture(record.captureTexture);
    if (capture == nullptr || !capture->HasMipMap())
        return;
    // The filtering blurs the capture's own mip chain with the output texture as its partner.
    ConvolveCubemapMips(capture, ResolveReflectionCaptureTexture(record.outputTexture), skipPrepCopy, faceMask, firstMip,
        lastMip, finish);
}

void ReflectionProbeCapture::FilterAllFaces(ReflectionProbeCaptureRecord& record)
{
    // Starts at mip 0 and gives the largest uint32_t as the last mip, so the call sets no limit of
    // its own for any chain length.
    Filter(record, false, kReflectionCaptureAllFaces, 0, 0xFFFFFFFFu, true);
}
