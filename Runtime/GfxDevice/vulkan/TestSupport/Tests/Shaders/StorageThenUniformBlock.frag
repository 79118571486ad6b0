#version 450
// A small storage block first, then a 16-byte uniform block: only the uniform block may move.
layout(set = 0, binding = 1, std430) buffer Counters
{
    vec4 hits;
};
layout(set = 0, binding = 2) uniform Params
{
    vec4 tint;
};
layout(location = 0) out vec4 outColor;

void main()
{
    hits += tint;
    outColor = tint;
}
