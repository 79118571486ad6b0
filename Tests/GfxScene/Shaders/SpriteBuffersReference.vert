#version 450
// The harness's own Vulkan path for the sprite-buffers scene: the four sprites' quads from the
// vertex index (sprite i has its pivot at corner (1, 0), (0, 0), (1, 1), (0, 1) of a 0.64-unit
// square, vertices top left, top right, bottom left, bottom right with uv (0, 1), (1, 1), (0, 0),
// (1, 0), drawn as 0 1 2, 2 1 3), coloured as the scene's program colours them with the device's
// default streams: white left of x = 0, else the normal (0, 0, 1) plus uv0.
layout(location = 0) flat out vec4 vs_COLOR0;

const int kCorners[6] = int[6](0, 1, 2, 2, 1, 3);
const vec2 kPivots[4] = vec2[4](vec2(1.0, 0.0), vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));

void main()
{
    int sprite = gl_VertexIndex / 6;
    int corner = kCorners[gl_VertexIndex % 6];
    vec2 pivot = kPivots[sprite];
    vec2 uv = vec2((corner & 1) != 0 ? 1.0 : 0.0, (corner & 2) != 0 ? 0.0 : 1.0);
    vec2 place = (uv - pivot) * 0.64;
    gl_Position = vec4(place.x, -place.y, 0.0, 1.0);
    vs_COLOR0 = place.x < 0.0 ? vec4(1.0) : vec4(uv, 1.0, 1.0);
}
