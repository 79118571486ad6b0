#version 450
// "Test/Pass"'s vertex stage: the position is already in clip space.
layout(location = 0) in vec4 in_POSITION0;

void main()
{
    gl_Position = in_POSITION0;
}
