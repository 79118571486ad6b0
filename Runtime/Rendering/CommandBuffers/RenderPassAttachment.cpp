#include "Runtime/Rendering/CommandBuffers/RenderPassAttachment.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

namespace
{
// The mode objects made at run time are applied with.
constexpr int32_t kAttachmentRunTimeApplyMode = 4;
}

namespace Experimental::Rendering
{
QUELT_IMPLEMENT_CATALOGUE_CLASS(RenderPassAttachment, 1571458007)

RenderPassAttachment::RenderPassAttachment(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

RenderPassAttachment::~RenderPassAttachment() = default;

RenderPassAttachment* RenderPassAttachment::CreateAttachment()
{
    Object* object = CreateInstance(kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    AssignNewInstanceID(object);
    object->Reset();
    object->ApplyLoadedState(kAttachmentRunTimeApplyMode);
    return static_cast<RenderPassAttachment*>(object);
}

template<class TransferFunction>
void RenderPassAttachment::Transfer(TransferFunction& transfer)
{
    // The object root stores nothing; the attachment's fields live only at run time.
    (void)transfer;
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(RenderPassAttachment)
} // namespace Experimental::Rendering
