#version 450
// A mat3 counts four columns of a vec3 that counts 16 bytes: 64 bytes, not the layout's 48.
layout(set = 0, binding = 4) uniform Basis
{
    mat3 basis;
};
layout(location = 0) in vec3 normal;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vec4(basis * normal, 1.0);
}
