// The property-block calls: the names the registrar binds; on a wrapper stand-in (the sheet's
// address at byte 16), the block's one reference to a sheet labelled "Renderer", values with the
// defaults of absent properties, colours carrying the colour flag and vectors not, and a sheet
// others still reference outliving the block; on the fake runtime, "GetRef" for a block without a
// sheet after the argument checks, arrays clamped to the elements handed in, lists, textures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Property ids are handed to the bindings as plain integers, so no name lookup is involved. The
// suffix is a label and not a type: the texture test stores a texture under the float id, and the
// array test tries a matrix array under it. What matters is that the five differ and that the
// absent id is not written by any test here, since the default-value checks read it.
constexpr int32_t kPropertyBlockTestFloat = 0x01234501;
constexpr int32_t kPropertyBlockTestVector = 0x01234502;
constexpr int32_t kPropertyBlockTestColor = 0x01234503;
constexpr int32_t kPropertyBlockTestMatrix = 0x01234504;
constexpr int32_t kPropertyBlockTestAbsent = 0x01234505;

// Function is a plain function type such as void(ScriptingObjectPtr), so the caller spells out the
// binding's signature and gets a callable pointer back. The short method name is appended to the
// class prefix to form the registered name.
template<class Function>
Function* PropertyBlockBinding(const char* method)
{
    Function* function = FindRegisteredBindingAs<Function>(
        &RegisterMaterialPropertyBlockBindings, std::string("QueltEngine.MaterialPropertyBlock::") + method);
    // EXPECT and not ASSERT, because ASSERT macros return without a value and this function has to
    // return a pointer. The method name is streamed so that a failure tells which lookup came back
    // empty.
    EXPECT_NE(function, nullptr) << method;
    return function;
}

/// A managed block's memory as the bindings see it: header, then the sheet's address.
struct PropertyBlockStandIn
{
    // Zero-filled, so the sheet's address reads as null until InitBlock writes one. An eight-byte
    // address at byte 16 ends at byte 24, inside the 32 bytes.
    alignas(16) unsigned char bytes[32] = {};

    ScriptingObjectPtr Self() { return reinterpret_cast<ScriptingObjectPtr>(bytes); }
    // Reads the address afresh on each call, which is how the tests see DestroyBlock set it back
    // to null. A caller that needs the sheet after that has to keep the pointer beforehand.
    ShaderParameterSheet* Sheet() { return static_cast<ShaderParameterSheet*>(GetWrapperNativePointer(Self())); }
};

using PropertyBlockSelfCall = void(ScriptingObjectPtr);

// Gives each test a live block made through the fake runtime instead of raw bytes. SetUp creates
// the wrapper and runs InitBlock on it, and TearDown runs DestroyBlock even when an ASSERT ended
// the test body early, so tests leave m_Block's sheet alone.
class PropertyBlockScriptBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        // The wrapper starts with a null native pointer, and InitBlock on the next line fills it
        // in.
        m_Block = m_Runtime.NewWrapper(m_Runtime.EngineClass("MaterialPropertyBlock"), nullptr);
        PropertyBlockBinding<PropertyBlockSelfCall>("InitBlock")(m_Block);
    }
    void TearDown() override { PropertyBlockBinding<PropertyBlockSelfCall>("DestroyBlock")(m_Block); }

    // Dereferences without a check, so it suits m_Block between SetUp and TearDown and not a block
    // from Detached().
    ShaderParameterSheet& Sheet() { return *static_cast<ShaderParameterSheet*>(GetWrapperNativePointer(m_Block)); }
    // A wrapper that has not been through InitBlock, so its native pointer is still null. It needs
    // no DestroyBlock.
    ScriptingObjectPtr Detached() { return m_Runtime.NewWrapper(m_Runtime.EngineClass("MaterialPropertyBlock"), nullptr); }

    // A member, so it is built before SetUp and destroyed after TearDown; the wrapper in m_Block
    // is still backed by its runtime when DestroyBlock runs.
    FakeScriptingRuntime m_Runtime;
    ScriptingObjectPtr m_Block = nullptr;
};

void ExpectPropertyBlockRaise(const std::optional<FakeManagedException>& raised, const char* className, const char* message,
    const char* what)
{
    // Checked first because the next lines read through the optional. A failure here returns from
    // this helper alone, and the calling test carries on with its next case.
    ASSERT_TRUE(raised.has_value()) << what;
    EXPECT_EQ(raised->className, className) << what;
    EXPECT_EQ(raised->message, message) << what;
}
} // namespace

// The list has to match the registrar in both directions, so a binding added or removed there
// needs the same change here. The INTERNAL_CALL_ entries are the ones that pass a vector, colour
// or matrix by pointer, as the signatures used further down show.
TEST(MaterialPropertyBlockBindings, TheRegistrarBindsExactlyTheBlocksNames)
{
    std::vector<std::string> names;
    for (const char* member : {"InitBlock", "DestroyBlock", "get_isEmpty", "Clear", "SetFloatImpl", "INTERNAL_CALL_SetVectorImpl",
             "INTERNAL_CALL_SetColorImpl", "INTERNAL_CALL_SetMatrixImpl", "SetTextureImpl", "SetBufferImpl", "SetFloatArrayImpl",
             "SetVectorArrayImpl", "SetMatrixArrayImpl", "GetFloatImpl", "INTERNAL_CALL_GetVectorImpl", "INTERNAL_CALL_GetMatrixImpl",
             "GetTextureImpl", "GetFloatArrayImpl", "GetVectorArrayImpl", "GetMatrixArrayImpl", "GetFloatArrayImplList",
             "GetVectorArrayImplList", "GetMatrixArrayImplList", "ExtractArrayFromList"})
        names.push_back(std::string("QueltEngine.MaterialPropertyBlock::") + member);
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterMaterialPropertyBlockBindings, names));
}

TEST(MaterialPropertyBlockBindings, InitBlockMakesOneReferencedRendererSheetAndDestroyBlockFreesIt)
{
    auto init = PropertyBlockBinding<PropertyBlockSelfCall>("InitBlock");
    auto destroy = PropertyBlockBinding<PropertyBlockSelfCall>("DestroyBlock");
    // Taken before InitBlock so the later comparisons measure this block alone: above it while the
    // sheet lives, equal to it once the sheet is freed.
    const int64_t rendererBytes = GetMemoryLabelLiveBytes(kMemRenderer);

    PropertyBlockStandIn block;
    init(block.Self());
    ShaderParameterSheet* sheet = block.Sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    EXPECT_EQ(sheet->GetLabel(), kMemRenderer);
    EXPECT_EQ(sheet->GetCount(), 0);
    // Greater-than and not an exact figure, so the test does not depend on the size of the sheet.
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemRenderer), rendererBytes);

    destroy(block.Self());
    EXPECT_EQ(block.Sheet(), nullptr);
    // Equality with the starting figure shows that the memory went back, which the null address
    // alone would not prove.
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemRenderer), rendererBytes);
    // Again on the cleared block, and on no block at all: nothing to release.
    destroy(block.Self());
    destroy(nullptr);
}

TEST(MaterialPropertyBlockBindings, ASheetAnotherOwnerReferencesOutlivesTheBlock)
{
    auto init = PropertyBlockBinding<PropertyBlockSelfCall>("InitBlock");
    auto destroy = PropertyBlockBinding<PropertyBlockSelfCall>("DestroyBlock");
    auto setFloat = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, float)>("SetFloatImpl");

    PropertyBlockStandIn block;
    init(block.Self());
    setFloat(block.Self(), kPropertyBlockTestFloat, 4.5f);
    // Kept now because the block's own address is cleared by DestroyBlock. AddRef then raises the
    // count from 1 to 2, and DestroyBlock brings it back to 1 without freeing the sheet.
    ShaderParameterSheet* shared = block.Sheet();
    shared->AddRef();
    destroy(block.Self());
    ASSERT_EQ(shared->GetRefCount(), 1);
    // Looks the float up in the sheet itself, since the block can no longer reach it. Finding 4.5
    // shows the contents survived as well as the object.
    const int32_t index = shared->Find(kShaderParamFloat, kPropertyBlockTestFloat);
    ASSERT_GE(index, 0);
    EXPECT_EQ(shared->GetFloatAt(index), 4.5f);
    // Gives back the reference taken by AddRef, which is the last one.
    ReleaseSharedParameterSheet(shared);
}

TEST(MaterialPropertyBlockBindings, ValuesRoundTripAbsentOnesReadDefaultsAndClearEmptiesTheBlock)
{
    auto init = PropertyBlockBinding<PropertyBlockSelfCall>("InitBlock");
    auto destroy = PropertyBlockBinding<PropertyBlockSelfCall>("DestroyBlock");
    auto isEmpty = PropertyBlockBinding<bool(ScriptingObjectPtr)>("get_isEmpty");
    auto clear = PropertyBlockBinding<PropertyBlockSelfCall>("Clear");
    auto setFloat = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, float)>("SetFloatImpl");
    auto getFloat = PropertyBlockBinding<float(ScriptingObjectPtr, int32_t)>("GetFloatImpl");
    auto setVector = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, const Vector4f*)>("INTERNAL_CALL_SetVectorImpl");
    auto setColor = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, const ColorRGBAf*)>("INTERNAL_CALL_SetColorImpl");
    auto getVector = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, Vector4f*)>("INTERNAL_CALL_GetVectorImpl");
    auto setMatrix = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, const Matrix4x4f*)>("INTERNAL_CALL_SetMatrixImpl");
    auto getMatrix = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, Matrix4x4f*)>("INTERNAL_CALL_GetMatrixImpl");
    auto getTexture = PropertyBlockBinding<ScriptingObjectPtr(ScriptingObjectPtr, int32_t)>("GetTextureImpl");

    PropertyBlockStandIn block;
    init(block.Self());
    EXPECT_TRUE(isEmpty(block.Self()));

    EXPECT_EQ(getFloat(block.Self(), kPropertyBlockTestAbsent), 0.0f);
    // Filled with nines so that the zeros checked below must have been written by the getter and
    // not left over.
    Vector4f vector(9, 9, 9, 9);
    getVector(block.Self(), kPropertyBlockTestAbsent, &vector);
    EXPECT_TRUE(vector.x == 0 && vector.y == 0 && vector.z == 0 && vector.w == 0);
    Matrix4x4f matrix;
    // Zeroed for the same reason: the expected default is the identity, so its ones have to come
    // from the getter.
    std::memset(matrix.GetPtr(), 0, sizeof(float) * 16);
    getMatrix(block.Self(), kPropertyBlockTestAbsent, &matrix);
    // In sixteen consecutive floats the diagonal sits at 0, 5, 10 and 15, the multiples of five.
    // The identity is symmetric, so this holds for row or column order.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix.GetPtr()[i], (i % 5) == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(getTexture(block.Self(), kPropertyBlockTestAbsent), nullptr);
    // Reading never adds a property.
    EXPECT_TRUE(isEmpty(block.Self()));

    setFloat(block.Self(), kPropertyBlockTestFloat, -2.25f);
    EXPECT_FALSE(isEmpty(block.Self()));
    EXPECT_EQ(getFloat(block.Self(), kPropertyBlockTestFloat), -2.25f);

    const Vector4f stored(1, 2, 3, 4);
    setVector(block.Self(), kPropertyBlockTestVector, &stored);
    const ColorRGBAf color(0.5f, 0.25f, 1.0f, 0.75f);
    setColor(block.Self(), kPropertyBlockTestColor, &color);
    // A colour is read back through the vector getter, red to x and alpha to w, with its values
    // unchanged.
    getVector(block.Self(), kPropertyBlockTestColor, &vector);
    EXPECT_TRUE(vector.x == 0.5f && vector.y == 0.25f && vector.z == 1.0f && vector.w == 0.75f);
    const ShaderParameterSheet& sheet = *block.Sheet();
    // Both lookups use the vector kind: a colour has no kind of its own and differs from a vector
    // by the flag in its packed word, tested below.
    const int32_t vectorIndex = sheet.Find(kShaderParamVector, kPropertyBlockTestVector);
    const int32_t colorIndex = sheet.Find(kShaderParamVector, kPropertyBlockTestColor);
    ASSERT_GE(vectorIndex, 0);
    ASSERT_GE(colorIndex, 0);
    EXPECT_EQ(sheet.GetPackedWord(vectorIndex) & kShaderParamColorFlag, 0u);
    EXPECT_NE(sheet.GetPackedWord(colorIndex) & kShaderParamColorFlag, 0u);

    // Each element gets its own value, so a transposed copy would fail: element 1 is 0.5 and
    // element 4 is 2.0. The target matrix still holds the identity from the earlier read, so a
    // getter that wrote nothing would fail too.
    Matrix4x4f written;
    for (int i = 0; i < 16; ++i)
        written.GetPtr()[i] = float(i) * 0.5f;
    setMatrix(block.Self(), kPropertyBlockTestMatrix, &written);
    getMatrix(block.Self(), kPropertyBlockTestMatrix, &matrix);
    EXPECT_EQ(std::memcmp(matrix.GetPtr(), written.GetPtr(), sizeof(float) * 16), 0);

    // Read while the float, vector, colour and matrix are stored, so there is real storage for
    // Clear to keep.
    const uint32_t capacity = block.Sheet()->GetValueByteCapacity();
    clear(block.Self());
    EXPECT_TRUE(isEmpty(block.Self()));
    EXPECT_EQ(block.Sheet()->GetValueByteCapacity(), capacity) << "Clear keeps the storage for refilling";
    destroy(block.Self());
}

TEST_F(PropertyBlockScriptBindings, ABlockWithoutASheetRaisesGetRefAfterTheArgumentChecks)
{
    auto setFloat = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, float)>("SetFloatImpl");
    auto setVector = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, const Vector4f*)>("INTERNAL_CALL_SetVectorImpl");
    auto setArray = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, ScriptingArrayPtr, int32_t)>("SetMatrixArrayImpl");
    auto getArray = PropertyBlockBinding<ScriptingArrayPtr(ScriptingObjectPtr, int32_t)>("GetFloatArrayImpl");
    auto getList = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("GetFloatArrayImplList");
    auto isEmpty = PropertyBlockBinding<bool(ScriptingObjectPtr)>("get_isEmpty");
    auto extract = PropertyBlockBinding<ScriptingArrayPtr(ScriptingObjectPtr)>("ExtractArrayFromList");

    const ScriptingObjectPtr detached = Detached();
    const Vector4f vector(1, 2, 3, 4);
    ScriptingObjectPtr list = m_Runtime.NewList(m_Runtime.Class("System", "Single"), 4, 2, 0);
    ExpectPropertyBlockRaise(CatchManaged([&] { setFloat(detached, kPropertyBlockTestFloat, 1.0f); }), "NullReferenceException", "GetRef",
        "SetFloatImpl");
    ExpectPropertyBlockRaise(CatchManaged([&] { setVector(nullptr, kPropertyBlockTestVector, &vector); }), "NullReferenceException",
        "GetRef", "INTERNAL_CALL_SetVectorImpl on no block");
    // A null array with a count of 3 still raises GetRef, so the array does not get in ahead of
    // the missing sheet, unlike the null list below.
    ExpectPropertyBlockRaise(CatchManaged([&] { setArray(detached, kPropertyBlockTestMatrix, nullptr, 3); }), "NullReferenceException",
        "GetRef", "SetMatrixArrayImpl");
    ExpectPropertyBlockRaise(CatchManaged([&] { getArray(detached, kPropertyBlockTestFloat); }), "NullReferenceException", "GetRef",
        "GetFloatArrayImpl");
    ExpectPropertyBlockRaise(CatchManaged([&] { getList(detached, kPropertyBlockTestFloat, list); }), "NullReferenceException", "GetRef",
        "GetFloatArrayImplList");
    ExpectPropertyBlockRaise(CatchManaged([&] { isEmpty(detached); }), "NullReferenceException", "GetRef", "get_isEmpty");
    // A block whose sheet was released is one without a sheet.
    ScriptingObjectPtr released = Detached();
    // InitBlock then DestroyBlock leaves the address null again, so this block must raise just
    // like one that was never initialised.
    PropertyBlockBinding<PropertyBlockSelfCall>("InitBlock")(released);
    PropertyBlockBinding<PropertyBlockSelfCall>("DestroyBlock")(released);
    ExpectPropertyBlockRaise(CatchManaged([&] { setFloat(released, kPropertyBlockTestFloat, 1.0f); }), "NullReferenceException", "GetRef",
        "SetFloatImpl after DestroyBlock");
    // The null list is reported before the missing sheet.
    const auto nullList = CatchManaged([&] { getList(detached, kPropertyBlockTestFloat, nullptr); });
    ExpectPropertyBlockRaise(nullList, "ArgumentNullException", "", "a null list on a block without a sheet");
    EXPECT_EQ(nullList->parameter, "values");
    // Compares the arrays by identity: the helper hands back the list's own item array and not a
    // copy.
    EXPECT_EQ(extract(list), m_Runtime.ListItems(list)) << "the list helper needs no block";
}

TEST_F(PropertyBlockScriptBindings, ArraysStoreAtMostTheElementsHandedInAndComeBackAsArraysAndLists)
{
    auto setArray = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, ScriptingArrayPtr, int32_t)>("SetMatrixArrayImpl");
    auto getArray = PropertyBlockBinding<ScriptingArrayPtr(ScriptingObjectPtr, int32_t)>("GetMatrixArrayImpl");
    auto getList = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("GetMatrixArrayImplList");
    ScriptingClassPtr matrixClass = m_Runtime.EngineClass("Matrix4x4");

    ScriptingArrayPtr matrices = m_Runtime.NewArray(matrixClass, 64, 2);
    // Each matrix is 64 bytes, sixteen floats. Float 15 of element 1 is the last one in the array,
    // at bytes 124 to 127, so finding 42 later shows that the second matrix was copied to its end.
    static_cast<float*>(GetScriptingArrayElementPtr(matrices, 1, 64))[15] = 42.0f;
    // Counts past the end, negative and beside no array: the fake array is exactly two matrices.
    setArray(m_Block, kPropertyBlockTestMatrix, matrices, 1000);
    setArray(m_Block, kPropertyBlockTestFloat, matrices, -1);
    setArray(m_Block, kPropertyBlockTestVector, nullptr, 7);
    // The count of 1000 is cut to two and stored, while the negative count and the null array add
    // no property. Each call used a different id, so an entry wrongly made by either would raise
    // this count.
    EXPECT_EQ(Sheet().GetCount(), 1);

    ScriptingArrayPtr read = getArray(m_Block, kPropertyBlockTestMatrix);
    ASSERT_NE(read, nullptr);
    // Must hold before element 1 is touched below.
    ASSERT_EQ(GetScriptingArrayLength(read), 2);
    EXPECT_EQ(static_cast<float*>(GetScriptingArrayElementPtr(read, 1, 64))[15], 42.0f);
    // An absent property gives a null array, whereas the list form further down gives an empty
    // list.
    EXPECT_EQ(getArray(m_Block, kPropertyBlockTestAbsent), nullptr);

    ScriptingObjectPtr list = m_Runtime.NewList(matrixClass, 64, 0, 0);
    // The list starts empty, so the getter has to grow it to two as well as copy the elements.
    getList(m_Block, kPropertyBlockTestMatrix, list);
    EXPECT_EQ(m_Runtime.ListSize(list), 2);
    EXPECT_EQ(static_cast<float*>(GetScriptingArrayElementPtr(m_Runtime.ListItems(list), 1, 64))[15], 42.0f);
    // The list still holds two matrices here, so a size of 0 shows that an absent property empties
    // it instead of leaving old elements behind.
    getList(m_Block, kPropertyBlockTestAbsent, list);
    EXPECT_EQ(m_Runtime.ListSize(list), 0);
}

TEST_F(PropertyBlockScriptBindings, ATextureSetOnTheBlockReadsBackAsItsWrapperUntilItIsGone)
{
    auto setTexture = PropertyBlockBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("SetTextureImpl");
    auto getTexture = PropertyBlockBinding<ScriptingObjectPtr(ScriptingObjectPtr, int32_t)>("GetTextureImpl");
    EnsureAllClassesRegistered();
    // Classes are registered before the texture is created by type, and this device is made
    // current before the texture gets its pixels and uploads them through Apply.
    NullGfxDevice device;
    GfxDevice* previous = GetGfxDevice();
    SetGfxDevice(&device);

    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 4, 0, 1, -1, 0));
    texture->Apply(false, false);
    ScriptingObjectPtr wrapper = m_Runtime.WrapperOf(*texture);
    setTexture(m_Block, kPropertyBlockTestFloat, wrapper);
    // The same managed object comes back, not a second wrapper for the texture.
    EXPECT_EQ(getTexture(m_Block, kPropertyBlockTestFloat), wrapper);
    setTexture(m_Block, kPropertyBlockTestFloat, nullptr);
    EXPECT_EQ(getTexture(m_Block, kPropertyBlockTestFloat), nullptr);

    // A fresh id, because the first was just set to null. The block still refers to the texture
    // when it is destroyed on the next line, and the getter must then return null and not the old
    // wrapper.
    setTexture(m_Block, kPropertyBlockTestVector, wrapper);
    DestroyObjectInstance(texture);
    EXPECT_EQ(getTexture(m_Block, kPropertyBlockTestVector), nullptr);
    // The device is a local of this test, so the earlier one goes back before it disappears.
    // TearDown's DestroyBlock then runs with that earlier device current.
    SetGfxDevice(previous);
}
