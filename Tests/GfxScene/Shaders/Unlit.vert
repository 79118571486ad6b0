#version 450
// The Vulkan twin of the GL scenes' "Test/Unlit" vertex stage: the position through the built-in
// object-to-world and view-projection matrices of one uniform block in set 0.
layout(set = 0, binding = 0) uniform UnlitVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;

void main()
{
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorld * in_POSITION0);
}
