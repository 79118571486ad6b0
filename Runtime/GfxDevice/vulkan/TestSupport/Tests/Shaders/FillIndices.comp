#version 450
// Element i of the storage buffer in set 0 becomes i times the factor of the uniform block in set 2.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) buffer Output
{
    uint values[];
};
layout(set = 2, binding = 0) uniform Params
{
    uint factor;
};

void main()
{
    const uint i = gl_GlobalInvocationID.x;
    values[i] = i * factor;
}
