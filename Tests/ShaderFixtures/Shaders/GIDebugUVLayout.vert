#version 450
// "Hidden/GIDebug/UV1sAsPositions"'s Vulkan vertex stage: the mesh drawn at its lightmap
// coordinates rather than its positions (uv1 through "quelt_LightmapST" when "_StaticUV1" is
// set, else uv2 through "quelt_DynamicLightmapST"), through the built-in matrices of the
// overlay's square (its world matrix is the identity).
layout(set = 0, binding = 0) uniform GIDebugUVLayoutVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
    vec4 quelt_LightmapST;
    vec4 quelt_DynamicLightmapST;
    float _StaticUV1;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec2 in_TEXCOORD1;
layout(location = 2) in vec2 in_TEXCOORD2;

void main()
{
    vec2 uv = _StaticUV1 != 0.0 ? in_TEXCOORD1 * quelt_LightmapST.xy + quelt_LightmapST.zw
                                  : in_TEXCOORD2 * quelt_DynamicLightmapST.xy + quelt_DynamicLightmapST.zw;
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorld * vec4(uv, 0.0, 1.0)) + 0.0 * in_POSITION0;
}
