#version 450
// "Test/TreeMesh"'s Vulkan vertex stage: the tree mesh bent about its base by the wind's
// "_TerrainEngineBendTree", then through its node's matrix (which already holds the instance's
// scale) and the view-projection matrix, coloured by the material's "_Color" times the instance's
// "_TreeInstanceColor".
layout(set = 0, binding = 0) uniform TreeMeshVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
    vec4 _Color;
    vec4 _TreeInstanceColor;
    mat4 _TerrainEngineBendTree;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 0) out vec3 vs_COLOR0;

void main()
{
    vec4 bent = vec4((_TerrainEngineBendTree * vec4(in_POSITION0.xyz, 0.0)).xyz, in_POSITION0.w);
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorld * bent);
    vs_COLOR0 = _Color.rgb * _TreeInstanceColor.rgb;
}
