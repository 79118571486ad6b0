#version 450
// "Test/LitProbe"'s Vulkan vertex stage: the position through the built-in object-to-world and
// view-projection matrices of one uniform block in set 0, the world position and the world normal
// passed on; with LIGHTMAP_ON also uv1 through the object's lightmap scale and offset.
layout(set = 0, binding = 0) uniform LitProbeVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
#ifdef LIGHTMAP_ON
    vec4 quelt_LightmapST;
#endif
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 0) out vec3 vs_POSITION0;
layout(location = 1) out vec3 vs_NORMAL0;
#ifdef LIGHTMAP_ON
layout(location = 2) in vec2 in_TEXCOORD1;
layout(location = 2) out vec2 vs_TEXCOORD1;
#endif

void main()
{
    vec4 world = quelt_ObjectToWorld * in_POSITION0;
    gl_Position = quelt_MatrixVP * world;
    vs_POSITION0 = world.xyz;
    vs_NORMAL0 = mat3(quelt_ObjectToWorld) * in_NORMAL0;
#ifdef LIGHTMAP_ON
    vs_TEXCOORD1 = in_TEXCOORD1 * quelt_LightmapST.xy + quelt_LightmapST.zw;
#endif
}
