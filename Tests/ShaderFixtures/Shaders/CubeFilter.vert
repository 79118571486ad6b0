#version 450
// The cube filters' Vulkan vertex stage: the face quad through the view-projection alone, its
// three-component texture coordinate (the direction into the source cube) passed on as it is.
layout(set = 0, binding = 0) uniform CubeFilterVertex
{
    mat4 quelt_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_TEXCOORD0;
layout(location = 0) out vec3 vs_TEXCOORD0;

void main()
{
    gl_Position = quelt_MatrixVP * in_POSITION0;
    vs_TEXCOORD0 = in_TEXCOORD0;
}
