#version 450
// "Hidden/GIDebug/TextureUV"'s Vulkan vertex stage: the position through the built-in matrices and
// uv0 through the lightmap scale and offset the overlay sets ("quelt_LightmapST" when "_StaticUV1"
// is set, else "quelt_DynamicLightmapST").
layout(set = 0, binding = 0) uniform GIDebugTextureVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
    vec4 quelt_LightmapST;
    vec4 quelt_DynamicLightmapST;
    float _StaticUV1;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec2 in_TEXCOORD0;
layout(location = 0) out vec2 vs_TEXCOORD0;

void main()
{
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorld * in_POSITION0);
    vec4 st = _StaticUV1 != 0.0 ? quelt_LightmapST : quelt_DynamicLightmapST;
    vs_TEXCOORD0 = in_TEXCOORD0 * st.xy + st.zw;
}
