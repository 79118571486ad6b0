/*
 * Checks the helpers that load, save, restore and stack the device's world, view and projection
 * matrices, and the viewport rounding. A tracing device installed as the current one logs the name
 * of each matrix setter before forwarding the call, so tests can compare both the final matrices
 * and the order of the calls. That order matters because setting the view resets the world matrix.
 * The push and pop tests also use matrix stacks that outlive a single test, so those needing a
 * known depth reset them first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Transforms/MatrixStack.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"

namespace
{
// A tracing device that remembers the order of its matrix setters.
class MatrixOrderDevice : public TracingGfxDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        order.push_back("world");
        TracingGfxDevice::SetWorldMatrix(matrix);
    }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        order.push_back("view");
        TracingGfxDevice::SetViewMatrix(matrix);
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        order.push_back("projection");
        TracingGfxDevice::SetProjectionMatrix(matrix);
    }
    std::vector<std::string> order;
};

class DeviceMatricesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Kept so that TearDown can put it back; m_Device is a member of the fixture and is
        // destroyed with it, so it must not stay installed.
        m_PreviousDevice = GetMainGfxDevice();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override { SetGfxDevice(m_PreviousDevice); }

    // Elements 12 to 14 hold the translation. The tests use different translations as labels, so a
    // matrix that ends up in the wrong slot fails the comparison.
    static Matrix4x4f Translation(float x, float y, float z)
    {
        Matrix4x4f matrix = Matrix4x4f::identity;
        matrix.m_Data[12] = x;
        matrix.m_Data[13] = y;
        matrix.m_Data[14] = z;
        return matrix;
    }

    MatrixOrderDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
};

TEST_F(DeviceMatricesTest, ViewportRoundsHalvesUpAndTruncatesTheFarEdges)
{
    struct ViewportCase
    {
        float x, y, width, height;
        RectInt expected;
    };
    // The origin goes to the nearest integer with halves upwards: 0.5 gives 1, -0.6 gives -1 and
    // 2.4 gives 2. NaN becomes 0, and huge or infinite values stop at 16777216 in either
    // direction, which is 2 to the 24th, the limit up to which a float holds every integer.
    const ViewportCase cases[] = {
        {0.5f, 0.5f, 10.2f, 10.2f, {1, 1, 10, 10}},
        {-0.6f, 0.0f, 10.0f, 4.0f, {-1, 0, 10, 4}},
        {2.4f, 3.0f, 0.0f, 0.0f, {2, 3, 0, 0}},
        // A script's NaN and huge values stay within what the rounding can represent.
        {std::nanf(""), 1e30f, 1e30f, -1e30f, {0, 16777216, 16777216, -16777216}},
        {-3e9f, 0.0f, std::numeric_limits<float>::infinity(), 1.0f, {-16777216, 0, 16777216, 1}},
    };
    for (const ViewportCase& c : cases)
    {
        GL::Viewport(c.x, c.y, c.width, c.height);
        const RectInt viewport = m_Device.GetViewport();
        EXPECT_EQ(viewport, c.expected) << c.x << ", " << c.y << ", " << c.width << ", " << c.height << " gave "
                                        << viewport.x << ", " << viewport.y << ", " << viewport.width << ", " << viewport.height;
    }
}

TEST_F(DeviceMatricesTest, OrthoLoadersSetTheProjectionAndTheViewOnlyWhenAsked)
{
    const Matrix4x4f view = Translation(1, 2, 3);
    m_Device.SetViewMatrix(view);
    LoadOrthoForRect(10, 20, 100, 50, m_Device, false);
    Matrix4x4f expected;
    // The loader takes x, y, width and height while SetOrtho takes edges: 10 + 100 gives the right
    // edge 110 and 20 + 50 the top edge 70. The depth range is -1 to 100.
    expected.SetOrtho(10, 110, 20, 70, -1, 100);
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), expected, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), view, 0.0f)) << "the view is left alone without the flag";
    LoadOrthoForRect(10, 20, 100, 50, m_Device, true);
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), Matrix4x4f::identity, 0.0f));

    m_Device.SetViewMatrix(view);
    // Unlike LoadOrthoForRect, this loader has no flag for the view and always sets it to
    // identity.
    LoadFullScreenOrtho(m_Device, -1, 100);
    expected.SetOrtho(0, 1, 0, 1, -1, 100);
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), expected, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), Matrix4x4f::identity, 0.0f));
}

TEST_F(DeviceMatricesTest, PixelOrthoCoversTheScreenInPixels)
{
    // Stands in for the player's screen, with unequal sides so that swapped width and height would
    // show.
    struct PixelOrthoScreen final : FrameScreenServices
    {
        int32_t GetScreenWidth() const override { return 320; }
        int32_t GetScreenHeight() const override { return 200; }
    } screen;
    SetFrameScreenServices(&screen);
    m_Device.SetViewMatrix(Translation(1, 1, 1));
    LoadPixelOrthoForDisplay(0);
    // The services object is a local, so it is removed as soon as the call under test is done.
    SetFrameScreenServices(nullptr);
    EXPECT_EQ(m_Device.GetViewport(), (RectInt{0, 0, 320, 200}));
    Matrix4x4f expected;
    expected.SetOrtho(0, 320, 0, 200, -1, 100);
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), expected, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), Matrix4x4f::identity, 0.0f));
}

TEST_F(DeviceMatricesTest, RestoreSetsProjectionThenViewThenWorld)
{
    const Matrix4x4f world = Translation(4, 0, 0), view = Translation(0, 5, 0);
    Matrix4x4f projection;
    projection.SetOrtho(-2, 2, -3, 3, 0.5f, 50);
    // Setting the view resets the world matrix, so the world goes last here as in the restore.
    m_Device.SetViewMatrix(view);
    m_Device.SetProjectionMatrix(projection);
    m_Device.SetWorldMatrix(world);
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, m_Device);

    // Overlay drawing that sets the view last.
    LoadFullScreenOrtho(m_Device, -1, 100);
    // All three matrices now differ from the saved ones, so the restore can't pass by leaving one
    // alone.
    m_Device.SetWorldMatrix(Translation(9, 9, 9));
    m_Device.SetViewMatrix(Translation(7, 7, 7));
    m_Device.order.clear();
    RestoreDeviceMatrices(saved);
    // With the world before the view, the view setter would reset it and the translation by 4
    // would be lost.
    EXPECT_EQ(m_Device.order, (std::vector<std::string>{"projection", "view", "world"}));
    EXPECT_TRUE(CompareApproximately(m_Device.GetWorldMatrix(), world, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), view, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), projection, 0.0f));
}
} // namespace

TEST_F(DeviceMatricesTest, PushAndPopMatrixSaveAndGiveBackTheDevicesThreeMatrices)
{
    const Matrix4x4f world = Translation(1, 0, 0), view = Translation(0, 2, 0), projection = Translation(0, 0, 3);
    m_Device.SetViewMatrix(view);
    m_Device.SetProjectionMatrix(projection);
    // The world goes last here too, or setting the view would wipe it before the push saves it.
    m_Device.SetWorldMatrix(world);
    GL::PushMatrix();
    m_Device.SetWorldMatrix(Translation(9, 9, 9));
    m_Device.SetViewMatrix(Translation(8, 8, 8));
    m_Device.SetProjectionMatrix(Translation(7, 7, 7));
    // Drops the names logged by the set-up calls, so that the list holds only what the pop does.
    m_Device.order.clear();
    GL::PopMatrix();
    EXPECT_EQ(m_Device.order, (std::vector<std::string>{"projection", "view", "world"}));
    EXPECT_TRUE(CompareApproximately(m_Device.GetWorldMatrix(), world, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), view, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), projection, 0.0f));
}

TEST_F(DeviceMatricesTest, PopMatrixOnFreshStacksReportsEachAndStillGivesBackTheTops)
{
    // The stacks are shared between tests, so each is brought back to its single initial entry,
    // which a pop can't remove.
    for (MatrixStack* stack : {&GetViewMatrixStack(), &GetWorldMatrixStack(), &GetProjectionMatrixStack()})
        stack->Reset();
    // A world other than identity proves that the failed pop still writes the top entry to the
    // device.
    m_Device.SetWorldMatrix(Translation(1, 1, 1));
    LogCapture capture;
    GL::PopMatrix();
    // One message from each of the three stacks: an empty one doesn't keep the others from being
    // popped.
    EXPECT_EQ(capture.Messages(),
        (std::vector<std::string>{"Matrix stack empty", "Matrix stack empty", "Matrix stack empty"}));
    EXPECT_TRUE(CompareApproximately(m_Device.GetWorldMatrix(), Matrix4x4f::identity, 0.0f))
        << "the identity each stack starts with";
}

TEST_F(DeviceMatricesTest, TheGLLoadersSetTheirProjectionAndAnIdentityView)
{
    const Matrix4x4f view = Translation(1, 2, 3);
    Matrix4x4f expected;

    m_Device.SetViewMatrix(view);
    GL::LoadOrtho();
    expected.SetOrtho(0, 1, 0, 1, -1, 100);
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), expected, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), Matrix4x4f::identity, 0.0f));

    m_Device.SetViewMatrix(view);
    // The arguments are edges in the order left, right, bottom, top, and not an origin with a size
    // as in LoadOrthoForRect.
    GL::LoadPixelMatrixArgs(10, 330, 20, 260);
    expected.SetOrtho(10, 330, 20, 260, -1, 100);
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), expected, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), Matrix4x4f::identity, 0.0f));

    // The identity load touches only the view.
    const Matrix4x4f projection = Translation(0, 0, 7);
    m_Device.SetProjectionMatrix(projection);
    m_Device.SetViewMatrix(view);
    GL::LoadIdentity();
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), Matrix4x4f::identity, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), projection, 0.0f));

    m_Device.order.clear();
    m_Device.SetViewMatrix(view);
    // Of the loaders in this test, this is the one that leaves the view as it was, so a caller who
    // needs an identity view must load it separately.
    GL::LoadProjectionMatrix(Translation(0, 0, 9));
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), Translation(0, 0, 9), 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), view, 0.0f)) << "the view stays";
}

TEST_F(DeviceMatricesTest, TheSixteenthPushMatrixReportsFullDepthOnEachStackAndKeepsThem)
{
    for (MatrixStack* stack : {&GetViewMatrixStack(), &GetWorldMatrixStack(), &GetProjectionMatrixStack()})
        stack->Reset();
    // Fifteen pushes fit above the initial entry.
    {
        // The block ends this capture before the second one starts, so each sees only its own
        // messages.
        LogCapture capture;
        for (int push = 0; push < 15; ++push)
        {
            // Each push saves a world with its own number, 0 to 14, so a later pop shows which
            // push it came from.
            m_Device.SetWorldMatrix(Translation(float(push), 0, 0));
            GL::PushMatrix();
        }
        EXPECT_TRUE(capture.Messages().empty());
    }
    // 99 marks the push that must be refused; if it were stored, the pop below would give back 99
    // instead of 14.
    m_Device.SetWorldMatrix(Translation(99, 0, 0));
    LogCapture capture;
    GL::PushMatrix();
    EXPECT_EQ(capture.Messages(), (std::vector<std::string> {"Matrix stack full depth reached",
                                      "Matrix stack full depth reached", "Matrix stack full depth reached"}));
    EXPECT_EQ(GetWorldMatrixStack().GetDepth(), MatrixStack::kMaxDepth);
    // The refused push kept nothing: the first pop gives back the fifteenth push.
    GL::PopMatrix();
    EXPECT_TRUE(CompareApproximately(m_Device.GetWorldMatrix(), Translation(14, 0, 0), 0.0f));
    // Fourteen pushed entries are still on each stack here, so the reset keeps them from reaching
    // the tests that follow.
    for (MatrixStack* stack : {&GetViewMatrixStack(), &GetWorldMatrixStack(), &GetProjectionMatrixStack()})
        stack->Reset();
}

TEST_F(DeviceMatricesTest, LoadPixelMatrixOutsideCameraRenderingChangesNothing)
{
    const Matrix4x4f view = Translation(1, 2, 3), projection = Translation(4, 5, 6);
    m_Device.SetViewMatrix(view);
    m_Device.SetProjectionMatrix(projection);
    m_Device.order.clear();
    GL::LoadPixelMatrix();
    // An empty list is stronger than equal matrices: it shows that no setter was called, not even
    // with the value already there.
    EXPECT_TRUE(m_Device.order.empty());
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), view, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), projection, 0.0f));
}
