#pragma once
// The stereo state every graphics device embeds: per-eye matrices, viewports and scissors, and a
// CPU mirror of the stereo constant buffer that it hands to a stereo constant interface. Eye 0 is
// the left eye, 1 the right, 2 mono; wherever an eye picks per-eye storage, eye 2 uses eye 0's.
// It belongs to its device and is used on the thread that uses that device.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;
struct Vector4f;

/// Byte layout of one 1088-byte stereo constant block; an eye-1 entry follows its eye-0 entry.
constexpr size_t kStereoConstantBlockSize = 1088;
constexpr size_t kStereoBlockProjectionOffset = 0;
constexpr size_t kStereoBlockViewOffset = 128;
constexpr size_t kStereoBlockInverseViewOffset = 256;
constexpr size_t kStereoBlockViewProjectionOffset = 384;
constexpr size_t kStereoBlockCameraProjectionOffset = 512;
constexpr size_t kStereoBlockCameraInverseProjectionOffset = 640;
constexpr size_t kStereoBlockWorldToCameraOffset = 768;
constexpr size_t kStereoBlockCameraToWorldOffset = 896;
constexpr size_t kStereoBlockCameraPositionOffset = 1024;

/// Which constant buffer a block goes to: 0 the mono block (eye 2), 1 "QueltStereoGlobals".
constexpr int32_t kStereoMonoBuffer = 0;
constexpr int32_t kStereoGlobalsBuffer = 1;

/// Per-eye matrix kinds: the built-in matrix index of the same meaning.
enum StereoMatrixKind : int32_t
{
    kStereoMatrixProjection = 0,
    kStereoMatrixView = 1,
    kStereoMatrixViewProjection = 3,
    kStereoMatrixWorldToCamera = 4,
    kStereoMatrixCameraToWorld = 5,
    kStereoMatrixCameraProjection = 16,
    kStereoMatrixCameraInverseProjection = 17,
};

/// Where the stereo state's uploads go. The rendering core installs its own; the default does
/// nothing. Operations in their fixed order; 4 and 8 are not called by the stereo state.
class StereoConstantInterface
{
public:
    virtual ~StereoConstantInterface() = default;
    virtual void SetViewport(const Rectf& rect) = 0;
    virtual void SetupScissor(const Rectf& leftRect, const Rectf& rightRect) = 0;
    virtual void SetScissor(const Rectf& rect) = 0;
    virtual void SetActiveEye(int32_t eye, bool flag) = 0;
    virtual void Reserved4() = 0;
    virtual void UploadBlock(int32_t bufferIndex, const uint8_t* data) = 0;
    virtual void WriteMatrix(int32_t bufferIndex, size_t byteOffset, const Matrix4x4f& matrix) = 0;
    virtual void WriteVector(int32_t bufferIndex, size_t byteOffset, const float values[4]) = 0;
    virtual void Reserved8() = 0;
};

/// The interface that does nothing, installed by every device until the rendering core passes one.
StereoConstantInterface& GetNullStereoConstantInterface();

class StereoSupport
{
public:
    StereoSupport();

    /// Installs `constants` when given, records the device, sets the active eye to 2, calls the
    /// device's SetStereoActiveEye with 3 and clears the saved flag.
    void Initialize(GfxDevice* device, StereoConstantInterface* constants);

    /// The per-eye part of setting a matrix; an unsupported kind (2, 3, 6-15, above 17) logs
    /// "Trying to set an unsupported stereo matrix." and changes nothing.
    void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix);
    /// The constant-block part of setting a matrix, on the eye's block; an unsupported kind logs
    /// "Invalid param to SetStereoMatrix()".
    void UpdateStereoBlock(int32_t eye, int32_t kind, const Matrix4x4f& matrix);
    /// Writes the eye's matrix of `kind` to `outMatrix`; an unsupported kind logs "Trying to get
    /// an unsupported stereo matrix." and leaves `outMatrix` unchanged (false).
    bool GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& outMatrix) const;
    /// Recomputes the eye's view-projection and the block's, and writes the block's.
    void UpdateViewProjection(int32_t eye);

    /// Stores the eye's viewport; passes it on at once when `later` is clear, the device renders
    /// single-pass stereo and the eye is the active one.
    void SetEyeViewport(int32_t eye, const Rectf& rect, bool later);
    /// Forwards both scissors to the interface, stores them and applies the active eye's.
    void SetEyeScissors(const Rectf& leftRect, const Rectf& rightRect);
    const Rectf& GetEyeViewport(int32_t eye) const;
    const Rectf& GetEyeScissor(int32_t eye) const;

    /// Copies the stereo block into the saved copy and sets the saved flag.
    void SaveConstants();
    /// Copies the saved copy back, uploads it whole and clears the saved flag.
    void RestoreConstants();
    bool AreConstantsSaved() const { return m_Saved != 0; }

    /// The raw blocks: the mono one (eye 2) and the stereo one (eyes 0 and 1).
    const uint8_t* GetMonoBlock() const { return m_MonoBlock; }
    const uint8_t* GetStereoBlock() const { return m_StereoBlock; }
    const uint8_t* GetSavedBlock() const { return m_SavedBlock; }
    int32_t GetActiveEye() const { return m_ActiveEye; }

private:
    struct EyeMatrices
    {
        Matrix4x4f projection;
        Matrix4x4f gpuProjection;
        Matrix4x4f view;
        Matrix4x4f viewProjection;
        Matrix4x4f cameraProjection;
        Matrix4x4f cameraInverseProjection;
        Matrix4x4f worldToCamera;
        Matrix4x4f cameraToWorld;
    };

    uint8_t* BlockOfEye(int32_t eye);
    static int32_t BufferOfEye(int32_t eye);
    Matrix4x4f ReadBlockMatrix(const uint8_t* block, size_t offset) const;
    void WriteBlockMatrix(int32_t eye, size_t baseOffset, const Matrix4x4f& matrix);
    Matrix4x4f ToGpuProjection(const Matrix4x4f& projection) const;

    alignas(16) uint8_t m_MonoBlock[kStereoConstantBlockSize];
    alignas(16) uint8_t m_StereoBlock[kStereoConstantBlockSize];
    alignas(16) uint8_t m_SavedBlock[kStereoConstantBlockSize];
    int32_t m_Saved;
    Rectf m_EyeViewports[3];
    Rectf m_EyeScissors[2];
    EyeMatrices m_Eyes[2];
    int32_t m_ActiveEye;
    StereoConstantInterface* m_Constants;
    GfxDevice* m_Device;
};
