#include "Runtime/Rendering/Shaders/Programs/ParserBindChannels.h"

void ParserBindChannels::Bind(int32_t source, int32_t target)
{
    // Unsigned: a source of 31 (or one that wraps to it) must not shift into the sign bit.
    m_SourceMap |= 1u << (uint32_t(source) & 31u);
    if (target == kShaderBindNoTarget)
        return;
    for (ShaderBindChannel& channel : m_Channels)
        if (channel.target == target)
        {
            channel.source = source;
            return;
        }
    m_Channels.push_back(ShaderBindChannel {source, target});
}
