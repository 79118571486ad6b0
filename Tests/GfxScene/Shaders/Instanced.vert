#version 450
// The Vulkan twin of the instanced scene's vertex stage: each instance's world matrix from the
// instancing block (128 matrices, set 0 binding 1), the view-projection and the batch's base
// instance in the block at binding 0; coloured by the face normal.
layout(set = 0, binding = 0) uniform InstancedVertex
{
    mat4 quelt_MatrixVP;
    int quelt_BaseInstanceID;
};
layout(set = 0, binding = 1) uniform QueltInstancing_PerDraw0
{
    mat4 quelt_ObjectToWorldArray[128];
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 0) out vec4 vs_COLOR0;

void main()
{
    // gl_InstanceIndex counts from the draw's first instance, which the device layer leaves at 0.
    vec4 world = quelt_ObjectToWorldArray[gl_InstanceIndex + quelt_BaseInstanceID] * in_POSITION0;
    gl_Position = quelt_MatrixVP * world;
    vs_COLOR0 = vec4(abs(in_NORMAL0) * 0.75 + vec3(0.25), 1.0);
}
