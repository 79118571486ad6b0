#version 450
// The built-in error shader's fragment stage: magenta wherever it draws.
layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vec4(1.0, 0.0, 1.0, 1.0);
}
