#version 450
// "CSMain" of the compute fixture on Vulkan: element i of "Result" becomes Scale x i. The storage
// buffer is binding 0 and the constant buffer "Params" binding 1 of set 0, the bind points the
// fixture stores for the kernel.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0, std430) buffer Result
{
    uint values[];
};
layout(set = 0, binding = 1, std140) uniform Params
{
    uint Scale;
};

void main()
{
    const uint i = gl_GlobalInvocationID.x;
    values[i] = Scale * i;
}
