#version 450
// The harness's read-back of a depth texture on Vulkan: fragment (x, y) of a side x side viewport
// fetches texel (x, y) of level 0 through the view and sampler the device binds for the texture
// and writes its depth into red.
layout(push_constant) uniform DepthSampleParameters
{
    int layer;
    int level;
    float side;
    float depth;
} u_Sample;
layout(set = 0, binding = 0) uniform sampler2D u_Texture;
layout(location = 0) out vec4 o_Color;

void main()
{
    o_Color = vec4(texelFetch(u_Texture, ivec2(gl_FragCoord.xy), 0).r, 0.0, 0.0, 1.0);
}
