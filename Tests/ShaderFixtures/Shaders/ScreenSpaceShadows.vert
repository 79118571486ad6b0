#version 450
// The screen-space shadow collector's Vulkan vertex stage: the full-screen quad through the
// view-projection alone, its uv, and the camera-space far-plane point behind the corner.
layout(set = 0, binding = 0) uniform ScreenSpaceShadowsVertex
{
    mat4 quelt_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_TEXCOORD0;
layout(location = 2) in vec3 in_TEXCOORD1;
layout(location = 0) out vec2 vs_TEXCOORD0;
layout(location = 1) out vec3 vs_TEXCOORD1;

void main()
{
    gl_Position = quelt_MatrixVP * in_POSITION0;
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
    vs_TEXCOORD1 = in_TEXCOORD1;
}
