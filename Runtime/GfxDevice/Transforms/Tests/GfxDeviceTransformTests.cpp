/*
 * Drives a TracingGfxDevice through its transform calls and checks the state that comes out: the
 * device projection, the world and view matrices, the built-in shader values derived from them,
 * and the dirty flags and changed bits that announce a change. A requested projection goes through
 * GetGPUProjectionMatrix, whose result depends on the global capabilities, so tests whose numbers
 * depend on those set the conventions before they build a device. The requested matrix stays
 * readable beside the converted one. Where the path matters as well as the value, the tests look
 * up numbered calls in the device's trace.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// Sets the projection conventions for one test and puts them back after it.
class GfxDeviceTransformTest : public ::testing::Test
{
protected:
    // The capabilities are one global object that SetConventions writes to, so a copy is kept to
    // stop one test's conventions from reaching the next.
    void SetUp() override { m_Saved = GetGpuCapabilities(); }
    void TearDown() override
    {
        GetGpuCapabilities() = m_Saved;
        // One test registers a device that is local to its body; clearing the registration keeps
        // later tests from reaching that dead object.
        SetExecutingGfxDevice(nullptr);
    }

    static void SetConventions(bool openGLClipSpace, bool reversedZ)
    {
        GetGpuCapabilities().usesOpenGLClipSpace = openGLClipSpace;
        GetGpuCapabilities().usesReversedZBuffer = reversedZ;
    }

    static Matrix4x4f Perspective()
    {
        Matrix4x4f matrix;
        matrix.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
        return matrix;
    }

    static void ExpectRow(const Matrix4x4f& matrix, int row, const float (&expected)[4], const char* what)
    {
        // Rows are read through Get(row, column), so the expected values do not depend on how the
        // matrix is laid out in memory.
        for (int column = 0; column < 4; ++column)
            EXPECT_FLOAT_EQ(matrix.Get(row, column), expected[column]) << what << ", row " << row << " column " << column;
    }

    static void ExpectMatrixEq(const Matrix4x4f& actual, const Matrix4x4f& expected, const char* what)
    {
        for (int index = 0; index < 16; ++index)
            EXPECT_FLOAT_EQ(actual[index], expected[index]) << what << ", element " << index;
    }

private:
    GpuCapabilities m_Saved;
};

// Builds the expected rows from the source projection by hand and compares them with the converted
// matrix. Rows 0 and 3 must come through unchanged under each convention; row 1 depends on
// invert-Y and row 2 on the depth convention.
TEST_F(GfxDeviceTransformTest, GpuProjectionRowsFollowTheDepthConventionAndInvertY)
{
    struct Row
    {
        const char* what;
        bool openGLClipSpace;
        bool reversedZ;
        bool invertY;
    };
    const Row rows[] = {
        {"OpenGL clip space", true, false, false},
        {"OpenGL clip space, invert-Y asked", true, false, true},
        {"OpenGL clip space, reversed depth", true, true, false},
        {"0..1 depth", false, false, false},
        {"0..1 depth, invert-Y", false, false, true},
        {"0..1 reversed depth", false, true, false},
        {"0..1 reversed depth, invert-Y", false, true, true},
    };
    const Matrix4x4f source = Perspective();
    for (const Row& row : rows)
    {
        SetConventions(row.openGLClipSpace, row.reversedZ);
        TracingGfxDevice device;
        // The conversion works in place, so each case starts from a fresh copy and the source
        // stays available for the expected values.
        Matrix4x4f matrix = source;
        device.GetGPUProjectionMatrix(matrix, row.openGLClipSpace, row.invertY);

        float row0[4], row1[4], row2[4], row3[4];
        for (int column = 0; column < 4; ++column)
        {
            row0[column] = source.Get(0, column);
            // Invert-Y takes effect only outside OpenGL clip space: the second case asks for it
            // with OpenGL clip space and still expects row 1 unchanged.
            const bool flipY = !row.openGLClipSpace && row.invertY;
            row1[column] = flipY ? -source.Get(1, column) : source.Get(1, column);
            const float z = source.Get(2, column);
            const float w = source.Get(3, column);
            // OpenGL depth runs from -w to w, so reversing it is a sign change. The 0..1 range
            // needs a remap: (z + w) / 2 takes z = -w to 0 and z = w to w, while (w - z) / 2 takes
            // the same two points to w and 0.
            if (row.openGLClipSpace)
                row2[column] = row.reversedZ ? -z : z;
            else
                row2[column] = row.reversedZ ? (w - z) / 2.0f : (z + w) / 2.0f;
            row3[column] = w;
        }
        ExpectRow(matrix, 0, row0, row.what);
        ExpectRow(matrix, 1, row1, row.what);
        ExpectRow(matrix, 2, row2, row.what);
        ExpectRow(matrix, 3, row3, row.what);
    }
}

// Checks the depth remap on real points instead of matrix rows. With near 1 and far 100 and depth
// not reversed, the converted row 2 is about (0, 0, -1.0101, -1.0101): view depth -1 gives clip z
// 0, and view depth -100 gives clip z 100 over clip w 100, which is 1.
TEST_F(GfxDeviceTransformTest, ThePerspectiveDepthRangeLandsOnZeroToOneOrOneToZero)
{
    // Points on the near and far planes, at view depth -near and -far.
    struct Row
    {
        bool reversedZ;
        float nearDepth;
        float farDepth;
    };
    const Row rows[] = {{false, 0.0f, 1.0f}, {true, 1.0f, 0.0f}};
    for (const Row& row : rows)
    {
        SetConventions(false, row.reversedZ);
        TracingGfxDevice device;
        Matrix4x4f matrix;
        matrix.SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
        device.GetGPUProjectionMatrix(matrix, false, false);
        for (const float viewZ : {-1.0f, -100.0f})
        {
            // The point is (0, 0, viewZ, 1), so columns 0 and 1 add nothing and the product
            // shrinks to two terms.
            const float clipZ = matrix.Get(2, 2) * viewZ + matrix.Get(2, 3);
            const float clipW = matrix.Get(3, 2) * viewZ + matrix.Get(3, 3);
            EXPECT_NEAR(clipZ / clipW, viewZ == -1.0f ? row.nearDepth : row.farDepth, 1e-5f) << "reversed " << row.reversedZ;
        }
    }
}

TEST_F(GfxDeviceTransformTest, TheProjectionIsConvertedByTheExecutingDeviceAndKeptAsRequested)
{
    SetConventions(false, false);
    // The executing device decides the convention, as the real device behind a client does.
    class FlippingDevice : public TracingGfxDevice
    {
    public:
        // Returning the identity makes the origin of the result plain, since no ordinary
        // conversion of a perspective matrix would give it.
        void GetGPUProjectionMatrix(Matrix4x4f& matrix, bool, bool) override { matrix.SetIdentity(); }
    };
    FlippingDevice executing;
    TracingGfxDevice client;
    // The projection is set on the client, but the conversion has to go to the device registered
    // here; the client's own conversion would not give the identity.
    SetExecutingGfxDevice(&executing);
    const Matrix4x4f projection = Perspective();
    client.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    ExpectMatrixEq(client.GetDeviceProjectionMatrix(), identity, "device projection");
    ExpectMatrixEq(client.GetProjectionMatrix(), projection, "requested projection");
    EXPECT_NE(client.GetTransformChangedBits() & kTransformChangedProjection, 0u);
}

// Covers the flip as a state rather than an action: asking twice must equal asking once, and
// clearing it must bring the row and the sign back.
TEST_F(GfxDeviceTransformTest, InvertingTheProjectionFlipsRowOneOnceAndSetsTheProjectionSign)
{
    // With OpenGL clip space and depth not reversed the conversion leaves the projection as it is,
    // so the device matrix can be compared directly with the requested one.
    SetConventions(true, false);
    TracingGfxDevice device;
    const Matrix4x4f projection = Perspective();
    device.SetProjectionMatrix(projection);
    // An identity view makes the view-projection equal to the device projection, which the later
    // comparison with the flipped matrix relies on.
    device.SetViewMatrix(Matrix4x4f().SetIdentity());
    const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    // Setting the projection and view has already marked the state, so both records are cleared to
    // make the later checks answer for the flip alone.
    device.SetStateDirty(false);
    device.ClearTransformChangedBits();

    device.SetInvertProjectionMatrix(true);
    // The second call must change nothing; negating again would put element 5 back to its original
    // sign.
    device.SetInvertProjectionMatrix(true);
    const Matrix4x4f& flipped = device.GetDeviceProjectionMatrix();
    // Elements are stored column by column, so index 5 is row 1, column 1 and index 13 is row 1,
    // column 3. Index 0 lies in row 0 and must keep its sign.
    EXPECT_FLOAT_EQ(flipped[5], -projection[5]);
    EXPECT_FLOAT_EQ(flipped[13], -projection[13]);
    EXPECT_FLOAT_EQ(flipped[0], projection[0]);
    EXPECT_EQ(params.GetVectorParam(kShaderVecProjectionParams).x, -1.0f);
    EXPECT_TRUE(device.IsStateDirty());
    EXPECT_NE(device.GetTransformChangedBits() & kTransformChangedProjection, 0u);
    ExpectMatrixEq(params.GetMatrixParam(kShaderMatViewProj), flipped, "view-projection follows the flip");
    ExpectMatrixEq(device.GetProjectionMatrix(), projection, "the requested projection is untouched");

    device.SetInvertProjectionMatrix(false);
    EXPECT_FLOAT_EQ(device.GetDeviceProjectionMatrix()[5], projection[5]);
    EXPECT_EQ(params.GetVectorParam(kShaderVecProjectionParams).x, 1.0f);
}

TEST_F(GfxDeviceTransformTest, SettingTheViewResetsTheWorldAndDerivesTheViewBuiltIns)
{
    TracingGfxDevice device;
    Matrix4x4f world;
    world.SetTranslate(Vector3f(5.0f, 0.0f, 0.0f));
    // The world is set before the view so that there is something for SetViewMatrix to reset. Code
    // that needs both must therefore set the view first and the world after it.
    device.SetWorldMatrix(world);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    device.SetProjectionMatrix(Perspective());
    device.SetViewMatrix(view);

    Matrix4x4f identity;
    identity.SetIdentity();
    ExpectMatrixEq(device.GetWorldMatrix(), identity, "world after the view");
    ExpectMatrixEq(device.GetWorldViewMatrix(), view, "world-view after the view");
    const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    ExpectMatrixEq(params.GetMatrixParam(kShaderMatView), view, "built-in view");
    Matrix4x4f inverse;
    // The inverse of a pure translation is the opposite translation, so the expected matrix needs
    // no general inversion.
    inverse.SetTranslate(Vector3f(-1.0f, -2.0f, -3.0f));
    ExpectMatrixEq(params.GetMatrixParam(kShaderMatInvView), inverse, "built-in inverse view");
    ExpectMatrixEq(params.GetMatrixParam(kShaderMatViewProj), device.GetDeviceProjectionMatrix() * view,
        "built-in view-projection");
    EXPECT_TRUE(params.IsDirty());
    EXPECT_NE(device.GetTransformChangedBits() & kTransformChangedView, 0u);

    device.SetWorldMatrix(world);
    // View times world adds the two offsets here: (1, 2, 3) and (5, 0, 0) give (6, 2, 3).
    ExpectMatrixEq(device.GetWorldViewMatrix(), view * world, "world-view recomputed after a new world");
}

TEST_F(GfxDeviceTransformTest, TheTransformTypeSetsOddNegativeScaleFromBitTwo)
{
    struct Row
    {
        int32_t type;
        const char* expected;
    };
    // Only the bit of value 4 counts: 4 is binary 100 and 6 is 110, which have it, while 3 is 011
    // and 0 has no bits set.
    const Row rows[] = {{4, "true"}, {3, "false"}, {6, "true"}, {0, "false"}};
    for (const Row& row : rows)
    {
        TracingGfxDevice device;
        device.SetWorldMatrixAndType(Matrix4x4f().SetIdentity(), row.type);
        const TracedGfxCall* call = device.GetTrace().FindLastCall(48);
        // A missing call must end the test here, because the next line reads through the pointer.
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->arguments, row.expected) << "type " << row.type;
        EXPECT_TRUE(device.GetTrace().WasCalled(29)) << "through the device's own SetWorldMatrix";
    }
}

TEST_F(GfxDeviceTransformTest, InvalidatingTheStateDropsTheCullOverridesAndDirtiesIt)
{
    TracingGfxDevice device;
    GfxCallTrace& trace = device.GetTrace();
    // Calls recorded up to this point are dropped, so the lookup below can be satisfied only by
    // BeginPluginEvent.
    trace.Clear();
    device.BeginPluginEvent();
    EXPECT_TRUE(trace.WasCalled(2));
    EXPECT_EQ(device.GetForcedCullMode(), -1);
    EXPECT_FALSE(device.GetUserBackfaceMode());
    EXPECT_TRUE(device.IsStateDirty());
}

TEST_F(GfxDeviceTransformTest, SinglePassStereoIsStoredAndDirtiesTheStateAndTheBuiltIns)
{
    TracingGfxDevice device;
    for (const bool singlePass : {true, false})
    {
        SCOPED_TRACE(singlePass);
        // Both flags are cleared on each pass; otherwise the pass that turns the mode off would
        // succeed on what the first pass left behind.
        device.SetStateDirty(false);
        device.GetBuiltinParamValues().ClearDirty();
        device.SetSinglePassStereo(singlePass);
        EXPECT_EQ(device.GetSinglePassStereo(), singlePass ? 1 : 0);
        EXPECT_TRUE(device.IsStateDirty());
        EXPECT_TRUE(device.GetBuiltinParamValues().IsDirty());
    }
}

TEST_F(GfxDeviceTransformTest, ContextCopiesCarryTheTransformsAndBuiltInsToAnotherDevice)
{
    SetConventions(true, false);
    TracingGfxDevice source;
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0.0f, 4.0f, 0.0f));
    source.SetProjectionMatrix(Perspective());
    source.SetViewMatrix(view);
    source.SetInvertProjectionMatrix(true);
    source.SetStereoActiveEye(1);
    // The source is made clean before the copy, as the copy is expected to come out clean as well.
    source.SetStateDirty(false);

    TracingGfxDevice copy;
    // The copy runs in two halves, a save on the source and a restore on the receiver, and the
    // trace of each device shows its own half.
    copy.CopyContextDataFrom(source);
    EXPECT_TRUE(source.GetTrace().WasCalled(239)) << "through the source's SaveDeviceState";
    EXPECT_TRUE(copy.GetTrace().WasCalled(240)) << "through the copy's RestoreDeviceState";
    ExpectMatrixEq(copy.GetViewMatrix(), view, "view");
    ExpectMatrixEq(copy.GetDeviceProjectionMatrix(), source.GetDeviceProjectionMatrix(), "device projection");
    ExpectMatrixEq(copy.GetProjectionMatrix(), source.GetProjectionMatrix(), "requested projection");
    EXPECT_TRUE(copy.GetInvertProjectionMatrix());
    EXPECT_EQ(copy.GetActiveEye(), 1);
    EXPECT_FALSE(copy.IsStateDirty());

    // Uses the same two halves on one device: the context is filled before the view is
    // overwritten, so the restore has to bring the translation back over the identity.
    GfxDeviceTransformContext saved;
    copy.SaveDeviceState(saved);
    copy.SetViewMatrix(Matrix4x4f().SetIdentity());
    copy.RestoreDeviceState(saved);
    ExpectMatrixEq(copy.GetViewMatrix(), view, "view restored");
}
} // namespace
