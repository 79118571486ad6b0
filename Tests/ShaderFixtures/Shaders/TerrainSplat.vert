#version 450
// The terrain splat passes' Vulkan vertex stage: the patch position through the object-to-world
// and view-projection matrices, its uv0 (the terrain-normalised position) passed on.
layout(set = 0, binding = 0) uniform TerrainSplatVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec2 in_TEXCOORD0;
layout(location = 0) out vec2 vs_TEXCOORD0;

void main()
{
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorld * in_POSITION0);
    vs_TEXCOORD0 = in_TEXCOORD0;
}
