// "split": a head-mounted display with fixed optics and no tracking, the device of the frame tests.
// Its state (the block it fills and the hidden-area meshes) lives from the first initialisation to
// main-thread event 15.
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/XR/Devices/BuiltinVRDevices.h"
#include "Runtime/XR/Devices/QueltVRDeviceDefinition.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"

namespace
{
/// Tangents of the eye's frustum half-angles at unit distance: left, right, top, bottom (top is
/// the negative one: the optics are described with y down).
struct MockEyeTangents
{
    float left, right, top, bottom;
};

constexpr MockEyeTangents kMockEyeTangents[3] = {
    {-1.3911020f, 1.2414380f, -1.4636310f, 1.4622051f}, // left
    {-1.2484480f, 1.4048200f, -1.4814600f, 1.4647239f}, // right
    {-1.3911020f, 1.4048200f, -1.4636310f, 1.4622051f}, // centre
};
constexpr bool kMockCenterEyeAvailable = true;
constexpr float kMockViewportOffset = 0.15f;
constexpr float kMockViewportScale = 0.7f;
constexpr int32_t kMockOcclusionStrips = kMockHMDOcclusionVertexCount / 6;

struct MockHMDState
{
    VRDeviceCallbacks* block;
    float leftMesh[kMockHMDOcclusionVertexCount * 2];
    float rightMesh[kMockHMDOcclusionVertexCount * 2];
    int32_t indices[kMockHMDOcclusionVertexCount];
};

MockHMDState* s_MockHMDState = nullptr;

// The hidden area of the left eye is a band along its outer (right) edge, widest at the corners
// where the lens shows nothing: 13 strips of two triangles from y = 0 to y = 1. The right eye's is
// its mirror along the left edge.
float MockOcclusionBandWidth(float y)
{
    const float fromCentre = 2.0f * y - 1.0f;
    return 0.035f + 0.1f * fromCentre * fromCentre;
}

void BuildMockOcclusionMeshes(MockHMDState& state)
{
    int32_t vertex = 0;
    for (int32_t strip = 0; strip < kMockOcclusionStrips; ++strip)
    {
        const float y0 = static_cast<float>(strip) / kMockOcclusionStrips;
        const float y1 = static_cast<float>(strip + 1) / kMockOcclusionStrips;
        const float inner0 = 1.0f - MockOcclusionBandWidth(y0);
        const float inner1 = 1.0f - MockOcclusionBandWidth(y1);
        const float points[6][2] = {{1.0f, y0}, {1.0f, y1}, {inner1, y1}, {1.0f, y0}, {inner1, y1}, {inner0, y0}};
        for (const float* point : points)
        {
            state.leftMesh[vertex * 2] = point[0];
            state.leftMesh[vertex * 2 + 1] = point[1];
            state.rightMesh[vertex * 2] = 1.0f - point[0];
            state.rightMesh[vertex * 2 + 1] = point[1];
            state.indices[vertex] = vertex;
            ++vertex;
        }
    }
}

void MockHMDEvent(int32_t code, uint32_t)
{
    if (code != 15 || s_MockHMDState == nullptr)
        return;
    s_MockHMDState->~MockHMDState();
    FreeMemory(s_MockHMDState, kMemVR);
    s_MockHMDState = nullptr;
}

void MockHMDUpdateDeviceInfo(VRDeviceCallbacks* block, float)
{
    block->eyeViewportOffset[0] = kMockViewportOffset;
    block->eyeViewportOffset[1] = kMockViewportOffset;
    block->eyeViewportScale[0] = kMockViewportScale;
    block->eyeViewportScale[1] = kMockViewportScale;
    block->eyeTextureWidth = kMockHMDEyeTextureWidth;
    block->eyeTextureHeight = kMockHMDEyeTextureHeight;
}

bool MockHMDProjection(int32_t eye, float matrix[16], float nearClip, float farClip)
{
    if (eye < 0 || eye > 2 || (eye == 2 && !kMockCenterEyeAvailable) || matrix == nullptr)
        return false;
    const MockEyeTangents& tangents = kMockEyeTangents[eye];
    Matrix4x4f projection;
    projection.SetFrustum(tangents.left * nearClip, tangents.right * nearClip, tangents.top * nearClip,
        tangents.bottom * nearClip, nearClip, farClip);
    std::memcpy(matrix, projection.GetPtr(), sizeof(float) * 16);
    return true;
}

void MockHMDOcclusionMesh(int32_t eye, const float** vertices, int32_t* vertexCount, const int32_t** indices,
    int32_t* indexCount)
{
    if (vertices == nullptr || vertexCount == nullptr || indices == nullptr || indexCount == nullptr || eye < 0 ||
        eye > 2 || s_MockHMDState == nullptr)
        return;
    *vertices = eye == 0 ? s_MockHMDState->leftMesh : s_MockHMDState->rightMesh;
    *vertexCount = kMockHMDOcclusionVertexCount;
    *indices = s_MockHMDState->indices;
    *indexCount = kMockHMDOcclusionVertexCount;
}

bool MockHMDInitialize(VRDeviceCallbacks* block, bool)
{
    block->supportedLayouts = 3;
    block->eyeTextureSetCount = 1;
    block->deviceViewMode = 3;
    block->controlsVSync = true;
    block->frameSyncMode = 2;
    block->vulkanHandOffMode = 2;
    block->createInputTracking = false;
    block->overridesFieldOfView = true;
    block->useDeviceAspect = true;
    block->overridesStereoSeparation = false;
    block->suppliesEyeViewportTransform = true;
    block->eventFunction = &MockHMDEvent;
    block->updateDeviceInfo = &MockHMDUpdateDeviceInfo;
    block->projectionOverride = &MockHMDProjection;
    block->occlusionMesh = &MockHMDOcclusionMesh;
    if (s_MockHMDState == nullptr)
    {
        s_MockHMDState = new (AllocateMemory(sizeof(MockHMDState), alignof(MockHMDState), kMemVR)) MockHMDState();
        BuildMockOcclusionMeshes(*s_MockHMDState);
    }
    s_MockHMDState->block = block;

    // The vertical field of view covers the larger half-angle of both eyes; the aspect is that of
    // the outer half-angles' mean against it.
    float largestHalfAngle = 0.0f;
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        largestHalfAngle = std::fmax(largestHalfAngle, std::atan(std::fabs(kMockEyeTangents[eye].top)));
        largestHalfAngle = std::fmax(largestHalfAngle, std::atan(std::fabs(kMockEyeTangents[eye].bottom)));
    }
    block->fieldOfView = 2.0f * largestHalfAngle * (180.0f / 3.14159265f);
    const float horizontalHalfAngle =
        (std::atan(std::fabs(kMockEyeTangents[0].left)) + std::atan(std::fabs(kMockEyeTangents[1].right))) * 0.5f;
    block->aspect = std::tan(horizontalHalfAngle) / std::tan(largestHalfAngle);
    return true;
}

bool MockHMDIsPresent()
{
    return true;
}
} // namespace

const char* RegisterMockHMDDevice(PluginInterfaceRegistry* registry)
{
    QueltVRDeviceDefinition definition = MakeBuiltinDefinition("split", "Mock HMD - Vive");
    definition.deviceFlag = 1;
    definition.initialize = &MockHMDInitialize;
    definition.isPresent = &MockHMDIsPresent;
    RegisterBuiltinDefinition(registry, definition);
    return "split";
}
