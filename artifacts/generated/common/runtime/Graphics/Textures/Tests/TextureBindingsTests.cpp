// The Texture and Texture2D bindings through the functions their registrar binds, on the fake
// runtime and the texture tests' recording device: creation and its refusal, pixels in both colour
// forms with the 64-bit block checks and their messages, mip-level refusals, raw data, atlases,
// the readable refusal before any pixel memory is touched, and the missing-receiver style.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
const char* const kTextureCallOrder[] = {"get_masterTextureLimit", "set_masterTextureLimit", "get_anisotropicFiltering",
    "set_anisotropicFiltering", "SetGlobalAnisotropicFilteringLimits", "Internal_GetWidth", "Internal_GetHeight",
    "Internal_GetDimension", "get_filterMode", "set_filterMode", "get_anisoLevel", "set_anisoLevel", "get_wrapMode",
    "set_wrapMode", "get_wrapModeU", "set_wrapModeU", "get_wrapModeV", "set_wrapModeV", "get_wrapModeW", "set_wrapModeW",
    "get_mipMapBias", "set_mipMapBias", "INTERNAL_get_texelSize", "INTERNAL_CALL_GetNativeTexturePtr", "GetNativeTextureID"};
const char* const kTexture2DCallOrder[] = {"get_mipmapCount", "Internal_Create", "UpdateExternalTexture", "get_format",
    "get_whiteTexture", "get_blackTexture", "INTERNAL_CALL_SetPixel", "INTERNAL_CALL_GetPixel", "INTERNAL_CALL_GetPixelBilinear",
    "SetPixels", "SetAllPixels32", "SetBlockOfPixels32", "LoadRawTextureData_ImplArray", "LoadRawTextureData_ImplPointer",
    "GetRawTextureData", "GetPixels", "GetPixels32", "Apply", "Resize", "Internal_ResizeWH", "INTERNAL_CALL_Compress",
    "PackTextures", "GenerateAtlasInternal", "INTERNAL_CALL_ReadPixels"};

constexpr const char* kTextureUnreadableMessage = "Texture 'unreadable' is not readable, the texture memory can not be "
                                                  "accessed from scripts. You can make the texture readable in the "
                                                  "Texture Import Settings.";

template<class Function>
Function* Texture2DBinding(const char* member)
{
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterTextureBindings, std::string("QueltEngine.Texture2D::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

template<class Function>
Function* TextureBaseBinding(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterTextureBindings, std::string("QueltEngine.Texture::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

using TextureCreateCall = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, bool, bool, intptr_t);
using TextureBlock32Call = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t);
using TextureAll32Call = void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t);
using TextureGet32Call = ScriptingArrayPtr(ScriptingObjectPtr, int32_t);
using TextureGetPixelsCall = ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t);

class TextureBindings : public TextureTestBase
{
protected:
    void TearDown() override
    {
        for (ScriptingObjectPtr wrapper : m_Created)
            if (Object* object = static_cast<Object*>(GetWrapperNativePointer(wrapper)))
                DestroyObjectInstance(object);
        m_Created.clear();
        TextureTestBase::TearDown();
    }

    /// A texture made by the constructor binding (destroyed with the test); its wrapper.
    ScriptingObjectPtr Create(int32_t width, int32_t height, int32_t format, bool mipmap)
    {
        ScriptingObjectPtr self = m_Runtime.NewWrapper(m_Runtime.EngineClass("Texture2D"), nullptr);
        const std::optional<FakeManagedException> raised =
            CatchManaged([&] { Texture2DBinding<TextureCreateCall>("Internal_Create")(self, width, height, format, mipmap, false, 0); });
        EXPECT_FALSE(raised.has_value()) << raised->message;
        m_Created.push_back(self);
        return self;
    }
    Texture2D& Native(ScriptingObjectPtr wrapper) { return *static_cast<Texture2D*>(static_cast<Object*>(GetWrapperNativePointer(wrapper))); }

    ScriptingArrayPtr Color32Array(int32_t length, uint8_t seed)
    {
        ScriptingArrayPtr array = m_Runtime.NewArray(m_Runtime.EngineClass("Color32"), 4, length);
        auto* bytes = static_cast<uint8_t*>(GetScriptingArrayElementPtr(array, 0, 4));
        for (int32_t i = 0; i < length * 4; ++i)
            bytes[i] = uint8_t(seed + i);
        return array;
    }
    static std::vector<uint8_t> Bytes(ScriptingArrayPtr array, int32_t elementSize)
    {
        const int32_t length = GetScriptingArrayLength(array);
        const auto* data = static_cast<const uint8_t*>(length > 0 ? GetScriptingArrayElementPtr(array, 0, elementSize) : nullptr);
        return std::vector<uint8_t>(data, data + size_t(length) * size_t(elementSize));
    }
    size_t LiveTexture2Ds()
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindObjectsOfType(Texture2D::GetClassTypeRecord(), objects);
        return objects.size();
    }

    FakeScriptingRuntime m_Runtime;
    std::vector<ScriptingObjectPtr> m_Created;
};

TEST(TextureBindingsRegistration, TheRegistrarBindsTheBaseThenTheTexture2DNamesInOrderEachOnce)
{
    std::vector<std::string> expected;
    for (const char* member : kTextureCallOrder)
        expected.push_back(std::string("QueltEngine.Texture::") + member);
    for (const char* member : kTexture2DCallOrder)
        expected.push_back(std::string("QueltEngine.Texture2D::") + member);
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterTextureBindings, expected));
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterTextureBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, expected) << "in the family's order";
}

TEST_F(TextureBindings, PixelsRoundTripThroughSetPixels32AndGetPixels32)
{
    ScriptingObjectPtr texture = Create(4, 4, kTexFormatRGBA32, false);
    EXPECT_EQ(Native(texture).GetStoredColorSpace(), kTexColorSpaceSRGB) << "sRGB unless linear";
    ScriptingArrayPtr colors = Color32Array(16, 7);
    Texture2DBinding<TextureAll32Call>("SetAllPixels32")(texture, colors, 0);
    ScriptingArrayPtr read = Texture2DBinding<TextureGet32Call>("GetPixels32")(texture, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Bytes(read, 4), Bytes(colors, 4));
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
}

TEST_F(TextureBindings, ARefusedCreationRaisesAndLeavesNoTexture)
{
    const size_t before = LiveTexture2Ds();
    struct RefusedCreation
    {
        int32_t width, height, format;
    };
    for (const RefusedCreation& c : {RefusedCreation {-1, 4, kTexFormatRGBA32}, RefusedCreation {4, 20000, kTexFormatRGBA32},
             RefusedCreation {4, 4, 0}, RefusedCreation {4, 4, 1000}})
    {
        ScriptingObjectPtr self = m_Runtime.NewWrapper(m_Runtime.EngineClass("Texture2D"), nullptr);
        const std::optional<FakeManagedException> raised = CatchManaged(
            [&] { Texture2DBinding<TextureCreateCall>("Internal_Create")(self, c.width, c.height, c.format, false, false, 0); });
        ASSERT_TRUE(raised.has_value()) << c.width << "x" << c.height << " format " << c.format;
        EXPECT_EQ(raised->className, "QueltException");
        EXPECT_EQ(raised->message, "Failed to create texture because of invalid parameters.");
        EXPECT_EQ(GetWrapperNativePointer(self), nullptr);
        EXPECT_EQ(LiveTexture2Ds(), before);
        EXPECT_FALSE(m_Runtime.TakeLoggedErrors().empty()) << "the storage logs its own reason first";
    }
}

TEST_F(TextureBindings, BlockOfPixels32ChecksTheBlockIn64BitsAgainstTheArray)
{
    ScriptingObjectPtr texture = Create(4, 4, kTexFormatRGBA32, false);
    auto* block = Texture2DBinding<TextureBlock32Call>("SetBlockOfPixels32");
    struct BlockCase
    {
        int32_t width, height, length;
        const char* logged; // null: nothing logged
        bool writes;
    };
    const BlockCase cases[] = {
        {-1, 4, 16, "SetPixels32 failed: array of size 16 cannot contain -1x4 area", false},
        {4, -1, 16, "SetPixels32 failed: array of size 16 cannot contain 4x-1 area", false},
        {-4, -4, 16, nullptr, false}, // fits the array; a negative side writes nothing
        {65536, 65536, 16, "SetPixels32 failed: array of size 16 cannot contain 65536x65536 area", false},
        {3, 3, 8, "SetPixels32 failed: array of size 8 cannot contain 3x3 area", false},
        {0, 4, 0, nullptr, false},
        {2, 2, 4, nullptr, true},
        {2, 2, 16, nullptr, true},
        {4, 5, 20, "SetPixels32 called with invalid number of pixels in the array", false},
    };
    uint8_t seed = 0;
    for (const BlockCase& c : cases)
    {
        seed = uint8_t(seed + 40);
        const std::vector<uint8_t> before = Bytes(Texture2DBinding<TextureGet32Call>("GetPixels32")(texture, 0), 4);
        block(texture, 1, 1, c.width, c.height, Color32Array(c.length, seed), 0);
        const std::vector<std::string> logged = m_Runtime.TakeLoggedErrors();
        if (c.logged == nullptr)
            EXPECT_TRUE(logged.empty()) << c.width << "x" << c.height;
        else
            EXPECT_EQ(logged, std::vector<std::string> {c.logged}) << c.width << "x" << c.height;
        const std::vector<uint8_t> after = Bytes(Texture2DBinding<TextureGet32Call>("GetPixels32")(texture, 0), 4);
        EXPECT_EQ(after != before, c.writes) << c.width << "x" << c.height;
    }
}

TEST_F(TextureBindings, MipLevelsOutsideTheChainAreRefusedNamingTheMipCount)
{
    ScriptingObjectPtr texture = Create(4, 4, kTexFormatRGBA32, true);
    ASSERT_EQ(Texture2DBinding<int32_t(ScriptingObjectPtr)>("get_mipmapCount")(texture), 3);
    for (const int32_t mip : {3, -1})
    {
        Texture2DBinding<TextureAll32Call>("SetAllPixels32")(texture, Color32Array(16, 0), mip);
        Texture2DBinding<TextureBlock32Call>("SetBlockOfPixels32")(texture, 0, 0, 1, 1, Color32Array(1, 0), mip);
        EXPECT_EQ(Texture2DBinding<TextureGet32Call>("GetPixels32")(texture, mip), nullptr);
        EXPECT_EQ(m_Runtime.TakeLoggedErrors(),
            (std::vector<std::string> {"SetPixels32 failed: invalid miplevel, must be between 0 and 3",
                "SetPixels32 failed: invalid miplevel, must be between 0 and 3",
                "GetPixels32 failed: invalid miplevel, must be between 0 and 3"}))
            << "mip " << mip;
    }
}

TEST_F(TextureBindings, GetPixelsAnswersNullWhenTheBlockOverflows32Bits)
{
    ScriptingObjectPtr texture = Create(4, 4, kTexFormatRGBA32, false);
    auto* getPixels = Texture2DBinding<TextureGetPixelsCall>("GetPixels");
    EXPECT_EQ(getPixels(texture, 0, 0, 65536, 65536, 0), nullptr);
    EXPECT_EQ(getPixels(texture, 0, 0, -65536, 65536, 0), nullptr);
    ScriptingArrayPtr empty = getPixels(texture, 0, 0, 0, 0x7FFFFFFF, 0);
    ASSERT_NE(empty, nullptr) << "a zero width never overflows";
    EXPECT_EQ(GetScriptingArrayLength(empty), 0);
    ScriptingArrayPtr block = getPixels(texture, 1, 1, 2, 3, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(block), 6);
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
}

TEST_F(TextureBindings, GetPixels32OfABlockFormatHoldsAtLeastOneBlock)
{
    ScriptingObjectPtr texture = Create(8, 8, kTexFormatDXT1, true);
    ScriptingArrayPtr level = Texture2DBinding<TextureGet32Call>("GetPixels32")(texture, 3);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(level), 16) << "4 x 4 at the 1 x 1 level";
}

TEST_F(TextureBindings, PixelCallsRefuseAnUnreadableTextureBeforeTouchingIt)
{
    ScriptingObjectPtr texture = Create(4, 4, kTexFormatRGBA32, false);
    Native(texture).SetName("unreadable");
    Native(texture).SetIsReadable(false);
    const FloatColorRGBA color {1, 0, 0, 1};
    FloatColorRGBA out {};
    Rectf source(0, 0, 1, 1);
    ScriptingArrayPtr colors = Color32Array(16, 0);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"SetPixel", [&] { Texture2DBinding<void(ScriptingObjectPtr, int32_t, int32_t, const FloatColorRGBA*)>("INTERNAL_CALL_SetPixel")(texture, 0, 0, &color); }},
        {"GetPixel", [&] { Texture2DBinding<void(ScriptingObjectPtr, int32_t, int32_t, FloatColorRGBA*)>("INTERNAL_CALL_GetPixel")(texture, 0, 0, &out); }},
        {"GetPixelBilinear", [&] { Texture2DBinding<void(ScriptingObjectPtr, float, float, FloatColorRGBA*)>("INTERNAL_CALL_GetPixelBilinear")(texture, 0, 0, &out); }},
        {"SetAllPixels32", [&] { Texture2DBinding<TextureAll32Call>("SetAllPixels32")(texture, colors, 0); }},
        {"SetBlockOfPixels32", [&] { Texture2DBinding<TextureBlock32Call>("SetBlockOfPixels32")(texture, 0, 0, 4, 4, colors, 0); }},
        {"GetPixels", [&] { Texture2DBinding<TextureGetPixelsCall>("GetPixels")(texture, 0, 0, 4, 4, 0); }},
        {"GetPixels32", [&] { Texture2DBinding<TextureGet32Call>("GetPixels32")(texture, 0); }},
        {"LoadRawTextureData_ImplArray", [&] { Texture2DBinding<void(ScriptingObjectPtr, ScriptingArrayPtr)>("LoadRawTextureData_ImplArray")(texture, colors); }},
        {"Apply", [&] { Texture2DBinding<void(ScriptingObjectPtr, bool, bool)>("Apply")(texture, true, false); }},
        {"Internal_ResizeWH", [&] { Texture2DBinding<bool(ScriptingObjectPtr, int32_t, int32_t)>("Internal_ResizeWH")(texture, 2, 2); }},
        {"ReadPixels", [&] { Texture2DBinding<void(ScriptingObjectPtr, const Rectf*, int32_t, int32_t, bool)>("INTERNAL_CALL_ReadPixels")(texture, &source, 0, 0, false); }},
    };
    const std::vector<uint8_t> before(Native(texture).GetPixelData()->GetBytes(), Native(texture).GetPixelData()->GetBytes() + 64);
    for (const auto& [name, call] : calls)
    {
        const std::optional<FakeManagedException> raised = CatchManaged(call);
        ASSERT_TRUE(raised.has_value()) << name;
        EXPECT_EQ(raised->className, "QueltException") << name;
        EXPECT_EQ(raised->message, kTextureUnreadableMessage) << name;
    }
    EXPECT_EQ(std::vector<uint8_t>(Native(texture).GetPixelData()->GetBytes(), Native(texture).GetPixelData()->GetBytes() + 64), before);
    // Resize has no readable check of its own: the operation refuses with its message.
    EXPECT_FALSE(Texture2DBinding<bool(ScriptingObjectPtr, int32_t, int32_t, int32_t, bool)>("Resize")(texture, 2, 2, kTexFormatRGBA32, false));
    EXPECT_EQ(m_Runtime.TakeLoggedErrors(), std::vector<std::string> {"Texture is not readable."});
}

TEST_F(TextureBindings, AMissingReceiverRaisesAnEmptyNullReference)
{
    ScriptingObjectPtr gone = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Texture2D"));
    Vector2f size {};
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"Texture::Internal_GetWidth", [&] { TextureBaseBinding<int32_t(ScriptingObjectPtr)>("Internal_GetWidth")(gone); }},
        {"Texture::set_filterMode", [&] { TextureBaseBinding<void(ScriptingObjectPtr, int32_t)>("set_filterMode")(gone, 0); }},
        {"Texture::INTERNAL_get_texelSize", [&] { TextureBaseBinding<void(ScriptingObjectPtr, Vector2f*)>("INTERNAL_get_texelSize")(gone, &size); }},
        {"get_format", [&] { Texture2DBinding<int32_t(ScriptingObjectPtr)>("get_format")(gone); }},
        {"GetPixels32", [&] { Texture2DBinding<TextureGet32Call>("GetPixels32")(gone, 0); }},
        {"GetRawTextureData", [&] { Texture2DBinding<ScriptingArrayPtr(ScriptingObjectPtr)>("GetRawTextureData")(gone); }},
        {"PackTextures", [&] { Texture2DBinding<ScriptingArrayPtr(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t, bool)>("PackTextures")(gone, nullptr, 0, 64, false); }},
    };
    for (const auto& [name, call] : calls)
    {
        const std::optional<FakeManagedException> raised = CatchManaged(call);
        ASSERT_TRUE(raised.has_value()) << name;
        EXPECT_EQ(raised->className, "NullReferenceException") << name;
        EXPECT_EQ(raised->message, "") << name;
    }
}

TEST_F(TextureBindings, GlobalSettingsAndTheUnsetFormat)
{
    TextureBaseBinding<void(int32_t, int32_t)>("SetGlobalAnisotropicFilteringLimits")(-1, -1);
    int32_t minimum = 0, maximum = 0;
    Texture::GetGlobalAnisotropicFilteringLimits(minimum, maximum);
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);
    TextureBaseBinding<void(int32_t)>("set_masterTextureLimit")(1);
    EXPECT_EQ(TextureBaseBinding<int32_t()>("get_masterTextureLimit")(), 1);
    Texture2D* bare = MakeTexture2D();
    EXPECT_EQ(Texture2DBinding<int32_t(ScriptingObjectPtr)>("get_format")(m_Runtime.WrapperOf(*bare)), kTexFormatARGB32)
        << "no pixel data and no stored format read as 5";
}

TEST_F(TextureBindings, RawDataIsCopiedInRefusedWhenShortAndReportedWhenMissing)
{
    ScriptingObjectPtr texture = Create(2, 2, kTexFormatRGBA32, false);
    auto* load = Texture2DBinding<void(ScriptingObjectPtr, ScriptingArrayPtr)>("LoadRawTextureData_ImplArray");
    auto* loadPointer = Texture2DBinding<void(ScriptingObjectPtr, intptr_t, int32_t)>("LoadRawTextureData_ImplPointer");
    ScriptingArrayPtr exact = m_Runtime.NewArray(m_Runtime.Class("System", "Byte"), 1, 16);
    for (int32_t i = 0; i < 16; ++i)
        static_cast<uint8_t*>(GetScriptingArrayElementPtr(exact, 0, 1))[i] = uint8_t(i * 3);
    load(texture, exact);
    ScriptingArrayPtr raw = Texture2DBinding<ScriptingArrayPtr(ScriptingObjectPtr)>("GetRawTextureData")(texture);
    EXPECT_EQ(Bytes(raw, 1), Bytes(exact, 1));

    const std::optional<FakeManagedException> shortData =
        CatchManaged([&] { load(texture, m_Runtime.NewArray(m_Runtime.Class("System", "Byte"), 1, 15)); });
    ASSERT_TRUE(shortData.has_value());
    EXPECT_EQ(shortData->className, "QueltException");
    EXPECT_EQ(shortData->message, "LoadRawTextureData: not enough data provided (will result in overread).");

    load(texture, m_Runtime.NewArray(m_Runtime.Class("System", "Byte"), 1, 0));
    load(texture, nullptr);
    loadPointer(texture, 0, 16);
    uint8_t bytes[16] = {};
    loadPointer(texture, reinterpret_cast<intptr_t>(bytes), -5);
    EXPECT_EQ(m_Runtime.TakeLoggedErrors(), std::vector<std::string>(4, "No texture data provided to LoadRawTextureData"));
    EXPECT_EQ(Bytes(Texture2DBinding<ScriptingArrayPtr(ScriptingObjectPtr)>("GetRawTextureData")(texture), 1), Bytes(exact, 1))
        << "nothing changed";
}

TEST_F(TextureBindings, PackTexturesGivesRepeatsOneRectangleAndNullsAnEmptyOne)
{
    ScriptingObjectPtr atlas = Create(4, 4, kTexFormatRGBA32, false);
    ScriptingObjectPtr first = Create(8, 8, kTexFormatRGBA32, false);
    ScriptingObjectPtr second = Create(4, 4, kTexFormatRGBA32, false);
    ScriptingObjectPtr unreadable = Create(4, 4, kTexFormatRGBA32, false);
    Native(unreadable).SetIsReadable(false);
    ScriptingArrayPtr textures = m_Runtime.NewArray(m_Runtime.EngineClass("Texture2D"), sizeof(ScriptingObjectPtr), 5);
    const ScriptingObjectPtr elements[] = {first, nullptr, first, second, unreadable};
    std::memcpy(GetScriptingArrayElementPtr(textures, 0, sizeof(ScriptingObjectPtr)), elements, sizeof(elements));
    ScriptingArrayPtr rects = Texture2DBinding<ScriptingArrayPtr(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t, bool)>(
        "PackTextures")(atlas, textures, 0, 64, false);
    ASSERT_NE(rects, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(rects), 5);
    const Rectf* r = static_cast<const Rectf*>(GetScriptingArrayElementPtr(rects, 0, sizeof(Rectf)));
    EXPECT_EQ(std::memcmp(&r[0], &r[2], sizeof(Rectf)), 0) << "the same texture twice";
    EXPECT_GT(r[0].width, 0.0f);
    EXPECT_GT(r[3].width, 0.0f);
    for (const int index : {1, 4})
    {
        EXPECT_EQ(r[index].x, 0.0f);
        EXPECT_EQ(r[index].width, 0.0f) << "element " << index;
        EXPECT_EQ(r[index].height, 0.0f) << "element " << index;
    }
    EXPECT_EQ(m_Runtime.TakeLoggedErrors(), std::vector<std::string> {"Texture atlas needs textures to have Readable flag set!"});
    EXPECT_EQ(LiveBindingTemporaries(), 0);
}

TEST_F(TextureBindings, GenerateAtlasGrowsTheResultListToExactlyTheCount)
{
    auto* generate = Texture2DBinding<bool(ScriptingArrayPtr, int32_t, int32_t, ScriptingObjectPtr)>("GenerateAtlasInternal");
    ScriptingClassPtr rectClass = m_Runtime.EngineClass("Rect");
    ScriptingArrayPtr sizes = m_Runtime.NewArray(m_Runtime.EngineClass("Vector2"), 8, 3);
    const Vector2f values[] = {{16, 16}, {8, 32}, {4, 4}};
    std::memcpy(GetScriptingArrayElementPtr(sizes, 0, 8), values, sizeof(values));
    ScriptingObjectPtr results = m_Runtime.NewList(rectClass, 16, 1, 1);
    const int32_t version = m_Runtime.ListVersion(results);
    ASSERT_TRUE(generate(sizes, 0, 64, results));
    EXPECT_EQ(m_Runtime.ListSize(results), 3);
    EXPECT_EQ(GetScriptingArrayLength(m_Runtime.ListItems(results)), 3);
    EXPECT_NE(m_Runtime.ListVersion(results), version);
    const Rectf* rects = static_cast<const Rectf*>(GetScriptingArrayElementPtr(m_Runtime.ListItems(results), 0, 16));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(rects[i].width, values[i].x);
        EXPECT_EQ(rects[i].height, values[i].y);
    }
    // Sizes that cannot share one atlas fail and leave the list alone.
    ScriptingArrayPtr crowded = m_Runtime.NewArray(m_Runtime.EngineClass("Vector2"), 8, 3);
    const Vector2f full[] = {{8, 8}, {8, 8}, {8, 8}};
    std::memcpy(GetScriptingArrayElementPtr(crowded, 0, 8), full, sizeof(full));
    ScriptingObjectPtr untouched = m_Runtime.NewList(rectClass, 16, 2, 0);
    EXPECT_FALSE(generate(crowded, 0, 8, untouched));
    EXPECT_EQ(m_Runtime.ListSize(untouched), 0);
}

TEST_F(TextureBindings, ReadPixelsTruncatesTheRectangleAndLeavesRefusalsToTheTexture)
{
    ScriptingObjectPtr texture = Create(4, 4, kTexFormatRGBA32, false);
    auto* readPixels = Texture2DBinding<void(ScriptingObjectPtr, const Rectf*, int32_t, int32_t, bool)>("INTERNAL_CALL_ReadPixels");
    const Rectf inside(0.9f, 0.9f, 2.7f, 2.7f);
    readPixels(texture, &inside, -1, 0, false);
    readPixels(texture, &inside, 4, 0, false);
    EXPECT_EQ(m_Runtime.TakeLoggedErrors(), std::vector<std::string>(2, "Trying to read pixels out of bounds"));
    // Coordinates no integer holds saturate instead of converting out of range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Rectf wild(nan, 1e30f, -1e30f, nan);
    readPixels(texture, &wild, 0, 0, false);
    EXPECT_FALSE(m_Runtime.TakeLoggedErrors().empty()) << "the texture refuses the saturated rectangle";
}
} // namespace
