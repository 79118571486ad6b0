#version 450
// "Test/TerrainGIMeta"'s Vulkan vertex stage: the terrain's GI quad at the point of lightmap space
// its uv0 names (through "quelt_LightmapST" when "quelt_MetaVertexControl".x is set, else through
// "quelt_DynamicLightmapST"), through the view-projection matrix the Meta render sets up over that
// square; the base map's coordinate is uv0 through "_MainTex_ST".
layout(set = 0, binding = 0) uniform TerrainGIMetaVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
    vec4 quelt_LightmapST;
    vec4 quelt_DynamicLightmapST;
    vec4 quelt_MetaVertexControl;
    vec4 _MainTex_ST;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec2 in_TEXCOORD0;
layout(location = 0) out vec2 vs_TEXCOORD0;

void main()
{
    vec4 st = quelt_MetaVertexControl.x != 0.0 ? quelt_LightmapST : quelt_DynamicLightmapST;
    vec2 lightmap = in_TEXCOORD0 * st.xy + st.zw;
    gl_Position = quelt_MatrixVP * vec4(lightmap, 0.0, 1.0) + 0.0 * in_POSITION0;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
