#version 450
// The last member is an array of 4 floats, each padded to 16 bytes: 16 + 64 = 80 bytes.
layout(set = 0, binding = 2) uniform Weights
{
    vec4 bias;
    float weights[4];
};
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = bias * weights[3];
}
