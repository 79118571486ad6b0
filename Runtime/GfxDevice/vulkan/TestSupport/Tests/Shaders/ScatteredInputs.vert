#version 450
// Three channels at locations unrelated to their channel numbers, next to a built-in input.
layout(location = 5) in vec4 in_TEXCOORD1;
layout(location = 2) in vec4 in_TANGENT0;
layout(location = 0) in vec3 in_NORMAL0;

void main()
{
    gl_Position = in_TEXCOORD1 + in_TANGENT0 + vec4(in_NORMAL0, float(gl_VertexIndex));
}
