#version 450
// The texture-kinds scene's sampling triangle, from the vertex index alone: it covers the whole
// viewport, one fragment per texel of the level sampled.
void main()
{
    const vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
