// The property-block calls on a wrapper stand-in (the sheet's address at byte 16): the block owns
// one reference to a sheet labelled "Renderer", values round-trip with the defaults of absent
// properties, colours carry the colour flag and vectors do not, and releasing the block leaves a
// sheet that others still reference alive.
#include <gtest/gtest.h>

#include <cstring>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace
{
// The IDs are plain distinct numbers handed straight to the bindings, so these tests register no
// property names. kPropertyBlockTestAbsent must never be set: the default-value checks rely on no
// sheet holding it.
constexpr int32_t kPropertyBlockTestFloat = 0x01234501;
constexpr int32_t kPropertyBlockTestVector = 0x01234502;
constexpr int32_t kPropertyBlockTestColor = 0x01234503;
constexpr int32_t kPropertyBlockTestMatrix = 0x01234504;
constexpr int32_t kPropertyBlockTestAbsent = 0x01234505;

// Finds a binding by its full script name among those the material property block registrar adds.
// Function is the caller's statement of the signature and has to match the registered function. A
// missing name fails the expectation without stopping the test, and null is still returned.
template<class Function>
Function* PropertyBlockBinding(const char* method)
{
    Function* function = FindRegisteredBindingAs<Function>(
        &RegisterMaterialPropertyBlockBindings, std::string("QueltEngine.MaterialPropertyBlock::") + method);
    EXPECT_NE(function, nullptr) << method;
    return function;
}

/// A managed block's memory as the bindings see it: header, then the sheet's address.
struct PropertyBlockStandIn
{
    // Sixteen header bytes, then the sheet's address, then unused space. Zero initialisation
    // matters: Sheet() reads null until InitBlock has stored an address.
    alignas(16) unsigned char bytes[32] = {};

    ScriptingObjectPtr Self() { return reinterpret_cast<ScriptingObjectPtr>(bytes); }
    ShaderParameterSheet* Sheet() const
    {
        // Copying the bytes out avoids reading a pointer object through a byte array, which the
        // aliasing rules do not allow.
        ShaderParameterSheet* sheet;
        std::memcpy(&sheet, bytes + 16, sizeof(sheet));
        return sheet;
    }
};

using PropertyBlockSelfCall = void(ScriptingObjectPtr);
} // namespace

TEST(MaterialPropertyBlockBindings, InitBlockMakesOneReferencedRendererSheetAndDestroyBlockFreesIt)
{
    auto init = PropertyBlockBinding<PropertyBlockSelfCall>("InitBlock");
    auto destroy = PropertyBlockBinding<PropertyBlockSelfCall>("DestroyBlock");
    // Taken before InitBlock, so that the equality after DestroyBlock shows that everything
    // allocated under the label in between was freed.
    const int64_t rendererBytes = GetMemoryLabelLiveBytes(kMemRenderer);

    PropertyBlockStandIn block;
    init(block.Self());
    ShaderParameterSheet* sheet = block.Sheet();
    // Fatal on purpose, because the next checks dereference the sheet.
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    EXPECT_EQ(sheet->GetLabel(), kMemRenderer);
    EXPECT_EQ(sheet->GetCount(), 0);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemRenderer), rendererBytes);

    destroy(block.Self());
    // DestroyBlock also clears the address at byte 16. Without that, the repeated call below would
    // release the same sheet twice.
    EXPECT_EQ(block.Sheet(), nullptr);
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
    ShaderParameterSheet* shared = block.Sheet();
    // The count goes from 1 to 2 here, and DestroyBlock then takes it back to 1, so the sheet
    // stays alive for the second owner.
    shared->AddRef();
    destroy(block.Self());
    // The block's address has been cleared by now, so the sheet is reached through the pointer
    // saved before DestroyBlock.
    ASSERT_EQ(shared->GetRefCount(), 1);
    const int32_t index = shared->Find(kShaderParamFloat, kPropertyBlockTestFloat);
    ASSERT_GE(index, 0);
    EXPECT_EQ(shared->GetFloatAt(index), 4.5f);
    // Gives back the reference added above, the last one; otherwise the sheet would leak.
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
    // cannot be left over.
    Vector4f vector(9, 9, 9, 9);
    getVector(block.Self(), kPropertyBlockTestAbsent, &vector);
    EXPECT_TRUE(vector.x == 0 && vector.y == 0 && vector.z == 0 && vector.w == 0);
    Matrix4x4f matrix;
    // Starts as all zeros so that the ones of the identity matrix have to come from the getter.
    std::memset(matrix.GetPtr(), 0, sizeof(float) * 16);
    getMatrix(block.Self(), kPropertyBlockTestAbsent, &matrix);
    // The diagonal of a 4x4 matrix stored as 16 floats sits at indices 0, 5, 10 and 15, the
    // multiples of 5, in row or column order alike.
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
    // A colour is read back through the vector getter: both are stored as vector parameters, with
    // r, g, b, a becoming x, y, z, w.
    getVector(block.Self(), kPropertyBlockTestColor, &vector);
    EXPECT_TRUE(vector.x == 0.5f && vector.y == 0.25f && vector.z == 1.0f && vector.w == 0.75f);
    // Looks past the bindings into the sheet itself, since the colour flag cannot be seen through
    // the script calls used here.
    const ShaderParameterSheet& sheet = *block.Sheet();
    const int32_t vectorIndex = sheet.Find(kShaderParamVector, kPropertyBlockTestVector);
    const int32_t colorIndex = sheet.Find(kShaderParamVector, kPropertyBlockTestColor);
    ASSERT_GE(vectorIndex, 0);
    ASSERT_GE(colorIndex, 0);
    // Both entries are found under kShaderParamVector, so this bit of the packed word is what
    // tells a colour from a plain vector.
    EXPECT_EQ(sheet.GetPackedWord(vectorIndex) & kShaderParamColorFlag, 0u);
    EXPECT_NE(sheet.GetPackedWord(colorIndex) & kShaderParamColorFlag, 0u);

    Matrix4x4f written;
    // The elements run 0, 0.5, 1 up to 7.5. All differ, so a transposed or shifted copy fails the
    // comparison, and all are exact in binary, so comparing bytes is valid.
    for (int i = 0; i < 16; ++i)
        written.GetPtr()[i] = float(i) * 0.5f;
    setMatrix(block.Self(), kPropertyBlockTestMatrix, &written);
    getMatrix(block.Self(), kPropertyBlockTestMatrix, &matrix);
    EXPECT_EQ(std::memcmp(matrix.GetPtr(), written.GetPtr(), sizeof(float) * 16), 0);

    // Measured after the float, vectors and matrix have been stored, so it is the capacity that a
    // filled block needed.
    const uint32_t capacity = block.Sheet()->GetValueByteCapacity();
    clear(block.Self());
    EXPECT_TRUE(isEmpty(block.Self()));
    EXPECT_EQ(block.Sheet()->GetValueByteCapacity(), capacity) << "Clear keeps the storage for refilling";
    destroy(block.Self());
}
