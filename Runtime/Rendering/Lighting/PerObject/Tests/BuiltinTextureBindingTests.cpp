// The checked assignment of built-in texture slots: a texture of another dimension than the bound
// shader declares is reported with both dimensions and the property's name, and bound anyway; a
// slot outside the block, or outside 10..14 for a lightmap, is reported and nothing is written.
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/Rendering/Lighting/PerObject/BuiltinTextureBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// Each row declares a dimension for a slot, binds texture 9 with its own dimension and checks the
// log. A mismatch is only reported: the call still returns true and the slot takes the new
// texture.
TEST(BuiltinTextureBinding, AMismatchedDimensionIsReportedWithThePropertyNameAndTheTextureStillBound)
{
    struct Row
    {
        int32_t slot;
        int32_t declared;
        int32_t dimension;
        const char* message; // null: no message
    };
    // The first three rows differ from the declaration and cover 2D, cubemap and 3D wording. A
    // slot declared kTexDimAny accepts a cubemap silently, as does one whose declaration matches.
    const Row rows[] = {
        {kBuiltinTexLightmap, kTexDim2D, kTexDimCube,
            "Error assigning cubemap texture to 2D texture property 'quelt_Lightmap': Dimensions must match"},
        {kBuiltinTexLightmap, kTexDimCube, kTexDim2D,
            "Error assigning 2D texture to cubemap texture property 'quelt_Lightmap': Dimensions must match"},
        {kBuiltinTexProbeVolumeSH, kTexDim2D, kTexDim3D,
            "Error assigning 3D texture to 2D texture property 'quelt_ProbeVolumeSH': Dimensions must match"},
        {kBuiltinTexShadowMask, kTexDimAny, kTexDimCube, nullptr},
        {kBuiltinTexSpecCube0, kTexDimCube, kTexDimCube, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.slot);
        BuiltinShaderParamValues builtins;
        builtins.m_Textures[row.slot].SetDeclaredDimension(row.declared);
        // A non-zero start value, so that the reset checked below can be seen.
        builtins.m_Textures[row.slot].m_Reserved[1] = 5;
        LogCapture capture;
        EXPECT_TRUE(BindBuiltinTextureChecked(builtins, row.slot, 9, row.dimension));
        if (row.message != nullptr)
        {
            ASSERT_EQ(capture.Messages().size(), 1u);
            EXPECT_EQ(capture.Messages()[0], row.message);
        }
        else
            EXPECT_TRUE(capture.Messages().empty());
        EXPECT_EQ(builtins.GetTexParam(row.slot).m_TextureID, 9u);
        // The slot records the dimension of the bound texture, not the declared one.
        EXPECT_EQ(builtins.GetTexParam(row.slot).m_Dimension, row.dimension);
        EXPECT_EQ(builtins.GetTexParam(row.slot).m_Reserved[1], 0) << "every assignment resets the word";
        EXPECT_TRUE(builtins.IsDirty());
    }
}

// Two limits are checked: the general function refuses slots outside the block, and the lightmap
// function also refuses slots inside the block but outside its own range.
TEST(BuiltinTextureBinding, ASlotOutsideTheBlockOrALightmapSlotOutsideTenToFourteenIsRefused)
{
    // One below the first slot, one past the last, and one far beyond the block.
    const int32_t blockSlots[] = {-1, kBuiltinTexParamCount, 0x40000000};
    for (int32_t slot : blockSlots)
    {
        SCOPED_TRACE(slot);
        // A new block for each slot: the dirty check below means something only if no earlier
        // assignment touched it.
        BuiltinShaderParamValues builtins;
        LogCapture capture;
        EXPECT_FALSE(BindBuiltinTextureChecked(builtins, slot, 9, kTexDim2D));
        EXPECT_TRUE(capture.Contains("BindBuiltinTextureChecked: built-in texture slot"));
        EXPECT_FALSE(builtins.IsDirty());
    }
    // Runs from one below the block to one past it, so both edges of the lightmap range and of the
    // block are crossed: 9 and 15 are refused, 10 and 14 accepted.
    for (int32_t slot = -1; slot <= kBuiltinTexParamCount; ++slot)
    {
        SCOPED_TRACE(slot);
        BuiltinShaderParamValues builtins;
        LogCapture capture;
        const bool lightmapSlot = slot >= 10 && slot <= 14;
        EXPECT_EQ(BindLightmapTextureChecked(builtins, slot, 9), lightmapSlot);
        if (lightmapSlot)
        {
            EXPECT_EQ(builtins.GetTexParam(slot).m_TextureID, 9u);
            EXPECT_EQ(builtins.GetTexParam(slot).m_Dimension, kTexDim2D);
            EXPECT_TRUE(capture.Messages().empty());
            continue;
        }
        EXPECT_TRUE(capture.Contains("is not a lightmap slot (10 to 14)"));
        EXPECT_FALSE(builtins.IsDirty());
        // The slot is read back only if the block has it; the two end values of the loop have
        // nothing to read.
        if (slot >= 0 && slot < kBuiltinTexParamCount)
        {
            EXPECT_EQ(builtins.GetTexParam(slot).m_TextureID, 0u);
        }
    }
}
} // namespace
