// The generated skinning vertex shader, byte for byte: three whole texts written out, then every
// combination of bones per vertex, bone storage and context kind (with and without normals and
// tangents) against the template pieces it must be made of.
#include "Runtime/GfxDevice/opengles/Skinning/SkinningVertexShaderGLES.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Memory/Containers/String.h"

namespace
{
// Turns the generator's result into a std::string, so that gtest compares contents and can print
// both texts when they differ. The size is passed along with the pointer, so a stray null byte
// inside the text would count as a difference instead of ending the copy early.
std::string Generate(uint32_t mask, int32_t bones, uint32_t capacity, int32_t kind, bool gles)
{
    // Held in a local because c_str() points into it while the copy is made.
    const core::string text = GenerateSkinningVertexShader(mask, bones, capacity, kind, gles);
    return std::string(text.c_str(), text.size());
}

// Mask 0x01 with one bone: the indices are a single int at location 1, and there is no weight
// attribute. The spaces after some semicolons and the one before mat4 are expected bytes, so an
// editor that tidies them breaks the test.
const char* const kDesktopOneBoneArray =
    "#version 150\n"
    "\n"
    "#extension GL_ARB_explicit_attrib_location : enable\n"
    "const int max_bone_count = 8;\n"
    "const float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
    "const float half_texel = 0.5 * max_bone_count_inv; \n"
    "layout(location=0) in vec3 in_vertex;\n"
    "layout(location=1) in int in_boneIndices;\n"
    "out vec3 out_pos;\n"
    "\n"
    "uniform vec4 bones[max_bone_count*3];\n"
    "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2], vec4(0.0, 0.0, 0.0, 1.0))\n"
    "\n"
    "void main(void)\n"
    "{\n"
    "\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
    " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n"
    "\tout_pos = (inpos * localToWorldMatrix).xyz;\n"
    "\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
    "}\n";

// Mask 0x83 adds normal and tangent. The normal takes location 1 and pushes the indices to 2, the
// weights to 3 and the tangent to 4.
const char* const kESFourBonesBlock =
    "#version 300 es\n"
    "\n"
    "const int max_bone_count = 64;\n"
    "const highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
    "const highp float half_texel = 0.5 * max_bone_count_inv; \n"
    "layout(location=0) in vec3 in_vertex;\n"
    "layout(location=1) in vec3 in_normal;\n"
    "layout(location=2) in ivec4 in_boneIndices;\n"
    "layout(location=3) in vec4 in_boneWeights;\n"
    "layout(location=4) in vec4 in_tangent;\n"
    "out vec3 out_pos;\n"
    "out vec3 out_normal;\n"
    "out vec4 out_tangent;\n"
    "\n"
    "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n"
    "#define GET_MATRIX(idx) mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2], vec4(0.0, 0.0, 0.0, 1.0))\n"
    "\n"
    "void main(void)\n"
    "{\n"
    "\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
    " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
    "\tif(in_boneWeights[1] > 0.0)\n"
    "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n"
    " \tif(in_boneWeights[2] > 0.0)\n"
    "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n"
    " \tif(in_boneWeights[3] > 0.0)\n"
    "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n"
    " \tout_pos = (inpos * localToWorldMatrix).xyz;\n"
    "\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
    "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n"
    "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n"
    "}\n";

// Mask 0x81 has a tangent but no normal, so the indices move up to location 1, the weights to 2
// and the tangent to 3. The bone's row coordinate aims at a texel centre: for bone 3 of 16 it is
// 3/16 + 1/32 = 0.21875.
const char* const kDesktopTwoBonesTangentTexture =
    "#version 150\n"
    "\n"
    "#extension GL_ARB_explicit_attrib_location : enable\n"
    "const int max_bone_count = 16;\n"
    "const float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
    "const float half_texel = 0.5 * max_bone_count_inv; \n"
    "layout(location=0) in vec3 in_vertex;\n"
    "layout(location=1) in ivec2 in_boneIndices;\n"
    "layout(location=2) in vec2 in_boneWeights;\n"
    "layout(location=3) in vec4 in_tangent;\n"
    "out vec3 out_pos;\n"
    "out vec4 out_tangent;\n"
    "\n"
    "uniform sampler2D bones;\n"
    "#define GET_MATRIX(idx) mat4("
    "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
    "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
    "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) "
    ", vec4(0.0, 0.0, 0.0, 1.0))\n"
    "\n"
    "void main(void)\n"
    "{\n"
    "\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
    " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
    "\tif(in_boneWeights[1] > 0.0)\n"
    "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n"
    " \tout_pos = (inpos * localToWorldMatrix).xyz;\n"
    "\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
    "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n"
    "}\n";

// The template's pieces, written out once each, for the combinations not spelled in full above.
// ES texture storage declares its sampler highp: the default lowp fetched the bones at half
// precision on the ES context.
std::string ExpectedText(uint32_t mask, int32_t bones, uint32_t capacity, int32_t kind, bool gles)
{
    // Bit 0x02 selects normals and 0x80 tangents. Bit 0x01 is not read, because the position is
    // written whatever the mask says.
    const bool normal = (mask & 2u) != 0, tangent = (mask & 0x80u) != 0;
    // Carries the spaces on both sides, so "const" + p + "float" gives "const float" or "const
    // highp float".
    const std::string p = gles ? " highp " : " ";
    // GLSL 1.50 needs the extension for layout(location) on vertex inputs, while ES 3.00 has it
    // built in.
    std::string t = gles ? "#version 300 es\n\n" : "#version 150\n\n#extension GL_ARB_explicit_attrib_location : enable\n";
    t += "const int max_bone_count = " + std::to_string(capacity) + ";\nconst" + p +
         "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst" + p +
         "float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=0) in vec3 in_vertex;\n";
    if (normal)
        t += "layout(location=1) in vec3 in_normal;\n";
    // First location free after the position and the optional normal.
    const int l = normal ? 2 : 1;
    // Holds for one bone, where no weights follow the indices: with a normal, the indices are at 2
    // and the tangent at 3.
    int tangentLocation = l + 1;
    if (bones == 2)
    {
        t += "layout(location=" + std::to_string(l) + ") in ivec2 in_boneIndices;\nlayout(location=" + std::to_string(l + 1) +
             ") in vec2 in_boneWeights;\n";
        // The weights occupy l + 1, so the tangent goes one further.
        tangentLocation = l + 2;
    }
    else if (bones == 4)
    {
        t += "layout(location=" + std::to_string(l) + ") in ivec4 in_boneIndices;\nlayout(location=" + std::to_string(l + 1) +
             ") in vec4 in_boneWeights;\n";
        tangentLocation = l + 2;
    }
    else
        t += "layout(location=" + std::to_string(l) + ") in int in_boneIndices;\n";
    if (tangent)
        t += "layout(location=" + std::to_string(tangentLocation) + ") in vec4 in_tangent;\n";
    t += "out vec3 out_pos;\n";
    t += normal ? "out vec3 out_normal;\n" : "";
    t += tangent ? "out vec4 out_tangent;\n" : "";
    t += "\n";
    // The branches stop after the matrix's third vector, and the shared tail below adds the fourth
    // and the closing bracket. Any kind other than 0 and 1 takes the texture branch, which is what
    // the fallback test expects for kind 7. In the two uniform forms a bone spans three vec4s, so
    // bone 2 reads elements 6, 7 and 8.
    if (kind == 0)
        t += "uniform vec4 bones[max_bone_count*3];\n#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    else if (kind == 1)
        t += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n#define GET_MATRIX(idx) mat4( Matrices.bones[int(idx)*3 + 0], "
             "Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else
        t += std::string(gles ? "uniform highp sampler2D bones;" : "uniform sampler2D bones;") + "\n#define GET_MATRIX(idx) mat4(textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + "
             "half_texel), 0.0), textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    t += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bones == 2 || bones == 4)
    {
        // The first bone is unconditional because it initialises the matrix. The piece ends in a
        // lone space that lands in front of whatever comes next: the third bone's test with four
        // bones, the out_pos line with two.
        t += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n\tif(in_boneWeights[1] > 0.0)\n"
             "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bones == 4)
            t += "\tif(in_boneWeights[2] > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n "
                 "\tif(in_boneWeights[3] > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
    }
    else
        t += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    // The vector stands on the left because the bone's rows were passed to mat4 as columns.
    // Swapping the operands would apply the transposed matrix and lose the translation.
    t += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 keeps the bone's translation out of directions; the tangent below does the same but
    // passes its own w through unchanged.
    if (normal)
        t += "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n";
    if (tangent)
        t += "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n";
    return t + "}\n";
}
} // namespace

// Compares with the literals and not with ExpectedText, so a mistake in that function cannot hide
// a wrong text here.
TEST(SkinningVertexShader, WholeTextsMatchTheTemplate)
{
    EXPECT_EQ(Generate(0x01, 1, 8, kSkinningBonesUniformArray, false), kDesktopOneBoneArray);
    EXPECT_EQ(Generate(0x83, 4, 64, kSkinningBonesUniformBlock, true), kESFourBonesBlock);
    EXPECT_EQ(Generate(0x81, 2, 16, kSkinningBonesTexture, false), kDesktopTwoBonesTangentTexture);
}

// Runs 2 * 3 * 3 * 4 * 3 = 216 combinations. EXPECT_EQ lets the loop go on after a mismatch, and
// the streamed values tell which combination failed.
TEST(SkinningVertexShader, EveryCombinationIsTheTemplateByteForByte)
{
    for (bool gles : {false, true})
        for (int32_t bones : {1, 2, 4})
            for (int32_t kind : {0, 1, 2})
                for (uint32_t mask : {0x01u, 0x03u, 0x81u, 0x83u})
                    for (uint32_t capacity : {8u, 96u, 344u})
                        EXPECT_EQ(Generate(mask, bones, capacity, kind, gles), ExpectedText(mask, bones, capacity, kind, gles))
                            << "gles " << gles << ", bones " << bones << ", kind " << kind << ", mask " << mask << ", capacity "
                            << capacity;
}

// Compares the generator with itself, so it shows only that the odd input gives the same text as
// the accepted one. What that text must be is checked by the tests above.
TEST(SkinningVertexShader, OddBoneCountsAndStorageKindsFallBackToOneBoneAndTheTexture)
{
    EXPECT_EQ(Generate(0x83, 3, 32, 0, false), Generate(0x83, 1, 32, 0, false));
    EXPECT_EQ(Generate(0x83, 0, 32, 1, true), Generate(0x83, 1, 32, 1, true));
    EXPECT_EQ(Generate(0x01, 2, 8, 7, false), Generate(0x01, 2, 8, kSkinningBonesTexture, false));
}

TEST(SkinningVertexShader, LongTextsCrossManyBlocksWhole)
{
    // A capacity of ten digits and every channel make a text far over one 512-byte block.
    const std::string text = Generate(0x83, 4, 4000000000u, kSkinningBonesTexture, true);
    // Makes sure the text really spans more than two blocks; a shorter one would match without
    // testing the crossing.
    EXPECT_GT(text.size(), 1024u);
    // The capacity lies above the int32_t maximum, so formatting it as signed would give
    // -294967296 and fail here.
    EXPECT_EQ(text, ExpectedText(0x83, 4, 4000000000u, kSkinningBonesTexture, true));
}
