#version 450
// Reads a uniform texel buffer: a sampled image of buffer dimension in the code.
layout(set = 1, binding = 0) uniform samplerBuffer colors;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = texelFetch(colors, 0);
}
