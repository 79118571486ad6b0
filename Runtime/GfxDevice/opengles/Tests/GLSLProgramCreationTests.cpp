// GLSL program creation on real contexts: the fixture variants build in every dialect, attribute
// names bind one per channel at the channel's dense location, and every failure prints its report
// and the creation note and leaves the program unsupported.
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GpuProgramFactory.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Tests/GLSLProgramTestFixture.h"
#include "Runtime/GfxDevice/opengles/Tests/GLSLTestVariants.h"

namespace
{
// Level picks the dialect of the variant text as well as the base fixture. The base depends on the
// template arguments, so its members are reached through `this->` here, while the tests on the
// concrete aliases name them directly.
template <int32_t Level, int32_t Renderer>
class GLSLProgramCreationTest : public GLSLDeviceTest<Level, Renderer>
{
protected:
    // Every fixture variant but the broken one builds, with the channels it reads bound densely.
    void ExpectFixtureVariantsBuild()
    {
        struct VariantCase
        {
            const char* name;
            uint32_t channels;
        };
        // Bit 0 is the position, bit 1 the normal and bit 3 the first texture coordinate. A
        // channel's location is the number of set bits below its own: in 0b1011 the texture
        // coordinate has two below it and lands on 2, not 3.
        const VariantCase cases[] = {{"Test/Lit", 0b1011}, {"Test/Shadow", 0b1011}, {"Test/Unlit", 0b1}};
        for (const VariantCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A new capture for each variant keeps the text printed on failure to that variant's
            // own output.
            ConsoleCapture console;
            GLSLBuiltProgram built = this->Build(c.name, GetGLSLTestVariant(c.name, Level).text);
            // A failed ASSERT returns from this helper only, so the variants after the failing one
            // are not tried.
            ASSERT_TRUE(built.program->IsSupported()) << console.Text();
            EXPECT_EQ(kGpuProgramKindLinked, built.program->GetKind());
            EXPECT_TRUE(IsValidGLName(built.program->m_GLProgram));
            EXPECT_EQ(c.channels, built.ChannelMask());
            GLApiWrapper& gl = this->Api();
            EXPECT_EQ(0, gl.glGetAttribLocation(built.program->m_GLProgram, "in_POSITION0"));
            // Test/Unlit reads the position alone. GL answers -1 for an attribute the program does
            // not have, so the other two locations are asked for only when bit 3 is set.
            if ((c.channels & 0b1000) != 0)
            {
                EXPECT_EQ(1, gl.glGetAttribLocation(built.program->m_GLProgram, "in_NORMAL0"));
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
    // The declarations go in after the #version line of the vertex stage only. They must end in a
    // newline: a last line that is a // comment would otherwise swallow main. The sum has to be a
    // vec4 expression, since it is assigned to gl_Position.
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

TEST_F(GLSLProgramCreationCoreTest, TheBrokenVariantPrintsTheCompileReportAndTheNoteAndStaysUnsupported)
{
    ExpectGLErrors(8);
    ConsoleCapture console;
    GLSLBuiltProgram built = Build("Test/Broken", GetGLSLTestVariant("Test/Broken", kGLContextLevelCore45).text);
    DrainGLErrors();
    EXPECT_FALSE(built.program->IsSupported());
    // The stage that failed holds a marker value instead of a shader name, while the program name
    // stays 0.
    EXPECT_EQ(kGLSLFailedShader, built.program->m_FragmentShader);
    EXPECT_TRUE(IsValidGLName(built.program->m_VertexShader)) << "the stage that compiled stays until destruction";
    EXPECT_EQ(0u, built.program->m_GLProgram);
    const std::string text = console.Text();
    const size_t header = text.find("-------- Shader compilation failed\n#version 330\n");
    const size_t stage = text.find("-------- failed compiling:\nfragment evaluation shader\n");
    // The report prints the source before the stage name, and the source may hold the same
    // identifier. Starting at the stage name makes the match come from the info log.
    const size_t log = text.find("undeclaredColor", stage);
    const size_t note = text.find("Note: Creation of internal variant of shader 'Test/Broken' failed.\n");
    // These two stop the test because the order checks below mean little without both positions. A
    // missing text yields npos, the largest size_t, which would pass as the right-hand side of a
    // less-than.
    ASSERT_NE(std::string::npos, header) << text;
    ASSERT_NE(std::string::npos, stage) << text;
    EXPECT_LT(header, stage);
    EXPECT_NE(std::string::npos, log) << "the info log follows the stage name";
    EXPECT_NE(std::string::npos, note) << text;
    EXPECT_LT(log, note);
}

TEST_F(GLSLProgramCreationCoreTest, AVariantWithoutADisplayNameIsNotedAsUnknown)
{
    ExpectGLErrors(8);
    ConsoleCapture console;
    // Same failing source as above, but with a null name: the note must still be printed, with a
    // placeholder where the name would be.
    GLSLBuiltProgram built = Build(nullptr, GetGLSLTestVariant("Test/Broken", kGLContextLevelCore45).text);
    DrainGLErrors();
    EXPECT_NE(std::string::npos, console.Text().find("Note: Creation of internal variant of shader '<unknown>' failed.\n"));
}

TEST_F(GLSLProgramCreationCoreTest, AnEmptySourceLeavesASupportedProgramWithoutAGLProgram)
{
    // Being supported does not imply having a GL program. Code that uses the GL name has to allow
    // for 0 even after IsSupported returns true, and the record gets no parameters in this case.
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
    // The mask tells which channels were recognised, the location how they were packed. In the
    // first case both position names set only bit 0, so the normal is second and gets location 1.
    // In the last, the tangent is bit 7 with one set bit below it, so it also gets 1 and not 7.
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
        GLSLBuiltProgram built = Build("Test/Attributes", ProgramReading(c.declarations, c.sum));
        ASSERT_TRUE(built.program->IsSupported());
        // In the third case bit 3 must stay clear although the text contains in_TEXCOORD0 as a
        // prefix.
        EXPECT_EQ(c.channels, built.ChannelMask());
        EXPECT_EQ(c.boundLocation, Api().glGetAttribLocation(built.program->m_GLProgram, c.boundName));
    }
}

TEST_F(GLSLProgramCreationCoreTest, ChannelsBeyondTheVertexAttributesAreReportedAndTheProgramRefused)
{
    // Test/Lit reads three channels (0b1011), one more than this limit. The limit has to be
    // lowered before Build, because it is applied while the program is created.
    GetGpuCapabilities().gles.maxVertexAttribs = 2;
    ConsoleCapture console;
    LogCapture log;
    GLSLBuiltProgram built = Build("Test/Lit", GetGLSLTestVariant("Test/Lit", kGLContextLevelCore45).text);
    EXPECT_FALSE(built.program->IsSupported());
    EXPECT_TRUE(log.Contains("Shader uses too many vertex attributes for this platform (max is 2)"));
    EXPECT_NE(std::string::npos, console.Text().find("Note: Creation of internal variant of shader 'Test/Lit' failed.\n"));
    // All bits set is what the mask holds when creation leaves it alone, so the refusal has to
    // come before the channels are stored.
    EXPECT_EQ(0xFFFFFFFFu, built.ChannelMask()) << "the record's mask is not written";
}

TEST_F(GLSLProgramCreationCoreTest, MoreTexturesThanTextureUnitsLeaveTheProgramUnsupportedWithItsGLProgram)
{
    // One unit is too few for Test/Shadow. The value is set before Build because the check is part
    // of creation.
    GetGpuCapabilities().maxTextureUnits = 1;
    ConsoleCapture console;
    GLSLBuiltProgram built = Build("Test/Shadow", GetGLSLTestVariant("Test/Shadow", kGLContextLevelCore45).text);
    EXPECT_FALSE(built.program->IsSupported());
    // Unlike a failed compile, this refusal keeps a valid GL name. Only IsSupported tells that the
    // program must not be used.
    EXPECT_TRUE(IsValidGLName(built.program->m_GLProgram));
    EXPECT_NE(std::string::npos,
        console.Text().find("Warning: Shader 'Test/Shadow' exceeds the number of texture image units, marking as unsupported.\n"));
}

TEST_F(GLSLProgramCreationCoreTest, GeometryStagesReadTheirInputPrimitive)
{
    ASSERT_NE(0u, GetGpuCapabilities().shaderCaps & 0x1000u) << "the core context has geometry shaders";
    // Only the input primitive varies between the builds; the vertex and fragment stages stay the
    // same, so a different outcome comes from the geometry stage's input layout.
    auto withGeometry = [](const char* input) {
        return ProgramReading("in vec4 in_POSITION0;\n", "in_POSITION0") + "#ifdef GEOMETRY\n#version 330\nlayout(" + input +
               ") in;\nlayout(points, max_vertices = 1) out;\nvoid main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n#endif\n";
    };
    GLSLBuiltProgram triangles = Build("Test/Geometry", withGeometry("triangles"));
    ASSERT_TRUE(triangles.program->IsSupported());
    EXPECT_TRUE(triangles.program->m_HasGeometry);
    // Triangles are input primitive 0, so a zero here is a real value; m_HasGeometry is what tells
    // that there is a geometry stage.
    EXPECT_EQ(0, triangles.program->m_GeometryInputPrimitive);

    LogCapture log;
    ConsoleCapture console;
    // triangles_adjacency is valid GLSL, so the refusal is about the primitive type and not about
    // the syntax.
    GLSLBuiltProgram adjacency = Build("Test/Geometry", withGeometry("triangles_adjacency"));
    EXPECT_FALSE(adjacency.program->IsSupported());
    EXPECT_TRUE(log.Contains("GLSL shader program has a geometry shader with unsupported primitive input type"));
    // The name is the invalid marker here, not the 0 left when a stage fails to compile.
    EXPECT_EQ(kGLInvalidName, adjacency.program->m_GLProgram);

    // Without geometry shaders on the device nothing is compiled at all.
    GetGpuCapabilities().shaderCaps &= ~0x1000u;
    // This build comes last because the two above need the capability bit that has just been
    // cleared.
    GLSLBuiltProgram refused = Build("Test/Geometry", withGeometry("triangles"));
    EXPECT_FALSE(refused.program->IsSupported());
    EXPECT_EQ(0u, refused.program->m_VertexShader);
    EXPECT_EQ(0u, refused.program->m_GLProgram);
}

TEST_F(GLSLProgramCreationCoreTest, TheClipMaskOrsTheClipDistanceNumbersOfTheVertexText)
{
    ASSERT_TRUE(GetGpuCapabilities().gles.hasClipDistance);
    // The two names stand in a GLSL comment, so they are found by searching the text and need no
    // declaration.
    GLSLBuiltProgram built = Build("Test/Clip", ProgramReading("// HLSLcc_ClipDistances_3 and HLSLcc_ClipDistances_4\n"
                                                               "in vec4 in_POSITION0;\n", "in_POSITION0"));
    ASSERT_TRUE(built.program->IsSupported());
    // The numbers are ORed as they are: 3 | 4 is 0b011 | 0b100 = 7. Taken as bit positions they
    // would give 24, and keeping the larger would give 4.
    EXPECT_EQ(7u, built.program->m_ClipDistanceMask);
}

TEST_F(GLSLProgramCreationCoreTest, TheFactoryMakesGLProgramsThroughTheDevicesHook)
{
    // The device is registered only around the creation call. It is cleared before the first
    // ASSERT, which would otherwise leave the test with the device still registered.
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
    // The caller owns the program. The record is a local declared earlier, so it outlives the
    // program.
    delete program;
}

TEST(GLSLObjectKinds, EachKindHasItsDisplayName)
{
    // The index is the kind's number, so the order of this table is part of what is tested.
    const char* expected[] = {"Buffer", "Shader", "Program", "Vertex array", "Query", "Transform feedback", "Sampler",
        "Texture", "Renderbuffer", "Framebuffer"};
    for (int32_t kind = 0; kind < 10; ++kind)
        EXPECT_STREQ(expected[kind], GetGLObjectKindName(kind));
    // 10 is the first number past the table. It must give an empty string and not null, which
    // EXPECT_STREQ treats as different.
    EXPECT_STREQ("", GetGLObjectKindName(10));
}

TEST_F(GLSLProgramCreationCoreTest, DestroyingAProgramDeletesItsShadersAndItsProgramInUse)
{
    GLSLBuiltProgram built = Build("Test/Unlit", GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45).text);
    ASSERT_TRUE(built.program->IsSupported());
    // The names are copied first because the reset below destroys the object that holds them.
    const uint32_t vertex = built.program->m_VertexShader;
    const uint32_t fragment = built.program->m_FragmentShader;
    const uint32_t program = built.program->m_GLProgram;
    // GL only marks a program for deletion while it is current. Making it current through the
    // wrapper also fills the wrapper's cached name, so the destructor has both to clear.
    Api().UseProgram(program, false);
    built.program.reset();
    // The cache and the context are checked separately: a stale cache could make a later bind of a
    // reused name look redundant.
    EXPECT_EQ(0u, Api().m_Program);
    EXPECT_EQ(0, Api().GetInteger(GL_CURRENT_PROGRAM));
    using IsObject = GLboolean(APIENTRYP)(GLuint);
    const IsObject isProgram = reinterpret_cast<IsObject>(SDL_GL_GetProcAddress("glIsProgram"));
    const IsObject isShader = reinterpret_cast<IsObject>(SDL_GL_GetProcAddress("glIsShader"));
    ASSERT_TRUE(isProgram != nullptr && isShader != nullptr);
    // GL keeps a deleted shader alive while it is attached to a program, so false for all three
    // shows that nothing still holds them.
    EXPECT_EQ(GL_FALSE, isProgram(program));
    EXPECT_EQ(GL_FALSE, isShader(vertex));
    EXPECT_EQ(GL_FALSE, isShader(fragment));
}
