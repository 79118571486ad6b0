#version 450
// "Test/CRTCounter" on Vulkan: six vertices per update zone (vertex i, zone i / 6), two triangles
// over the zone's centre and size (fractions of the target, or pixels when
// CustomRenderTextureParameters.x is 1); the zone's rotation is not used. The texel position
// goes to the fragment stage as a fraction of the target.
layout(set = 0, binding = 0) uniform CRTCounterVertex
{
    vec4 _CustomRenderTextureInfo;
    vec4 CustomRenderTextureParameters;
    vec4 CustomRenderTextureCenters[16];
    vec4 CustomRenderTextureSizesAndRotations[16];
};
layout(location = 0) out vec2 vs_TEXCOORD0;

const vec2 kCorners[6] = vec2[6](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(0.5, 0.5), vec2(-0.5, -0.5), vec2(0.5, 0.5), vec2(-0.5, 0.5));

void main()
{
    const int zone = gl_VertexIndex / 6;
    vec2 uv = CustomRenderTextureCenters[zone].xy + kCorners[gl_VertexIndex % 6] * CustomRenderTextureSizesAndRotations[zone].xy;
    if (CustomRenderTextureParameters.x > 0.5)
        uv /= _CustomRenderTextureInfo.xy;
    vs_TEXCOORD0 = uv;
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
