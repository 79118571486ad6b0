#version 450
// A 160-byte block comes first and stays a uniform block; the small one after it fits.
layout(set = 0, binding = 0) uniform Large
{
    vec4 rows[10];
};
layout(set = 1, binding = 3) uniform Small
{
    vec4 offset;
};
layout(location = 0) in flat int index;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = rows[index] + offset;
}
