#version 450
// A vec3 counts 16 bytes and each float of an array 16: 16 + 64 = 80 bytes. Two reads of vec4
// members share one push-constant pointer type.
layout(set = 0, binding = 1) uniform Padded
{
    vec3 direction;
    float weights[4];
    vec4 first;
    vec4 second;
};
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vec4(direction, weights[2]) + first + second;
}
