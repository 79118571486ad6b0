#version 450
// The clear-triangle scene's triangle, from the vertex index alone (no vertex buffer): it covers
// the middle of the target, clear of every corner.
void main()
{
    const vec2 corners[3] = vec2[3](vec2(-0.5, 0.5), vec2(0.5, 0.5), vec2(0.0, -0.5));
    gl_Position = vec4(corners[gl_VertexIndex % 3], 0.0, 1.0);
}
