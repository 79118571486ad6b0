#version 450
// The first uniform block is a vec4 and a float: 20 bytes, 32 once rounded.
layout(set = 2, binding = 5) uniform Params
{
    vec4 tint;
    float scale;
};
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = tint * scale;
}
