#version 450
// "Test/LitProbe"'s Vulkan vertex stage: the position through the built-in object-to-world and
// view-projection matrices of one uniform block in set 0, the world position and the world normal
// passed on.
layout(set = 0, binding = 0) uniform LitProbeVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 0) out vec3 vs_POSITION0;
layout(location = 1) out vec3 vs_NORMAL0;

void main()
{
    vec4 world = quelt_ObjectToWorld * in_POSITION0;
    gl_Position = quelt_MatrixVP * world;
    vs_POSITION0 = world.xyz;
    vs_NORMAL0 = mat3(quelt_ObjectToWorld) * in_NORMAL0;
}
