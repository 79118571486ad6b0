// A script's run over the in-memory camera on the real managed runtime: the device list, a
// texture made with an empty name, a frame read back with GetPixels32, the read-back refusals,
// the stored requests and a destroyed texture.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Modules/Audio/Public/Bindings/WebCamTextureBindings.h"
#include "Modules/Audio/Public/Movies/Tests/VideoTextureTestFixtures.h"
#include "Modules/Audio/Public/Movies/Tests/WebCamPattern.h"
#include "Modules/Audio/Public/Movies/WebCamTexture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
// A free function gives SetUp one plain address to register; it forwards to the static member, so
// managed code gets the offset the native class itself reports.
int32_t InstanceIDOffset()
{
    return Object::GetOffsetOfInstanceIDInCPlusPlusObject();
}

// A null exception gives an empty string, so callers can stream the result into a failure message
// without checking first.
std::string DescribeException(ScriptingObjectPtr exception)
{
    return exception != nullptr ? ScriptingObjectToUTF8IfString(exception).c_str() : "";
}

class WebCamTextureManagedTest : public VideoTextureTestBase
{
protected:
    // The base runs first because it installs the recording device and takes the byte counts. The
    // device list is emptied before the in-memory camera goes in, so no list from an earlier test
    // is reused.
    void SetUp() override
    {
        VideoTextureTestBase::SetUp();
        ClearWebCamDeviceList();
        SetV4L2Calls(&m_Camera);
        m_Scripts = std::make_unique<MonoManagerTestScope>();
        ASSERT_TRUE(m_Scripts->Start());
        RegisterWebCamTextureBindings();
        // The engine's object class asks the native side once, as the first script object is made.
        RegisterInternalCall("QueltEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject",
            reinterpret_cast<const void*>(&InstanceIDOffset));
    }
    void TearDown() override
    {
        // Script-made textures are not in m_Objects, so the base would not destroy them, yet it
        // expects a video texture count of 0. They go first, while the managed runtime and the
        // camera are still there.
        for (WebCamTexture* texture : m_Made)
            DestroyObjectInstance(texture);
        m_Scripts.reset();
        VideoTextureTestBase::TearDown();
        // m_Camera is a member and dies with the fixture, so the pointer to it is withdrawn once
        // the last texture is gone.
        SetV4L2Calls(nullptr);
        ClearWebCamDeviceList();
    }

    // For script methods that answer with a string. An exception fails the test but does not stop
    // it, so a call whose result is ignored, such as Play, is still checked for throwing.
    std::string Call(const char* method, void** arguments)
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr result = CallTestScript("WebCamScript", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method << ": " << DescribeException(exception);
        return ScriptingObjectToUTF8IfString(result).c_str();
    }
    ScriptingObjectPtr Make(const char* name, int32_t width, int32_t height, int32_t fps)
    {
        // Numbers are passed by address and the string as the object itself, so the three integers
        // must stay alive until the call returns.
        void* arguments[] = {ScriptingStringFromUTF8(name), &width, &height, &fps};
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr texture = CallTestScript("WebCamScript", "Make", arguments, &exception);
        EXPECT_EQ(exception, nullptr) << DescribeException(exception);
        // The script gets the managed wrapper; the native texture behind it is noted here so that
        // TearDown can destroy it.
        if (auto* native = static_cast<WebCamTexture*>(GetWrapperNativePointer(texture)))
            m_Made.push_back(native);
        return texture;
    }

    FakeV4L2Device m_Camera;
    std::unique_ptr<MonoManagerTestScope> m_Scripts;
    std::vector<WebCamTexture*> m_Made;
};
} // namespace

TEST_F(WebCamTextureManagedTest, WithoutACameraTheScriptSeesNoDevices)
{
    EXPECT_EQ(Call("ListDevices", nullptr), "devices 0\n");
    ScriptingObjectPtr texture = Make("", 0, 0, 0);
    void* arguments[] = {texture};
    EXPECT_EQ(Call("Describe", arguments),
        "name no camera available.\nrequested 0 0 0\nplaying False updated False\nrotation 0 mirrored False\n");
    Call("Play", arguments);
    EXPECT_NE(Call("Describe", arguments).find("playing False"), std::string::npos);
}

TEST_F(WebCamTextureManagedTest, AScriptPlaysTheFirstCameraAndReadsItsFrame)
{
    m_Camera.nodes["/dev/video0"] = "Cam";
    EXPECT_EQ(Call("ListDevices", nullptr), "devices 1\nCam True\n");
    ScriptingObjectPtr texture = Make("", 320, 240, 30);
    void* self[] = {texture};
    EXPECT_EQ(Call("Describe", self), "name Cam\nrequested 320 240 30\nplaying False updated False\nrotation 0 mirrored False\n");
    Call("Play", self);
    // The pattern takes its size and row length from the camera's fields, so it is built after
    // Play has opened the camera.
    const FakeV4L2Device::Frame frame = WebCamPatternFrame(m_Camera, 1);
    m_Camera.frames.push_back(frame);
    UpdateAllVideoTextures();
    EXPECT_EQ(Call("Describe", self), "name Cam\nrequested 320 240 30\nplaying True updated True\nrotation 0 mirrored False\n");

    ScriptingObjectPtr exception = nullptr;
    // Called directly and not through Call, because the result is an array and not a string.
    auto pixels = reinterpret_cast<ScriptingArrayPtr>(CallTestScript("WebCamScript", "Pixels", self, &exception));
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(pixels, nullptr);
    const std::vector<ColorRGBA32> expected = ConvertWebCamPattern(frame, m_Camera);
    // The length is checked before the bytes: 320 * 240 gives 76800 pixels, and the comparison
    // below reads four bytes for each.
    ASSERT_EQ(size_t(GetScriptingArrayLength(pixels)), expected.size());
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(pixels, 0, 4), expected.data(), expected.size() * 4), 0);

    {
        LogCapture log;
        int32_t length = 5;
        void* arguments[] = {texture, &length};
        EXPECT_EQ(Call("PixelsInto", arguments), "null");
        EXPECT_TRUE(log.Contains("Input color array length needs to match width * height, but 5 != 320 * 240"));
        length = 320 * 240;
        EXPECT_EQ(Call("PixelsInto", arguments), "same");
    }
    int32_t x = 3, y = 0;
    void* at[] = {texture, &x, &y};
    // One pixel, the first of a block of two, and a block too large for an array.
    const std::string pixel = Call("Pixel", at);
    // The text up to the first space is the single pixel's red. Reusing that text in the second
    // check requires the block's first pixel to print exactly the same number.
    const std::string first = pixel.substr(0, pixel.find(' '));
    EXPECT_NEAR(std::stof(first), expected[3].r / 255.0f, 1e-6f);
    EXPECT_EQ(pixel.substr(first.size()), " 2 " + first + " True");

    int32_t width = 7;
    float fps = 12.5f;
    void* rename[] = {texture, ScriptingStringFromUTF8("Other"), &width, &fps};
    // Renaming neither stops the texture nor clears its update flag, as no update has run since
    // the frame arrived.
    EXPECT_EQ(Call("Rename", rename), "name Other\nrequested 7 -7 12.5\nplaying True updated True\nrotation 0 mirrored False\n");
    Call("Stop", self);

    // Only the native half is destroyed; the wrapper in self stays. The entry leaves m_Made at
    // once, or TearDown would destroy the texture a second time.
    DestroyObjectInstance(m_Made.back());
    m_Made.pop_back();
    // The script returns the exception's name as its result; one that escaped the script would
    // fail inside Call.
    EXPECT_EQ(Call("OnDestroyed", self), "NullReferenceException");
}
