/*
 * Writes the GLSL source of the skinning vertex shader for one combination of channels, bone
 * count, capacity, storage kind and GLSL flavour. The text is built from top to bottom: constants,
 * inputs, outputs, the GET_MATRIX macro that hides where the bones live, then a main that blends
 * the matrices and transforms the vertex. Input locations, the names of the outputs, and the names
 * bones and MtxBlock are relied on by the program cache and the deferred run, so a change to them
 * must be made there too.
 */
#include "Runtime/GfxDevice/opengles/Skinning/SkinningVertexShaderGLES.h"

#include <cstring>

#include "Runtime/Memory/Containers/BlockArena.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
// Appends into 512-byte blocks that never move, so generating a shader makes a handful of
// allocations whatever its length; the text is joined once at the end.
class SkinningShaderText
{
public:
    SkinningShaderText() : m_Arena(kMemTempAlloc, 512) {}

    SkinningShaderText& operator<<(const char* text)
    {
        BlockArena::AppendText(m_Arena, text, std::strlen(text));
        return *this;
    }
    SkinningShaderText& operator<<(int32_t value)
    {
        BlockArena::AppendDecimal(m_Arena, value);
        return *this;
    }
    SkinningShaderText& operator<<(uint32_t value)
    {
        BlockArena::AppendDecimal(m_Arena, value);
        return *this;
    }

    core::string Join()
    {
        core::string text(kMemTempAlloc);
        const size_t blocks = m_Arena.GetBlockCount();
        if (blocks == 0)
            return text;
        // Completed blocks plus the used part of the last one give the whole length, so the
        // appends below need not regrow the string.
        text.reserve(size_t(m_Arena.GetCompletedBytes() + m_Arena.GetBlock(blocks - 1).m_Used));
        for (size_t i = 0; i < blocks; ++i)
        {
            const BlockArena::Block& block = m_Arena.GetBlock(i);
            text.append(reinterpret_cast<const char*>(block.m_Start), size_t(block.m_Used));
        }
        return text;
    }

private:
    BlockArena m_Arena;
};

// Takes one location for a single bone index, or two for 2 or 4 bones, with the weights right
// after the indices. The caller places the tangent behind them by the same count.
void AppendBoneInputs(SkinningShaderText& text, int32_t bonesPerVertex, int32_t location)
{
    if (bonesPerVertex == 2)
    {
        text << "layout(location=" << location << ") in " << "ivec2" << " in_boneIndices;\n";
        text << "layout(location=" << location + 1 << ") in vec2 in_boneWeights;\n";
    }
    else if (bonesPerVertex == 4)
    {
        text << "layout(location=" << location << ") in " << "ivec4" << " in_boneIndices;\n";
        text << "layout(location=" << location + 1 << ") in vec4 in_boneWeights;\n";
    }
    else
        text << "layout(location=" << location << ") in " << "int" << " in_boneIndices;\n";
}

void AppendBoneSource(SkinningShaderText& text, int32_t storageKind, bool gles)
{
    if (storageKind == kSkinningBonesUniformArray)
        text << "uniform vec4 bones[max_bone_count*3];\n" << "#define GET_MATRIX(idx) "
             << "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    else if (storageKind == kSkinningBonesUniformBlock)
        text << "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n" << "#define GET_MATRIX(idx) "
             << "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else
        // A sampler of an ES vertex shader is lowp unless declared otherwise, and drivers may
        // then fetch the bones at half precision.
        text << (gles ? "uniform highp sampler2D bones;\n" : "uniform sampler2D bones;\n") << "#define GET_MATRIX(idx) " << "mat4("
             << "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             << "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             << "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
}

void AppendBlend(SkinningShaderText& text, int32_t bonesPerVertex)
{
    if (bonesPerVertex != 2 && bonesPerVertex != 4)
    {
        text << " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
        return;
    }
    // The first bone is applied without a test, while the others are fetched only when their
    // weight is above zero, which saves reads for vertices with fewer bones.
    text << " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
         << "\tif(in_boneWeights[1] > 0.0)\n"
         << "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
    if (bonesPerVertex == 4)
        text << "\tif(in_boneWeights[2] > 0.0)\n"
             << "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n "
             << "\tif(in_boneWeights[3] > 0.0)\n"
             << "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
}
} // namespace

core::string GenerateSkinningVertexShader(uint32_t channelMask, int32_t bonesPerVertex, uint32_t boneCapacity,
    int32_t storageKind, bool gles)
{
    const bool normal = (channelMask & kSkinningNormalChannelBit) != 0;
    const bool tangent = (channelMask & kSkinningTangentChannelBit) != 0;
    const bool weighted = bonesPerVertex == 2 || bonesPerVertex == 4;
    const char* precision = gles ? " highp " : " ";

    SkinningShaderText text;
    text << "#version " << (gles ? "300 es\n" : "150\n") << "\n";
    // GLSL 1.50 has no layout(location) for vertex inputs without this extension; GLSL ES 3.00 has
    // it built in.
    if (!gles)
        text << "#extension GL_ARB_explicit_attrib_location : enable\n";
    text << "const int max_bone_count = " << boneCapacity << ";\nconst" << precision
         << "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst" << precision
         << "float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=" << 0 << ") in vec3 in_vertex;\n";
    if (normal)
        text << "layout(location=" << 1 << ") in vec3 in_normal;\n";
    // Locations are handed out without gaps. Normals, 4 bones and tangents give 0 position, 1
    // normal, 2 indices, 3 weights, 4 tangent; one bone and tangents without normals give 0, 1 and
    // 2.
    const int32_t boneLocation = normal ? 2 : 1;
    AppendBoneInputs(text, bonesPerVertex, boneLocation);
    if (tangent)
        text << "layout(location=" << boneLocation + (weighted ? 2 : 1) << ") in vec4 in_tangent;\n";
    text << "out vec3 out_pos;\n";
    if (normal)
        text << "out vec3 out_normal;\n";
    if (tangent)
        text << "out vec4 out_tangent;\n";
    text << "\n";
    AppendBoneSource(text, storageKind, gles);
    text << ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    AppendBlend(text, bonesPerVertex);
    // GET_MATRIX passes the bone's rows as the columns of a mat4, so the vector stands on the
    // left: each result component is then its dot product with one row. Swapping the operands
    // would apply the transpose.
    text << "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 keeps the translation out of directions. The result is not normalized here, so
    // scale in the bones or blending can change its length.
    if (normal)
        text << "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n";
    // The tangent's w is passed through unchanged, since only its direction is to be skinned.
    if (tangent)
        text << "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n";
    text << "}\n";
    return text.Join();
}
