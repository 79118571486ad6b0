// The internal calls of explicit render passes. RenderPassAttachment is a generated-style engine
// object (ArgumentNullException "_quelt_self" without one) whose accessors read or write one field;
// its targets travel as the 40 bytes scripts store. The context calls record begin-pass,
// begin-sub-pass and end-pass commands into the render context's command sink, with the
// attachments' engine objects in array order (null for a null element or a destroyed one). A
// pass holds at most 8 colour attachments and a sub-pass at most 8 inputs: a longer array is
// refused before anything is recorded.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/RenderContextSink.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/CommandBuffers/RenderPassAttachment.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"

namespace
{
using RenderPassBindingAttachment = Experimental::Rendering::RenderPassAttachment;

// Shared by the accessors below, so each raises for a bad wrapper before it reads a field, changes
// one or writes its result.
RenderPassBindingAttachment& RenderPassAttachmentOrRaise(ScriptingObjectPtr self)
{
    return NativeSelfOrRaise<RenderPassBindingAttachment>(self);
}

// The context arrives here as the sink's own address, not as a pointer to the script's struct that
// holds it, so a cast is enough; RenderContextSinkOrRaise does the checking.
ScriptableRenderContextCommandSink& RenderPassContextOrRaise(void* context)
{
    return RenderContextSinkOrRaise(static_cast<ScriptableRenderContextCommandSink*>(context));
}

/// The attachments of a script's array, at most kRenderPassMaxAttachments; ArgumentException
/// naming `what` for a longer one. A null array gives none.
int32_t RenderPassAttachmentsOrRaise(ScriptingArrayPtr array, const char* what, RenderPassBindingAttachment** out)
{
    const int32_t count = GetScriptingArrayLength(array);
    // `out` carries no length of its own, so this check is what bounds the writes below: 8
    // elements pass, 9 raise before the first write.
    if (count > kRenderPassMaxAttachments)
        RaiseArgumentException("A render pass takes at most %d %s attachments; %d were given.", kRenderPassMaxAttachments, what, count);
    // A null element keeps its slot, so positions and count match the script's array: {A, null, B}
    // gives 3 with out[1] null. Slots from `count` on are left untouched, which is why callers
    // clear their record first.
    for (int32_t i = 0; i < count; ++i)
        out[i] = NativeOrNull<RenderPassBindingAttachment>(GetScriptingArrayElementObject(array, i));
    return count;
}

void RenderPassAttachment_Internal_CreateAttachment(ScriptingObjectPtr self)
{
    RenderPassBindingAttachment* attachment = RenderPassBindingAttachment::CreateAttachment();
    // A failed creation raises nothing here and leaves the wrapper as it was; a wrapper without an
    // engine object is then refused by the accessors.
    if (attachment == nullptr)
        return;
    CreateManagedWrapperOfClass(self, attachment);
}

int32_t RenderPassAttachment_get_loadAction(ScriptingObjectPtr self)
{
    return RenderPassAttachmentOrRaise(self).GetLoadAction();
}

// Actions and formats cross as plain integers and are handed on as given; this layer checks only
// the wrapper.
void RenderPassAttachment_set_loadAction(ScriptingObjectPtr self, int32_t value)
{
    RenderPassAttachmentOrRaise(self).SetLoadAction(value);
}

int32_t RenderPassAttachment_get_storeAction(ScriptingObjectPtr self)
{
    return RenderPassAttachmentOrRaise(self).GetStoreAction();
}

void RenderPassAttachment_set_storeAction(ScriptingObjectPtr self, int32_t value)
{
    RenderPassAttachmentOrRaise(self).SetStoreAction(value);
}

int32_t RenderPassAttachment_get_format(ScriptingObjectPtr self)
{
    return RenderPassAttachmentOrRaise(self).GetFormat();
}

void RenderPassAttachment_set_format(ScriptingObjectPtr self, int32_t value)
{
    RenderPassAttachmentOrRaise(self).SetFormat(value);
}

// Structs cross by pointer: `result` is the caller's storage and is written only after `self` has
// been resolved, so a raise leaves it unchanged.
void RenderPassAttachment_get_loadStoreTarget_Injected(ScriptingObjectPtr self, ScriptRenderTargetBytes* result)
{
    *result = RenderPassAttachmentOrRaise(self).GetLoadStoreTargetBytes();
}

// `value` must point at a whole record, as it is dereferenced without a null test.
void RenderPassAttachment_set_loadStoreTarget_Injected(ScriptingObjectPtr self, const ScriptRenderTargetBytes* value)
{
    RenderPassAttachmentOrRaise(self).SetLoadStoreTargetBytes(*value);
}

void RenderPassAttachment_get_resolveTarget_Injected(ScriptingObjectPtr self, ScriptRenderTargetBytes* result)
{
    *result = RenderPassAttachmentOrRaise(self).GetResolveTargetBytes();
}

void RenderPassAttachment_set_resolveTarget_Injected(ScriptingObjectPtr self, const ScriptRenderTargetBytes* value)
{
    RenderPassAttachmentOrRaise(self).SetResolveTargetBytes(*value);
}

void RenderPassAttachment_get_clearColor_Injected(ScriptingObjectPtr self, ColorRGBAf* result)
{
    *result = RenderPassAttachmentOrRaise(self).GetClearColor();
}

void RenderPassAttachment_set_clearColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    RenderPassAttachmentOrRaise(self).SetClearColor(*value);
}

float RenderPassAttachment_get_clearDepth(ScriptingObjectPtr self)
{
    return RenderPassAttachmentOrRaise(self).GetClearDepth();
}

void RenderPassAttachment_set_clearDepth(ScriptingObjectPtr self, float value)
{
    RenderPassAttachmentOrRaise(self).SetClearDepth(value);
}

uint32_t RenderPassAttachment_get_clearStencil(ScriptingObjectPtr self)
{
    return RenderPassAttachmentOrRaise(self).GetClearStencil();
}

void RenderPassAttachment_set_clearStencil(ScriptingObjectPtr self, uint32_t value)
{
    RenderPassAttachmentOrRaise(self).SetClearStencil(value);
}

// The record is built on the stack and added by a single call at the end, so a raise from either
// check leaves no partial command in the sink.
void ScriptableRenderContext_BeginRenderPassInternal(void* context, int32_t width, int32_t height, int32_t samples,
    ScriptingArrayPtr colors, ScriptingObjectPtr depth)
{
    // Value-initialised so that the colour slots past colorCount are null instead of leftover
    // stack contents.
    RenderPassBeginData data{};
    const int32_t colorCount = RenderPassAttachmentsOrRaise(colors, "colour", data.colors);
    // Resolved after the array, so a call with both too many colours and a bad context raises for
    // the colours.
    ScriptableRenderContextCommandSink& sink = RenderPassContextOrRaise(context);
    data.width = width;
    data.height = height;
    data.samples = static_cast<uint8_t>(samples);
    // The count includes the depth slot even when depth is null: 3 colours give 4 and no colours
    // give 1. The limit of 8 colours keeps it at 9 or less, so the cast to a byte loses nothing.
    data.attachmentCount = static_cast<uint8_t>(colorCount + 1);
    // The non-raising lookup makes depth optional: a pass without one is still recorded, with a
    // null here.
    data.depth = NativeOrNull<RenderPassBindingAttachment>(depth);
    sink.AddCommand(kRenderContextBeginRenderPass, &data, sizeof(data));
}

void ScriptableRenderContext_BeginSubPassInternal(void* context, ScriptingArrayPtr colors, ScriptingArrayPtr inputs, bool readOnlyDepth)
{
    RenderSubPassData data{};
    const int32_t colorCount = RenderPassAttachmentsOrRaise(colors, "colour", data.colors);
    // Inputs have their own limit, separate from the colours, so 8 of each is accepted. The
    // message names which of the two arrays was too long.
    const int32_t inputCount = RenderPassAttachmentsOrRaise(inputs, "input", data.inputs);
    ScriptableRenderContextCommandSink& sink = RenderPassContextOrRaise(context);
    data.colorCount = static_cast<uint8_t>(colorCount);
    // One byte carries both the flag and the input count. A count of at most 8 needs bits 0 to 3,
    // so the flag's bit has to lie above them for a reader to tell the two apart.
    data.readOnlyDepthAndInputs = static_cast<uint8_t>((readOnlyDepth ? kRenderSubPassReadOnlyDepthBit : 0) | inputCount);
    sink.AddCommand(kRenderContextBeginSubPass, &data, sizeof(data));
}

// Only the context is checked here, not whether a pass was begun; the commands go in as the script
// orders them.
void ScriptableRenderContext_EndRenderPassInternal(void* context)
{
    const RenderPassEndData data{1};
    RenderPassContextOrRaise(context).AddCommand(kRenderContextEndRenderPass, &data, sizeof(data));
}
} // namespace

#include "RenderPassBindings.gen.h"
