#version 450
// "Test/GILit"'s Vulkan vertex stage. Forward: the position through the built-in object-to-world
// and view-projection matrices of the block in set 0; with DYNAMICLIGHTMAP_ON also uv2 through the
// object's real-time lightmap scale and offset. META: the point of lightmap space the object's
// lightmap coordinates name (uv1 through "quelt_LightmapST" when "quelt_MetaVertexControl".x is
// set, else uv2 through "quelt_DynamicLightmapST"), through the view-projection matrix the Meta
// render sets up over that square.
layout(set = 0, binding = 0) uniform GILitVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
#if defined(META)
    vec4 quelt_LightmapST;
    vec4 quelt_DynamicLightmapST;
    vec4 quelt_MetaVertexControl;
#elif defined(DYNAMICLIGHTMAP_ON)
    vec4 quelt_DynamicLightmapST;
#endif
};
layout(location = 0) in vec4 in_POSITION0;
#if defined(META)
layout(location = 1) in vec2 in_TEXCOORD1;
layout(location = 2) in vec2 in_TEXCOORD2;
#elif defined(DYNAMICLIGHTMAP_ON)
layout(location = 1) in vec2 in_TEXCOORD2;
layout(location = 0) out vec2 vs_TEXCOORD2;
#endif

void main()
{
#if defined(META)
    vec2 lightmap = quelt_MetaVertexControl.x != 0.0 ? in_TEXCOORD1 * quelt_LightmapST.xy + quelt_LightmapST.zw
                                                     : in_TEXCOORD2 * quelt_DynamicLightmapST.xy + quelt_DynamicLightmapST.zw;
    gl_Position = quelt_MatrixVP * vec4(lightmap, 0.0, 1.0) + 0.0 * in_POSITION0;
#else
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorld * in_POSITION0);
#if defined(DYNAMICLIGHTMAP_ON)
    vs_TEXCOORD2 = in_TEXCOORD2 * quelt_DynamicLightmapST.xy + quelt_DynamicLightmapST.zw;
#endif
#endif
}
