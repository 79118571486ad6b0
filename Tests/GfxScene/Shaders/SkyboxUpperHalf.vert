#version 450
// "Test/SkyboxUpperHalf"'s vertex stage: "Test/Unlit"'s, handing the object-space height on.
layout(set = 0, binding = 0) uniform UnlitVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 0) out float vs_HEIGHT0;

void main()
{
    vs_HEIGHT0 = in_POSITION0.y;
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorld * in_POSITION0);
}
