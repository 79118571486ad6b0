#version 450
// The harness's own Vulkan path for the mesh scene: the same vertices from the vertex index, with
// the values a missing channel reads from the device's default streams (a white colour and the
// normal (0, 0, 1)). Vertices 0-35 are the cube's six
// faces as triangles, 36-47 the positions-only rectangles, 48-53 the quad's two triangles, 54-89
// the decompressed cube's faces (the cube's, with the normals it reads back at compression level 2:
// x and y quantised to 8 bits, z rebuilt from them) in their row.
layout(location = 0) flat out vec4 vs_COLOR0;

const int kCorners[6] = int[6](0, 1, 2, 2, 1, 3);
const vec2 kQuad[6] = vec2[6](vec2(0.25, 0.25), vec2(0.75, 0.25), vec2(0.75, 0.75), vec2(0.25, 0.25), vec2(0.75, 0.75),
    vec2(0.25, 0.75));

void main()
{
    int index = gl_VertexIndex;
    bool decompressed = index >= 54;
    if (decompressed)
        index -= 54;
    if (index < 36)
    {
        int face = index / 6;
        int v = face * 4 + kCorners[index % 6];
        int axis = face / 2;
        float sign = face % 2 == 0 ? 1.0 : -1.0;
        vec3 position = vec3(0.0);
        vec3 normal = vec3(0.0);
        position[(axis + 1) % 3] = (v & 1) != 0 ? 0.5 : -0.5;
        position[(axis + 2) % 3] = (v & 2) != 0 ? 0.5 : -0.5;
        position[axis] = 0.5 * sign;
        normal[axis] = sign;
        if (decompressed && axis < 2)
        {
            // The quantised 0 beside +-1 leaves no room for z: both are scaled back to length 1.
            normal[axis] = sign * 0.999992371;
            normal[1 - axis] = 0.00392153906;
        }
        else if (decompressed)
            normal = vec3(0.00392156886, 0.00392156886, sign * 0.999984622);
        vec2 uv = vec2((v & 1) != 0 ? 1.0 : 0.0, (v & 2) != 0 ? 1.0 : 0.0);
        int slot = axis * 2 + (normal.x + normal.y + normal.z > 0.0 ? 0 : 1);
        vec2 place = decompressed ? vec2(0.0625 + float(slot) * 0.15625, 0.0625) + uv * 0.125
                                  : vec2(-0.9375 + float(slot % 3) * 0.3125, 0.125 + float(slot / 3) * 0.4375) + uv * 0.25;
        gl_Position = vec4(place.x, -place.y, 0.0, 1.0);
        vs_COLOR0 = vec4(abs(normal) * 0.5 + vec3(uv * 0.25, 0.0) + (position + 0.5) * 0.25, 1.0);
        return;
    }
    vec2 place;
    if (index < 48)
    {
        int rectangle = (index - 36) / 6;
        int corner = kCorners[(index - 36) % 6];
        float left = rectangle == 0 ? -0.75 : 0.25;
        place = vec2((corner & 1) != 0 ? left + 0.5 : left, (corner & 2) != 0 ? -0.25 : -0.75);
        // Left the colour input, right the normal input, both of the default streams.
        vs_COLOR0 = rectangle == 0 ? vec4(1.0, 1.0, 1.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0);
    }
    else
    {
        place = kQuad[index - 48];
        vs_COLOR0 = vec4(1.0, 0.6, 0.2, 1.0);
    }
    gl_Position = vec4(place.x, -place.y, 0.0, 1.0);
}
