#version 450
// The GUI clip shaders' Vulkan vertex stage: the GUI texture's position, colour and uv, and the
// clip texture's uv: the point the view and world matrices place on the GUI's screen, through the
// clip-texture matrix that maps the visible clip rectangle onto the clip texture's opaque interior.
layout(set = 0, binding = 0) uniform GUITextureClipVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixV;
    mat4 quelt_MatrixVP;
    mat4 quelt_GUIClipTextureMatrix;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
layout(location = 2) in vec2 in_TEXCOORD0;
layout(location = 0) out vec4 vs_COLOR0;
layout(location = 1) out vec2 vs_TEXCOORD0;
layout(location = 2) out vec2 vs_TEXCOORD1;

void main()
{
    vec4 world = quelt_ObjectToWorld * in_POSITION0;
    gl_Position = quelt_MatrixVP * world;
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = (quelt_GUIClipTextureMatrix * (quelt_MatrixV * world)).xy;
}
