// The cubemap, volume, array and sparse texture bindings through the functions their registrar
// binds, on the fake runtime and the texture tests' recording device: refused creations raise the
// kind's message and leave no texture, reads make arrays of the level's exact size (at least one
// texel an axis), writes pass the caller's own length, and the readable and receiver refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Kinds/CubemapArray.h"
#include "Runtime/Rendering/Textures/Kinds/SparseTexture.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
const char* const kTextureKindCallOrder[] = {"Cubemap::Internal_Create", "Cubemap::get_mipmapCount", "Cubemap::get_format",
    "Cubemap::INTERNAL_CALL_SetPixel", "Cubemap::INTERNAL_CALL_GetPixel", "Cubemap::GetPixels", "Cubemap::SetPixels",
    "Cubemap::Apply", "Cubemap::SmoothEdges", "Texture3D::Internal_Create", "Texture3D::get_depth", "Texture3D::get_format",
    "Texture3D::GetPixels", "Texture3D::GetPixels32", "Texture3D::SetPixels", "Texture3D::SetPixels32", "Texture3D::Apply",
    "Texture2DArray::Internal_Create", "Texture2DArray::get_depth", "Texture2DArray::get_format", "Texture2DArray::SetPixels",
    "Texture2DArray::SetPixels32", "Texture2DArray::GetPixels", "Texture2DArray::GetPixels32", "Texture2DArray::Apply",
    "CubemapArray::Internal_Create", "CubemapArray::get_cubemapCount", "CubemapArray::get_format", "CubemapArray::SetPixels",
    "CubemapArray::SetPixels32", "CubemapArray::GetPixels", "CubemapArray::GetPixels32", "CubemapArray::Apply",
    "SparseTexture::Internal_Create", "SparseTexture::get_tileWidth", "SparseTexture::get_tileHeight",
    "SparseTexture::get_isCreated", "SparseTexture::UpdateTile", "SparseTexture::UpdateTileRaw", "SparseTexture::UnloadTile"};

template<class Function>
Function* TextureKindBinding(const char* member)
{
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterTextureKindBindings, std::string("QueltEngine.") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

class TextureKindBindings : public TextureTestBase
{
protected:
    void SetUp() override
    {
        TextureTestBase::SetUp();
        Caps().supports3DTextures = true;
        Caps().supports2DArrayTextures = true;
        Caps().supportsCubemapArrayTextures = true;
    }
    void TearDown() override
    {
        for (ScriptingObjectPtr wrapper : m_Created)
            if (Object* object = static_cast<Object*>(GetWrapperNativePointer(wrapper)))
                DestroyObjectInstance(object);
        m_Created.clear();
        TextureTestBase::TearDown();
    }

    /// Runs a constructor binding on a fresh wrapper of the class; the wrapper and the exception.
    std::pair<ScriptingObjectPtr, std::optional<FakeManagedException>> Construct(const char* className,
        const std::function<void(ScriptingObjectPtr)>& create)
    {
        ScriptingObjectPtr self = m_Runtime.NewWrapper(m_Runtime.EngineClass(className), nullptr);
        std::optional<FakeManagedException> raised = CatchManaged([&] { create(self); });
        m_Created.push_back(self);
        return {self, raised};
    }
    template<class Kind>
    Kind& Native(ScriptingObjectPtr wrapper)
    {
        return *static_cast<Kind*>(static_cast<Object*>(GetWrapperNativePointer(wrapper)));
    }
    size_t LiveTextures()
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindObjectsOfType(Texture::GetClassTypeRecord(), objects);
        return objects.size();
    }
    ScriptingArrayPtr Color32Array(int32_t length, uint8_t seed)
    {
        ScriptingArrayPtr array = m_Runtime.NewArray(m_Runtime.EngineClass("Color32"), 4, length);
        auto* bytes = static_cast<uint8_t*>(length > 0 ? GetScriptingArrayElementPtr(array, 0, 4) : nullptr);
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

    FakeScriptingRuntime m_Runtime;
    std::vector<ScriptingObjectPtr> m_Created;
};

using CubemapCreateCall = void(ScriptingObjectPtr, int32_t, int32_t, bool, intptr_t);
using Texture3DCreateCall = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, bool);
using ArrayCreateCall = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, bool, bool);
using CubemapArrayCreateCall = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, bool, bool);
using SparseCreateCall = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, bool);

TEST(TextureKindBindingsRegistration, TheRegistrarBindsTheKindsNamesInOrderEachOnce)
{
    std::vector<std::string> expected;
    for (const char* member : kTextureKindCallOrder)
        expected.push_back(std::string("QueltEngine.") + member);
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterTextureKindBindings, expected));
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterTextureKindBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, expected) << "in the family's order";
}

TEST_F(TextureKindBindings, RefusedCreationsRaiseTheKindsMessageAndLeaveNothing)
{
    const size_t before = LiveTextures();
    struct RefusedKind
    {
        const char* className;
        std::function<void(ScriptingObjectPtr)> create;
        const char* message;
    };
    const RefusedKind kinds[] = {
        {"Cubemap", [](ScriptingObjectPtr self) { TextureKindBinding<CubemapCreateCall>("Cubemap::Internal_Create")(self, -4, kTexFormatRGBA32, false, 0); },
            "Failed to create texture because of invalid parameters."},
        {"Texture3D", [](ScriptingObjectPtr self) { TextureKindBinding<Texture3DCreateCall>("Texture3D::Internal_Create")(self, 4, 4, 4096, kTexFormatRGBA32, false); },
            "Failed to create texture because of invalid parameters."},
        {"Texture2DArray", [](ScriptingObjectPtr self) { TextureKindBinding<ArrayCreateCall>("Texture2DArray::Internal_Create")(self, 4, 4, 0, kTexFormatRGBA32, false, false); },
            "Failed to create 2D array texture because of invalid parameters."},
        {"Texture2DArray", [](ScriptingObjectPtr self) { TextureKindBinding<ArrayCreateCall>("Texture2DArray::Internal_Create")(self, -1, 4, 2, kTexFormatRGBA32, false, false); },
            "Failed to create 2D array texture because of invalid parameters."},
        {"CubemapArray", [](ScriptingObjectPtr self) { TextureKindBinding<CubemapArrayCreateCall>("CubemapArray::Internal_Create")(self, 4, -2, kTexFormatRGBA32, false, false); },
            "Failed to create cubemap array texture because of invalid parameters."},
        {"SparseTexture", [](ScriptingObjectPtr self) { TextureKindBinding<SparseCreateCall>("SparseTexture::Internal_Create")(self, 64, 64, kTexFormatRGBA32, -1, false); },
            "Failed to create sparse texture because of invalid parameters."},
    };
    for (const RefusedKind& kind : kinds)
    {
        auto [self, raised] = Construct(kind.className, kind.create);
        ASSERT_TRUE(raised.has_value()) << kind.className;
        EXPECT_EQ(raised->className, "QueltException") << kind.className;
        EXPECT_EQ(raised->message, kind.message) << kind.className;
        EXPECT_EQ(GetWrapperNativePointer(self), nullptr) << kind.className;
        EXPECT_EQ(LiveTextures(), before) << kind.className;
        m_Runtime.TakeLoggedErrors();
    }
}

TEST_F(TextureKindBindings, CubemapFacesReadAtTheLevelsSizeAndPastTheChainAsOneTexel)
{
    auto [cube, raised] = Construct("Cubemap", [](ScriptingObjectPtr self) {
        TextureKindBinding<CubemapCreateCall>("Cubemap::Internal_Create")(self, 4, kTexFormatRGBA32, true, 0);
    });
    ASSERT_FALSE(raised.has_value()) << raised->message;
    auto* getPixels = TextureKindBinding<ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t)>("Cubemap::GetPixels");
    auto* setPixels = TextureKindBinding<void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t)>("Cubemap::SetPixels");
    EXPECT_EQ(GetScriptingArrayLength(getPixels(cube, 2, 0)), 16);
    EXPECT_EQ(GetScriptingArrayLength(getPixels(cube, 2, 1)), 4);
    for (const int32_t mip : {5, 40})
        EXPECT_EQ(GetScriptingArrayLength(getPixels(cube, 2, mip)), 1) << "mip " << mip;
    m_Runtime.TakeLoggedErrors();

    // A face written from the caller's array reads back on that face only.
    ScriptingArrayPtr colors = m_Runtime.NewArray(m_Runtime.EngineClass("Color"), 16, 16);
    auto* values = static_cast<float*>(GetScriptingArrayElementPtr(colors, 0, 16));
    for (int i = 0; i < 64; ++i)
        values[i] = i % 4 == 3 ? 1.0f : float((i / 4 + i) % 2); // exact in 8 bits
    setPixels(cube, colors, 3, 0);
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
    const std::vector<uint8_t> written = Bytes(getPixels(cube, 3, 0), 16);
    EXPECT_EQ(written, Bytes(colors, 16));
    EXPECT_NE(Bytes(getPixels(cube, 2, 0), 16), written);
    // A short array is the engine's count refusal, never a read past its end.
    setPixels(cube, m_Runtime.NewArray(m_Runtime.EngineClass("Color"), 16, 15), 3, 0);
    EXPECT_FALSE(m_Runtime.TakeLoggedErrors().empty());
    EXPECT_EQ(Bytes(getPixels(cube, 3, 0), 16), written);
}

TEST_F(TextureKindBindings, VolumeLevelsHoldWidthTimesHeightTimesDepthAtLeastOneAnAxis)
{
    auto [volume, raised] = Construct("Texture3D", [](ScriptingObjectPtr self) {
        TextureKindBinding<Texture3DCreateCall>("Texture3D::Internal_Create")(self, 8, 2, 4, kTexFormatRGBA32, true);
    });
    ASSERT_FALSE(raised.has_value()) << raised->message;
    auto* get32 = TextureKindBinding<ScriptingArrayPtr(ScriptingObjectPtr, int32_t)>("Texture3D::GetPixels32");
    auto* getColors = TextureKindBinding<ScriptingArrayPtr(ScriptingObjectPtr, int32_t)>("Texture3D::GetPixels");
    auto* set32 = TextureKindBinding<void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t)>("Texture3D::SetPixels32");
    EXPECT_EQ(TextureKindBinding<int32_t(ScriptingObjectPtr)>("Texture3D::get_depth")(volume), 4);
    EXPECT_EQ(GetScriptingArrayLength(get32(volume, 0)), 64);
    EXPECT_EQ(GetScriptingArrayLength(get32(volume, 1)), 4 * 1 * 2);
    EXPECT_EQ(GetScriptingArrayLength(getColors(volume, 2)), 2 * 1 * 1);
    EXPECT_EQ(GetScriptingArrayLength(getColors(volume, 3)), 1);
    ScriptingArrayPtr level = Color32Array(8, 40);
    set32(volume, level, 1);
    EXPECT_EQ(Bytes(get32(volume, 1), 4), Bytes(level, 4));
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
}

TEST_F(TextureKindBindings, ArraySlicesRoundTripAndShortArraysAreRefused)
{
    auto [array, raised] = Construct("Texture2DArray", [](ScriptingObjectPtr self) {
        TextureKindBinding<ArrayCreateCall>("Texture2DArray::Internal_Create")(self, 4, 2, 3, kTexFormatRGBA32, false, true);
    });
    ASSERT_FALSE(raised.has_value()) << raised->message;
    EXPECT_EQ(Native<Texture2DArray>(array).GetStoredColorSpace(), kTexColorSpaceLinear);
    auto* set32 = TextureKindBinding<void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t)>("Texture2DArray::SetPixels32");
    auto* get32 = TextureKindBinding<ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t)>("Texture2DArray::GetPixels32");
    ScriptingArrayPtr slice = Color32Array(8, 9);
    set32(array, slice, 1, 0);
    EXPECT_EQ(Bytes(get32(array, 1, 0), 4), Bytes(slice, 4));
    EXPECT_NE(Bytes(get32(array, 0, 0), 4), Bytes(slice, 4));
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
    set32(array, Color32Array(7, 0), 1, 0);
    EXPECT_EQ(m_Runtime.TakeLoggedErrors(), std::vector<std::string> {"SetPixels32 called with invalid number of pixels in the array"});
    EXPECT_EQ(Bytes(get32(array, 1, 0), 4), Bytes(slice, 4));

    auto [cubes, cubesRaised] = Construct("CubemapArray", [](ScriptingObjectPtr self) {
        TextureKindBinding<CubemapArrayCreateCall>("CubemapArray::Internal_Create")(self, 4, 2, kTexFormatRGBA32, true, false);
    });
    ASSERT_FALSE(cubesRaised.has_value()) << cubesRaised->message;
    EXPECT_EQ(TextureKindBinding<int32_t(ScriptingObjectPtr)>("CubemapArray::get_cubemapCount")(cubes), 2);
    auto* cubeGet32 =
        TextureKindBinding<ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t)>("CubemapArray::GetPixels32");
    EXPECT_EQ(GetScriptingArrayLength(cubeGet32(cubes, 5, 1, 1)), 4);
    EXPECT_EQ(GetScriptingArrayLength(cubeGet32(cubes, 5, 1, 30)), 1);
}

TEST_F(TextureKindBindings, UnloadingATileOfATextureNotCreatedIsReported)
{
    Caps().sparseTextureSupport = 1;
    SparseTexture* sparse = MakeTexture<SparseTexture>();
    ScriptingObjectPtr self = m_Runtime.WrapperOf(*sparse);
    EXPECT_FALSE(TextureKindBinding<bool(ScriptingObjectPtr)>("SparseTexture::get_isCreated")(self));
    TextureKindBinding<void(ScriptingObjectPtr, int32_t, int32_t, int32_t)>("SparseTexture::UnloadTile")(self, 0, 0, 0);
    EXPECT_EQ(m_Runtime.TakeLoggedErrors(), std::vector<std::string> {"Uploading sparse texture tile before the texture is initialized!"});
}

TEST_F(TextureKindBindings, PixelCallsRefuseUnreadableKindsAndMissingReceiversRaiseEmpty)
{
    auto [array, raised] = Construct("Texture2DArray", [](ScriptingObjectPtr self) {
        TextureKindBinding<ArrayCreateCall>("Texture2DArray::Internal_Create")(self, 2, 2, 1, kTexFormatRGBA32, false, false);
    });
    ASSERT_FALSE(raised.has_value());
    Native<Texture2DArray>(array).SetName("slices");
    Native<Texture2DArray>(array).MakeDeviceCopyOnly();
    ASSERT_FALSE(Native<Texture2DArray>(array).IsReadable());
    const std::optional<FakeManagedException> unreadable = CatchManaged([&] {
        TextureKindBinding<ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t)>("Texture2DArray::GetPixels32")(array, 0, 0);
    });
    ASSERT_TRUE(unreadable.has_value());
    EXPECT_EQ(unreadable->message, "Texture 'slices' is not readable, the texture memory can not be accessed from scripts. You "
                                   "can make the texture readable in the Texture Import Settings.");

    const std::vector<std::pair<const char*, std::function<void(ScriptingObjectPtr)>>> calls = {
        {"Cubemap", [](ScriptingObjectPtr gone) { TextureKindBinding<ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t)>("Cubemap::GetPixels")(gone, 0, 0); }},
        {"Texture3D", [](ScriptingObjectPtr gone) { TextureKindBinding<void(ScriptingObjectPtr, bool, bool)>("Texture3D::Apply")(gone, true, false); }},
        {"CubemapArray", [](ScriptingObjectPtr gone) { TextureKindBinding<int32_t(ScriptingObjectPtr)>("CubemapArray::get_format")(gone); }},
        {"SparseTexture", [](ScriptingObjectPtr gone) { TextureKindBinding<int32_t(ScriptingObjectPtr)>("SparseTexture::get_tileWidth")(gone); }},
    };
    for (const auto& [className, call] : calls)
    {
        ScriptingObjectPtr gone = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass(className));
        const std::optional<FakeManagedException> missing = CatchManaged([&] { call(gone); });
        ASSERT_TRUE(missing.has_value()) << className;
        EXPECT_EQ(missing->className, "NullReferenceException") << className;
        EXPECT_EQ(missing->message, "") << className;
    }
}
} // namespace

namespace
{
TEST_F(TextureKindBindings, ApplyMakingTheKindNoLongerReadableRefusesLaterPixelCalls)
{
    auto [volume, raised] = Construct("Texture3D", [](ScriptingObjectPtr self) {
        TextureKindBinding<Texture3DCreateCall>("Texture3D::Internal_Create")(self, 2, 2, 2, kTexFormatRGBA32, false);
    });
    ASSERT_FALSE(raised.has_value());
    auto* apply = TextureKindBinding<void(ScriptingObjectPtr, bool, bool)>("Texture3D::Apply");
    apply(volume, false, false);
    EXPECT_TRUE(Native<Texture3D>(volume).IsReadable()) << "a plain upload keeps the pixels readable";
    apply(volume, false, true);
    EXPECT_FALSE(Native<Texture3D>(volume).IsReadable());
    const std::optional<FakeManagedException> refused = CatchManaged(
        [&] { TextureKindBinding<ScriptingArrayPtr(ScriptingObjectPtr, int32_t)>("Texture3D::GetPixels32")(volume, 0); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->className, "QueltException");
}
} // namespace
