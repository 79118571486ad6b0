// The internal calls of the static GL class. Every call acts on the calling thread's graphics
// device (nothing happens on a thread without one); the matrix, viewport and clear operations
// that keep state of their own live in the rendering core and are forwarded. Only BeginInternal
// checks its argument; the device takes every other value as it comes.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Shaders/SetPassState.h"

namespace
{
// The script's primitive codes, in the order they are tried, and the device kinds they become.
struct GLScriptMode
{
    int32_t script;
    int32_t device;
};
constexpr GLScriptMode kGLScriptModes[] = {
    {4, kImmediateTriangles},
    {5, kImmediateTriangleStrip},
    {7, kImmediateQuads},
    {1, kImmediateLines},
    {2, kImmediateLineStrip},
};

// A managed bool is one byte; anything but 0 reads as true.
bool GLFlag(uint8_t value)
{
    return value != 0;
}

void GL_BeginInternal(int32_t mode)
{
    int32_t kind = -1;
    for (const GLScriptMode& entry : kGLScriptModes)
    {
        if (entry.script == mode)
        {
            kind = entry.device;
            break;
        }
    }
    if (kind < 0)
        RaiseQueltException("Invalid mode for GL.Begin");
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateBegin(kind, GetSetPassState().channelMask);
}

void GL_End()
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateEnd();
}

void GL_INTERNAL_CALL_Vertex(const Vector3f* v)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateVertex(v->x, v->y, v->z);
}

void GL_Vertex3(float x, float y, float z)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateVertex(x, y, z);
}

void GL_INTERNAL_CALL_Color(const ColorRGBAf* c)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateColor(c->r, c->g, c->b, c->a);
}

void GL_INTERNAL_CALL_TexCoord(const Vector3f* v)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoordAll(v->x, v->y, v->z);
}

void GL_TexCoord3(float x, float y, float z)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoordAll(x, y, z);
}

void GL_TexCoord2(float x, float y)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoordAll(x, y, 0.0f);
}

void GL_INTERNAL_CALL_MultiTexCoord(int32_t unit, const Vector3f* v)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoord(unit, v->x, v->y, v->z);
}

void GL_MultiTexCoord3(int32_t unit, float x, float y, float z)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoord(unit, x, y, z);
}

void GL_MultiTexCoord2(int32_t unit, float x, float y)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoord(unit, x, y, 0.0f);
}

void GL_PushMatrix()
{
    GL::PushMatrix();
}

void GL_PopMatrix()
{
    GL::PopMatrix();
}

void GL_LoadIdentity()
{
    GL::LoadIdentity();
}

void GL_LoadOrtho()
{
    GL::LoadOrtho();
}

void GL_LoadPixelMatrix()
{
    GL::LoadPixelMatrix();
}

void GL_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    GL::LoadPixelMatrixArgs(left, right, bottom, top);
}

void GL_INTERNAL_CALL_LoadProjectionMatrix(const Matrix4x4f* mat)
{
    GL::LoadProjectionMatrix(*mat);
}

void GL_INTERNAL_CALL_Viewport(const Rectf* pixelRect)
{
    GL::Viewport(pixelRect->x, pixelRect->y, pixelRect->width, pixelRect->height);
}

void GL_INTERNAL_CALL_MultMatrix(const Matrix4x4f* mat)
{
    // Replaces the world matrix: the name is historical, nothing is multiplied.
    if (GfxDevice* device = GetGfxDevice())
        device->SetWorldMatrix(*mat);
}

void GL_INTERNAL_set_modelview(const Matrix4x4f* value)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewMatrix(*value);
}

void GL_INTERNAL_get_modelview(Matrix4x4f* value)
{
    GfxDevice* device = GetGfxDevice();
    *value = device != nullptr ? device->GetWorldViewMatrix() : Matrix4x4f::identity;
}

void GL_INTERNAL_CALL_GetGPUProjectionMatrix(const Matrix4x4f* proj, uint8_t renderIntoTexture, Matrix4x4f* value)
{
    // Converted on a copy: `value` may be the caller's input.
    Matrix4x4f converted = *proj;
    const bool openGLClipSpace = GetGpuCapabilities().usesOpenGLClipSpace;
    // The convention is the executing device's: behind a threaded client that is the real one.
    GfxDevice* device = GetExecutingGfxDevice();
    if (device == nullptr)
        device = GetGfxDevice();
    if (device != nullptr)
        device->GetGPUProjectionMatrix(converted, openGLClipSpace, GLFlag(renderIntoTexture) && !openGLClipSpace);
    *value = converted;
}

void GL_InvalidateState()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // A script that invalidates the state keeps its matrices.
    GL::PushMatrix();
    device->InvalidateState();
    GL::PopMatrix();
}

void GL_Flush()
{
    if (GfxDevice* device = GetGfxDevice())
        device->Flush();
}

void GL_RenderTargetBarrier()
{
    if (GfxDevice* device = GetGfxDevice())
        device->RenderTargetBarrier();
}

void GL_IssuePluginEvent(int32_t eventID)
{
    if (GfxDevice* device = GetGfxDevice())
        device->IssuePluginEvent(eventID);
}

void GL_IssuePluginEventInternal(void* callback, int32_t eventID)
{
    if (GfxDevice* device = GetGfxDevice())
        device->IssuePluginEventAndData(reinterpret_cast<GfxPluginEventCallback>(callback), eventID);
}

void GL_SetRevertBackfacing(uint8_t revertBackFaces)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetUserBackfaceMode(GLFlag(revertBackFaces));
}

void GL_set_invertCulling(uint8_t value)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetUserBackfaceMode(GLFlag(value));
}

bool GL_get_invertCulling()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->GetUserBackfaceMode();
}

void GL_set_sRGBWrite(uint8_t value)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetSRGBWrite(GLFlag(value));
}

bool GL_get_sRGBWrite()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->GetSRGBWrite();
}

void GL_set_wireframe(uint8_t value)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetWireframe(GLFlag(value));
}

bool GL_get_wireframe()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->GetWireframe();
}

void GL_INTERNAL_CALL_Internal_Clear(uint8_t clearDepth, uint8_t clearColor, const ColorRGBAf* backgroundColor, float depth)
{
    uint32_t flags = 0;
    if (GLFlag(clearColor))
        flags |= kGraphicsClearColor;
    if (GLFlag(clearDepth))
        flags |= kGraphicsClearDepth | kGraphicsClearStencil;
    // Flags 0 still reach the clear: a script asking for nothing gets what the clear does with it.
    GraphicsClear(flags, *backgroundColor, 0, GetGlobalShaderState(), depth);
}

void GL_ClearWithSkybox(uint8_t clearDepth, ScriptingObjectPtr camera)
{
    GL::ClearWithSkybox(GLFlag(clearDepth), NativeOrNull<Camera>(camera));
}
} // namespace

#include "GLBindings.gen.h"
