#version 450
// "Test/Pass"'s vertex stage: one triangle past every edge of the target, its corners from the
// vertex index, so a pass draws with no vertex buffer.
void main()
{
    const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexIndex % 3], 0.0, 1.0);
}
