// A texture downloaded by a compiled script through the texture module's calls, from the local
// server: the script gets a texture whose pixels are libpng's own decode (and null once the
// texture is destroyed), a text body gives it null without an exception, and the texture is
// refused before the body is done.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Rendering/Images/Tests/ImageDecodingFixtures.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Web/Bindings/WebRequestScriptBindings.h"
#include "Runtime/Web/Requests/RedirectResolution.h"
#include "Runtime/Web/Tests/WebTestScope.h"
#include "Runtime/Web/Texture/Bindings/DownloadHandlerTextureBindings.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
// The operation handle's two core calls the script reaches (the core bindings are not part of
// this runner).
void TextureScriptOperationDestroy(ScriptingObjectPtr self)
{
    if (auto* operation = static_cast<AsyncOperation*>(GetWrapperNativePointer(self)))
        operation->DestroyFromManagedWrapper();
}

bool TextureScriptOperationIsDone(ScriptingObjectPtr self)
{
    auto* operation = static_cast<AsyncOperation*>(GetWrapperNativePointer(self));
    return operation != nullptr && operation->IsDone();
}

class DownloadHandlerTextureScriptTest : public TextureTestBase
{
protected:
    void SetUp() override
    {
        TextureTestBase::SetUp();
        char folder[] = "/tmp/QueltTextureDownloadXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Root = folder;
        ASSERT_TRUE(m_Server.Start(100, 120, m_Root)) << m_Server.GetStartError();
        ASSERT_TRUE(EnsureTestManagedRuntime());
        if (GetCommonScriptingClasses().byte == nullptr)
            FillCommonScriptingClassTable();
        RegisterInternalCall("QueltEngine.AsyncOperation::InternalDestroy", reinterpret_cast<const void*>(&TextureScriptOperationDestroy));
        RegisterInternalCall("QueltEngine.AsyncOperation::get_isDone", reinterpret_cast<const void*>(&TextureScriptOperationIsDone));
        RegisterWebRequestScriptBindings();
        RegisterDownloadHandlerTextureBindings();
        // What the player's runtime start does: engine types find their script classes.
        RebuildScriptingClassMaps();
    }

    void TearDown() override
    {
        SetWebRedirectResolverHook(nullptr);
        m_Server.Stop();
        std::system(("rm -rf '" + m_Root + "'").c_str());
        TextureTestBase::TearDown();
    }

    void Serve(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(m_Root + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // Starts the script's download and reads the texture at once, before the body can be done.
    std::string StartAndReadEarly(const std::string& name)
    {
        ScriptingStringPtr url = ScriptingStringFromUTF8(m_Server.URL("/file?name=" + name).c_str());
        bool readable = true;
        void* arguments[] = {url, &readable};
        CallTestScript("TextureDownloadScripts", "Start", arguments);
        return ScriptingObjectToUTF8IfString(CallTestScript("TextureDownloadScripts", "TextureOrRefusal", nullptr)).c_str();
    }

    bool RunUntilDone()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            m_Scope.PumpFrame();
            if (UnboxScriptingBoolean(CallTestScript("TextureDownloadScripts", "IsDone", nullptr)))
                return true;
        }
        return false;
    }

    LocalHttpServer m_Server;
    WebTestScope m_Scope;
    std::string m_Root;
};

std::vector<uint8_t> LibpngOwnDecodeARGB(const std::vector<uint8_t>& file)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return {};
    image.format = PNG_FORMAT_ARGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    return pixels;
}
} // namespace

TEST_F(DownloadHandlerTextureScriptTest, AScriptGetsThePNGsPixelsAndIsRefusedTheTextureBeforeTheBodyIsDone)
{
    std::vector<uint8_t> picture(9 * 5 * 4);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(i * 29 + i / 5);
    const std::vector<uint8_t> png = WriteDecodingTestPNG8(9, 5, true, picture);
    const std::vector<uint8_t> expected = LibpngOwnDecodeARGB(png);
    ASSERT_FALSE(expected.empty());
    Serve("picture.png", png);

    EXPECT_EQ("InvalidOperationException: Texture has not yet finished downloading", StartAndReadEarly("picture.png"));
    ASSERT_TRUE(RunUntilDone());
    ScriptingObjectPtr wrapper = CallTestScript("TextureDownloadScripts", "TextureOrRefusal", nullptr);
    ASSERT_NE(wrapper, nullptr);
    ASSERT_EQ(ScriptingObjectToUTF8IfString(wrapper), core::string()) << ScriptingObjectToUTF8IfString(wrapper).c_str();
    auto* texture = static_cast<Texture2D*>(GetWrapperNativePointer(wrapper));
    ASSERT_NE(texture, nullptr);
    const SharedPixelData* pixels = texture->GetPixelData();
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(pixels->m_Width, 9);
    ASSERT_EQ(pixels->m_Height, 5);
    // The texture keeps its rows bottom first.
    std::vector<uint8_t> topRowFirst(expected.size());
    for (int32_t y = 0; y < 5; ++y)
        std::memcpy(topRowFirst.data() + size_t(y) * 36, pixels->GetBytes() + size_t(4 - y) * 36, 36);
    EXPECT_TRUE(topRowFirst == expected);

    // Once the texture is destroyed (as a script's Destroy does), the handler's answer is null; it
    // never reaches the freed texture.
    DestroyObjectInstance(texture);
    EXPECT_EQ(CallTestScript("TextureDownloadScripts", "TextureOrRefusal", nullptr), nullptr);
    CallTestScript("TextureDownloadScripts", "Finish", nullptr);
}

TEST_F(DownloadHandlerTextureScriptTest, ATextBodyGivesTheScriptNullWithoutAnException)
{
    const std::string text = "<html>not a picture</html>";
    Serve("page.html", std::vector<uint8_t>(text.begin(), text.end()));
    StartAndReadEarly("page.html");
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(CallTestScript("TextureDownloadScripts", "TextureOrRefusal", nullptr), nullptr);
    CallTestScript("TextureDownloadScripts", "Finish", nullptr);
}
