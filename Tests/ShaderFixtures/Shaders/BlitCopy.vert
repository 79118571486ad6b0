#version 450
// The blit shaders' Vulkan vertex stage: the quad's position through the view-projection alone
// (a blit loads its own orthographic projection and draws in no object's space), the uv through
// "_MainTex_ST".
layout(set = 0, binding = 0) uniform BlitVertex
{
    mat4 quelt_MatrixVP;
    vec4 _MainTex_ST;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec2 in_TEXCOORD0;
layout(location = 0) out vec2 vs_TEXCOORD0;

void main()
{
    gl_Position = quelt_MatrixVP * in_POSITION0;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
