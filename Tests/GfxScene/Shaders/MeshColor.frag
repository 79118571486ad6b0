#version 450
// The mesh scene's fragment stage: the vertex stage's colour.
layout(location = 0) flat in vec4 vs_COLOR0;
layout(location = 0) out vec4 SV_Target0;

void main()
{
    SV_Target0 = vs_COLOR0;
}
