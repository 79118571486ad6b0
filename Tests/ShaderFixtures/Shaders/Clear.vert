#version 450
// The built-in clear shader's vertex stage: the quad through the built-in matrices, its vertex
// colour handed on.
layout(set = 0, binding = 0) uniform ClearVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
layout(location = 0) out vec4 vs_COLOR0;

void main()
{
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorld * in_POSITION0);
    vs_COLOR0 = in_COLOR0;
}
