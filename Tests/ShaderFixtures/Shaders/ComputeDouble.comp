#version 450
// "CSDouble" of the compute fixture on Vulkan: every element of "Data" is doubled in place. The
// storage buffer is binding 0 of set 0, the bind point the fixture stores for the kernel.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0, std430) buffer Data
{
    float values[];
};

void main()
{
    const uint i = gl_GlobalInvocationID.x;
    values[i] = values[i] * 2.0;
}
