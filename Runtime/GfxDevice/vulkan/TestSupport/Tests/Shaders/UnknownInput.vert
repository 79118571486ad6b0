#version 450
// An input named after no vertex channel.
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec4 in_BLENDWEIGHTS0;

void main()
{
    gl_Position = in_POSITION0 * in_BLENDWEIGHTS0.x;
}
