/*
 * Checks the wrapper's debug features: object labels, debug groups, inserted messages and the text
 * printed for driver messages. Capability flags decide which path is taken, and the tests set them
 * by hand. They then count calls in the function table, replace table entries with recorders or
 * capture the console. The filter and wording tests call the callback directly with made-up
 * arguments, so they do not depend on what a driver reports.
 */
#include "Runtime/GfxDevice/opengles/Wrapper/GLDebugOutput.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

namespace
{
// Holds the arguments of the latest label call and the number of calls so far.
struct GLLabelCall
{
    int32_t calls = 0;
    GLenum identifier = 0;
    GLuint name = 0;
    // 99 is a length neither path passes, so an untouched record cannot look like a call with 0 or
    // -1.
    GLsizei length = 99;
    std::string label;
};
// The recorders are plain functions without a user pointer, so their results have to live in
// globals.
GLLabelCall gLabelEXT;
GLLabelCall gLabelKHR;

// APIENTRY has to match the calling convention of the table's function pointers.
void APIENTRY RecordLabelEXT(GLenum type, GLuint object, GLsizei length, const GLchar* label)
{
    // The old count is read before the record is replaced. A null label is stored as an empty
    // string, because a std::string must not be built from null.
    gLabelEXT = {gLabelEXT.calls + 1, type, object, length, label != nullptr ? label : ""};
}

void APIENTRY RecordLabelKHR(GLenum identifier, GLuint name, GLsizei length, const GLchar* label)
{
    gLabelKHR = {gLabelKHR.calls + 1, identifier, name, length, label != nullptr ? label : ""};
}

class GLDebugOutputTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        // The globals outlive a test, so counts from the previous one are cleared here.
        gLabelEXT = GLLabelCall();
        gLabelKHR = GLLabelCall();
    }
    // Returns a reference, so writing through it changes the shared capabilities the wrapper
    // reads.
    GpuCapabilitiesGLES& Gles() { return GetGpuCapabilities().gles; }
};
} // namespace

TEST_F(GLDebugOutputTest, TheCapabilityQueryLeavesMarkersGroupsAndDebugOutputSilent)
{
    // These are assertions because the silence checked below means nothing unless both flags start
    // out off.
    ASSERT_FALSE(Gles().hasKHRDebug);
    ASSERT_FALSE(Gles().hasObjectLabels);
    GLCallCounter<&GLApiWrapper::glDebugMessageInsert> inserts(m_Api);
    GLCallCounter<&GLApiWrapper::glPushDebugGroup> pushes(m_Api);
    GLCallCounter<&GLApiWrapper::glPopDebugGroup> pops(m_Api);
    GLCallCounter<&GLApiWrapper::glPushGroupMarkerEXT> markerPushes(m_Api);
    GLCallCounter<&GLApiWrapper::glPopGroupMarkerEXT> markerPops(m_Api);
    GLCallCounter<&GLApiWrapper::glDebugMessageCallback> callbacks(m_Api);
    GLCallCounter<&GLApiWrapper::glDebugMessageControl> controls(m_Api);
    m_Api.m_DebugOutput->InsertMessage("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    m_Api.PushDebugGroup("group");
    m_Api.PopDebugGroup();
    m_Api.m_DebugOutput->Enable();
    // Counts cannot be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(0, inserts.Count() + pushes.Count() + pops.Count() + markerPushes.Count() + markerPops.Count());
    EXPECT_EQ(0, callbacks.Count() + controls.Count());
    // The fixture's own callback is still the driver's: an error still reaches it.
    ExpectGLErrors(1);
    // 0xFFFF is not a GL capability, so GL raises an error. Its arrival at the fixture's callback
    // shows that Enable did not install another one.
    m_Api.glEnable(0xFFFF);
    EXPECT_EQ(1, ExpectedGLErrorsSeen());
}

TEST_F(GLDebugOutputTest, LabelsGoThroughTheExtensionWithLengthZeroOrKHRDebugWithLengthMinusOne)
{
    // With both entries replaced, the labels below never reach the driver, so the names 5, 9 and 3
    // need not belong to real objects.
    m_Api.glLabelObjectEXT = &RecordLabelEXT;
    m_Api.glObjectLabel = &RecordLabelKHR;

    Gles().hasDebugLabels = false;
    m_Api.ObjectLabel(kGLObjectTexture, 5, "none");
    char text[16] = {};
    // -7 is a marker: finding it unchanged shows that the read returned without writing its
    // output.
    GLsizei length = -7;
    GLCallCounter<&GLApiWrapper::glGetObjectLabelEXT> extReads(m_Api);
    m_Api.GetObjectLabel(kGLObjectTexture, 5, sizeof(text), &length, text);
    EXPECT_EQ(0, gLabelEXT.calls + gLabelKHR.calls);
    EXPECT_EQ(0, extReads.Count());
    EXPECT_EQ(-7, length);

    // Labels are now on while KHR_debug is still off, which selects the extension.
    Gles().hasDebugLabels = true;
    m_Api.ObjectLabel(kGLObjectRenderbuffer, 9, "depth");
    EXPECT_EQ(1, gLabelEXT.calls);
    EXPECT_EQ(m_Api.m_FormatTable->GetObjectLabelType(kGLObjectRenderbuffer), gLabelEXT.identifier);
    EXPECT_EQ(9u, gLabelEXT.name);
    // The extension takes length 0 to mean a null-terminated label, while KHR_debug uses a
    // negative length for that and would read 0 as an empty label.
    EXPECT_EQ(0, gLabelEXT.length);
    EXPECT_EQ("depth", gLabelEXT.label);

    // Both paths are now available and KHR_debug wins: its count becomes 1 and the extension's
    // stays at 1.
    Gles().hasKHRDebug = true;
    m_Api.ObjectLabel(kGLObjectBuffer, 3, "vertices");
    EXPECT_EQ(1, gLabelKHR.calls);
    EXPECT_EQ(m_Api.m_FormatTable->GetObjectLabelType(kGLObjectBuffer), gLabelKHR.identifier);
    EXPECT_EQ(-1, gLabelKHR.length);
    EXPECT_EQ("vertices", gLabelKHR.label);
    EXPECT_EQ(1, gLabelEXT.calls);
}

TEST_F(GLDebugOutputTest, ALabelReadsBackThroughTheDriverWhenItOffersLabels)
{
    if (!m_Api.HasExtension("GL_EXT_debug_label") || m_Api.glLabelObjectEXT == nullptr || m_Api.glGetObjectLabelEXT == nullptr)
        GTEST_SKIP() << "the driver has no GL_EXT_debug_label";
    ASSERT_TRUE(Gles().hasDebugLabels);
    GLuint texture = 0;
    m_Api.glGenTextures(1, &texture);
    // glGenTextures only reserves the name. The first bind creates the texture object that the
    // label is attached to.
    m_Api.glBindTexture(GL_TEXTURE_2D, texture);
    m_Api.ObjectLabel(kGLObjectTexture, texture, "albedo");
    char text[32] = {};
    GLsizei length = 0;
    m_Api.GetObjectLabel(kGLObjectTexture, texture, sizeof(text), &length, text);
    EXPECT_STREQ("albedo", text);
    // The reported length leaves out the terminator: "albedo" has 6 characters.
    EXPECT_EQ(6, length);
    m_Api.glBindTexture(GL_TEXTURE_2D, 0);
    m_Api.glDeleteTextures(1, &texture);
}

TEST_F(GLDebugOutputTest, GroupsUseKHRDebugOrTheMarkerExtensionOnceSwitchedOn)
{
    GLCallCounter<&GLApiWrapper::glPushGroupMarkerEXT> markerPushes(m_Api);
    GLCallCounter<&GLApiWrapper::glPopGroupMarkerEXT> markerPops(m_Api);
    GLCallCounter<&GLApiWrapper::glPushDebugGroup> pushes(m_Api);
    GLCallCounter<&GLApiWrapper::glPopDebugGroup> pops(m_Api);
    ASSERT_NE(nullptr, m_Api.glPushDebugGroup);
    // Both flags are set before the push, and the pop follows under the same flags so that the
    // driver's group stack stays balanced.
    Gles().hasObjectLabels = true;
    Gles().hasKHRDebug = true;
    m_Api.PushDebugGroup("shadows");
    m_Api.PopDebugGroup();
    EXPECT_EQ(1, pushes.Count());
    EXPECT_EQ(1, pops.Count());
    // The marker counts show that the two mechanisms are alternatives; a group is not sent through
    // both.
    EXPECT_EQ(0, markerPushes.Count() + markerPops.Count());
}

TEST_F(GLDebugOutputTest, EnabledOutputPrintsADriverErrorWithTheLastCallSite)
{
    Gles().hasKHRDebug = true;
    GLCallCounter<&GLApiWrapper::glDebugMessageControl> controls(m_Api);
    // Set before Enable only to prove that Enable clears it. A call site meant for a later message
    // has to be set afterwards.
    m_Api.m_DebugOutput->SetCallSite("glTexImage2D", "old.cpp", 1);
    m_Api.m_DebugOutput->Enable();
    EXPECT_EQ(5, controls.Count());
    EXPECT_EQ(nullptr, m_Api.m_DebugOutput->GetCallSite().function) << "Enable clears the call site";
    GLint enabled = 0;
    // Synchronous output makes the driver run the callback inside the failing call. The call site
    // is then still the right one, and the text arrives while the console capture is alive.
    m_Api.glGetIntegerv(GL_DEBUG_OUTPUT_SYNCHRONOUS, &enabled);
    EXPECT_EQ(GL_TRUE, enabled);

    // The test calls the table entry directly, so it supplies the call site that the printed line
    // should end with.
    m_Api.m_DebugOutput->SetCallSite("glEnable", "state.cpp", 9);
    std::string text;
    {
        ConsoleCapture console;
        m_Api.glEnable(0xFFFF);
        // An application notification of type other is switched off.
        m_Api.m_DebugOutput->InsertMessage("not printed");
        text = console.Text();
    }
    // The invalid glEnable also leaves an error in GL's queue; emptying it keeps that error from
    // showing up in a later query.
    while (m_Api.glGetError() != GL_NO_ERROR)
    {
    }
    // Enable put its own callback in place of the fixture's, so the fixture's is installed again.
    InstallDebugCallback(m_Api);
    // Position 0 means the output begins with this text. The id and message that follow are the
    // driver's own wording, so only the fixed start and the call site are compared.
    EXPECT_EQ(0u, text.find("OPENGL DEBUG: OpenGL: error(high) ")) << text;
    EXPECT_NE(std::string::npos, text.find(" (state.cpp:9, glEnable)\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("not printed")) << text;
}

TEST_F(GLDebugOutputTest, TheCallbackDropsKnownDriverNoiseOnly)
{
    const GLCallSite clear {"glClear", "clear.cpp", 3};
    const GLCallSite draw {"glDrawArrays", "draw.cpp", 4};
    const GLCallSite gen {"glGenBuffers", "buffers.cpp", 5};
    const GLCallSite map {"glMapBufferRange", "map.cpp", 6};
    const GLCallSite pop {"glPopDebugGroup", "groups.cpp", 7};
    // A call site with a null function, for the row that checks that the Adreno rule needs a
    // function name.
    const GLCallSite none {};
    // Most printed rows change one condition of a dropped row, such as id 131221 instead of
    // 131222, to show that every condition is needed. The last row sets both GPU flags: the Tegra
    // rule is then the only one consulted, so a message that Adreno alone would drop is printed.
    const struct
    {
        const char* name;
        bool tegra;
        bool adreno;
        GLenum type;
        GLuint id;
        const char* message;
        const GLCallSite* site;
        bool printed;
    } cases[] = {
        {"tegra clear 131222", true, false, GL_DEBUG_TYPE_OTHER, 131222, "m", &clear, false},
        {"tegra other function", true, false, GL_DEBUG_TYPE_OTHER, 131222, "m", &draw, true},
        {"tegra other id", true, false, GL_DEBUG_TYPE_OTHER, 131221, "m", &clear, true},
        {"not tegra", false, false, GL_DEBUG_TYPE_OTHER, 131222, "m", &clear, true},
        {"adreno namespace", false, true, GL_DEBUG_TYPE_PERFORMANCE, 1, "x Namespace collision detected y", &gen, false},
        {"adreno gen other text", false, true, GL_DEBUG_TYPE_PERFORMANCE, 1, "something else", &gen, true},
        {"adreno not performance", false, true, GL_DEBUG_TYPE_ERROR, 1, "Namespace collision detected", &gen, true},
        {"adreno map", false, true, GL_DEBUG_TYPE_PERFORMANCE, 1, "Ignoring EsxBufferMapUnsyncedBit", &map, false},
        {"adreno pop", false, true, GL_DEBUG_TYPE_PERFORMANCE, 1, "FreeAllocationOnTimestamp - WaitForTimestamp", &pop, false},
        {"adreno no function", false, true, GL_DEBUG_TYPE_PERFORMANCE, 1, "Namespace collision detected", &none, true},
        {"tegra and adreno: tegra rule only", true, true, GL_DEBUG_TYPE_PERFORMANCE, 1, "Namespace collision detected", &gen, true},
    };
    for (const auto& c : cases)
    {
        // Adds the row's name to a failure, since all rows share the same check.
        SCOPED_TRACE(c.name);
        // Both flags are written for each row, because the capabilities would otherwise keep the
        // values of the row before.
        Gles().isTegra = c.tegra;
        Gles().isAdreno = c.adreno;
        ConsoleCapture console;
        // The call site travels as the callback's user pointer. Source and severity are the same
        // in all rows, so they cannot explain a difference between them.
        DebugOutputCallback(GL_DEBUG_SOURCE_API, c.type, c.id, GL_DEBUG_SEVERITY_LOW, -1, c.message, c.site);
        EXPECT_EQ(c.printed, !console.Text().empty()) << console.Text();
    }
}

TEST_F(GLDebugOutputTest, TheCallbackNamesSourceTypeAndSeverity)
{
    const GLCallSite site {"glBindBuffer", "bind.cpp", 77};
    const GLCallSite none {};
    const struct
    {
        GLenum source;
        GLenum type;
        GLenum severity;
        const GLCallSite* site;
        // The whole line is compared, including the newline. A call site without names prints as
        // "(:0, )", and 0x1234 matches no source, type or severity, so each of the three falls
        // back to "unknown".
        const char* expected;
    } cases[] = {
        {GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_PORTABILITY, GL_DEBUG_SEVERITY_MEDIUM, &site,
            "OPENGL DEBUG: Shader Compiler: portability(medium) 12: text (bind.cpp:77, glBindBuffer)\n"},
        {GL_DEBUG_SOURCE_WINDOW_SYSTEM, GL_DEBUG_TYPE_POP_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION, &site,
            "OPENGL DEBUG: Windows: pop group(notification) 12: text (bind.cpp:77, glBindBuffer)\n"},
        {GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DEBUG_SEVERITY_HIGH, &none,
            "OPENGL DEBUG: Third Party: deprecated behavior(high) 12: text (:0, )\n"},
        {0x1234, 0x1234, 0x1234, &none, "OPENGL DEBUG: unknown: unknown(unknown) 12: text (:0, )\n"},
    };
    // With both GPU flags off neither noise rule applies, so each row must print.
    Gles().isTegra = Gles().isAdreno = false;
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        DebugOutputCallback(c.source, c.type, 12, c.severity, -1, "text", c.site);
        EXPECT_EQ(c.expected, console.Text());
    }
}
