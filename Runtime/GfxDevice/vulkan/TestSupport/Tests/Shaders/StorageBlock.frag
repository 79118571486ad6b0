#version 450
// A 16-byte storage block: in SPIR-V 1.0 a Uniform variable whose struct is decorated BufferBlock.
// Its writes need a storage buffer; it is never a push-constant candidate.
layout(set = 0, binding = 1, std430) buffer Counters
{
    vec4 hits;
};
layout(location = 0) out vec4 outColor;

void main()
{
    hits += vec4(1.0);
    outColor = hits;
}
