#version 450
// The instanced scene's fragment stage: the colour from the vertex stage.
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vs_COLOR0;
}
