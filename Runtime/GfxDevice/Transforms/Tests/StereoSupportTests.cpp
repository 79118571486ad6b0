/*
 * Exercises StereoSupport through the device that embeds it, with a recording constant interface
 * installed in place of the default. Setting a matrix updates the per-eye matrices, the CPU copy
 * of the constant block and the interface, so the tests read back all three: through
 * GetStereoMatrix, through the raw block bytes and through the recorded writes. The fixture fixes
 * the projection conventions and installs the recorder before each test, and takes both away
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Transforms/StereoSupport.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// Records what the stereo state hands to its constant interface.
class RecordingStereoConstants : public StereoConstantInterface
{
public:
    // Keeps only where a matrix or vector was written; the values are checked in the CPU block
    // instead.
    struct Write
    {
        int32_t buffer;
        size_t offset;
    };

    void SetViewport(const Rectf& rect) override { viewports.push_back(rect); }
    void SetupScissor(const Rectf&, const Rectf&) override { ++scissorSetups; }
    void SetScissor(const Rectf& rect) override { scissors.push_back(rect); }
    void SetActiveEye(int32_t, bool) override {}
    void Reserved4() override {}
    void UploadBlock(int32_t buffer, const uint8_t* data) override
    {
        uploads.push_back(buffer);
        // The bytes are copied during the call, so a test can compare them later without relying
        // on the caller's pointer.
        std::memcpy(lastUpload, data, kStereoConstantBlockSize);
    }
    void WriteMatrix(int32_t buffer, size_t offset, const Matrix4x4f&) override { matrices.push_back({buffer, offset}); }
    // An array parameter is a pointer in C++, so this signature overrides the interface's "const
    // float values[4]".
    void WriteVector(int32_t buffer, size_t offset, const float*) override { vectors.push_back({buffer, offset}); }
    void Reserved8() override {}

    std::vector<Rectf> viewports;
    std::vector<Rectf> scissors;
    int scissorSetups = 0;
    std::vector<int32_t> uploads;
    std::vector<Write> matrices;
    std::vector<Write> vectors;
    uint8_t lastUpload[kStereoConstantBlockSize] = {};
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, y, z));
    return matrix;
}

Matrix4x4f ReadBlock(const uint8_t* block, size_t offset)
{
    Matrix4x4f matrix;
    // Copies the 16 floats of one matrix. The offset constants name the eye-0 entry, so callers
    // add 64 to reach eye 1.
    std::memcpy(matrix.GetPtr(), block + offset, 64);
    return matrix;
}

// Compares exactly, which suits matrices that are copied or built from small whole numbers. Float
// comparison also treats 0 and -0 as equal, which a byte comparison would not.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int index = 0; index < 16; ++index)
    {
        if (a[index] != b[index])
            return false;
    }
    return true;
}

class StereoSupportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGpuCapabilities();
        // Under these conventions the GPU projection equals the projection that was set; a test
        // that needs the two to differ changes them itself.
        GetGpuCapabilities().usesOpenGLClipSpace = true;
        GetGpuCapabilities().usesReversedZBuffer = false;
        // Initialize also resets the active eye and the saved flag, so each test starts with the
        // stereo state on eye 2 and nothing saved.
        m_Device.GetStereoSupport().Initialize(&m_Device, &m_Constants);
    }
    void TearDown() override
    {
        // m_Constants is declared after m_Device and so is destroyed first; going back to the null
        // interface keeps the device from holding a pointer to a dead recorder.
        m_Device.GetStereoSupport().Initialize(&m_Device, &GetNullStereoConstantInterface());
        GetGpuCapabilities() = m_SavedCaps;
    }

    StereoSupport& Stereo() { return m_Device.GetStereoSupport(); }

    GpuCapabilities m_SavedCaps;
    TracingGfxDevice m_Device;
    RecordingStereoConstants m_Constants;
};

// Setting a matrix has two parts, the per-eye matrices and the constant block, and each checks its
// input and logs for itself. A bad kind therefore gives two messages in that order, while a bad
// eye with a good kind gives only the block's. Kind 3 can be read but not set, because it is
// derived from projection and view.
TEST_F(StereoSupportTest, BadKindsAndEyesGiveTheirMessagesAndChangeNothing)
{
    struct Row
    {
        const char* what;
        int32_t eye;
        int32_t kind;
        bool set;
        std::vector<std::string> messages;
    };
    const Row rows[] = {
        {"set the derived view-projection", 0, 3, true,
            {"Trying to set an unsupported stereo matrix.", "Invalid param to SetStereoMatrix()"}},
        {"set kind 2", 1, 2, true, {"Trying to set an unsupported stereo matrix.", "Invalid param to SetStereoMatrix()"}},
        {"set kind 18", 0, 18, true,
            {"Trying to set an unsupported stereo matrix.", "Invalid param to SetStereoMatrix()"}},
        {"set for eye 3", 3, 0, true, {"Invalid param to SetStereoMatrix()"}},
        {"set for eye -1", -1, 1, true, {"Invalid param to SetStereoMatrix()"}},
        {"get kind 6", 0, 6, false, {"Trying to get an unsupported stereo matrix."}},
        {"get kind -1", 1, -1, false, {"Trying to get an unsupported stereo matrix."}},
        {"get for eye 7", 7, 0, false, {"Trying to get an unsupported stereo matrix."}},
    };
    for (const Row& row : rows)
    {
        uint8_t stereoBefore[kStereoConstantBlockSize];
        std::memcpy(stereoBefore, Stereo().GetStereoBlock(), sizeof(stereoBefore));
        m_Constants.matrices.clear();
        // A new capture for each case keeps the messages of one case out of the next comparison.
        LogCapture capture;
        // A recognisable matrix is put in first, so that a failed read which wrote anything, even
        // an identity, would show.
        Matrix4x4f out = Translation(9.0f, 9.0f, 9.0f);
        if (row.set)
            m_Device.SetStereoMatrix(row.eye, row.kind, Translation(1.0f, 2.0f, 3.0f));
        else
            m_Device.GetStereoMatrix(row.eye, row.kind, out);
        EXPECT_EQ(capture.Messages(), row.messages) << row.what;
        EXPECT_TRUE(m_Constants.matrices.empty()) << row.what;
        EXPECT_EQ(std::memcmp(stereoBefore, Stereo().GetStereoBlock(), sizeof(stereoBefore)), 0) << row.what;
        EXPECT_TRUE(SameMatrix(out, Translation(9.0f, 9.0f, 9.0f))) << row.what << ": the out matrix is left alone";
    }
}

TEST_F(StereoSupportTest, EveryReadableKindReadsBackWhatWasSet)
{
    // View-projection is left out because it cannot be set; it is read after the loops instead.
    const int32_t kinds[] = {kStereoMatrixProjection, kStereoMatrixView, kStereoMatrixWorldToCamera,
        kStereoMatrixCameraToWorld, kStereoMatrixCameraProjection, kStereoMatrixCameraInverseProjection};
    for (int32_t eye : {0, 1})
    {
        for (int32_t kind : kinds)
        {
            // Kind and eye are part of the value, so a matrix stored under the wrong kind or eye
            // reads back differently: kind 16 for eye 1 is the translation (16, 1, 1).
            const Matrix4x4f matrix = Translation(static_cast<float>(kind), static_cast<float>(eye), 1.0f);
            LogCapture capture;
            m_Device.SetStereoMatrix(eye, kind, matrix);
            Matrix4x4f out;
            m_Device.GetStereoMatrix(eye, kind, out);
            EXPECT_TRUE(SameMatrix(out, matrix)) << "eye " << eye << " kind " << kind;
            EXPECT_TRUE(capture.Messages().empty()) << "eye " << eye << " kind " << kind;
        }
    }
    // Uses what the loops left for eye 1: projection (0, 1, 1) times view (1, 1, 1) is the
    // translation (1, 2, 2).
    Matrix4x4f viewProjection;
    m_Device.GetStereoMatrix(1, kStereoMatrixViewProjection, viewProjection);
    EXPECT_TRUE(SameMatrix(viewProjection, Translation(0.0f, 1.0f, 1.0f) * Translation(1.0f, 1.0f, 1.0f)))
        << "projection x view of the eye";
}

// Eye 2 has no per-eye matrices of its own, so a view set for it is read back through eye 0. Its
// constants are separate, though: they go to the mono block and to buffer 0.
TEST_F(StereoSupportTest, TheMonoEyeSharesEyeZerosMatricesButWritesTheMonoBlock)
{
    const Matrix4x4f view = Translation(0.0f, 0.0f, -5.0f);
    m_Device.SetStereoMatrix(2, kStereoMatrixView, view);
    Matrix4x4f eyeZero;
    m_Device.GetStereoMatrix(0, kStereoMatrixView, eyeZero);
    EXPECT_TRUE(SameMatrix(eyeZero, view));
    EXPECT_TRUE(SameMatrix(ReadBlock(Stereo().GetMonoBlock(), kStereoBlockViewOffset), view));
    // Setting the view also fills in the inverse view, here the opposite translation.
    EXPECT_TRUE(SameMatrix(ReadBlock(Stereo().GetMonoBlock(), kStereoBlockInverseViewOffset), Translation(0, 0, 5)));
    // The block begins as zero bytes and no test step before this one writes to it, so any
    // non-zero byte would come from the mono write.
    const uint8_t zeros[kStereoConstantBlockSize] = {};
    EXPECT_EQ(std::memcmp(Stereo().GetStereoBlock(), zeros, sizeof(zeros)), 0) << "the stereo block is untouched";
    for (const RecordingStereoConstants::Write& write : m_Constants.matrices)
        EXPECT_EQ(write.buffer, kStereoMonoBuffer);
}

TEST_F(StereoSupportTest, TheRightEyesEntriesFollowTheLeftEyesAndTheCameraPositionIsWritten)
{
    const Matrix4x4f cameraToWorld = Translation(3.0f, 4.0f, 5.0f);
    m_Device.SetStereoMatrix(1, kStereoMatrixCameraToWorld, cameraToWorld);
    // The eye-1 matrix sits 64 bytes after its eye-0 entry, at 896 + 64 = 960.
    EXPECT_TRUE(SameMatrix(ReadBlock(Stereo().GetStereoBlock(), kStereoBlockCameraToWorldOffset + 64), cameraToWorld));
    float position[4];
    // Positions are four floats, so the step between eyes is 16 bytes and eye 1 is at 1024 + 16 =
    // 1040. The values come from the translation of the camera-to-world matrix, with w set to 1.
    std::memcpy(position, Stereo().GetStereoBlock() + kStereoBlockCameraPositionOffset + 16, sizeof(position));
    EXPECT_EQ(position[0], 3.0f);
    EXPECT_EQ(position[1], 4.0f);
    EXPECT_EQ(position[2], 5.0f);
    EXPECT_EQ(position[3], 1.0f);
    ASSERT_EQ(m_Constants.vectors.size(), 1u);
    EXPECT_EQ(m_Constants.vectors[0].buffer, kStereoGlobalsBuffer);
    EXPECT_EQ(m_Constants.vectors[0].offset, kStereoBlockCameraPositionOffset + 16);
}

TEST_F(StereoSupportTest, TheBlockProjectionIsTheGpuProjection)
{
    // Reversed depth makes the converted matrix differ from the requested one, so the block and
    // the getter can be told apart. It has to be set before the matrix, which is converted when it
    // is set.
    GetGpuCapabilities().usesReversedZBuffer = true;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.5f, 50.0f);
    m_Device.SetStereoMatrix(0, kStereoMatrixProjection, projection);
    Matrix4x4f expected = projection;
    m_Device.GetGPUProjectionMatrix(expected, true, false);
    EXPECT_TRUE(SameMatrix(ReadBlock(Stereo().GetStereoBlock(), kStereoBlockProjectionOffset), expected));
    Matrix4x4f asSet;
    m_Device.GetStereoMatrix(0, kStereoMatrixProjection, asSet);
    EXPECT_TRUE(SameMatrix(asSet, projection)) << "reads back as set, not converted";
}

TEST_F(StereoSupportTest, SaveSetRestoreBringsTheBlockBackAndUploadsIt)
{
    m_Device.SetStereoMatrix(0, kStereoMatrixView, Translation(1.0f, 0.0f, 0.0f));
    uint8_t before[kStereoConstantBlockSize];
    // Taken before the save, this copy is independent of the saved block that the restore reads.
    std::memcpy(before, Stereo().GetStereoBlock(), sizeof(before));
    m_Device.SaveStereoConstants();
    EXPECT_TRUE(Stereo().AreConstantsSaved());
    m_Device.SetStereoMatrix(0, kStereoMatrixView, Translation(0.0f, 7.0f, 0.0f));
    // Proves that the second view really changed the block, without which the comparison after the
    // restore would say nothing.
    EXPECT_NE(std::memcmp(before, Stereo().GetStereoBlock(), sizeof(before)), 0);
    m_Device.RestoreStereoConstants();
    EXPECT_FALSE(Stereo().AreConstantsSaved());
    EXPECT_EQ(std::memcmp(before, Stereo().GetStereoBlock(), sizeof(before)), 0);
    // Exactly one upload is expected, from the restore: setting matrices goes through WriteMatrix,
    // and saving sends nothing.
    ASSERT_EQ(m_Constants.uploads, std::vector<int32_t>{kStereoGlobalsBuffer});
    EXPECT_EQ(std::memcmp(before, m_Constants.lastUpload, sizeof(before)), 0);
}

TEST_F(StereoSupportTest, AnEyeViewportIsPassedOnOnlyForTheActiveEyeInSinglePassMode)
{
    const Rectf rect(0.0f, 0.0f, 0.5f, 1.0f);
    m_Device.SetStereoViewport(0, rect);
    EXPECT_TRUE(m_Constants.viewports.empty()) << "stereo mode 0";
    // The rectangle is stored even when it is not passed on, so it can still be read back per eye.
    EXPECT_EQ(GetStereoEyeRect(m_Device, 0).width, 0.5f);

    // From here the mode allows passing on, and the active eye decides: with eye 1 active, the
    // rectangle for eye 0 is held back and the one for eye 1 goes through.
    m_Device.SetStereoRenderingMode(1);
    m_Device.SetStereoActiveEye(1);
    m_Device.SetStereoViewport(0, rect);
    EXPECT_TRUE(m_Constants.viewports.empty()) << "eye 0 is not the active eye";
    m_Device.SetStereoViewport(1, Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    ASSERT_EQ(m_Constants.viewports.size(), 1u);
    EXPECT_EQ(m_Constants.viewports[0].x, 0.5f);
}

TEST_F(StereoSupportTest, EyeRectanglesAreStoredAndTheActiveEyesScissorApplied)
{
    // The eye is chosen before the rectangles because the scissor is applied during the call that
    // stores them. Both go to the interface in one setup call, but only eye 1's, with x 10, is
    // applied.
    m_Device.SetStereoActiveEye(1);
    m_Device.SetStereoEyeRects(Rectf(0, 0, 10, 10), Rectf(10, 0, 10, 10));
    EXPECT_EQ(m_Constants.scissorSetups, 1);
    ASSERT_EQ(m_Constants.scissors.size(), 1u);
    EXPECT_EQ(m_Constants.scissors[0].x, 10.0f);
    EXPECT_EQ(Stereo().GetEyeScissor(0).x, 0.0f);
}

TEST_F(StereoSupportTest, InitialisingSetsTheDevicesActiveEyeAndClearsTheSavedFlag)
{
    // Saving and choosing eye 0 move the state away from its initial values, so the checks below
    // can see Initialize put them back.
    m_Device.SaveStereoConstants();
    m_Device.SetStereoActiveEye(0);
    Stereo().Initialize(&m_Device, nullptr);
    EXPECT_FALSE(Stereo().AreConstantsSaved());
    // The device and its stereo state hold separate active-eye values, and initialising leaves
    // them different: 3 on the device and 2 in the stereo state.
    EXPECT_EQ(m_Device.GetActiveEye(), 3);
    EXPECT_EQ(Stereo().GetActiveEye(), 2);
    // A write that reaches the recorder shows that passing null left the earlier interface in
    // place.
    m_Device.SetStereoMatrix(0, kStereoMatrixWorldToCamera, Translation(1, 1, 1));
    EXPECT_FALSE(m_Constants.matrices.empty()) << "no interface given keeps the installed one";
}
} // namespace
