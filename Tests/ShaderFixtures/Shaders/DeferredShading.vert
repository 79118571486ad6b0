#version 450
// "Hidden/Internal-DeferredShading"'s light pass vertex stage: the light's quad (under the
// full-screen projection, world matrix identity) or its volume mesh, through the world and
// view-projection matrices.
layout(set = 0, binding = 0) uniform DeferredShadingVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;

void main()
{
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorld * in_POSITION0);
}
