// GLSL program creation on real contexts: the fixture variants build in every dialect, attribute
// names bind one per channel at the channel's dense location, and every failure prints its report
// and the creation note and leaves the program unsupported.
#include "Runtime/GfxDevice/opengles/Programs/GpuProgramGLES.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Programs/GLSLProgramStages.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLProgramTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"

namespace
{
// Programs are built from sectioned GLSL text on a real context, and the tests then look at the
// program object, the creation record and what reached the console or the log. The template
// carries the checks shared by the context levels, with the level and renderer as parameters, and
// the Core, ES3 and ES2 aliases run them. Failures are provoked by broken text, by lowering device
// capabilities or by swapping entry points in the GL wrapper. Tests of the program-binary cache
// replace its three hooks with recording ones and count which of them creation calls.
template <int32_t Level, int32_t Renderer>
class GLSLProgramCreationTest : public GLSLDeviceTest<Level, Renderer>
{
protected:
    // The broken variant prints the compile report of `compiled` (the fragment text as the rules
    // made it) with `listing` as its numbered lines, the driver's own log, then the note; the log
    // names the failing line as `logLine` ("0:5("), which is the listing's.
    void ExpectBrokenVariantReport(const char* compiled, const std::string& listing, const char* logLine)
    {
        GLApiWrapper& gl = this->Api();
        this->ExpectGLErrors(8);
        std::string log;
        {
            // The same text is compiled directly first, to get this driver's own message. Compile
            // logs differ between drivers, so the expected report is put together from this one
            // instead of from fixed words.
            const GLuint shader = gl.glCreateShader(GL_FRAGMENT_SHADER);
            gl.glShaderSource(shader, 1, &compiled, nullptr);
            gl.glCompileShader(shader);
            GLint length = 0;
            gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
            // The reported length includes the terminating zero and is 0 when there is no log. One
            // character is kept in that case so that the buffer is never empty, and the resize
            // below cuts the string at its first zero.
            log.assign(size_t(length > 0 ? length : 1), '\0');
            gl.glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
            log.resize(std::strlen(log.c_str()));
            gl.glDeleteShader(shader);
        }
        // This makes sure the log is about the planted mistake, since an empty log would make the
        // comparison below prove little.
        ASSERT_NE(std::string::npos, log.find("undeclaredColor")) << log;

        ConsoleCapture console;
        GLSLBuiltProgram built = this->Build("Test/Broken", GetGLSLTestVariant("Test/Broken", Level).text);
        this->DrainGLErrors();
        EXPECT_FALSE(built.program->IsSupported());
        // A stage that failed holds this marker, which tells it apart from a stage that was never
        // compiled and holds 0.
        EXPECT_EQ(kGLSLFailedShader, built.program->m_FragmentShader);
        EXPECT_TRUE(IsValidGLName(built.program->m_VertexShader)) << "the stage that compiled stays until destruction";
        EXPECT_EQ(0u, built.program->m_GLProgram);
        // The whole console text is compared, so an extra line, a missing one or a different order
        // fails too.
        EXPECT_EQ("-------- Shader compilation failed\n" + listing +
                      "-------- failed compiling:\n"
                      "fragment evaluation shader\n" +
                      log + "\n"
                      "Note: Creation of internal variant of shader 'Test/Broken' failed.\n",
            console.Text());
        EXPECT_NE(std::string::npos, log.find(logLine)) << "the log's line is the listing's: " << log;
    }

    // Every fixture variant but the broken one builds, with the channels it reads bound densely.
    void ExpectFixtureVariantsBuild()
    {
        struct VariantCase
        {
            const char* name;
            uint32_t channels;
        };
        // Each bit stands for one channel: bit 0 is the position, bit 1 the normal and bit 3 the
        // first texture coordinate. 0b1011 is therefore all three, and 0b1 the position alone.
        const VariantCase cases[] = {{"Test/Lit", 0b1011}, {"Test/Shadow", 0b1011}, {"Test/Unlit", 0b1}};
        for (const VariantCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            ConsoleCapture console;
            GLSLBuiltProgram built = this->Build(c.name, GetGLSLTestVariant(c.name, Level).text);
            ASSERT_TRUE(built.program->IsSupported()) << console.Text();
            EXPECT_EQ(kGpuProgramKindLinked, built.program->GetKind());
            EXPECT_TRUE(IsValidGLName(built.program->m_GLProgram));
            EXPECT_EQ(c.channels, built.ChannelMask());
            GLApiWrapper& gl = this->Api();
            EXPECT_EQ(0, gl.glGetAttribLocation(built.program->m_GLProgram, "in_POSITION0"));
            // Bit 3 is set just in the cases that read three channels. The unlit variant has
            // neither of the two attributes looked up below.
            if ((c.channels & 0b1000) != 0)
            {
                EXPECT_EQ(1, gl.glGetAttribLocation(built.program->m_GLProgram, "in_NORMAL0"));
                // Locations count the channels in use and skip the gaps: the texture coordinate is
                // bit 3, but with bit 2 unused it comes third and gets location 2.
                EXPECT_EQ(2, gl.glGetAttribLocation(built.program->m_GLProgram, "in_TEXCOORD0"));
            }
        }
    }
};

using GLSLProgramCreationCoreTest = GLSLProgramCreationTest<kGLContextLevelCore45, 17>;
using GLSLProgramCreationES3Test = GLSLProgramCreationTest<kGLContextLevelES31AEP, 11>;
using GLSLProgramCreationES2Test = GLSLProgramCreationTest<kGLContextLevelES20, 8>;

// A vertex stage reading the named inputs (each used, so that the linker keeps it) and a fragment
// stage writing a constant.
std::string ProgramReading(const std::string& declarations, const std::string& sum)
{
    // The declarations go in after the #version line, which GLSL requires ahead of everything but
    // comments and white space. Each stage sits in its own #ifdef section.
    return "#ifdef VERTEX\n#version 330\n" + declarations + "void main() { gl_Position = " + sum + "; }\n#endif\n"
           "#ifdef FRAGMENT\n#version 330\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n#endif\n";
}
} // namespace

TEST_F(GLSLProgramCreationCoreTest, TheFixtureVariantsBuildWithTheirChannelsOnDenseLocations)
{
    ExpectFixtureVariantsBuild();
}

TEST_F(GLSLProgramCreationES3Test, TheFixtureVariantsBuildWithTheirChannelsOnDenseLocations)
{
    ExpectFixtureVariantsBuild();
}

TEST_F(GLSLProgramCreationES2Test, TheFixtureVariantsBuildWithTheirChannelsOnDenseLocations)
{
    ExpectFixtureVariantsBuild();
}

// The numbers in the listing are right-aligned to four places, and each line ends with a newline,
// the last one too, although the compiled text stops at its closing brace.
TEST_F(GLSLProgramCreationCoreTest, TheBrokenVariantPrintsTheNumberedReportAndTheNoteAndStaysUnsupported)
{
    // The fragment text as it is compiled: its section, trimmed; the desktop level adds nothing.
    ExpectBrokenVariantReport("#version 330\n"
                              "layout(location = 0) out vec4 SV_Target0;\n"
                              "void main()\n"
                              "{\n"
                              "    SV_Target0 = undeclaredColor;\n"
                              "}",
        "   1: #version 330\n"
        "   2: layout(location = 0) out vec4 SV_Target0;\n"
        "   3: void main()\n"
        "   4: {\n"
        "   5:     SV_Target0 = undeclaredColor;\n"
        "   6: }\n",
        "0:5(");
}

TEST_F(GLSLProgramCreationES2Test, TheBrokenVariantListsTheTextWithTheLinesTheRulesAdded)
{
    // On ES 2.0 the listing is the text the compiler got: the version line and the default
    // precision the rules put in front are lines 1 and 2.
    ASSERT_TRUE(GetGpuCapabilities().gles.hasHighpFragment);
    ExpectBrokenVariantReport("#version 100\n"
                              "precision highp float;\n"
                              "void main()\n"
                              "{\n"
                              "    gl_FragColor = undeclaredColor;\n"
                              "}",
        "   1: #version 100\n"
        "   2: precision highp float;\n"
        "   3: void main()\n"
        "   4: {\n"
        "   5:     gl_FragColor = undeclaredColor;\n"
        "   6: }\n",
        "0:5(");
}

TEST_F(GLSLProgramCreationCoreTest, AVariantWithoutADisplayNameIsNotedAsUnknown)
{
    ExpectGLErrors(8);
    ConsoleCapture console;
    // A null display name must still give a complete note, with a placeholder where the name would
    // be.
    GLSLBuiltProgram built = Build(nullptr, GetGLSLTestVariant("Test/Broken", kGLContextLevelCore45).text);
    DrainGLErrors();
    EXPECT_NE(std::string::npos, console.Text().find("Note: Creation of internal variant of shader '<unknown>' failed.\n"));
}

// Empty text is not a failure: no stage is compiled, nothing is linked and no parameters are
// created, yet the program counts as supported. Callers therefore can't take IsSupported as proof
// that a GL program exists.
TEST_F(GLSLProgramCreationCoreTest, AnEmptySourceLeavesASupportedProgramWithoutAGLProgram)
{
    GLSLBuiltProgram built = Build("Test/Empty", "");
    EXPECT_TRUE(built.program->IsSupported());
    EXPECT_EQ(0u, built.program->m_GLProgram);
    EXPECT_EQ(kGpuProgramKindLinked, built.program->GetKind());
    EXPECT_EQ(nullptr, built.record->m_CreatedParameters);
}

TEST_F(GLSLProgramCreationCoreTest, EachChannelBindsItsFirstWholeNameAtItsDenseLocation)
{
    struct AttributeCase
    {
        const char* name;
        std::string declarations;
        std::string sum;
        uint32_t channels;
        const char* boundName;
        int32_t boundLocation;
    };
    // The masks use bit 0 for the position, bit 1 for the normal and bit 7 for the tangent. A
    // location is the number of used channels below the channel's own bit, so the tangent in
    // 0b10000001 gets location 1.
    const AttributeCase cases[] = {
        // Two names of the position channel: the first one in the table is the channel's, and the
        // normal stays on location 1.
        {"two names of one channel", "in vec4 _glesVertex;\nin vec4 in_POSITION0;\nin vec4 in_NORMAL0;\n",
            "_glesVertex + in_POSITION0 + in_NORMAL0", 0b11, "in_NORMAL0", 1},
        {"the first name of the channel", "in vec4 _glesVertex;\nin vec4 in_POSITION0;\n", "_glesVertex + in_POSITION0",
            0b1, "_glesVertex", 0},
        // A longer identifier that begins with a table name reads no channel.
        {"a longer identifier is no match", "in vec4 in_POSITION0;\nin vec4 in_TEXCOORD0_extra;\n",
            "in_POSITION0 + in_TEXCOORD0_extra", 0b1, "in_POSITION0", 0},
        {"channels between are not counted", "in vec4 in_POSITION0;\nin vec4 in_TANGENT0;\n", "in_POSITION0 + in_TANGENT0",
            0b10000001, "in_TANGENT0", 1},
    };
    for (const AttributeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each declared input is also summed in main, because GL reports location -1 for an
        // attribute that the linker dropped.
        GLSLBuiltProgram built = Build("Test/Attributes", ProgramReading(c.declarations, c.sum));
        ASSERT_TRUE(built.program->IsSupported());
        EXPECT_EQ(c.channels, built.ChannelMask());
        EXPECT_EQ(c.boundLocation, Api().glGetAttribLocation(built.program->m_GLProgram, c.boundName));
    }
}

namespace
{
// The wrapper's entry points are plain function pointers, so a replacement can't capture anything
// and finds the real function through this global.
decltype(GLApiWrapper::glCreateShader) g_RealCreateShader = nullptr;
GLuint APIENTRY CreateNoFragmentShader(GLenum type)
{
    // GL reports a failed glCreateShader by returning 0, which is imitated for the fragment stage
    // while the others still get real shaders.
    return type == GL_FRAGMENT_SHADER ? 0 : g_RealCreateShader(type);
}
GLuint APIENTRY CreateNoProgram()
{
    return 0;
}
} // namespace

TEST_F(GLSLProgramCreationCoreTest, AStageGLGivesNoShaderForFailsTheProgramInsteadOfBeingLeftOut)
{
    // The real function must be stored before the replacement goes in, since the replacement calls
    // it for the vertex stage.
    g_RealCreateShader = Api().glCreateShader;
    Api().glCreateShader = &CreateNoFragmentShader;
    ConsoleCapture console;
    GLSLBuiltProgram built = Build("Test/Unlit", GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45).text);
    // The entry point is put back before the checks, so that later shader creation in this context
    // works whatever they find.
    Api().glCreateShader = g_RealCreateShader;
    EXPECT_FALSE(built.program->IsSupported());
    // A 0 here could be mistaken for a stage the text does not have, and the program would then
    // link from its vertex stage alone.
    EXPECT_EQ(0u, built.program->m_GLProgram) << "nothing is linked without the fragment stage";
    EXPECT_NE(std::string::npos, console.Text().find("Note: Creation of internal variant of shader 'Test/Unlit' failed.\n"));
}

TEST_F(GLSLProgramCreationCoreTest, NoProgramFromGLFailsTheCreationWithoutCallsOnProgramZero)
{
    const auto realCreateProgram = Api().glCreateProgram;
    Api().glCreateProgram = &CreateNoProgram;
    ConsoleCapture console;
    LogCapture log;
    GLSLBuiltProgram built = Build("Test/Unlit", GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45).text);
    Api().glCreateProgram = realCreateProgram;
    EXPECT_FALSE(built.program->IsSupported());
    // The missing link report shows that creation stopped at the 0 from glCreateProgram and did
    // not go on to link program 0.
    EXPECT_FALSE(log.Contains("-------- GLSL link failed")) << "nothing was linked";
    EXPECT_NE(std::string::npos, console.Text().find("Note: Creation of internal variant of shader 'Test/Unlit' failed.\n"));
}

TEST_F(GLSLProgramCreationCoreTest, ChannelsBeyondTheVertexAttributesAreReportedAndTheProgramRefused)
{
    // Test/Lit reads position, normal and texture coordinate, so a limit of 2 is one short.
    GetGpuCapabilities().gles.maxVertexAttribs = 2;
    ConsoleCapture console;
    LogCapture log;
    GLSLBuiltProgram built = Build("Test/Lit", GetGLSLTestVariant("Test/Lit", kGLContextLevelCore45).text);
    EXPECT_FALSE(built.program->IsSupported());
    EXPECT_TRUE(log.Contains("Shader uses too many vertex attributes for this platform (max is 2)"));
    EXPECT_NE(std::string::npos, console.Text().find("Note: Creation of internal variant of shader 'Test/Lit' failed.\n"));
    // The mask still has all its bits set, the value it had before creation: a refused program
    // leaves the record as it was.
    EXPECT_EQ(0xFFFFFFFFu, built.ChannelMask()) << "the record's mask is not written";
}

TEST_F(GLSLProgramCreationCoreTest, MoreTexturesThanTextureUnitsLeaveTheProgramUnsupportedWithItsGLProgram)
{
    // Test/Shadow uses more than one texture, so a single unit is too few for it.
    GetGpuCapabilities().maxTextureUnits = 1;
    ConsoleCapture console;
    GLSLBuiltProgram built = Build("Test/Shadow", GetGLSLTestVariant("Test/Shadow", kGLContextLevelCore45).text);
    EXPECT_FALSE(built.program->IsSupported());
    // The units are counted after a successful link, so the GL program exists here although the
    // program is unsupported. A supported flag of false does not mean there is no GL object left
    // to delete.
    EXPECT_TRUE(IsValidGLName(built.program->m_GLProgram));
    EXPECT_NE(std::string::npos,
        console.Text().find("Warning: Shader 'Test/Shadow' exceeds the number of texture image units, marking as unsupported.\n"));
}

TEST_F(GLSLProgramCreationCoreTest, TextureBuffersCountAgainstTheTextureUnitsToo)
{
    // Both samplers take a unit; with one unit the buffer's would be past the last.
    const std::string text = "#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nuniform samplerBuffer _Data;\nout vec4 color;\n"
                             "void main() { color = texture(_MainTex, vec2(0.5)) + texelFetch(_Data, 0); }\n#endif\n";
    // The text is first built with the device's own limit, which shows that it is valid and that
    // its samplers are split into one texture and one buffer parameter. The refusal below can then
    // come from the limit alone.
    GLSLBuiltProgram fits = Build("Test/TextureBuffer", text);
    ASSERT_TRUE(fits.program->IsSupported());
    ASSERT_EQ(1u, fits.Params().m_TextureParams.size());
    ASSERT_EQ(1u, fits.Params().m_BufferParams.size());

    // One texture and one texture buffer need 2 units. Counting just the texture parameters would
    // give 1 and let the program through.
    GetGpuCapabilities().maxTextureUnits = 1;
    ConsoleCapture console;
    GLSLBuiltProgram refused = Build("Test/TextureBuffer", text);
    EXPECT_FALSE(refused.program->IsSupported());
    EXPECT_NE(std::string::npos,
        console.Text().find("Warning: Shader 'Test/TextureBuffer' exceeds the number of texture image units, marking as unsupported.\n"));
}

TEST_F(GLSLProgramCreationCoreTest, GeometryStagesReadTheirInputPrimitive)
{
    ASSERT_NE(0u, GetGpuCapabilities().shaderCaps & 0x1000u) << "the core context has geometry shaders";
    // The same vertex and fragment stages are used each time and just the input layout of the
    // geometry stage changes, so a different result must come from the input primitive.
    auto withGeometry = [](const char* input) {
        return ProgramReading("in vec4 in_POSITION0;\n", "in_POSITION0") + "#ifdef GEOMETRY\n#version 330\nlayout(" + input +
               ") in;\nlayout(points, max_vertices = 1) out;\nvoid main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n#endif\n";
    };
    GLSLBuiltProgram triangles = Build("Test/Geometry", withGeometry("triangles"));
    ASSERT_TRUE(triangles.program->IsSupported());
    EXPECT_TRUE(triangles.program->m_HasGeometry);
    EXPECT_EQ(0, triangles.program->m_GeometryInputPrimitive);

    LogCapture log;
    ConsoleCapture console;
    // The adjacency text is valid GLSL. It is refused for its primitive type, which is why the
    // message is looked for in the log.
    GLSLBuiltProgram adjacency = Build("Test/Geometry", withGeometry("triangles_adjacency"));
    EXPECT_FALSE(adjacency.program->IsSupported());
    EXPECT_TRUE(log.Contains("GLSL shader program has a geometry shader with unsupported primitive input type"));
    EXPECT_EQ(kGLInvalidName, adjacency.program->m_GLProgram);

    // Without geometry shaders on the device nothing is compiled at all.
    GetGpuCapabilities().shaderCaps &= ~0x1000u;
    GLSLBuiltProgram refused = Build("Test/Geometry", withGeometry("triangles"));
    EXPECT_FALSE(refused.program->IsSupported());
    // Even the vertex stage, which this device could compile, is left at 0: the capability is
    // checked before the first compile.
    EXPECT_EQ(0u, refused.program->m_VertexShader);
    EXPECT_EQ(0u, refused.program->m_GLProgram);
}

TEST_F(GLSLProgramCreationCoreTest, TheClipMaskOrsTheClipDistanceNumbersOfTheVertexText)
{
    ASSERT_TRUE(GetGpuCapabilities().gles.hasClipDistance);
    // The markers are found in the text as it stands, comments included. Their numbers are masks
    // and not indexes: 3 | 4 is 7, whereas indexes 3 and 4 would have given 0x18.
    GLSLBuiltProgram built = Build("Test/Clip", ProgramReading("// HLSLcc_ClipDistances_3 and HLSLcc_ClipDistances_4\n"
                                                               "in vec4 in_POSITION0;\n", "in_POSITION0"));
    ASSERT_TRUE(built.program->IsSupported());
    EXPECT_EQ(7u, built.program->m_ClipDistanceMask);
}

// A program's text may name more clip distances than the device has; enabling one past the
// device's last is GL_INVALID_ENUM at every bind.
TEST_F(GLSLProgramCreationCoreTest, ClipDistancesBeyondTheDevicesLastAreDroppedWhenTheProgramIsMade)
{
    GLint deviceCount = 0;
    Api().glGetIntegerv(GL_MAX_CLIP_DISTANCES, &deviceCount);
    ASSERT_GT(deviceCount, 0);
    ASSERT_LT(deviceCount, 9) << "the fixture's 0x1ff needs a device with fewer than nine";
    // 511 is 0x1ff, which asks for nine clip distances, at least one more than the device has by
    // the check above.
    GLSLBuiltProgram built = Build("Test/Clip", ProgramReading("// HLSLcc_ClipDistances_511\n"
                                                               "in vec4 in_POSITION0;\n", "in_POSITION0"));
    ASSERT_TRUE(built.program->IsSupported());
    // With 8 distances on the device the limit is (1 << 8) - 1 = 0xff, so 0x1ff is cut to 0xff.
    EXPECT_EQ(0x1ffu & ((1u << deviceCount) - 1), built.program->m_ClipDistanceMask);
    // The kept mask is really enabled on the context, so that GL itself judges each bit, and is
    // then cleared to leave no clip distance on.
    Api().SetClipDistances(built.program->m_ClipDistanceMask);
    Api().SetClipDistances(0);
}

TEST_F(GLSLProgramCreationCoreTest, TheFactoryMakesGLProgramsThroughTheDevicesHook)
{
    // The program is asked of the device directly here, without the Build helper, so the test sets
    // the executing device itself and clears it once the program is made.
    SetExecutingGfxDevice(m_Device);
    const std::string text = GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45).text;
    GpuProgramCreationRecord record;
    record.m_ShaderName = "Test/Unlit";
    GpuProgram* program = m_Device->CreateGpuProgram(7, text.data(), text.size(), record);
    SetExecutingGfxDevice(nullptr);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(kGpuProgramKindLinked, program->GetKind());
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(1, record.m_Output);
    EXPECT_NE(nullptr, record.m_CreatedParameters);
    // The caller owns the program that the device returns.
    delete program;
}

TEST(GLSLObjectKinds, EachKindHasItsDisplayName)
{
    // The order of the names is the numbering of the kinds, so a kind inserted in the middle
    // shifts the ones after it.
    const char* expected[] = {"Buffer", "Shader", "Program", "Vertex array", "Query", "Transform feedback", "Sampler",
        "Texture", "Renderbuffer", "Framebuffer"};
    for (int32_t kind = 0; kind < 10; ++kind)
        EXPECT_STREQ(expected[kind], GetGLObjectKindName(kind));
    // 10 is the first number past the last kind. It gives an empty string and not null, so the
    // result can be printed without a check.
    EXPECT_STREQ("", GetGLObjectKindName(10));
}

TEST_F(GLSLProgramCreationCoreTest, DestroyingAProgramDeletesItsShadersAndItsProgramInUse)
{
    GLSLBuiltProgram built = Build("Test/Unlit", GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45).text);
    ASSERT_TRUE(built.program->IsSupported());
    // The names are copied out because the object that holds them is gone after the reset.
    const uint32_t vertex = built.program->m_VertexShader;
    const uint32_t fragment = built.program->m_FragmentShader;
    const uint32_t program = built.program->m_GLProgram;
    // GL only marks a program for deletion while it is current, and its attached shaders live on
    // with it. Making it current here means the checks below pass only if destruction also stops
    // using it.
    Api().UseProgram(program, false);
    built.program.reset();
    // The wrapper's record must go to 0 together with GL's state. If it kept the old name, a later
    // program given the same name could be taken for the current one.
    EXPECT_EQ(0u, Api().m_Program);
    EXPECT_EQ(0, Api().GetInteger(GL_CURRENT_PROGRAM));
    using IsObject = GLboolean(APIENTRYP)(GLuint);
    const IsObject isProgram = reinterpret_cast<IsObject>(SDL_GL_GetProcAddress("glIsProgram"));
    const IsObject isShader = reinterpret_cast<IsObject>(SDL_GL_GetProcAddress("glIsShader"));
    ASSERT_TRUE(isProgram != nullptr && isShader != nullptr);
    EXPECT_EQ(GL_FALSE, isProgram(program));
    EXPECT_EQ(GL_FALSE, isShader(vertex));
    EXPECT_EQ(GL_FALSE, isShader(fragment));
}

namespace
{
// A program-binary cache that records what creation asks of it; a hit links the program from a
// text of its own, as a stored binary would give it.
struct RecordingBinaryCache
{
    // A non-empty path lets creation go on to the load hook; a test clears it to stand for a
    // program that has no cache file.
    std::string path = "cache/key";
    bool hit = false;
    int pathCalls = 0;
    int loads = 0;
    int saves = 0;
    bool savedLinked = false;
    std::string savedPath;
};
// The hooks are plain functions without a context argument, so what they record has to be global.
// SetUp resets it for each test.
RecordingBinaryCache g_Cache;

core::string RecordingPathOf(const GLSLProgramStageTexts&)
{
    // The path is counted apart from loads and saves, which shows how far creation got before it
    // gave up on the cache.
    ++g_Cache.pathCalls;
    return core::string(g_Cache.path.c_str());
}

bool RecordingLoad(GLApiWrapper& gl, GpuProgramGLES& program, const core::string& vertex, uint32_t& channelMask,
    const core::string& path)
{
    ++g_Cache.loads;
    EXPECT_EQ(g_Cache.path, path.c_str());
    // Returning false is a miss, after which creation compiles the stages itself.
    if (!g_Cache.hit)
        return false;
    // These texts are the hook's own, so that a hit can be told from a compile: the shaders never
    // reach the program's shader fields.
    uint32_t vertexShader = gl.CreateShader(kGLVertexShader, "#version 330\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n");
    uint32_t fragmentShader = gl.CreateShader(kGLFragmentShader, "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    program.m_GLProgram = gl.CreateProgram(vertexShader, 0, 0, 0, fragmentShader);
    // Attribute locations take effect at the next link, so they are bound before LinkProgram. The
    // names are searched in the vertex text that creation passed in, and the channel mask is
    // filled from it as well.
    const bool bound = BindGLSLAttributeLocations(gl, vertex, program.m_GLProgram, channelMask);
    gl.LinkProgram(program.m_GLProgram);
    const bool linked = gl.CheckProgram(program.m_GLProgram);
    // A linked program no longer needs its shader objects, so they are deleted here and the hit
    // leaves nothing but the program.
    gl.DeleteShader(vertexShader);
    gl.DeleteShader(fragmentShader);
    return bound && linked;
}

void RecordingSave(GLApiWrapper& gl, const GpuProgramGLES& program, const core::string& path)
{
    ++g_Cache.saves;
    g_Cache.savedPath = path.c_str();
    // The link status is read at the moment of saving, because a binary can be taken only from a
    // program that has linked.
    GLint status = GL_FALSE;
    gl.glGetProgramiv(program.m_GLProgram, GL_LINK_STATUS, &status);
    g_Cache.savedLinked = status == GL_TRUE;
}

// The hooks are handed over by address, so the table has to outlive the tests that install it.
const GLSLProgramBinaryCacheHooks kRecordingCache = {&RecordingPathOf, &RecordingLoad, &RecordingSave};

class GLSLProgramBinaryCacheTest : public GLSLProgramCreationCoreTest
{
protected:
    void SetUp() override
    {
        GLSLProgramCreationCoreTest::SetUp();
        g_Cache = RecordingBinaryCache {};
        SetGLSLProgramBinaryCacheHooks(&kRecordingCache);
        // Installing the hooks is not enough: while this capability is off, creation does not even
        // ask for a path.
        GetGpuCapabilities().gles.hasProgramBinaryCache = true;
    }
    void TearDown() override
    {
        // Hooks and capability are global, so they are undone here, before the base tears down,
        // and other tests run without the recording cache.
        SetGLSLProgramBinaryCacheHooks(nullptr);
        GetGpuCapabilities().gles.hasProgramBinaryCache = false;
        GLSLProgramCreationCoreTest::TearDown();
    }
};
} // namespace

// A miss goes through one load attempt, the normal compile and link, and then one save under the
// same path that the load was given.
TEST_F(GLSLProgramBinaryCacheTest, AMissCompilesAndSavesTheLinkedProgramUnderItsPath)
{
    GLSLBuiltProgram built = Build("Test/Lit", GetGLSLTestVariant("Test/Lit", kGLContextLevelCore45).text);
    ASSERT_TRUE(built.program->IsSupported());
    EXPECT_EQ(1, g_Cache.loads);
    EXPECT_EQ(1, g_Cache.saves);
    EXPECT_EQ("cache/key", g_Cache.savedPath);
    EXPECT_TRUE(g_Cache.savedLinked);
    // The shaders compiled after the miss stay with the program, unlike after a hit.
    EXPECT_TRUE(IsValidGLName(built.program->m_VertexShader));
}

TEST_F(GLSLProgramBinaryCacheTest, AHitCompilesNothingAndKeepsTheLoadedChannels)
{
    g_Cache.hit = true;
    GLSLBuiltProgram built = Build("Test/Unlit", GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45).text);
    ASSERT_TRUE(built.program->IsSupported());
    // 0 in both fields means that creation compiled no stage of its own; the shaders used by the
    // load hook were deleted there.
    EXPECT_EQ(0u, built.program->m_VertexShader);
    EXPECT_EQ(0u, built.program->m_FragmentShader);
    EXPECT_TRUE(IsValidGLName(built.program->m_GLProgram));
    // The mask comes from the load hook, which found the position channel in the vertex text of
    // Test/Unlit. Creation must pass it on, since it has no compile of its own to fill it from.
    EXPECT_EQ(1u, built.ChannelMask());
    // A program that came from the cache is not written back to it.
    EXPECT_EQ(0, g_Cache.saves);
}

TEST_F(GLSLProgramBinaryCacheTest, TheCacheIsNotAskedWhenItIsOffHasNoPathOrMustSkipGeometry)
{
    const std::string unlit = GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45).text;
    GetGpuCapabilities().gles.hasProgramBinaryCache = false;
    // The program lives just until the end of this statement; what matters afterwards are the
    // counters.
    EXPECT_TRUE(Build("Test/Unlit", unlit).program->IsSupported());
    EXPECT_EQ(0, g_Cache.pathCalls + g_Cache.loads + g_Cache.saves);

    GetGpuCapabilities().gles.hasProgramBinaryCache = true;
    g_Cache.path.clear();
    EXPECT_TRUE(Build("Test/Unlit", unlit).program->IsSupported());
    // The counters were still 0 after the first build, so this 1 belongs to the second: the path
    // was asked for once and, being empty, ended the use of the cache for both loading and saving.
    EXPECT_EQ(1, g_Cache.pathCalls);
    EXPECT_EQ(0, g_Cache.loads + g_Cache.saves) << "an empty path is no cache file";

    // The reset brings back the default path as well as zero counters. With the path still empty,
    // the last build below could not reach the load hook.
    g_Cache = RecordingBinaryCache {};
    GetGpuCapabilities().gles.noProgramBinaryForGeometry = true;
    const std::string withGeometry = ProgramReading("in vec4 in_POSITION0;\n", "in_POSITION0") +
        "#ifdef GEOMETRY\n#version 330\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\n"
        "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n#endif\n";
    EXPECT_TRUE(Build("Test/Geometry", withGeometry).program->IsSupported());
    // For a geometry program under this setting even the path is not asked for, so the stage is
    // checked ahead of the hooks.
    EXPECT_EQ(0, g_Cache.pathCalls + g_Cache.loads + g_Cache.saves);
    // The setting is still on here, which shows that it holds back geometry programs and not the
    // cache as a whole.
    EXPECT_TRUE(Build("Test/Unlit", unlit).program->IsSupported());
    EXPECT_EQ(1, g_Cache.loads) << "without a geometry stage the cache is asked";
    GetGpuCapabilities().gles.noProgramBinaryForGeometry = false;
}
