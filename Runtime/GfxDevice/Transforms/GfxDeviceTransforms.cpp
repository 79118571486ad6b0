// The base bodies of the transform operations: how the world, view and projection are stored,
// which built-in values follow them, the vertical flip for rendering into textures, the
// conversion to the device's clip-space convention, the stereo forwarding and the copies of the
// whole transform context.
#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"

// Multiplies the device projection (converted and possibly flipped), not the one
// GetProjectionMatrix returns. The projection stands on the left, so the view is applied first.
void GfxDevice::RecomputeViewProjection()
{
    BuiltinShaderParamValues& params = m_Context.m_BuiltinParams;
    params.GetWritableMatrixParam(kShaderMatViewProj) =
        params.GetMatrixParam(kShaderMatProj) * params.GetMatrixParam(kShaderMatView);
}

// Returns the culling overrides to their context defaults and marks the state dirty; the matrices
// keep their values.
void GfxDevice::InvalidateState()
{
    m_Context.m_UserBackfaceMode = false;
    m_Context.m_ForcedCullMode = -1;
    m_Context.m_StateDirty = true;
    if (m_Immediate != nullptr)
        m_Immediate->ResetCurrentVertex();
}

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType)
{
    SetWorldMatrix(matrix);
    // Only the bit of value 4 is read: type 5 turns the odd negative scale on, type 3 turns it
    // off.
    SetOddNegativeScale((transformType & 4) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_Context.m_WorldMatrix = matrix;
    // The product with the view waits until GetWorldViewMatrix asks for it, so several world
    // changes in a row cost one multiplication at most.
    m_Context.m_WorldViewDirty = true;
}

// Also resets the world matrix to identity, so a caller must set the view first and the world
// after it. The stored inverse comes from InvertAffine, which expects a matrix without a
// projective part.
void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    BuiltinShaderParamValues& params = m_Context.m_BuiltinParams;
    m_Context.m_WorldViewDirty = true;
    params.SetDirty();
    params.GetWritableMatrixParam(kShaderMatView) = matrix;
    matrix.InvertAffine(params.GetWritableMatrixParam(kShaderMatInvView));
    m_Context.m_WorldMatrix.SetIdentity();
    m_TransformChangedBits |= kTransformChangedView;
    RecomputeViewProjection();
}

// Keeps two forms: the built-in value is converted for the device, while m_ProjectionMatrix stays
// as given. The view-projection is not recomputed here; it follows at the next SetViewMatrix,
// UpdateViewProjectionMatrix or change of the flip.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    BuiltinShaderParamValues& params = m_Context.m_BuiltinParams;
    Matrix4x4f& deviceProjection = params.GetWritableMatrixParam(kShaderMatProj);
    deviceProjection = matrix;
    // The convention is the executing device's: behind a threaded client that is the real one.
    GfxDevice* executing = GetExecutingGfxDevice();
    GfxDevice& converter = executing != nullptr ? *executing : *this;
    converter.GetGPUProjectionMatrix(deviceProjection, GetGpuCapabilities().usesOpenGLClipSpace,
        m_Context.m_InvertProjectionMatrix);
    m_Context.m_ProjectionMatrix = matrix;
    m_TransformChangedBits |= kTransformChangedProjection;
}

// For a caller that changed the projection and leaves the view as it is.
void GfxDevice::UpdateViewProjectionMatrix()
{
    RecomputeViewProjection();
}

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // The flip negates elements of the stored projection in place, so running it again for the
    // same value would undo it.
    if (invert == m_Context.m_InvertProjectionMatrix)
        return;
    BuiltinShaderParamValues& params = m_Context.m_BuiltinParams;
    m_Context.m_InvertProjectionMatrix = invert;
    m_Context.m_StateDirty = true;
    Matrix4x4f& deviceProjection = params.GetWritableMatrixParam(kShaderMatProj);
    deviceProjection[5] = -deviceProjection[5];
    deviceProjection[13] = -deviceProjection[13];
    m_TransformChangedBits |= kTransformChangedProjection;
    // Gives shaders the sign of the flip; it has to change together with the matrix.
    params.GetWritableVectorParam(kShaderVecProjectionParams).x = invert ? -1.0f : 1.0f;
    RecomputeViewProjection();
}

// Recomputes only when the world or view was set since the last call. The reference points into
// the context, so a later call can change what it shows.
const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    if (m_Context.m_WorldViewDirty)
    {
        m_Context.m_WorldViewDirty = false;
        m_Context.m_WorldViewMatrix =
            m_Context.m_BuiltinParams.GetMatrixParam(kShaderMatView) * m_Context.m_WorldMatrix;
    }
    return m_Context.m_WorldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix()
{
    return m_Context.m_WorldMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix()
{
    return m_Context.m_BuiltinParams.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDevice::GetProjectionMatrix()
{
    // The matrix as the caller gave it; GetDeviceProjectionMatrix returns the converted one.
    return m_Context.m_ProjectionMatrix;
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix()
{
    return m_Context.m_BuiltinParams.GetMatrixParam(kShaderMatProj);
}

// Converts in place, so passing an already converted matrix would convert it twice. With OpenGL
// clip space the depth range stays -1..1 and invertY has no effect.
void GfxDevice::GetGPUProjectionMatrix(Matrix4x4f& matrix, bool openGLClipSpace, bool invertY)
{
    const bool reversedZ = GetGpuCapabilities().usesReversedZBuffer;
    if (openGLClipSpace)
    {
        if (reversedZ)
        {
            // Negating clip z swaps the near and far ends within -1..1.
            for (int column = 0; column < 4; ++column)
                matrix.Get(2, column) = -matrix.Get(2, column);
        }
        return;
    }
    if (invertY)
    {
        for (int column = 0; column < 4; ++column)
            matrix.Get(1, column) = -matrix.Get(1, column);
    }
    // Clip depth -1..1 becomes 0..1 (reversed: 1..0).
    const float scale = reversedZ ? -0.5f : 0.5f;
    // Row 3 yields w, so adding half of it shifts the depth by 0.5 after the divide. With w 1, z
    // -1 gives -0.5 + 0.5 = 0, or 0.5 + 0.5 = 1 when reversed.
    for (int column = 0; column < 4; ++column)
        matrix.Get(2, column) = scale * matrix.Get(2, column) + 0.5f * matrix.Get(3, column);
}

// ---------------------------------------------------------------------------------------------
// Stereo forwarding

void GfxDevice::SetStereoActiveEye(int32_t eye)
{
    m_Context.m_ActiveEye = eye;
    m_Context.m_StateDirty = true;
}

// The eye's matrices are stored before the block is updated, because a view update ends in
// UpdateViewProjection, which multiplies the stored matrices too.
void GfxDevice::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    m_Stereo.SetStereoMatrix(eye, kind, matrix);
    m_Stereo.UpdateStereoBlock(eye, kind, matrix);
}

void GfxDevice::GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& outMatrix)
{
    // The success result is dropped: for an unsupported eye or kind outMatrix keeps what the
    // caller had in it.
    m_Stereo.GetStereoMatrix(eye, kind, outMatrix);
}

void GfxDevice::UpdateStereoViewProjection(int32_t eye)
{
    m_Stereo.UpdateViewProjection(eye);
}

void GfxDevice::SetStereoViewport(int32_t eye, const Rectf& rect)
{
    // Passing false for `later` lets the viewport take effect at once if this eye is the active
    // one.
    m_Stereo.SetEyeViewport(eye, rect, false);
}

void GfxDevice::SetStereoEyeRects(const Rectf& leftRect, const Rectf& rightRect)
{
    m_Stereo.SetEyeScissors(leftRect, rightRect);
}

void GfxDevice::SaveStereoConstants()
{
    m_Stereo.SaveConstants();
}

void GfxDevice::RestoreStereoConstants()
{
    m_Stereo.RestoreConstants();
}

void GfxDevice::SetSinglePassStereo(bool singlePass)
{
    m_Context.m_SinglePassStereo = singlePass ? 1 : 0;
    m_Context.m_StateDirty = true;
    m_Context.m_BuiltinParams.SetDirty();
}

// ---------------------------------------------------------------------------------------------
// Context copies

void GfxDevice::SaveDeviceState(GfxDeviceTransformContext& destination)
{
    // A raw byte copy, so the context's members must stay copyable that way; one that owned memory
    // would end up shared by both copies.
    std::memcpy(static_cast<void*>(&destination), &m_Context, sizeof(GfxDeviceTransformContext));
}

void GfxDevice::RestoreDeviceState(const GfxDeviceTransformContext& source)
{
    // The dirty flags come from the source as well. m_TransformChangedBits and m_Stereo lie
    // outside the context and keep their values.
    std::memcpy(static_cast<void*>(&m_Context), &source, sizeof(GfxDeviceTransformContext));
}

void GfxDevice::CopyContextDataFrom(GfxDevice& other)
{
    GfxDeviceTransformContext context;
    context.m_StateDirty = false;
    other.SaveDeviceState(context);
    RestoreDeviceState(context);
}
