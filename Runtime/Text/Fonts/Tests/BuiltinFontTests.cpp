// The built-in font of the resources file the build writes: a dynamic font that loads with its
// texture and its material on the built-in font shader, and the shader every created dynamic font
// draws with.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Text/Fonts/DynamicFontTexture.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Fonts/Tests/FontTestSupport.h"

namespace
{
// Runs against the real built-in resources file beside the test program, on a tracing device.
// SetUp brings up device, read service, object manager and resources in that order;
// ReleaseTestObjects takes them down in reverse.
class BuiltinFontTest : public FontEngineTest
{
protected:
    void SetUp() override
    {
        FontEngineTest::SetUp();
        EnsureAllClassesRegistered();
        m_Device = std::make_unique<InstalledTracingGfxDevice>();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        m_Device->SetCaps(caps);
        // The resources file is read in blocks through the asynchronous read service.
        if (GetAsyncReadManager() == nullptr)
        {
            // Made only when none exists, and remembered, so that teardown destroys the service
            // only if this fixture created it.
            CreateAsyncReadManager();
            m_MadeReadManager = true;
        }
        CreateStoredObjectManager();
        // The paths are registered before the resources are initialised, which is the step that
        // needs them.
        RegisterBuiltinResourcePaths(TestProgramPath("BuiltinResources").c_str());
        InitializeBuiltinResources();
    }
    void ReleaseTestObjects() override
    {
        // Objects the test created go first, while the resources their materials refer to, such as
        // the font shader, still exist.
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        DestroyBuiltinResources();
        // Replaces the registry with an empty one, so the next test starts without this one's
        // paths and entries.
        GetBuiltinResourceRegistry() = BuiltinResourceRegistry();
        DestroyStoredObjectManager();
        if (m_MadeReadManager)
            DestroyAsyncReadManager();
        m_MadeReadManager = false;
        m_Device.reset();
    }
    // Looks a resource up by type and path together: the font, its texture and its material share
    // the path "Arial.ttf" and differ in type alone.
    static Object* Builtin(const TypeRecord* type, const char* name)
    {
        return GetBuiltinResourceByPath(type, core::string(name));
    }

    std::unique_ptr<InstalledTracingGfxDevice> m_Device;
    std::vector<Object*> m_Objects;
    bool m_MadeReadManager = false;
};
} // namespace

TEST_F(BuiltinFontTest, TheBuiltinFontLoadsAsADynamicFontWithItsTextureAndAMaterialOnTheFontShader)
{
    LogCapture capture;
    Font* font = dynamic_cast<Font*>(Builtin(Font::GetClassTypeRecord(), "Arial.ttf"));
    ASSERT_NE(font, nullptr);
    Object* texture = Builtin(Texture2D::GetClassTypeRecord(), "Arial.ttf");
    Object* material = Builtin(Material::GetClassTypeRecord(), "Arial.ttf");
    Object* shader = Builtin(Shader::GetClassTypeRecord(), "Font.shader");
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(material, nullptr);
    ASSERT_NE(shader, nullptr);
    // Checked after all four lookups, so a message logged while loading any of them fails the
    // test.
    EXPECT_TRUE(capture.Empty());

    const FontImpl& impl = font->GetImpl();
    EXPECT_TRUE(impl.IsDynamic());
    EXPECT_EQ(font->GetFontSize(), 16);
    // The font refers to its texture and material by instance ID, so IDs are compared here, not
    // pointers.
    EXPECT_EQ(font->GetTexture(), texture->GetInstanceID());
    EXPECT_EQ(font->GetMaterial(), material->GetInstanceID());
    // The embedded face is DejaVu Sans: its metrics at 16 (1901 and 2384 of 2048 units).
    EXPECT_FLOAT_EQ(impl.m_Ascent, 14.8515625f);
    // At size 16 one font unit is 16 / 2048 = 1/128 pixel, so 2384 units give 18.625, just as 1901
    // give the ascent of 14.8515625.
    EXPECT_FLOAT_EQ(font->GetLineSpacing(), 18.625f);
    // The list may hold further names, so "Arial" is accepted at any position.
    bool named = false;
    for (const core::string& name : impl.m_FontNames)
        named = named || name == core::string("Arial");
    EXPECT_TRUE(named);

    Material& fontMaterial = static_cast<Material&>(*material);
    EXPECT_EQ(fontMaterial.GetShader(), shader);
    EXPECT_STREQ(static_cast<Shader*>(shader)->GetName(), "Hidden/Internal-Font");
    EXPECT_EQ(fontMaterial.GetTexture(PropertyNameToId("_MainTex")), texture);
    // The load made the texture the atlas, and its glyphs render from the embedded bytes.
    EXPECT_EQ(static_cast<Texture2D*>(texture)->GetWidth(), 256);
    const std::u16string text = u"Ag";
    const std::vector<uint16_t> units(text.begin(), text.end());
    // Size 0 asks for the font's own size, 16, which is why the advance is then read at 16.
    EXPECT_TRUE(font->GetImpl().RequestCharactersInTexture(units.data(), units.size(), 0, 0, nullptr, 1.0f));
    EXPECT_GT(font->GetImpl().GetCharacterAdvanceUnscaled('A', 16, 0), 0.0f);
}

TEST_F(BuiltinFontTest, ACreatedDynamicFontsMaterialDrawsWithTheBuiltinFontShader)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    names.push_back(core::string("DejaVu Sans"));
    Font* font = CreateDynamicFont(names, 16);
    ASSERT_NE(font, nullptr);
    m_Objects.push_back(font);
    // The font holds IDs of its texture and material, so both are resolved here and listed for
    // teardown along with the font.
    m_Objects.push_back(ResolveReferenceOfClass(font->GetTexture(), Texture2D::GetClassTypeRecord()));
    Material* material = static_cast<Material*>(ResolveReferenceOfClass(font->GetMaterial(), Material::GetClassTypeRecord()));
    ASSERT_NE(material, nullptr);
    m_Objects.push_back(material);
    Object* shader = Builtin(Shader::GetClassTypeRecord(), "Font.shader");
    ASSERT_NE(shader, nullptr);
    // Pointer equality shows that the material uses the built-in shader object itself and not a
    // copy with the same name.
    EXPECT_EQ(material->GetShader(), shader);
}
