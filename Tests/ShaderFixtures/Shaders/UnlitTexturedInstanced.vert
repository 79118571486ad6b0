#version 450
// "Test/UnlitTextured"'s instancing variant, Vulkan vertex stage: each instance's object-to-world
// matrix from the instancing block (128 matrices, set 0 binding 1), the view-projection and the
// batch's first instance in the block at binding 0; the uv passed on.
layout(set = 0, binding = 0) uniform UnlitTexturedInstancedVertex
{
    mat4 quelt_MatrixVP;
    int quelt_BaseInstanceID;
};
layout(set = 0, binding = 1) uniform QueltInstancing_PerDraw0
{
    mat4 quelt_ObjectToWorldArray[128];
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec2 in_TEXCOORD0;
layout(location = 0) out vec2 vs_TEXCOORD0;

void main()
{
    // gl_InstanceIndex counts from the draw's first instance, which the device layer leaves at 0.
    gl_Position = quelt_MatrixVP * (quelt_ObjectToWorldArray[gl_InstanceIndex + quelt_BaseInstanceID] * in_POSITION0);
    vs_TEXCOORD0 = in_TEXCOORD0;
}
