/*
 * Checks which driver function ends up in each member of the GL wrapper for a given context level
 * and set of reported extensions. The first fixture runs without a real context: it puts a
 * scripted driver behind the display services, and a test sets the function names and extensions,
 * calls Load and compares members with the addresses that driver gave out. The later fixtures
 * build on GLContextTest and look at a wrapper loaded from a real driver. Capabilities and display
 * services are global, so the scripted fixture puts the capabilities back and unhooks its driver
 * after each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/FakeGLStrings.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

namespace
{
// A driver that offers exactly the functions it is given, each at an address of its own, with the
// scripted strings of a FakeGLStrings for the extension tests.
class ScriptedGLDriver : public GLDisplayServices
{
public:
    void* GetGLProcAddress(const char* name) override
    {
        // The string fakes are asked first, so glGetString resolves even when `functions` is
        // empty.
        if (void* fake = FakeGLStrings::Lookup(name))
            return fake;
        // Membership is tested before AddressOf, because AddressOf makes an entry for whatever
        // name it is given and so never returns null.
        return functions.count(name) != 0 ? AddressOf(name) : nullptr;
    }
    // Map nodes do not move, so a name keeps its address for the driver's lifetime and no two
    // names share one. The address is that of a char, not of code: a member that holds it can be
    // compared but not called.
    void* AddressOf(const std::string& name) { return &m_Addresses[name]; }

    // Tests replace this set between two loads. The addresses already handed out stay the same.
    std::set<std::string> functions;

private:
    std::map<std::string, char> m_Addresses;
};

class GLEntryPointAlternativesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the first Load, which writes the context level into the global
        // capabilities.
        m_SavedCaps = GetGpuCapabilities();
        SetGLDisplayServices(&m_Driver);
        m_Strings.Activate();
    }
    void TearDown() override
    {
        // The driver is a member of the fixture, so the global pointer to it has to go before the
        // fixture does.
        SetGLDisplayServices(nullptr);
        GetGpuCapabilities() = m_SavedCaps;
    }
    // Loads a wrapper as GLApiWrapper::Init would: the level is known before the first extension test.
    void Load(int32_t level)
    {
        GetGpuCapabilities().gles.contextLevel = level;
        // The same wrapper is loaded again within a test, so a member expected to be null after a
        // later load also shows that its earlier value was overwritten.
        LoadGLEntryPoints(m_Api, level);
    }
    // A template because each member has a function pointer type of its own; the cast brings it
    // back to the void* the driver handed out. AddressOf also answers for names the driver does
    // not offer, so false means that another function, or none, was loaded.
    template <typename Function>
    bool Holds(Function member, const char* name)
    {
        return member != nullptr && reinterpret_cast<void*>(member) == m_Driver.AddressOf(name);
    }

    ScriptedGLDriver m_Driver;
    FakeGLStrings m_Strings;
    GLApiWrapper m_Api;
    GpuCapabilities m_SavedCaps;
};

TEST_F(GLEntryPointAlternativesTest, OnES2TheVertexArrayMembersTakeTheOESFunctionsOnlyWithTheExtension)
{
    // The driver has the functions from the start, so the nulls after the first load come from the
    // extension test alone.
    m_Driver.functions = {"glBindVertexArrayOES", "glDeleteVertexArraysOES", "glGenVertexArraysOES"};
    Load(kGLContextLevelES20);
    EXPECT_EQ(m_Api.glBindVertexArray, nullptr) << "GL_OES_vertex_array_object is not reported";
    EXPECT_EQ(m_Api.glGenVertexArrays, nullptr);

    // The first word only begins with the wanted name. The search must reject it and still go on
    // to the second.
    m_Strings.extensionString = "GL_OES_vertex_array_object_extra GL_OES_vertex_array_object";
    Load(kGLContextLevelES20);
    EXPECT_TRUE(Holds(m_Api.glBindVertexArray, "glBindVertexArrayOES"));
    EXPECT_TRUE(Holds(m_Api.glDeleteVertexArrays, "glDeleteVertexArraysOES"));
    EXPECT_TRUE(Holds(m_Api.glGenVertexArrays, "glGenVertexArraysOES"));
}

TEST_F(GLEntryPointAlternativesTest, AnUnsuffixedFunctionIsKeptWhereTheAlternativeIsOnlyTriedIfEmpty)
{
    // Both functions exist and the extension is reported, so only the fact that the member is
    // already filled keeps the OES function out.
    m_Driver.functions = {"glBindVertexArray", "glBindVertexArrayOES"};
    m_Strings.extensionString = "GL_OES_vertex_array_object";
    Load(kGLContextLevelES20);
    EXPECT_TRUE(Holds(m_Api.glBindVertexArray, "glBindVertexArray"));
}

TEST_F(GLEntryPointAlternativesTest, TheEXTMultisampleStorageReplacesTheCoreOne)
{
    // The opposite rule to the vertex array members: the EXT function is taken although the core
    // one was found, even at level 4.5.
    m_Driver.functions = {"glRenderbufferStorageMultisample", "glRenderbufferStorageMultisampleEXT",
        "glRenderbufferStorageMultisampleIMG"};
    Load(kGLContextLevelCore45);
    EXPECT_TRUE(Holds(m_Api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT"));

    // With neither the core nor the EXT function on offer, two vendor functions remain, and IMG
    // comes before APPLE.
    m_Driver.functions = {"glRenderbufferStorageMultisampleIMG", "glRenderbufferStorageMultisampleAPPLE"};
    Load(kGLContextLevelES20);
    EXPECT_TRUE(Holds(m_Api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG"))
        << "the first vendor function found wins";
}

TEST_F(GLEntryPointAlternativesTest, ESContextsTakeTheKHRDebugFunctionsAndCoreContextsTheUnsuffixedOnes)
{
    // Each function is offered under both names, so the context level alone decides between them.
    m_Driver.functions = {"glDebugMessageCallback", "glDebugMessageCallbackKHR", "glPushDebugGroup",
        "glPushDebugGroupKHR", "glObjectLabel", "glObjectLabelKHR"};
    Load(kGLContextLevelES31AEP);
    EXPECT_TRUE(Holds(m_Api.glDebugMessageCallback, "glDebugMessageCallbackKHR"));
    EXPECT_TRUE(Holds(m_Api.glPushDebugGroup, "glPushDebugGroupKHR"));
    EXPECT_TRUE(Holds(m_Api.glObjectLabel, "glObjectLabelKHR"));

    Load(kGLContextLevelCore32);
    EXPECT_TRUE(Holds(m_Api.glDebugMessageCallback, "glDebugMessageCallback"));
    EXPECT_TRUE(Holds(m_Api.glPushDebugGroup, "glPushDebugGroup"));

    // The previous load filled this member, so null here also proves that nothing is carried over.
    m_Driver.functions = {"glDebugMessageCallback"};
    Load(kGLContextLevelES30);
    EXPECT_EQ(m_Api.glDebugMessageCallback, nullptr) << "an ES context never takes the unsuffixed name";
}

TEST_F(GLEntryPointAlternativesTest, TextureBuffersComeOnlyFromES31AndGL43AndTextureViewsFromTheirExtension)
{
    // All four names are on offer throughout the test, so each null below is due to the level or
    // to a missing extension.
    m_Driver.functions = {"glTexBuffer", "glTexBufferEXT", "glTextureView", "glTextureViewOES"};
    // Walks the level constants as integers, from core 3.2 up to the last level before 4.3.
    for (int32_t level = kGLContextLevelCore32; level <= kGLContextLevelCore42; ++level)
    {
        Load(level);
        EXPECT_EQ(m_Api.glTexBuffer, nullptr) << "level " << level;
        EXPECT_EQ(m_Api.glTextureView, nullptr) << "level " << level << " without GL_ARB_texture_view";
    }
    m_Strings.extensions = {"GL_ARB_texture_view"};
    Load(kGLContextLevelCore40);
    EXPECT_TRUE(Holds(m_Api.glTextureView, "glTextureView"));

    // Cleared so that the texture view found at 4.3 can only be owed to the level.
    m_Strings.extensions = {};
    Load(kGLContextLevelCore43);
    EXPECT_TRUE(Holds(m_Api.glTexBuffer, "glTexBuffer"));
    EXPECT_TRUE(Holds(m_Api.glTextureView, "glTextureView")) << "4.3 has texture views without the extension";

    // The unsuffixed glTexBuffer is on offer here too, yet an ES 3.1 context takes the EXT one,
    // and ES 3.0 below takes neither.
    Load(kGLContextLevelES31);
    EXPECT_TRUE(Holds(m_Api.glTexBuffer, "glTexBufferEXT"));
    Load(kGLContextLevelES30);
    EXPECT_EQ(m_Api.glTexBuffer, nullptr);

    m_Strings.extensions = {"GL_OES_texture_view"};
    Load(kGLContextLevelES31AEP);
    EXPECT_TRUE(Holds(m_Api.glTextureView, "glTextureViewOES"));
}

TEST_F(GLEntryPointAlternativesTest, WithNoExtensionsOnlyTheRowsWithoutAnExtensionAreFetched)
{
    // The option must be in place before Load, and it lasts as long as this object.
    ScopedTestCommandLine commandLine({"-no-extensions"});
    m_Driver.functions = {"glRenderbufferStorageMultisampleEXT", "glDebugMessageCallbackKHR", "glPushGroupMarkerEXT",
        "glGenQueriesEXT", "glTexBufferEXT", "glBindVertexArrayOES", "glDrawBuffersEXT", "glBlendBarrierKHR",
        "glTexStorage2DEXT"};
    // These belong to the four members expected to be null, so it is the option that hides them
    // and not a silent driver. The five members expected to load have no extension in this list,
    // which shows that their rows do not ask for one.
    m_Strings.extensions = {"GL_OES_vertex_array_object", "GL_EXT_draw_buffers", "GL_KHR_blend_equation_advanced",
        "GL_EXT_texture_storage"};
    Load(kGLContextLevelES31);
    EXPECT_TRUE(Holds(m_Api.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT"));
    EXPECT_TRUE(Holds(m_Api.glDebugMessageCallback, "glDebugMessageCallbackKHR"));
    EXPECT_TRUE(Holds(m_Api.glPushGroupMarkerEXT, "glPushGroupMarkerEXT"));
    EXPECT_TRUE(Holds(m_Api.glGenQueries, "glGenQueriesEXT"));
    EXPECT_TRUE(Holds(m_Api.glTexBuffer, "glTexBufferEXT"));
    EXPECT_EQ(m_Api.glBindVertexArray, nullptr);
    EXPECT_EQ(m_Api.glDrawBuffers, nullptr);
    EXPECT_EQ(m_Api.glBlendBarrierKHR, nullptr);
    EXPECT_EQ(m_Api.glTexStorage2D, nullptr);
}

TEST_F(GLEntryPointAlternativesTest, FirstOfTwoExtensionsDecidesAndMultiviewNeedsAnES3Context)
{
    m_Driver.functions = {"glDrawBuffersEXT", "glDrawBuffersNV", "glFramebufferTextureMultiviewOVR",
        "glFramebufferTextureMultisampleMultiviewOVR"};
    // NV is reported before EXT, yet the EXT function is loaded: the loader's own order counts,
    // not the driver's.
    m_Strings.extensions = {"GL_NV_draw_buffers", "GL_EXT_draw_buffers", "GL_OVR_multiview"};
    Load(kGLContextLevelES30);
    EXPECT_TRUE(Holds(m_Api.glDrawBuffers, "glDrawBuffersEXT"));
    EXPECT_TRUE(Holds(m_Api.glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR"));
    EXPECT_EQ(m_Api.glFramebufferTextureMultisampleMultiviewOVR, nullptr)
        << "the multisampled form needs its own extension";

    // The ES 2.0 loads report extensions through this one string, the higher levels through the
    // list. Multiview is reported in both forms here, so the null comes from the level.
    m_Strings.extensionString = "GL_OVR_multiview";
    Load(kGLContextLevelES20);
    EXPECT_EQ(m_Api.glFramebufferTextureMultiviewOVR, nullptr);
}

TEST_F(GLEntryPointAlternativesTest, ADriverWithoutAFunctionLeavesItsMemberNull)
{
    Load(kGLContextLevelCore45);
    EXPECT_EQ(m_Api.glDrawArrays, nullptr);
    EXPECT_EQ(m_Api.glDebugMessageCallback, nullptr);
    // Served by the string fakes, which do not depend on `functions`.
    EXPECT_NE(m_Api.glGetString, nullptr);
}

// Keeps the level GLContextTest picks by default, which the tests below expect to be core 4.5.
class GLEntryPointsTest : public GLContextTest
{
};

TEST_F(GLEntryPointsTest, EveryCoreFunctionOfA45ContextIsLoaded)
{
    int32_t missing = 0;
// The included table expands to one statement per row. A plain entry adds 1 if its member is null;
// an alternative expands to nothing, since it may rightly stay null on this context. Both macros
// must exist before the include.
#define QUELT_GL_ENTRY(name, returnType, parameters) missing += m_Api.name == nullptr ? 1 : 0;
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters)
#include "Runtime/GfxDevice/opengles/Wrapper/GLEntryPoints.def"
#undef QUELT_GL_ENTRY
#undef QUELT_GL_ALTERNATIVE
    EXPECT_EQ(missing, 0);
    EXPECT_NE(m_Api.glTexBuffer, nullptr);
    EXPECT_NE(m_Api.glDebugMessageCallback, nullptr);
}

TEST_F(GLEntryPointsTest, LoadedFunctionsReachTheDriver)
{
    const char* version = m_Api.GetString(2);
    ASSERT_NE(version, nullptr);
    // Searching backwards from position 0 can only match at the start, so "4.5.0 ..." passes and
    // "14.5" does not.
    EXPECT_EQ(std::string(version).rfind("4.5", 0), 0u) << version;
    // 16 is the smallest value desktop GL permits for this limit, so the check holds on any
    // conforming driver.
    EXPECT_GE(m_Api.GetInteger(GL_MAX_VERTEX_ATTRIBS), 16);
}

TEST_F(GLEntryPointsTest, AfterInitEveryUnitRecordsTexture2DWithNoTextureAndTheCacheIsNotInForce)
{
    for (int32_t unit = 0; unit < kGLTextureUnitCount; ++unit)
    {
        EXPECT_EQ(m_Api.m_TextureTargets[unit], static_cast<uint32_t>(GL_TEXTURE_2D)) << unit;
        EXPECT_EQ(m_Api.m_TextureNames[unit], 0u) << unit;
    }
    EXPECT_FALSE(m_Api.m_CacheValid);
    EXPECT_EQ(m_Api.m_Context, GetMasterHandle());
    EXPECT_EQ(gGL, &m_Api);
    EXPECT_EQ(GetGpuCapabilities().gles.contextLevel, kGLContextLevelCore45);
}

// A 4.0 level on a 4.5 context: texture buffers stay unloaded though the driver has them.
class GLEntryPointsAt40Test : public GLContextTest
{
protected:
    int32_t GetContextLevel() const override { return kGLContextLevelCore40; }
};

TEST_F(GLEntryPointsAt40Test, TextureBuffersStayNullBelow43)
{
    EXPECT_EQ(m_Api.glTexBuffer, nullptr);
    // Whether the extension exists depends on the driver, so the two facts are compared with each
    // other instead of with a fixed value.
    EXPECT_EQ(m_Api.glTextureView != nullptr, m_Api.HasExtension("GL_ARB_texture_view"));
}

class GLESEntryPointsTest : public GLContextTest
{
protected:
    int32_t GetContextLevel() const override { return kGLContextLevelES31AEP; }
};

TEST_F(GLESEntryPointsTest, AnESContextLoadsItsDebugAndTextureBufferFunctions)
{
    const char* version = m_Api.GetString(2);
    ASSERT_NE(version, nullptr);
    // The prefix stops after "3." because a driver may return a later 3.x context than the one
    // asked for.
    EXPECT_EQ(std::string(version).rfind("OpenGL ES 3.", 0), 0u) << version;
    // A mere null check would also pass with the unsuffixed function, so the address is fetched
    // again under the KHR name and compared.
    EXPECT_EQ(reinterpret_cast<void*>(m_Api.glDebugMessageCallback), m_Display.GetGLProcAddress("glDebugMessageCallbackKHR"));
    EXPECT_NE(m_Api.glTexBuffer, nullptr);
}
} // namespace
