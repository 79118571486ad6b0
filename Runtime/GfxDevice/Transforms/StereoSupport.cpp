/*
 * Holds stereo matrices in two forms: per-eye matrices that can be read back, and raw constant
 * blocks whose writes are repeated to a StereoConstantInterface. SetStereoMatrix fills the first
 * form and UpdateStereoBlock the second; UpdateViewProjection refreshes the derived product in
 * both. Eyes 0 and 1 share the stereo block, each with its own place in it. Eye 2 (mono) has a
 * block of its own but shares eye 0's stored matrices. Viewports and scissors are remembered per
 * eye and passed on for the active one.
 */
#include "Runtime/GfxDevice/Transforms/StereoSupport.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"

namespace
{
// Does nothing on every call, so StereoSupport can use m_Constants without a null check before a
// real interface is given.
class NullStereoConstantInterface final : public StereoConstantInterface
{
public:
    void SetViewport(const Rectf&) override {}
    void SetupScissor(const Rectf&, const Rectf&) override {}
    void SetScissor(const Rectf&) override {}
    void SetActiveEye(int32_t, bool) override {}
    void Reserved4() override {}
    void UploadBlock(int32_t, const uint8_t*) override {}
    void WriteMatrix(int32_t, size_t, const Matrix4x4f&) override {}
    void WriteVector(int32_t, size_t, const float*) override {}
    void Reserved8() override {}
};

NullStereoConstantInterface g_NullStereoConstantInterface;

// Per-eye storage: eye 2 (mono) uses eye 0's.
int32_t StoredEye(int32_t eye)
{
    // Everything except 1 maps to 0, so the active eye value 3 that Initialize gives the device
    // also selects eye 0's entry.
    return eye == 1 ? 1 : 0;
}

bool IsValidEye(int32_t eye)
{
    return eye >= 0 && eye <= 2;
}
} // namespace

StereoConstantInterface& GetNullStereoConstantInterface()
{
    return g_NullStereoConstantInterface;
}

StereoSupport::StereoSupport()
    : m_Saved(0), m_ActiveEye(2), m_Constants(&g_NullStereoConstantInterface), m_Device(nullptr)
{
    // The blocks start as zeros while the matrices below start as identity, so a block's
    // view-projection stays zero until both its projection and its view have been written.
    std::memset(m_MonoBlock, 0, sizeof(m_MonoBlock));
    std::memset(m_StereoBlock, 0, sizeof(m_StereoBlock));
    std::memset(m_SavedBlock, 0, sizeof(m_SavedBlock));
    for (EyeMatrices& eye : m_Eyes)
    {
        eye.projection.SetIdentity();
        eye.gpuProjection.SetIdentity();
        eye.view.SetIdentity();
        eye.viewProjection.SetIdentity();
        eye.cameraProjection.SetIdentity();
        eye.cameraInverseProjection.SetIdentity();
        eye.worldToCamera.SetIdentity();
        eye.cameraToWorld.SetIdentity();
    }
}

// A null `constants` keeps the interface already in use, whereas a null `device` is stored and
// turns off projection conversion and immediate viewport changes.
void StereoSupport::Initialize(GfxDevice* device, StereoConstantInterface* constants)
{
    if (constants != nullptr)
        m_Constants = constants;
    m_Device = device;
    m_ActiveEye = 2;
    if (device != nullptr)
        device->SetStereoActiveEye(3);
    m_Saved = 0;
}

uint8_t* StereoSupport::BlockOfEye(int32_t eye)
{
    return eye == 2 ? m_MonoBlock : m_StereoBlock;
}

// Must choose by the same test as BlockOfEye, or the interface would receive a write meant for the
// other block.
int32_t StereoSupport::BufferOfEye(int32_t eye)
{
    return eye == 2 ? kStereoMonoBuffer : kStereoGlobalsBuffer;
}

Matrix4x4f StereoSupport::ReadBlockMatrix(const uint8_t* block, size_t offset) const
{
    Matrix4x4f matrix;
    // The block is plain bytes, so the floats are copied out rather than read through a cast
    // pointer.
    std::memcpy(matrix.GetPtr(), block + offset, sizeof(float) * 16);
    return matrix;
}

// Each matrix entry has two places of 64 bytes (16 floats), one per stored eye: eye 1 writes at
// baseOffset + 64, eye 0 at baseOffset, and eye 2 at baseOffset in the mono block. The local copy
// must match what the interface gets, since UpdateViewProjection reads it back and
// RestoreConstants uploads from it.
void StereoSupport::WriteBlockMatrix(int32_t eye, size_t baseOffset, const Matrix4x4f& matrix)
{
    const size_t offset = baseOffset + 64 * static_cast<size_t>(StoredEye(eye));
    std::memcpy(BlockOfEye(eye) + offset, matrix.GetPtr(), sizeof(float) * 16);
    m_Constants->WriteMatrix(BufferOfEye(eye), offset, matrix);
}

// Uses the device's flip as it is at the time of the call. Without a device the projection is
// returned unconverted.
Matrix4x4f StereoSupport::ToGpuProjection(const Matrix4x4f& projection) const
{
    Matrix4x4f converted = projection;
    if (m_Device != nullptr)
        m_Device->GetGPUProjectionMatrix(converted, GetGpuCapabilities().usesOpenGLClipSpace,
            m_Device->GetInvertProjectionMatrix());
    return converted;
}

// Setting a matrix for eye 2 replaces eye 0's stored one, as both use the same entry.
void StereoSupport::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    if (!IsValidEye(eye))
    {
        ReportError("Invalid param to SetStereoMatrix()");
        return;
    }
    EyeMatrices& matrices = m_Eyes[StoredEye(eye)];
    switch (kind)
    {
        case kStereoMatrixProjection:
            matrices.projection = matrix;
            // The view-projection is not refreshed here, so set the projection before the view, or
            // call UpdateViewProjection afterwards.
            matrices.gpuProjection = ToGpuProjection(matrix);
            break;
        case kStereoMatrixView:
            matrices.view = matrix;
            matrices.viewProjection = matrices.gpuProjection * matrices.view;
            break;
        case kStereoMatrixWorldToCamera:
            matrices.worldToCamera = matrix;
            break;
        case kStereoMatrixCameraToWorld:
            matrices.cameraToWorld = matrix;
            break;
        case kStereoMatrixCameraProjection:
            matrices.cameraProjection = matrix;
            break;
        case kStereoMatrixCameraInverseProjection:
            matrices.cameraInverseProjection = matrix;
            break;
        default:
            // The view-projection kind ends here too: it is derived, so it can be read through
            // GetStereoMatrix but not set.
            ReportError("Trying to set an unsupported stereo matrix.");
            break;
    }
}

void StereoSupport::UpdateStereoBlock(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    // Silent, because SetStereoMatrix, which GfxDevice calls just before, has already reported the
    // bad eye.
    if (!IsValidEye(eye))
        return;
    switch (kind)
    {
        case kStereoMatrixProjection:
            WriteBlockMatrix(eye, kStereoBlockProjectionOffset, ToGpuProjection(matrix));
            break;
        case kStereoMatrixView:
        {
            WriteBlockMatrix(eye, kStereoBlockViewOffset, matrix);
            Matrix4x4f inverse;
            matrix.InvertAffine(inverse);
            WriteBlockMatrix(eye, kStereoBlockInverseViewOffset, inverse);
            // Has to come after the view is written, because the product is made from the view
            // read back from the block.
            UpdateViewProjection(eye);
            break;
        }
        case kStereoMatrixWorldToCamera:
            WriteBlockMatrix(eye, kStereoBlockWorldToCameraOffset, matrix);
            break;
        case kStereoMatrixCameraProjection:
            WriteBlockMatrix(eye, kStereoBlockCameraProjectionOffset, matrix);
            break;
        case kStereoMatrixCameraInverseProjection:
            WriteBlockMatrix(eye, kStereoBlockCameraInverseProjectionOffset, matrix);
            break;
        case kStereoMatrixCameraToWorld:
        {
            WriteBlockMatrix(eye, kStereoBlockCameraToWorldOffset, matrix);
            // The translation column of camera-to-world is the camera's position. It is stored as
            // four floats, hence the 16-byte step per eye where matrices use 64.
            const float position[4] = {matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3), 1.0f};
            const size_t offset = kStereoBlockCameraPositionOffset + 16 * static_cast<size_t>(StoredEye(eye));
            std::memcpy(BlockOfEye(eye) + offset, position, sizeof(position));
            m_Constants->WriteVector(BufferOfEye(eye), offset, position);
            break;
        }
        default:
            ReportError("Invalid param to SetStereoMatrix()");
            break;
    }
}

// On failure it reports, returns false and leaves outMatrix untouched. Eye 2 reads eye 0's
// matrices.
bool StereoSupport::GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& outMatrix) const
{
    if (!IsValidEye(eye))
    {
        ReportError("Trying to get an unsupported stereo matrix.");
        return false;
    }
    const EyeMatrices& matrices = m_Eyes[StoredEye(eye)];
    switch (kind)
    {
        case kStereoMatrixProjection: outMatrix = matrices.projection; return true;
        case kStereoMatrixView: outMatrix = matrices.view; return true;
        case kStereoMatrixViewProjection: outMatrix = matrices.viewProjection; return true;
        case kStereoMatrixWorldToCamera: outMatrix = matrices.worldToCamera; return true;
        case kStereoMatrixCameraToWorld: outMatrix = matrices.cameraToWorld; return true;
        case kStereoMatrixCameraProjection: outMatrix = matrices.cameraProjection; return true;
        case kStereoMatrixCameraInverseProjection: outMatrix = matrices.cameraInverseProjection; return true;
        default:
            ReportError("Trying to get an unsupported stereo matrix.");
            return false;
    }
}

void StereoSupport::UpdateViewProjection(int32_t eye)
{
    if (!IsValidEye(eye))
        return;
    EyeMatrices& matrices = m_Eyes[StoredEye(eye)];
    matrices.viewProjection = matrices.gpuProjection * matrices.view;
    const uint8_t* block = BlockOfEye(eye);
    const size_t eyeOffset = 64 * static_cast<size_t>(StoredEye(eye));
    // The block's product is made from the block's own matrices rather than copied from above: for
    // eye 2 the stored entry may hold eye 0's values, while the mono block holds only mono ones.
    const Matrix4x4f blockProjection = ReadBlockMatrix(block, kStereoBlockProjectionOffset + eyeOffset);
    const Matrix4x4f blockView = ReadBlockMatrix(block, kStereoBlockViewOffset + eyeOffset);
    WriteBlockMatrix(eye, kStereoBlockViewProjectionOffset, blockProjection * blockView);
}

void StereoSupport::SetEyeViewport(int32_t eye, const Rectf& rect, bool later)
{
    if (!IsValidEye(eye))
        return;
    // Viewports have a separate entry for eye 2, unlike the matrices and scissors. The rectangle
    // is remembered even when it is not applied now.
    m_EyeViewports[eye] = rect;
    if (!later && m_Device != nullptr && m_Device->GetStereoRenderingMode() == 1 && eye == m_Device->GetActiveEye())
        m_Constants->SetViewport(rect);
}

void StereoSupport::SetEyeScissors(const Rectf& leftRect, const Rectf& rightRect)
{
    m_Constants->SetupScissor(leftRect, rightRect);
    m_EyeScissors[0] = leftRect;
    m_EyeScissors[1] = rightRect;
    // Both rectangles were handed over above; this picks the one to apply now, and any active eye
    // but 1 gets the left.
    const int32_t activeEye = m_Device != nullptr ? m_Device->GetActiveEye() : m_ActiveEye;
    m_Constants->SetScissor(m_EyeScissors[StoredEye(activeEye)]);
}

const Rectf& StereoSupport::GetEyeViewport(int32_t eye) const
{
    return m_EyeViewports[IsValidEye(eye) ? eye : 2];
}

const Rectf& StereoSupport::GetEyeScissor(int32_t eye) const
{
    return m_EyeScissors[StoredEye(eye)];
}

void StereoSupport::SaveConstants()
{
    // Covers the stereo block only, not the mono block or the per-eye matrices. There is one saved
    // copy, so a second save replaces the first.
    std::memcpy(m_SavedBlock, m_StereoBlock, sizeof(m_StereoBlock));
    m_Saved = 1;
}

void StereoSupport::RestoreConstants()
{
    std::memcpy(m_StereoBlock, m_SavedBlock, sizeof(m_StereoBlock));
    // The interface must be sent the whole block again, as it still has the values written since
    // the save. GetStereoMatrix keeps returning the newer matrices, which are not rolled back.
    m_Constants->UploadBlock(kStereoGlobalsBuffer, m_StereoBlock);
    m_Saved = 0;
}
