#version 450
// "Hidden/ConvertTexture"'s Vulkan fragment stage: the texel of face "_faceIndex" of the cubemap
// "_MainTex" that the quad's uv names on that face.
layout(set = 1, binding = 0) uniform samplerCube _MainTex;
layout(set = 2, binding = 0) uniform BlitFaceFragment
{
    float _faceIndex;
};
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main()
{
    // The direction through texel (s, t) of the face, as the cube face table maps it.
    vec2 c = vs_TEXCOORD0 * 2.0 - 1.0;
    int face = int(_faceIndex + 0.5);
    vec3 direction = face == 0 ? vec3(1.0, -c.y, -c.x)
        : face == 1 ? vec3(-1.0, -c.y, c.x)
        : face == 2 ? vec3(c.x, 1.0, c.y)
        : face == 3 ? vec3(c.x, -1.0, -c.y)
        : face == 4 ? vec3(c.x, -c.y, 1.0)
        : vec3(-c.x, -c.y, -1.0);
    outColor = texture(_MainTex, direction);
}
