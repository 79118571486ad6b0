#version 450
// One flat colour whose channels land exactly on 8-bit values: 1.0, 0.8 (204), 0.2 (51), 1.0.
layout(location = 0) out vec4 outColor;
void main()
{
    outColor = vec4(1.0, 0.8, 0.2, 1.0);
}
