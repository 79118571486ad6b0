#version 450
// A triangle from its vertex buffer, coloured per vertex, reading the position and colour channels
// under the names the cross-compiler gives them.
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
layout(location = 0) out vec4 vs_COLOR0;

void main()
{
    vs_COLOR0 = in_COLOR0;
    gl_Position = in_POSITION0;
}
