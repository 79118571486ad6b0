// The GL device's per-draw program state on a real context: where the per-object matrices of a
// bound program go (plain uniforms, four-vector arrays, uniform-buffer slots), which of them a draw
// sends after which change, and the scissor's GL switches.
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/opengles/Programs/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"

namespace
{
// Identity except for element (0, 0), so the first float alone tells which matrix arrived.
// Scaled(2) is read back below as 2 at index 0 and 1 at index 5, the untouched (1, 1).
Matrix4x4f Scaled(float scale)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 0) = scale;
    return matrix;
}

// Tests fill m_Parameters by hand through Place, hand it over with Bind, then change a matrix and
// call BeforeDrawCall, which is where the uniforms are sent. m_Stages holds raw pointers to
// m_Program and m_Parameters, so all three live in the fixture together.
class GLProgramStateTest : public GLContextTest
{
protected:
    int32_t GetContextLevel() const override { return kGLContextLevelCore45; }
    bool InitializesWrapper() const override { return false; }

    void SetUp() override
    {
        GLContextTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function; without this
        // check the device would be created with no context behind it.
        if (HasFatalFailure())
            return;
        ParseGfxDeviceOptions();
        m_Device = CreateGfxDeviceGLES(17);
        ASSERT_NE(nullptr, m_Device);
        InstallDebugCallback(m_Device->GetApi());
        // The cache holds "Globals" (name 77) of 256 bytes, as program creation would leave it.
        m_Slot = State().m_ConstantBuffers.FindOrCreate(77, 256, nullptr);
        // Same name and size as the cache entry, so a matrix keyed to this block can find its
        // slot. The bind index 2 is what the record's m_BindPoint must show once the program is
        // bound.
        ConstantBuffer block;
        block.m_NameID = 77;
        block.m_Size = 256;
        block.m_BindIndex = 2;
        m_Parameters.m_ConstantBuffers.push_back(block);
        // Program and parameters of one stage go at the same index of the two arrays.
        m_Stages.programs[1] = &m_Program;
        m_Stages.parameters[1] = &m_Parameters;
    }
    // The order matters: the GL program goes through the device's wrapper, the error check needs
    // that wrapper too, and the base class ends the context only after the device is deleted.
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // 0 means there is nothing to delete: the test made no program, its link failed, or
            // ownership went elsewhere.
            if (m_GLProgram != 0)
            {
                // GL only marks a program for deletion while it is in use, so it is taken out of
                // use first.
                m_Device->GetApi().UseProgram(0, false);
                m_Device->GetApi().DeleteProgram(m_GLProgram);
            }
            EXPECT_EQ(GLenum(GL_NO_ERROR), m_Device->GetApi().glGetError());
            delete m_Device;
        }
        GLContextTest::TearDown();
    }

    /// A linked program with six matrix uniforms ("m4" four vectors), in use; the fixture deletes it.
    uint32_t MakeMatrixProgram()
    {
        GLApiWrapper& api = m_Device->GetApi();
        // Every uniform feeds gl_Position because a linker may drop unused ones, and their
        // location would then be -1. Reading m4[0] and m4[3] keeps the whole array in use.
        const char* vertex = "#version 330 core\nuniform mat4 m0; uniform mat4 m1; uniform mat4 m2; uniform mat4 m3;\n"
                             "uniform vec4 m4[4]; uniform mat4 m5;\n"
                             "void main() { gl_Position = m0[0] + m1[0] + m2[0] + m3[0] + m4[0] + m4[3] + m5[0]; }\n";
        const char* fragment = "#version 330 core\nout vec4 c; void main() { c = vec4(1.0); }\n";
        uint32_t vs = api.CreateShader(kGLVertexShader, vertex);
        uint32_t fs = api.CreateShader(kGLFragmentShader, fragment);
        m_GLProgram = api.CreateProgram(vs, 0, 0, 0, fs);
        api.LinkProgram(m_GLProgram);
        api.DeleteShader(vs);
        api.DeleteShader(fs);
        // A failed link returns 0, which the callers' ASSERT_NE catches before they look up any
        // location.
        if (!api.CheckProgram(m_GLProgram))
            return m_GLProgram = 0;
        api.UseProgram(m_GLProgram, false);
        return m_GLProgram;
    }
    // GetState gives a const reference; the cast lets SetUp add a buffer to the device's own
    // cache.
    DeviceStateGLES& State() { return const_cast<DeviceStateGLES&>(m_Device->GetState()); }
    // Place only edits m_Parameters, so a test places its matrices first and binds afterwards for
    // the device to take them in.
    void Bind() { m_Device->SetShadersThreadable(m_Stages, PreparedShaderValues {}); }
    // The key holds a block's size in the high 16 bits and its name ID in the low 16: (256 << 16)
    // | 77 is name 77 with 256 bytes. With a matching block, location is a byte offset into it;
    // with key 0 it is a plain uniform location.
    void Place(int32_t matrix, int32_t location, bool vectors = false, uint32_t key = 0)
    {
        BuiltinInstanceMatrixBinding& entry = m_Parameters.m_BuiltinMatrices[matrix];
        entry.m_Index = location;
        entry.m_RowCount = 4;
        entry.m_ColCount = 4;
        entry.m_IsVectorArray = vectors;
        entry.m_BufferKey = key;
    }

    GfxDeviceGLES* m_Device = nullptr;
    uint32_t m_GLProgram = 0;
    int32_t m_Slot = -1;
    // No GL program of its own: applying it binds nothing, which leaves the test's program in use.
    GpuProgramGLES m_Program;
    GpuProgramParameters m_Parameters;
    ShaderStagePrograms m_Stages;
};

TEST_F(GLProgramStateTest, AWorldMatrixInAUniformBlockOfItsNameAndSizeGoesThroughTheUniformBufferCache)
{
    const uint32_t program = MakeMatrixProgram();
    ASSERT_NE(0u, program);
    Place(kBuiltinMatrixWorld, 64, false, (256u << 16) | 77u);
    // No block of that size: a plain uniform at its location.
    Place(kBuiltinMatrixInverseWorld, m_Device->GetApi().glGetUniformLocation(program, "m1"), false, (128u << 16) | 77u);
    Bind();
    const BuiltinMatrixBindingGLES* bindings = State().m_ProgramState.m_BuiltinMatrixBindings;
    ASSERT_GE(m_Slot, 0);
    EXPECT_EQ(m_Slot, bindings[kBuiltinMatrixWorld].constantBufferSlot);
    EXPECT_EQ(-1, bindings[kBuiltinMatrixInverseWorld].constantBufferSlot);
    // The view matrix was never placed, so its entry must stay absent.
    EXPECT_EQ(0, bindings[kBuiltinMatrixView].present);
    EXPECT_EQ(2, State().m_ConstantBuffers.GetRecord(m_Slot).m_BindPoint);

    GLApiWrapper& api = m_Device->GetApi();
    // The counters start after Bind, so they hold only the calls made by the matrix change and the
    // draw.
    GLCallCounter<&GLApiWrapper::glUniformMatrix4fv> matrices(api);
    GLCallCounter<&GLApiWrapper::glBindBufferBase> binds(api);
    // One world change makes both placed matrices due: the world goes into the buffer, the inverse
    // world out as a uniform.
    m_Device->SetWorldMatrix(Scaled(2.0f));
    m_Device->BeforeDrawCall();
    const ConstantBufferGLES& record = State().m_ConstantBuffers.GetRecord(m_Slot);
    float written[16];
    // 64 is the location given to Place, here the byte offset of the world matrix in the block's
    // CPU copy.
    std::memcpy(written, record.m_Shadow + 64, sizeof(written));
    EXPECT_EQ(2.0f, written[0]);
    EXPECT_EQ(1.0f, written[5]);
    EXPECT_FALSE(record.m_Dirty); // uploaded before the draw
    EXPECT_EQ(1, binds.Count());  // and bound at its point
    // The inverse world has no block record, so it is a plain uniform at its location.
    EXPECT_EQ(1, matrices.Count());
}

TEST_F(GLProgramStateTest, EachMatrixIsSentAfterTheChangeItFollowsAndStaticDrawsSendNothing)
{
    GLApiWrapper& api = m_Device->GetApi();
    const uint32_t program = MakeMatrixProgram();
    ASSERT_NE(0u, program);
    // The position in this array is the matrix index given to Place, so names and indices must
    // line up: the projection, sent as vectors, has to land on m4, the vec4 array.
    const char* names[6] = {"m0", "m1", "m2", "m3", "m4", "m5"};
    for (int32_t i = 0; i < 6; ++i)
        Place(i, api.glGetUniformLocation(program, names[i]), i == kBuiltinMatrixProjection);
    api.UseProgram(program, false);
    Bind();

    GLCallCounter<&GLApiWrapper::glUniformMatrix4fv> matrices(api);
    GLCallCounter<&GLApiWrapper::glUniform4fv> vectors(api);
    struct Step
    {
        const char* name;
        // A lambda without captures converts to a plain function pointer, so the device comes in
        // as an argument.
        void (*change)(GfxDevice& device);
        int64_t matrixCalls;
        int64_t vectorCalls;
    };
    // The steps build on each other: a static draw sends nothing only because the draw before it
    // cleared what was due. World drives 2 matrices, view 3 and projection 2, with the
    // view-projection counted under both, which makes the 6 of the first draw (5 matrix calls and
    // 1 vector call).
    const Step steps[] = {
        // The context switch at creation left every matrix due: world, inverse world; the view
        // and projection set since then drive the rest.
        {"first draw after view and projection", [](GfxDevice& d) { d.SetViewMatrix(Scaled(3.0f)); d.SetProjectionMatrix(Scaled(4.0f)); }, 5, 1},
        {"static draw", [](GfxDevice&) {}, 0, 0},
        {"world", [](GfxDevice& d) { d.SetWorldMatrix(Scaled(5.0f)); }, 2, 0},
        {"view", [](GfxDevice& d) { d.SetViewMatrix(Scaled(6.0f)); }, 3, 0},
        {"projection as four vectors", [](GfxDevice& d) { d.SetProjectionMatrix(Scaled(7.0f)); }, 1, 1},
        {"inverted projection is not flipped on GL", [](GfxDevice& d) { d.SetInvertProjectionMatrix(true); }, 0, 0},
        {"static draw again", [](GfxDevice&) {}, 0, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        // Counts are per step, so both counters restart before the change is made.
        matrices.Reset();
        vectors.Reset();
        step.change(*m_Device);
        m_Device->BeforeDrawCall();
        EXPECT_EQ(step.matrixCalls, matrices.Count());
        EXPECT_EQ(step.vectorCalls, vectors.Count());
    }
    // The projection sent is the one given, not flipped.
    EXPECT_EQ(1.0f, m_Device->GetBuiltinParamValues().GetMatrixParam(kShaderMatProj).Get(1, 1));
    EXPECT_EQ(GLenum(GL_NO_ERROR), api.glGetError());
}

// Each GL program keeps its own uniforms: a view change that another program's draw took in must
// still reach a program bound again after it, and a blit in between changes nothing of that.
TEST_F(GLProgramStateTest, AProgramBoundAgainAfterAnotherGetsTheViewMatricesThatChangedMeanwhile)
{
    GLApiWrapper& api = m_Device->GetApi();
    const uint32_t first = MakeMatrixProgram();
    m_GLProgram = 0; // owned by the GLSL program below
    const uint32_t second = MakeMatrixProgram();
    m_GLProgram = 0;
    ASSERT_NE(0u, first);
    ASSERT_NE(0u, second);
    GpuProgramGLES programs[2];
    GpuProgramParameters parameters[2];
    const uint32_t names[2] = {first, second};
    // Only the view-projection is placed, at m5, so a draw sends one matrix at most.
    for (int32_t i = 0; i < 2; ++i)
    {
        programs[i].m_GLProgram = names[i];
        BuiltinInstanceMatrixBinding& entry = parameters[i].m_BuiltinMatrices[kBuiltinMatrixViewProjection];
        entry.m_Index = api.glGetUniformLocation(names[i], "m5");
        entry.m_RowCount = 4;
        entry.m_ColCount = 4;
    }
    auto bind = [&](int32_t i) {
        ShaderStagePrograms stages;
        stages.programs[1] = &programs[i];
        stages.parameters[1] = &parameters[i];
        m_Device->SetShadersThreadable(stages, PreparedShaderValues {});
    };
    using GetUniformfv = void(APIENTRY*)(GLuint, GLint, GLfloat*);
    const GetUniformfv getUniformfv = reinterpret_cast<GetUniformfv>(SDL_GL_GetProcAddress("glGetUniformfv"));
    ASSERT_NE(nullptr, getUniformfv);
    // glGetUniformfv reads a named program whether or not it is in use, so either program can be
    // checked at any time.
    auto sentScale = [&](int32_t i) {
        float matrix[16] = {};
        getUniformfv(names[i], parameters[i].m_BuiltinMatrices[kBuiltinMatrixViewProjection].m_Index, matrix);
        return matrix[0];
    };
    // With an identity projection, element (0, 0) of the view-projection is simply the view's
    // scale.
    Matrix4x4f identity;
    identity.SetIdentity();
    m_Device->SetProjectionMatrix(identity);
    m_Device->SetViewMatrix(Scaled(2.0f));
    bind(0);
    m_Device->BeforeDrawCall();
    EXPECT_EQ(2.0f, sentScale(0));

    // Only program 1 draws with this view; program 0 still holds 2 until it is bound and drawn
    // with again.
    m_Device->SetViewMatrix(Scaled(3.0f));
    bind(1);
    m_Device->BeforeDrawCall();
    EXPECT_EQ(3.0f, sentScale(1));
    bind(0);
    GLCallCounter<&GLApiWrapper::glUniformMatrix4fv> matrices(api);
    m_Device->BeforeDrawCall();
    EXPECT_EQ(3.0f, sentScale(0));
    EXPECT_EQ(1, matrices.Count());
    // Bound again with nothing changed: nothing is sent.
    bind(0);
    m_Device->BeforeDrawCall();
    // The counter was not reset, so a total still at 1 means this draw sent nothing.
    EXPECT_EQ(1, matrices.Count());
    // The two local programs own their GL names, so neither is left in use when they go out of
    // scope.
    api.UseProgram(0, false);
    EXPECT_EQ(GLenum(GL_NO_ERROR), api.glGetError());
}

TEST_F(GLProgramStateTest, AProgramThatIsNotGLSLLeavesNoProgramBound)
{
    // Gives the first bind a matrix entry that is present, so that its disappearance can be seen
    // later.
    Place(kBuiltinMatrixWorld, 0);
    Bind();
    EXPECT_EQ(&m_Program, State().m_ProgramState.m_Program);
    GpuProgram other;
    other.SetKind(0);
    m_Stages.programs[1] = &other;
    Bind();
    EXPECT_EQ(nullptr, State().m_ProgramState.m_Program);
    // m_Parameters still places the world matrix, so the entry is gone because of the program's
    // kind and not for want of a binding.
    EXPECT_EQ(0, State().m_ProgramState.m_BuiltinMatrixBindings[kBuiltinMatrixWorld].present);
    for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
        EXPECT_FALSE(m_Device->IsShaderActive(stage)) << stage;
    // A destroyed program that is bound is forgotten.
    m_Stages.programs[1] = &m_Program;
    Bind();
    // DestroyGpuProgram takes this object over, so the test does not delete it. Afterwards neither
    // the program nor its parameters may stay recorded, or the state would point at a freed
    // program.
    GpuProgram* owned = new GpuProgramGLES();
    m_Stages.programs[1] = owned;
    Bind();
    m_Device->DestroyGpuProgram(owned);
    EXPECT_EQ(nullptr, State().m_ProgramState.m_Program);
    EXPECT_EQ(nullptr, State().m_ProgramState.m_ProgramParameters);
}

TEST_F(GLProgramStateTest, TheScissorTestIsSwitchedOnOnceAndOffOnlyWhenOn)
{
    GLApiWrapper& api = m_Device->GetApi();
    GLCallCounter<&GLApiWrapper::glEnable> enables(api);
    GLCallCounter<&GLApiWrapper::glDisable> disables(api);
    // The scissor starts off, so this must not reach glDisable.
    m_Device->DisableScissor();
    EXPECT_EQ(0, disables.Count());
    m_Device->SetScissorRect(RectInt {1, 2, 3, 4});
    // The second rectangle finds the test already on: the rectangle changes, but glEnable is not
    // called again.
    m_Device->SetScissorRect(RectInt {5, 6, 7, 8});
    EXPECT_EQ(1, enables.Count());
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(5, m_Device->GetScissorRect().x);
    // Asks GL itself, so the device's record and the real switch are both checked.
    EXPECT_TRUE(api.glIsEnabled(GL_SCISSOR_TEST));
    m_Device->DisableScissor();
    m_Device->DisableScissor();
    EXPECT_EQ(1, disables.Count());
    EXPECT_FALSE(api.glIsEnabled(GL_SCISSOR_TEST));
}
} // namespace
