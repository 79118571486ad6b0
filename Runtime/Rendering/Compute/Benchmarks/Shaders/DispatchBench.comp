#version 450
// The dispatch benchmark's kernel on Vulkan: "Offset" of the constant buffer at binding 1 added to
// every element of the storage buffer at binding 0.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0, std430) buffer Values
{
    uint values[];
};
layout(set = 0, binding = 1, std140) uniform BenchParams
{
    uint Offset;
};

void main()
{
    values[gl_GlobalInvocationID.x] += Offset;
}
