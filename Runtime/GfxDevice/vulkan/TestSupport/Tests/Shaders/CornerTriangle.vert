#version 450
// One triangle from the top-left corner across the diagonal, with no vertex input: its slanted edge
// crosses pixels partly, so a multisampled target holds different values per sample there. It is
// clockwise as clip space runs, the front face under the default back culling.
void main()
{
    const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(-1.0, 0.7), vec2(1.1, -1.0));
    gl_Position = vec4(corners[gl_VertexIndex], 0.0, 1.0);
}
