#version 450
// Swizzles, a loop, a function call and a texture: a spread of instructions for the encoder.
layout(set = 0, binding = 0) uniform Transforms
{
    mat4 modelViewProjection;
    vec4 wave;
};
layout(set = 0, binding = 1) uniform sampler2D heights;
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 0) out vec4 color;

float Ripple(vec2 at, float phase)
{
    float sum = 0.0;
    for (int i = 0; i < 4; ++i)
        sum += sin(dot(at, wave.xy) * float(i + 1) + phase);
    return sum * 0.25;
}

void main()
{
    float height = textureLod(heights, uv, 0.0).r + Ripple(uv, wave.z);
    gl_Position = modelViewProjection * vec4(position.xzy + vec3(0.0, height, 0.0), 1.0);
    color = vec4(uv.yx, height, 1.0).zwxy;
}
