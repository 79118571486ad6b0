#version 450
// Element i of the storage buffer becomes i plus texel i of the unsigned texel buffer beside it.
layout(local_size_x = 16) in;
layout(set = 0, binding = 0) buffer Output
{
    uint values[];
};
layout(set = 0, binding = 1) uniform usamplerBuffer addends;

void main()
{
    const uint i = gl_GlobalInvocationID.x;
    values[i] = i + texelFetch(addends, int(i)).x;
}
