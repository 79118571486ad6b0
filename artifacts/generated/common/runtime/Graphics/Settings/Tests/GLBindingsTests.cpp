// The GL bindings through the functions their registrar binds, on the tracing device: the script's
// primitive codes and the last pass's channel mask reach the immediate mode, texture coordinates
// go to all units or one, the back-face flag reads back, the clear flags follow the two booleans,
// the GPU projection is converted on a copy, and state invalidation keeps the matrices.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Rendering/Shaders/SetPassState.h"

namespace
{
// Finds the function the GL registrar binds under "QueltEngine.GL::" plus the member name. The
// signature is the caller's word for it, so it has to match the bound function exactly. A missing
// name is reported here with EXPECT and comes back as null, which is why the tests assert the
// pointer before they call through it.
template<class Function>
Function* GLBinding(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterGLBindings, std::string("QueltEngine.GL::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

// A pure translation, since it starts from the identity. Multiplying two of these adds their
// offsets, which lets the matrix test write its expected products by hand.
Matrix4x4f GLTestTranslation(float x, float y, float z)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.SetPosition(Vector3f(x, y, z));
    return matrix;
}

// Stores the user back-face flag where every real device keeps it (the tracing device only traces).
class GLBackfaceStoringDevice : public InstalledTracingGfxDevice
{
public:
    void SetUserBackfaceMode(bool enable) override
    {
        // The base call keeps the trace entry; the store below it is what get_invertCulling can
        // read back. Without the store the flag would stay at its initial value whatever the
        // setters did.
        InstalledTracingGfxDevice::SetUserBackfaceMode(enable);
        m_Context.m_UserBackfaceMode = enable;
    }
};

// Gives each test a fresh device with an empty trace, and shields the state that outlives a test.
// The pass state and the GPU capabilities are reached through global accessors and changed in
// place by some tests, so they are saved before the body and put back after it.
class GLBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedPassState = GetSetPassState();
        m_SavedCaps = GetGpuCapabilities();
    }
    void TearDown() override
    {
        GetGpuCapabilities() = m_SavedCaps;
        GetSetPassState() = m_SavedPassState;
    }

    /// The traced calls of the named slot as "Name(arguments)", oldest first.
    std::vector<std::string> Calls(const std::string& name)
    {
        // Names are compared whole, so asking for "ImmediateTexCoord" does not also collect
        // "ImmediateTexCoordAll".
        std::vector<std::string> calls;
        for (const TracedGfxCall& call : m_Device.GetTrace().GetCalls())
            if (name == call.name)
                calls.push_back(name + "(" + call.arguments + ")");
        return calls;
    }

    GLBackfaceStoringDevice m_Device;
    SetPassState m_SavedPassState;
    GpuCapabilities m_SavedCaps;
};

TEST(GLBindings, TheRegistrarBindsTheFamilysNamesInTheirOrderEachOnce)
{
    // The order of this list is part of the check, so a new binding belongs at the place where the
    // registrar binds it, not simply at the end.
    const char* const members[] = {"BeginInternal", "End", "INTERNAL_CALL_Vertex", "Vertex3", "INTERNAL_CALL_Color",
        "INTERNAL_CALL_TexCoord", "TexCoord3", "TexCoord2", "INTERNAL_CALL_MultiTexCoord", "MultiTexCoord3", "MultiTexCoord2",
        "PushMatrix", "PopMatrix", "LoadIdentity", "LoadOrtho", "LoadPixelMatrix", "LoadPixelMatrixArgs",
        "INTERNAL_CALL_LoadProjectionMatrix", "INTERNAL_CALL_Viewport", "INTERNAL_CALL_MultMatrix", "INTERNAL_set_modelview",
        "INTERNAL_get_modelview", "INTERNAL_CALL_GetGPUProjectionMatrix", "InvalidateState", "Flush", "RenderTargetBarrier",
        "IssuePluginEvent", "IssuePluginEventInternal", "SetRevertBackfacing", "set_invertCulling", "get_invertCulling",
        "set_sRGBWrite", "get_sRGBWrite", "set_wireframe", "get_wireframe", "INTERNAL_CALL_Internal_Clear", "ClearWithSkybox"};
    std::vector<std::string> expected;
    for (const char* member : members)
        expected.push_back(std::string("QueltEngine.GL::") + member);
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterGLBindings, expected));
    // A second capture compares the plain sequence: a swapped, missing or additional name makes
    // the two vectors differ.
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterGLBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, expected) << "in the family's order";
}

TEST_F(GLBindingsTest, BeginRefusesCodesThatNameNoPrimitiveAndStartsNothing)
{
    auto* begin = GLBinding<void(int32_t)>("BeginInternal");
    ASSERT_NE(begin, nullptr);
    // The refusal is a managed exception, so a runtime has to exist for CatchManaged to receive
    // it.
    FakeScriptingRuntime runtime;
    // The accepted codes are 1, 2, 4, 5 and 7. These are the gaps between them, the neighbours on
    // both sides, a negative code and the largest int32_t.
    for (const int32_t mode : {0, 3, 6, 8, -1, 0x7FFFFFFF})
    {
        const std::optional<FakeManagedException> raised = CatchManaged([&] { begin(mode); });
        // Has to stop the test on failure, because the lines below dereference the optional.
        ASSERT_TRUE(raised.has_value()) << "mode " << mode;
        EXPECT_EQ(raised->nameSpace, "QueltEngine");
        EXPECT_EQ(raised->className, "QueltException");
        EXPECT_EQ(raised->message, "Invalid mode for GL.Begin");
    }
    // The trace is not cleared inside the loop, so this one check covers all the refused modes.
    EXPECT_TRUE(Calls("ImmediateBegin").empty());
}

TEST_F(GLBindingsTest, BeginMapsTheScriptCodesToDeviceKindsWithTheLastPassChannelMask)
{
    auto* begin = GLBinding<void(int32_t)>("BeginInternal");
    ASSERT_NE(begin, nullptr);
    struct GLModeCase
    {
        int32_t script;
        const char* began;
    };
    // Before any pass set-up the mask is 0.
    GetSetPassState() = SetPassState{};
    // The first traced argument is the device's primitive kind and the second the channel mask.
    // The codes are not in the device's order: script code 7 becomes kind 2, while script code 1
    // becomes kind 3.
    const GLModeCase cases[] = {
        {4, "ImmediateBegin(0, 0)"},
        {5, "ImmediateBegin(1, 0)"},
        {7, "ImmediateBegin(2, 0)"},
        {1, "ImmediateBegin(3, 0)"},
        {2, "ImmediateBegin(4, 0)"},
    };
    for (const GLModeCase& c : cases)
    {
        // Emptied for each case, so that the comparison with a one-element vector also proves that
        // a single begin was issued.
        m_Device.GetTrace().Clear();
        begin(c.script);
        EXPECT_EQ(Calls("ImmediateBegin"), std::vector<std::string>{c.began}) << "mode " << c.script;
    }

    // A failed pass set-up leaves -1, which the device then receives.
    GetSetPassState().channelMask = -1;
    m_Device.GetTrace().Clear();
    // Same code as the third case above, so kind 2 is expected again and only the mask differs.
    begin(7);
    EXPECT_EQ(Calls("ImmediateBegin"), std::vector<std::string>{"ImmediateBegin(2, -1)"});
}

TEST_F(GLBindingsTest, TexCoordsGoToEveryUnitOrToTheOneNamed)
{
    auto* texCoord2 = GLBinding<void(float, float)>("TexCoord2");
    auto* multiTexCoord2 = GLBinding<void(int32_t, float, float)>("MultiTexCoord2");
    auto* texCoord = GLBinding<void(const Vector3f*)>("INTERNAL_CALL_TexCoord");
    ASSERT_TRUE(texCoord2 && multiTexCoord2 && texCoord);
    texCoord2(0.5f, 0.25f);
    multiTexCoord2(1, 0.5f, 0.25f);
    const Vector3f v(1.0f, 2.0f, 3.0f);
    texCoord(&v);
    // The two-component form fills z with 0, and the vector form passes its three components on.
    // The indexed call made between them must not show up here.
    EXPECT_EQ(Calls("ImmediateTexCoordAll"),
        (std::vector<std::string>{"ImmediateTexCoordAll(0.5, 0.25, 0)", "ImmediateTexCoordAll(1, 2, 3)"}));
    // The leading 1 is the unit given to MultiTexCoord2; the all-units calls must leave no entry
    // under this name.
    EXPECT_EQ(Calls("ImmediateTexCoord"), std::vector<std::string>{"ImmediateTexCoord(1, 0.5, 0.25, 0)"});
}

TEST_F(GLBindingsTest, RevertBackfacingAndInvertCullingSetTheSameFlag)
{
    auto* revert = GLBinding<void(uint8_t)>("SetRevertBackfacing");
    auto* setInvert = GLBinding<void(uint8_t)>("set_invertCulling");
    auto* getInvert = GLBinding<bool()>("get_invertCulling");
    ASSERT_TRUE(revert && setInvert && getInvert);
    // A fresh device starts with the flag off, so the true read after the next call can come only
    // from SetRevertBackfacing.
    EXPECT_FALSE(getInvert());
    revert(1);
    EXPECT_TRUE(getInvert());
    // Clears through one setter what the other one set, which would fail if each kept a flag of
    // its own.
    setInvert(0);
    EXPECT_FALSE(getInvert());
    // Any non-zero byte is true.
    setInvert(2);
    EXPECT_TRUE(getInvert());
}

TEST_F(GLBindingsTest, ClearFlagsFollowTheTwoBooleansAndNothingStillClears)
{
    auto* clear = GLBinding<void(uint8_t, uint8_t, const ColorRGBAf*, float)>("INTERNAL_CALL_Internal_Clear");
    ASSERT_NE(clear, nullptr);
    struct GLClearCase
    {
        uint8_t depth, color;
        const char* flags;
    };
    // Colour contributes 1 and depth contributes 6, so both together give 7. With neither, the
    // device still receives a Clear, with flags 0.
    const GLClearCase cases[] = {
        {0, 1, "1"},
        {1, 0, "6"},
        {1, 1, "7"},
        {0, 0, "0"},
    };
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    for (const GLClearCase& c : cases)
    {
        m_Device.GetTrace().Clear();
        clear(c.depth, c.color, &color, 0.5f);
        const std::vector<std::string> clears = Calls("Clear");
        ASSERT_EQ(clears.size(), 1u) << "depth " << int(c.depth) << " colour " << int(c.color);
        // Cuts the traced text at its first comma, so "Clear(7, ..." is compared as "Clear(7" and
        // the remaining arguments stay out of the flag check.
        EXPECT_EQ(clears[0].substr(0, clears[0].find(',')), std::string("Clear(") + c.flags) << clears[0];
        EXPECT_NE(clears[0].find("{0.25 0.5 0.75 1}, 0.5"), std::string::npos) << "colour and depth: " << clears[0];
    }
}

TEST_F(GLBindingsTest, GPUProjectionIsConvertedOnACopyByTheDevicesConvention)
{
    auto* convert = GLBinding<void(const Matrix4x4f*, uint8_t, Matrix4x4f*)>("INTERNAL_CALL_GetGPUProjectionMatrix");
    ASSERT_NE(convert, nullptr);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    for (bool openGLClipSpace : {true, false})
    {
        for (uint8_t intoTexture : {uint8_t(0), uint8_t(1)})
        {
            // The binding takes the clip-space convention from the capabilities, so changing this
            // field switches it without another device; TearDown restores it.
            GetGpuCapabilities().usesOpenGLClipSpace = openGLClipSpace;
            const Matrix4x4f input = projection;
            Matrix4x4f expected = projection;
            // The flip is requested only for a texture target outside GL clip space. Of the four
            // combinations, just openGLClipSpace false with intoTexture 1 asks for it.
            m_Device.GetGPUProjectionMatrix(expected, openGLClipSpace, intoTexture != 0 && !openGLClipSpace);
            Matrix4x4f result;
            convert(&input, intoTexture, &result);
            EXPECT_TRUE(CompareApproximately(input, projection, 0.0f)) << "the input is left alone";
            EXPECT_TRUE(CompareApproximately(result, expected, 0.0f))
                << "GL clip space " << openGLClipSpace << ", into texture " << int(intoTexture);
            if (!openGLClipSpace && intoTexture != 0)
            {
                // The expected matrix comes from the device's own conversion, so this compares one
                // element with the source projection directly, as a check that does not depend on
                // that conversion.
                EXPECT_FLOAT_EQ(result.Get(1, 1), -projection.Get(1, 1)) << "a texture target flips y";
            }

            // The caller's input may be its output too.
            Matrix4x4f inPlace = projection;
            // With input and output aliased, the binding must have taken its copy before it writes
            // the result.
            convert(&inPlace, intoTexture, &inPlace);
            EXPECT_TRUE(CompareApproximately(inPlace, expected, 0.0f));
        }
    }
}

TEST_F(GLBindingsTest, MatrixCallsReplaceTheWorldSetTheViewAndInvalidationKeepsThem)
{
    auto* multMatrix = GLBinding<void(const Matrix4x4f*)>("INTERNAL_CALL_MultMatrix");
    auto* setModelview = GLBinding<void(const Matrix4x4f*)>("INTERNAL_set_modelview");
    auto* getModelview = GLBinding<void(Matrix4x4f*)>("INTERNAL_get_modelview");
    auto* invalidate = GLBinding<void()>("InvalidateState");
    ASSERT_TRUE(multMatrix && setModelview && getModelview && invalidate);

    // The view moves along z and the world along x, so each one's share in the combined matrix can
    // be told apart.
    const Matrix4x4f view = GLTestTranslation(0, 0, -5);
    setModelview(&view);
    const Matrix4x4f world = GLTestTranslation(1, 0, 0);
    multMatrix(&world);
    // Called twice on purpose: a multiplying version would end at x = 2, a replacing one stays at
    // x = 1.
    multMatrix(&world);
    EXPECT_TRUE(CompareApproximately(m_Device.GetWorldMatrix(), world, 0.0f)) << "replaced, not multiplied";
    Matrix4x4f modelview;
    getModelview(&modelview);
    // The view offset (0, 0, -5) and the world offset (1, 0, 0) combine to (1, 0, -5). The small
    // tolerance is for the product; matrices that are merely stored are compared exactly.
    EXPECT_TRUE(CompareApproximately(modelview, GLTestTranslation(1, 0, -5), 1e-6f));

    // A third distinct translation, so that a matrix restored into the wrong slot after the
    // invalidation would be noticed.
    const Matrix4x4f projection = GLTestTranslation(0, 0, 3);
    m_Device.SetProjectionMatrix(projection);
    m_Device.SetWorldMatrix(world);
    m_Device.GetTrace().Clear();
    invalidate();
    EXPECT_EQ(Calls("InvalidateState").size(), 1u);
    EXPECT_TRUE(CompareApproximately(m_Device.GetWorldMatrix(), world, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), view, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetProjectionMatrix(), projection, 0.0f));
}

TEST_F(GLBindingsTest, WithoutADeviceTheCallsDoNothingAndTheGettersAnswerDefaults)
{
    SetGfxDevice(nullptr);
    auto* begin = GLBinding<void(int32_t)>("BeginInternal");
    auto* getWireframe = GLBinding<bool()>("get_wireframe");
    auto* getModelview = GLBinding<void(Matrix4x4f*)>("INTERNAL_get_modelview");
    auto* clearWithSkybox = GLBinding<void(uint8_t, ScriptingObjectPtr)>("ClearWithSkybox");
    ASSERT_TRUE(begin && getWireframe && getModelview && clearWithSkybox);
    // Code 4 is a valid mode, so it is the absent device, not a refused code, that makes this call
    // do nothing.
    begin(4);
    clearWithSkybox(1, nullptr);
    EXPECT_FALSE(getWireframe());
    // Filled with something other than the identity, so the check below passes only if the getter
    // really writes its default.
    Matrix4x4f modelview = GLTestTranslation(1, 2, 3);
    getModelview(&modelview);
    EXPECT_TRUE(CompareApproximately(modelview, Matrix4x4f::identity, 0.0f));
    // The fixture's device goes back in before the test ends. Its trace was never cleared, so
    // being empty shows that none of the calls reached it.
    SetGfxDevice(&m_Device);
    EXPECT_TRUE(m_Device.GetTrace().GetCalls().empty());
}
} // namespace
