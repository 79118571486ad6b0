#version 450
// The UI shaders' Vulkan vertex stage: the position through the object-to-world and view-projection
// matrices of one uniform block in set 0; the vertex colour, uv0 and the canvas-space position
// (what the clip rectangle is given in) passed on.
layout(set = 0, binding = 0) uniform UIDefaultVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
layout(location = 2) in vec2 in_TEXCOORD0;
layout(location = 0) out vec4 vs_COLOR0;
layout(location = 1) out vec2 vs_TEXCOORD0;
layout(location = 2) out vec2 vs_TEXCOORD1;

void main()
{
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorld * in_POSITION0);
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = in_POSITION0.xy;
}
