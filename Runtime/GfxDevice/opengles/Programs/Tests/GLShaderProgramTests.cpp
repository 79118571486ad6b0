// Shader and program objects through the wrapper on a real context: compile and link failures
// print their fixed reports and leave the object deleted, and deleting through the program cache
// unbinds first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestPrograms.h"

namespace
{
// Adds no state of its own: the wrapper m_Api, the expected-error bookkeeping and m_DebugErrors
// are inherited.
class GLShaderProgramTest : public GLRegistryContextTest
{
protected:
};

// The info log GL gives for `source`, read from a compile of its own.
std::string ReadCompileLog(GLApiWrapper& gl, GLenum type, const char* source)
{
    const GLuint shader = gl.glCreateShader(type);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL's log length counts the terminator and is 0 when there is no log. At least one byte is
    // kept, so the read below has room for a terminator and an absent log becomes an empty string.
    std::string log(size_t(length > 0 ? length : 1), '\0');
    gl.glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
    gl.glDeleteShader(shader);
    // Cuts the terminator and any unused tail, which would otherwise stay in the string's size and
    // break the exact comparison with the console text.
    log.resize(std::strlen(log.c_str()));
    return log;
}

const char* kBrokenFragmentShader = "\n\n#version 330 core\nout vec4 color;\r\nvoid main()\n{\n    color = undeclaredValue;\n}\n";
} // namespace

TEST_F(GLShaderProgramTest, ACompiledShaderChecksTruePrintingNothing)
{
    ConsoleCapture console;
    uint32_t shader = m_Api.CreateShader(kGLVertexShader, kTestVertexShader);
    // The check takes the name by reference and replaces it when the compile failed; after a
    // success it is unchanged, so the caller still owns the shader and deletes it.
    EXPECT_TRUE(m_Api.CheckShader(shader));
    EXPECT_EQ(console.Text(), "");
    m_Api.DeleteShader(shader);
    EXPECT_EQ(shader, kGLInvalidName);
}

TEST_F(GLShaderProgramTest, AFailedCompilePrintsTheNumberedSourceTheStageAndTheLogAndDeletesTheShader)
{
    // The driver's compiler reports the failure through debug output too, once per compile.
    ExpectGLErrors(2);
    // The log's wording depends on the driver, so the expected text is built from a separate
    // compile of the same source. That compile goes through plain GL calls and is the first of the
    // two expected errors.
    const std::string log = ReadCompileLog(m_Api, GL_FRAGMENT_SHADER, kBrokenFragmentShader);
    ASSERT_NE(log.find("undeclaredValue"), std::string::npos) << log;
    ConsoleCapture console;
    uint32_t shader = m_Api.CreateShader(kGLFragmentShader, kBrokenFragmentShader);
    // Creation returns a real name even for source that does not compile; the failure comes out in
    // CheckShader.
    ASSERT_NE(shader, 0u);
    EXPECT_FALSE(m_Api.CheckShader(shader));
    EXPECT_EQ(shader, kGLInvalidName);
    // Every line under the number the compiler gives it, the leading empty ones too; CR LF ends
    // one line. The log's "0:7" then names the listing's line 7.
    EXPECT_EQ(console.Text(), "-------- Shader compilation failed\n"
                              "   1:\n"
                              "   2:\n"
                              "   3: #version 330 core\n"
                              "   4: out vec4 color;\n"
                              "   5: void main()\n"
                              "   6: {\n"
                              "   7:     color = undeclaredValue;\n"
                              "   8: }\n"
                              "-------- failed compiling:\n"
                              "fragment evaluation shader\n" +
                                  log + "\n");
    // The bracket keeps the search from matching a line number that merely starts with 7, such as
    // 70.
    EXPECT_NE(log.find("0:7("), std::string::npos) << log;
    ExpectedGLErrorsSeen();
}

TEST_F(GLShaderProgramTest, TheListingCutsLongLinesUnderTheirNumberAndCountsLineEndsAsTheCompilerDoes)
{
    ExpectGLErrors(1);
    // The line is 3 + 1100 = 1103 characters long, so the listing splits it into pieces of 1023
    // and 80, both under number 2.
    const std::string longLine = "// " + std::string(1100, 'x');
    const std::string source = "#version 330 core\r" + longLine + "\n\r\nvoid main() { missing(); }";
    ConsoleCapture console;
    uint32_t shader = m_Api.CreateShader(kGLFragmentShader, source.c_str());
    EXPECT_FALSE(m_Api.CheckShader(shader));
    // A lone CR ends a line, LF CR is one line end like CR LF, the LF after it a second one.
    const std::string text = console.Text();
    const std::string listing = "-------- Shader compilation failed\n"
                                "   1: #version 330 core\n"
                                "   2: " + longLine.substr(0, 1023) + "\n"
                                "   2: " + longLine.substr(1023) + "\n"
                                "   3:\n"
                                "   4: void main() { missing(); }\n"
                                "-------- failed compiling:\nfragment evaluation shader\n";
    // Compares the front part alone, since the driver's own log follows it with wording that
    // varies.
    EXPECT_EQ(text.substr(0, listing.size()), listing);
    // The search starts behind the listing, so a match can come from the compiler's log but not
    // from the printed source.
    EXPECT_NE(text.find("0:4(", listing.size()), std::string::npos) << "the compiler counts the same lines: " << text;
    ExpectedGLErrorsSeen();
}

TEST_F(GLShaderProgramTest, AFailedLinkOfTheProgramInUseUnbindsItAndReportsTheLog)
{
    uint32_t program = MakeTestProgram(m_Api);
    ASSERT_NE(program, 0u);
    m_Api.UseProgram(program, false);

    // A second fragment stage with its own main makes the relink fail; the old executable stays
    // in use until then.
    uint32_t fragment = m_Api.CreateShader(kGLFragmentShader, kTestFragmentShader);
    // The extra stage has to compile by itself, otherwise the failure below would not be the
    // link's.
    ASSERT_TRUE(m_Api.CheckShader(fragment));
    m_Api.glAttachShader(program, fragment);
    m_Api.LinkProgram(program);

    // Capturing starts after the link call, so the error found here is logged by CheckProgram.
    LogCapture log;
    EXPECT_FALSE(m_Api.CheckProgram(program));
    EXPECT_EQ(program, kGLInvalidName);
    EXPECT_EQ(m_Api.m_Program, 0u);
    // Asks for GL's binding as well as the wrapper's record above: a cleared record with the
    // program still bound would make later binds go wrong.
    EXPECT_EQ(m_Api.GetInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_TRUE(log.Contains("-------- GLSL link error: ")) << (log.Messages().empty() ? "" : log.Messages()[0]);
    // Deleting a program does not delete the shaders attached to it, so this one needs its own
    // call.
    m_Api.DeleteShader(fragment);
}

TEST_F(GLShaderProgramTest, NoObjectNamesMakeNoGLCall)
{
    GLCallCounter<&GLApiWrapper::glDeleteShader> shaderDeletes(m_Api);
    GLCallCounter<&GLApiWrapper::glDeleteProgram> programDeletes(m_Api);
    // Both values stand for "no object". Each name also has to come back as it was: 0 stays 0 and
    // is not turned into kGLInvalidName, as happens after a real deletion.
    for (uint32_t name : {0u, kGLInvalidName})
    {
        uint32_t shader = name, program = name;
        m_Api.DeleteShader(shader);
        m_Api.DeleteProgram(program);
        EXPECT_EQ(shader, name);
        EXPECT_EQ(program, name);
    }
    EXPECT_EQ(shaderDeletes.Count(), 0);
    EXPECT_EQ(programDeletes.Count(), 0);
}

TEST_F(GLShaderProgramTest, AProgramOfNoShadersAttachesNothing)
{
    GLCallCounter<&GLApiWrapper::glAttachShader> attaches(m_Api);
    // A stage given as 0 has to be skipped, because glAttachShader with shader 0 is a GL error.
    // The program object is still created, though it is never linked here.
    uint32_t program = m_Api.CreateProgram(0, 0, 0, 0, 0);
    EXPECT_NE(program, 0u);
    EXPECT_EQ(attaches.Count(), 0);
    m_Api.DeleteProgram(program);
    EXPECT_EQ(program, kGLInvalidName);
}

TEST_F(GLShaderProgramTest, DeletingTheProgramInUseBindsProgramZeroFirst)
{
    uint32_t program = MakeTestProgram(m_Api);
    ASSERT_NE(program, 0u);
    // Passing true, although the test program is an ordinary one, gives the tessellation check
    // below something to show: deletion has to clear that record together with m_Program.
    m_Api.UseProgram(program, true);
    m_Api.DeleteProgram(program);
    EXPECT_EQ(m_Api.m_Program, 0u);
    EXPECT_EQ(m_Api.m_ProgramHasTessellation, 0u);
    // GL only marks a program for deletion while it is current and keeps it bound, so a 0 here
    // shows that it really was unbound.
    EXPECT_EQ(m_Api.GetInteger(GL_CURRENT_PROGRAM), 0);
}

TEST_F(GLShaderProgramTest, TheProgramInUseValidatesAgainstTheAttributeArrays)
{
    uint32_t program = MakeTestProgram(m_Api);
    ASSERT_NE(program, 0u);
    m_Api.UseProgram(program, false);
    EXPECT_TRUE(m_Api.ValidateProgramInputs());
    m_Api.DeleteProgram(program);
}

TEST_F(GLShaderProgramTest, AnAttributeArrayEnabledBehindTheCacheFailsValidation)
{
    // The fixed location 0 ties the attribute to the array index enabled further down, and its use
    // in gl_Position keeps the linker from dropping it as inactive.
    const char* vertexSource = R"(#version 330 core
layout(location = 0) in vec4 position;
void main()
{
    gl_Position = position;
}
)";
    uint32_t vertex = m_Api.CreateShader(kGLVertexShader, vertexSource);
    uint32_t fragment = m_Api.CreateShader(kGLFragmentShader, kTestFragmentShader);
    uint32_t program = m_Api.CreateProgram(vertex, 0, 0, 0, fragment);
    m_Api.LinkProgram(program);
    ASSERT_TRUE(m_Api.CheckProgram(program));
    // Once linked, the program keeps its executable, so the shader names can go before it is used.
    m_Api.DeleteShader(vertex);
    m_Api.DeleteShader(fragment);
    m_Api.UseProgram(program, false);
    // Passing here first shows that the failure below comes from the enabled array and not from
    // the program.
    EXPECT_TRUE(m_Api.ValidateProgramInputs());

    // The direct GL call changes the context without the wrapper's record of enabled arrays
    // learning of it, and validation has to notice that the two disagree.
    m_Api.glEnableVertexAttribArray(0);
    EXPECT_FALSE(m_Api.ValidateProgramInputs());
    // Brings GL back in line with the wrapper's record before the test ends.
    m_Api.glDisableVertexAttribArray(0);
    m_Api.DeleteProgram(program);
}

TEST_F(GLShaderProgramTest, WithNoProgramInUseValidationPassesWithoutGLErrors)
{
    m_Api.UseProgram(0, false);
    // glGetError hands out one recorded error per call, so the loop empties what earlier calls
    // left; otherwise the check after validation could blame it for an old error.
    while (m_Api.glGetError() != GL_NO_ERROR)
    {
    }
    EXPECT_TRUE(m_Api.ValidateProgramInputs());
    EXPECT_EQ(m_Api.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Errors can also arrive through debug output, so both channels have to stay empty.
    EXPECT_TRUE(m_DebugErrors.empty());
}
