#version 450
// The built-in clear shader's fragment stage: the clear colour the quad's vertices carry.
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vs_COLOR0;
}
