#version 450
// The Vulkan twin of the GL scenes' "Test/Lit" vertex stage: the built-in object-to-world and
// view-projection matrices and the texture's scale and offset in one uniform block of set 0.
layout(set = 0, binding = 0) uniform LitVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
    vec4 _MainTex_ST;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 2) in vec2 in_TEXCOORD0;
layout(location = 0) out vec2 vs_TEXCOORD0;
layout(location = 1) out vec3 vs_NORMAL0;

void main()
{
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorld * in_POSITION0);
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_NORMAL0 = mat3(quelt_ObjectToWorld) * in_NORMAL0;
}
