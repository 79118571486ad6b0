#version 450
// A 160-byte block and nothing smaller.
layout(set = 0, binding = 0) uniform Large
{
    vec4 rows[10];
};
layout(location = 0) in flat int index;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = rows[index];
}
