#pragma once
// The engine object behind a script's render pass attachment: the description of one attachment
// of a native render pass (load and store actions, format, targets, clear values). A plain object
// under the object root with no stored fields of its own; scripts create and configure it. The
// device layer has its own RenderPassAttachment record (GfxDevice/RenderPasses/RenderPassSetup.h), which the
// render pass execution fills from these. Main thread.
#include <cstdint>
#include <cstring>

#include "Runtime/Math/Color.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Rendering/CommandBuffers/CommandBufferCommands.h"

namespace Experimental::Rendering
{
class RenderPassAttachment : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(RenderPassAttachment, Object)

public:
    RenderPassAttachment(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RenderPassAttachment() override;

    /// A new attachment as scripts make one: under the base-object label, registered with a new
    /// instance ID, reset and applied as a run-time object. Null when it cannot be allocated.
    static RenderPassAttachment* CreateAttachment();

    /// No stored fields: every transfer kind transfers the object root only.
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetLoadAction() const { return m_LoadAction; }
    void SetLoadAction(int32_t action) { m_LoadAction = action; }
    int32_t GetStoreAction() const { return m_StoreAction; }
    void SetStoreAction(int32_t action) { m_StoreAction = action; }
    int32_t GetFormat() const { return m_Format; }
    void SetFormat(int32_t format) { m_Format = format; }
    /// The identifier in the first 12 bytes of the stored target.
    RenderTargetIdentifier GetLoadStoreTarget() const { return IdentifierOf(m_LoadStoreTarget); }
    /// Writes the first 12 bytes; the other 28 stay.
    void SetLoadStoreTarget(const RenderTargetIdentifier& target) { SetIdentifier(m_LoadStoreTarget, target); }
    RenderTargetIdentifier GetResolveTarget() const { return IdentifierOf(m_ResolveTarget); }
    void SetResolveTarget(const RenderTargetIdentifier& target) { SetIdentifier(m_ResolveTarget, target); }
    /// All 40 bytes as a script stores them.
    const ScriptRenderTargetBytes& GetLoadStoreTargetBytes() const { return m_LoadStoreTarget; }
    void SetLoadStoreTargetBytes(const ScriptRenderTargetBytes& bytes) { m_LoadStoreTarget = bytes; }
    const ScriptRenderTargetBytes& GetResolveTargetBytes() const { return m_ResolveTarget; }
    void SetResolveTargetBytes(const ScriptRenderTargetBytes& bytes) { m_ResolveTarget = bytes; }
    const ColorRGBAf& GetClearColor() const { return m_ClearColor; }
    void SetClearColor(const ColorRGBAf& color) { m_ClearColor = color; }
    float GetClearDepth() const { return m_ClearDepth; }
    void SetClearDepth(float depth) { m_ClearDepth = depth; }
    uint32_t GetClearStencil() const { return m_ClearStencil; }
    void SetClearStencil(uint32_t stencil) { m_ClearStencil = stencil; }

private:
    static RenderTargetIdentifier IdentifierOf(const ScriptRenderTargetBytes& bytes)
    {
        RenderTargetIdentifier identifier;
        std::memcpy(static_cast<void*>(&identifier), &bytes, sizeof(identifier));
        return identifier;
    }
    static void SetIdentifier(ScriptRenderTargetBytes& bytes, const RenderTargetIdentifier& identifier)
    {
        std::memcpy(static_cast<void*>(&bytes), &identifier, sizeof(identifier));
    }

    // Zero until a script sets them: an attachment used before it is configured reads defined values.
    int32_t m_LoadAction = 0;
    int32_t m_StoreAction = 0;
    int32_t m_Format = 0;
    ScriptRenderTargetBytes m_LoadStoreTarget;
    ScriptRenderTargetBytes m_ResolveTarget;
    ColorRGBAf m_ClearColor{0.0f, 0.0f, 0.0f, 0.0f};
    float m_ClearDepth = 0.0f;
    uint32_t m_ClearStencil = 0;
};
} // namespace Experimental::Rendering
