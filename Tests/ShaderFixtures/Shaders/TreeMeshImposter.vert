#version 450
// "Test/TreeMeshImposter"'s Vulkan vertex stage: the tree mesh as the imposter camera draws it
// into its atlas cell, coloured by the material's "_Color" alone (an imposter has no instance).
layout(set = 0, binding = 0) uniform TreeMeshImposterVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
    vec4 _Color;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 0) out vec3 vs_COLOR0;

void main()
{
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorld * in_POSITION0);
    vs_COLOR0 = _Color.rgb;
}
