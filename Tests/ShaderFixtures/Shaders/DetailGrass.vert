#version 450
// The detail shaders' Vulkan vertex stage: the patch vertex (terrain-local) through the
// object-to-world and view-projection matrices; its offset from the terrain-local camera
// "_CameraPosition" and the squared detail distance ("_WaveAndDistance".w) go to the fragment
// stage, which drops what lies beyond.
layout(set = 0, binding = 0) uniform DetailGrassVertex
{
    mat4 quelt_ObjectToWorld;
    mat4 quelt_MatrixVP;
    vec4 _CameraPosition;
    vec4 _WaveAndDistance;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 0) out vec3 vs_OFFSET;
layout(location = 1) flat out float vs_LIMIT;

void main()
{
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorld * in_POSITION0);
    vs_OFFSET = in_POSITION0.xyz - _CameraPosition.xyz;
    vs_LIMIT = _WaveAndDistance.w;
}
