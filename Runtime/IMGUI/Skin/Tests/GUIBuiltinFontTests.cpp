// The default font from the resources file the build writes, measured by the real text module: a
// style without a font and without a skin font draws with the built-in "Arial.ttf", and the skin's
// default font, once set and cleared again, hands back to it.
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/IMGUI/Skin/GUIDefaultResources.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/Tests/GUIStateTestScope.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"
#include "Runtime/Text/Module/TextRenderingModuleService.h"
#include "Tests/TestPaths.h"

namespace
{
class GUIBuiltinFontTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The resources file is read through the file system.
        m_FileSystem.Make();
        InitializeFontEngine();
        EnsureAllClassesRegistered();
        m_Device = std::make_unique<InstalledTracingGfxDevice>();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        m_Device->SetCaps(caps);
        if (GetAsyncReadManager() == nullptr)
        {
            CreateAsyncReadManager();
            m_MadeReadManager = true;
        }
        CreateStoredObjectManager();
        RegisterBuiltinResourcePaths(TestProgramPath("BuiltinResources").c_str());
        InitializeBuiltinResources();
        CreateTextRenderingModuleInterface();
        ForgetGUIDefaultResources();
    }
    void TearDown() override
    {
        ForgetGUIDefaultResources();
        TextMeshGenerator::Flush();
        DestroyTextRenderingModuleInterface();
        DestroyBuiltinResources();
        GetBuiltinResourceRegistry() = BuiltinResourceRegistry();
        DestroyStoredObjectManager();
        if (m_MadeReadManager)
            DestroyAsyncReadManager();
        m_Device.reset();
        CleanupFontEngine();
        m_FileSystem.Release();
    }

    TestFileSystem m_FileSystem;
    std::unique_ptr<InstalledTracingGfxDevice> m_Device;
    bool m_MadeReadManager = false;
};
} // namespace

TEST_F(GUIBuiltinFontTest, AStyleWithoutFontsDrawsWithTheBuiltinArial)
{
    GUIStateTestScope scope;
    LogCapture log;
    Object* arial = GetBuiltinDefaultFont();
    ASSERT_NE(arial, nullptr);
    EXPECT_FALSE(log.Contains("Couldn't load default font or font material!"));
    GUIStyle style;
    EXPECT_EQ(style.GetCurrentFont(), arial);
    // The built-in face at its own size: a line and a measured text, both positive.
    EXPECT_GT(style.GetLineHeight(), 0.0f);
    GUIContent content;
    content.text.AssignUTF8("abc");
    const Vector2f size = style.CalcSize(content);
    EXPECT_GT(size.x, 0.0f);
    EXPECT_GT(size.y, 0.0f);
    // A longer text is wider; the same text twice is the same cached layout.
    content.text.AssignUTF8("abcabc");
    EXPECT_GT(style.CalcSize(content).x, size.x);
    content.text.AssignUTF8("abc");
    EXPECT_EQ(style.CalcSize(content), size);

    // The skin's font wins while set; clearing it hands back to the built-in one.
    Object* other = CreateObjectOfType(GameObject::GetClassTypeRecord());
    SetGUISkinDefaultFont(other->GetInstanceID());
    EXPECT_EQ(style.GetCurrentFont(), other);
    SetGUISkinDefaultFont(0);
    EXPECT_EQ(style.GetCurrentFont(), arial);
    DestroyObjectInstance(other);
}
