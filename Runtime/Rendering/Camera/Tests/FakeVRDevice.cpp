/*
 * Answers XR queries from plain fields and publishes the object as the process's XR device between
 * Install and Uninstall. Queries that can fail return false and leave their output untouched, so
 * callers must check the result first.
 */
#include "Runtime/Rendering/Camera/Tests/FakeVRDevice.h"

#include "Runtime/Core/Services/ModuleInterfaces.h"

FakeVRDevice::FakeVRDevice()
{
    // Index 2 is the combined eye, so three entries are filled, not two.
    for (int32_t eye = 0; eye < 3; ++eye)
    {
        eyeViews[eye].SetIdentity();
        eyeProjections[eye].SetIdentity();
    }
    cullingView.SetIdentity();
    cullingProjection.SetIdentity();
    eyeTextureDescriptor.width = 1024;
    eyeTextureDescriptor.height = 1024;
    eyeTextureDescriptor.colorFormat = 0;
    eyeTextureDescriptor.dimension = kRTDimension2D;
    eyeTextureDescriptor.vrUsage = 1;
    eyeTextureDescriptor.flags = 0;
}

FakeVRDevice::~FakeVRDevice()
{
    Uninstall();
}

void FakeVRDevice::Install()
{
    SetVRDeviceInterface(this);
    m_Installed = true;
}

// The global device is cleared only if it is still this one, so a device published later stays in
// place. Repeated calls are harmless, which lets the destructor call it unconditionally.
void FakeVRDevice::Uninstall()
{
    if (m_Installed && &GetVRDeviceInterface() == this)
        SetVRDeviceInterface(nullptr);
    m_Installed = false;
}

bool FakeVRDevice::GetEyeViewMatrix(const Object& camera, int32_t eye, Matrix4x4f& out) const
{
    (void)camera;
    if (eye < 0 || eye > 2)
        return false;
    out = eyeViews[eye];
    return true;
}

bool FakeVRDevice::GetEyeProjectionMatrix(const Object& camera, int32_t eye, Matrix4x4f& out) const
{
    (void)camera;
    if (eye < 0 || eye > 2)
        return false;
    out = eyeProjections[eye];
    return true;
}

bool FakeVRDevice::GetEyeTextureDescriptor(RenderTextureDescriptor& out) const
{
    if (!hasEyeTextures)
        return false;
    out = eyeTextureDescriptor;
    return true;
}

bool FakeVRDevice::GetEyeTextureFormat(int32_t& format) const
{
    if (!hasEyeTextures)
        return false;
    format = eyeTextureDescriptor.colorFormat;
    return true;
}

// Unlike the matrices, textures exist for eyes 0 and 1 only. Index 2 gives null, as does an eye
// whose texture was not set.
RenderTexture* FakeVRDevice::GetEyeTexture(int32_t eye) const
{
    return hasEyeTextures && eye >= 0 && eye < 2 ? eyeTextures[eye] : nullptr;
}

bool FakeVRDevice::GetViewportRect(int32_t kind, Rectf& out) const
{
    if (!hasViewportRect || kind != 1)
        return false;
    out = viewportRect;
    return true;
}

bool FakeVRDevice::GetCullingMatrices(const Object& camera, Matrix4x4f& view, Matrix4x4f& projection) const
{
    (void)camera;
    if (!hasCullingMatrices)
        return false;
    view = cullingView;
    projection = cullingProjection;
    return true;
}

bool FakeVRDevice::GetEyeViewportAndAspect(const Object& camera, const Rectf& cameraRect, bool excludeLeftEye,
    Rectf& viewport, float& aspect) const
{
    (void)camera;
    // The question is recorded before the early return, so tests can inspect it even when no
    // viewport is answered. The fields are mutable because this method is const.
    askedCameraRect = cameraRect;
    askedExcludeLeftEye = excludeLeftEye;
    if (!hasEyeViewport)
        return false;
    viewport = eyeViewport;
    aspect = eyeAspect;
    return true;
}
