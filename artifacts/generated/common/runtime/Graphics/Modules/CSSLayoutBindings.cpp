// The internal calls of CSSLayout.Native: each passes its arguments unchanged to the layout
// engine's operation of the same name and returns its result (booleans arrive as one byte and
// leave as one). The layout engine reports its own errors; the bindings add no checks, no
// conversions and no messages. With no engine installed, or an operation missing from its table,
// a binding does nothing and answers 0, false or null.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/CSSLayoutBindings.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/CSSLayoutEngine.h"

namespace
{
// Operation is a pointer to one of CSSLayoutEngine's function-pointer fields, fixed at compile
// time, so each binding below gets its own instantiation and picks its table entry without a
// lookup by name. The arguments are deduced from what the binding passes, not from the table's
// signature; the final call converts them implicitly to the entry's parameter types. A wrong order
// among convertible types would therefore still compile.
template<auto Operation, class... Arguments>
auto CSSLayoutForward(Arguments... arguments)
{
    // The table is asked for on every call and never cached, so installing another table or
    // removing it takes effect from the next binding call. The decltype below is unevaluated: it
    // reads only the type of the result and does not touch the engine pointer, which may still be
    // null there.
    const CSSLayoutEngine* engine = GetCSSLayoutEngine();
    using Result = decltype((engine->*Operation)(arguments...));
    // The engine test has to come first: || stops there when it is null, and reading the entry
    // through a null table would be undefined behaviour. Result() is the zero value of the
    // operation's own type: a null pointer for CSSNodeNew, 0.0f for a width, false for a flag. For
    // a void operation it is a void expression, which a void function may return, so one template
    // serves both kinds.
    if (engine == nullptr || engine->*Operation == nullptr)
        return Result();
    // This has the same type as the Result() above, as the deduced return type requires of both
    // returns.
    return (engine->*Operation)(arguments...);
}

// The pointer goes to the caller as the engine made it; no list of nodes is kept here, so the
// caller has to hold on to it to release it later through the engine. With no engine the answer is
// null.
void* CSSLayoutNative_CSSNodeNew() { return CSSLayoutForward<&CSSLayoutEngine::CSSNodeNew>(); }

void CSSLayoutNative_CSSNodeInit(void* node) { CSSLayoutForward<&CSSLayoutEngine::CSSNodeInit>(node); }

// Nothing here remembers that a node was freed, so a later call with the same pointer is forwarded
// like any other.
void CSSLayoutNative_CSSNodeFreeInternal(void* node) { CSSLayoutForward<&CSSLayoutEngine::CSSNodeFreeInternal>(node); }

void CSSLayoutNative_CSSNodeResetInternal(void* node) { CSSLayoutForward<&CSSLayoutEngine::CSSNodeResetInternal>(node); }

// A 0 can mean that the engine counts no nodes or that there is no engine to ask; the caller
// cannot tell the two apart.
int32_t CSSLayoutNative_CSSNodeGetInstanceCount() { return CSSLayoutForward<&CSSLayoutEngine::CSSNodeGetInstanceCount>(); }

void CSSLayoutNative_CSSLayoutSetExperimentalFeatureEnabled(int32_t feature, uint8_t enabled)
{
    // The comparison turns the byte into a real bool before forwarding, so any nonzero value
    // counts as true: 0 gives false, 1 and 2 both give true.
    CSSLayoutForward<&CSSLayoutEngine::CSSLayoutSetExperimentalFeatureEnabled>(feature, enabled != 0);
}

bool CSSLayoutNative_CSSLayoutIsExperimentalFeatureEnabled(int32_t feature)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSLayoutIsExperimentalFeatureEnabled>(feature);
}

// The parent comes first and the child second. Both are void*, so swapping them would compile
// without a complaint. The index is unsigned and is not compared with the child count here: the 32
// bits of -1 would reach the engine as 4294967295.
void CSSLayoutNative_CSSNodeInsertChild(void* node, void* child, uint32_t index)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeInsertChild>(node, child, index);
}

void CSSLayoutNative_CSSNodeRemoveChild(void* node, void* child)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeRemoveChild>(node, child);
}

void* CSSLayoutNative_CSSNodeGetChild(void* node, uint32_t index)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeGetChild>(node, index);
}

// The fallback of 0 agrees with CSSNodeGetChild's null: with no engine, a loop bounded by this
// count never runs.
uint32_t CSSLayoutNative_CSSNodeChildCount(void* node) { return CSSLayoutForward<&CSSLayoutEngine::CSSNodeChildCount>(node); }

// No other binding starts this pass, neither the style setters nor the CSSNodeLayoutGet readers,
// so the caller decides when it runs.
void CSSLayoutNative_CSSNodeCalculateLayout(void* node, float availableWidth, float availableHeight, int32_t parentDirection)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeCalculateLayout>(node, availableWidth, availableHeight, parentDirection);
}

void CSSLayoutNative_CSSNodeMarkDirty(void* node) { CSSLayoutForward<&CSSLayoutEngine::CSSNodeMarkDirty>(node); }

bool CSSLayoutNative_CSSNodeIsDirty(void* node) { return CSSLayoutForward<&CSSLayoutEngine::CSSNodeIsDirty>(node); }

void CSSLayoutNative_CSSNodePrint(void* node, int32_t options)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodePrint>(node, options);
}

// The engine alone decides what counts as undefined. Without one the answer is false for every
// value, NaN included.
bool CSSLayoutNative_CSSValueIsUndefined(float value) { return CSSLayoutForward<&CSSLayoutEngine::CSSValueIsUndefined>(value); }

// The destination comes first, and both parameters are void*, so the compiler would not catch a
// reversed pair.
void CSSLayoutNative_CSSNodeCopyStyle(void* destination, void* source)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeCopyStyle>(destination, source);
}

// The context is only a pointer value to this layer: it is neither dereferenced nor kept alive
// here, so what it points to must be kept alive by the caller for as long as it is used.
void CSSLayoutNative_CSSNodeSetContext(void* node, void* context)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeSetContext>(node, context);
}

void* CSSLayoutNative_CSSNodeGetContext(void* node) { return CSSLayoutForward<&CSSLayoutEngine::CSSNodeGetContext>(node); }

void CSSLayoutNative_CSSNodeSetHasNewLayout(void* node, uint8_t hasNewLayout)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeSetHasNewLayout>(node, hasNewLayout != 0);
}

// The binding only reads; it does not clear the flag afterwards. A caller that wants it cleared
// passes 0 to CSSNodeSetHasNewLayout.
bool CSSLayoutNative_CSSNodeGetHasNewLayout(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeGetHasNewLayout>(node);
}

// Enumerations cross as plain integers with no range test, here and in the setters down to
// overflow: 99 would reach the engine as 99.
void CSSLayoutNative_CSSNodeStyleSetDirection(void* node, int32_t direction)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetDirection>(node, direction);
}

int32_t CSSLayoutNative_CSSNodeStyleGetDirection(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetDirection>(node);
}

void CSSLayoutNative_CSSNodeStyleSetFlexDirection(void* node, int32_t flexDirection)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetFlexDirection>(node, flexDirection);
}

int32_t CSSLayoutNative_CSSNodeStyleGetFlexDirection(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetFlexDirection>(node);
}

void CSSLayoutNative_CSSNodeStyleSetJustifyContent(void* node, int32_t justifyContent)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetJustifyContent>(node, justifyContent);
}

int32_t CSSLayoutNative_CSSNodeStyleGetJustifyContent(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetJustifyContent>(node);
}

void CSSLayoutNative_CSSNodeStyleSetAlignContent(void* node, int32_t alignContent)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetAlignContent>(node, alignContent);
}

int32_t CSSLayoutNative_CSSNodeStyleGetAlignContent(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetAlignContent>(node);
}

void CSSLayoutNative_CSSNodeStyleSetAlignItems(void* node, int32_t alignItems)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetAlignItems>(node, alignItems);
}

int32_t CSSLayoutNative_CSSNodeStyleGetAlignItems(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetAlignItems>(node);
}

void CSSLayoutNative_CSSNodeStyleSetAlignSelf(void* node, int32_t alignSelf)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetAlignSelf>(node, alignSelf);
}

int32_t CSSLayoutNative_CSSNodeStyleGetAlignSelf(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetAlignSelf>(node);
}

void CSSLayoutNative_CSSNodeStyleSetPositionType(void* node, int32_t positionType)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetPositionType>(node, positionType);
}

int32_t CSSLayoutNative_CSSNodeStyleGetPositionType(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetPositionType>(node);
}

void CSSLayoutNative_CSSNodeStyleSetFlexWrap(void* node, int32_t flexWrap)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetFlexWrap>(node, flexWrap);
}

int32_t CSSLayoutNative_CSSNodeStyleGetFlexWrap(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetFlexWrap>(node);
}

void CSSLayoutNative_CSSNodeStyleSetOverflow(void* node, int32_t overflow)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetOverflow>(node, overflow);
}

int32_t CSSLayoutNative_CSSNodeStyleGetOverflow(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetOverflow>(node);
}

// This is the one style setter in the family without a matching getter.
void CSSLayoutNative_CSSNodeStyleSetFlex(void* node, float flex)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetFlex>(node, flex);
}

void CSSLayoutNative_CSSNodeStyleSetFlexGrow(void* node, float flexGrow)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetFlexGrow>(node, flexGrow);
}

float CSSLayoutNative_CSSNodeStyleGetFlexGrow(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetFlexGrow>(node);
}

void CSSLayoutNative_CSSNodeStyleSetFlexShrink(void* node, float flexShrink)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetFlexShrink>(node, flexShrink);
}

float CSSLayoutNative_CSSNodeStyleGetFlexShrink(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetFlexShrink>(node);
}

void CSSLayoutNative_CSSNodeStyleSetFlexBasis(void* node, float flexBasis)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetFlexBasis>(node, flexBasis);
}

float CSSLayoutNative_CSSNodeStyleGetFlexBasis(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetFlexBasis>(node);
}

void CSSLayoutNative_CSSNodeStyleSetWidth(void* node, float width)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetWidth>(node, width);
}

// A 0 from this and the other float getters may be the fallback rather than a stored length.
float CSSLayoutNative_CSSNodeStyleGetWidth(void* node) { return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetWidth>(node); }

void CSSLayoutNative_CSSNodeStyleSetHeight(void* node, float height)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetHeight>(node, height);
}

float CSSLayoutNative_CSSNodeStyleGetHeight(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetHeight>(node);
}

void CSSLayoutNative_CSSNodeStyleSetMinWidth(void* node, float minWidth)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetMinWidth>(node, minWidth);
}

float CSSLayoutNative_CSSNodeStyleGetMinWidth(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetMinWidth>(node);
}

void CSSLayoutNative_CSSNodeStyleSetMinHeight(void* node, float minHeight)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetMinHeight>(node, minHeight);
}

float CSSLayoutNative_CSSNodeStyleGetMinHeight(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetMinHeight>(node);
}

void CSSLayoutNative_CSSNodeStyleSetMaxWidth(void* node, float maxWidth)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetMaxWidth>(node, maxWidth);
}

float CSSLayoutNative_CSSNodeStyleGetMaxWidth(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetMaxWidth>(node);
}

void CSSLayoutNative_CSSNodeStyleSetMaxHeight(void* node, float maxHeight)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetMaxHeight>(node, maxHeight);
}

float CSSLayoutNative_CSSNodeStyleGetMaxHeight(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetMaxHeight>(node);
}

void CSSLayoutNative_CSSNodeStyleSetAspectRatio(void* node, float aspectRatio)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetAspectRatio>(node, aspectRatio);
}

float CSSLayoutNative_CSSNodeStyleGetAspectRatio(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetAspectRatio>(node);
}

// One binding serves all edges, with the edge as a number between the node and the value; margin,
// padding and border follow the same order. Swapping the last two would still compile: a position
// of 7.5 would be cut to edge 7 and edge 2 would become the length 2.0.
void CSSLayoutNative_CSSNodeStyleSetPosition(void* node, int32_t edge, float position)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetPosition>(node, edge, position);
}

float CSSLayoutNative_CSSNodeStyleGetPosition(void* node, int32_t edge)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetPosition>(node, edge);
}

void CSSLayoutNative_CSSNodeStyleSetMargin(void* node, int32_t edge, float margin)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetMargin>(node, edge, margin);
}

float CSSLayoutNative_CSSNodeStyleGetMargin(void* node, int32_t edge)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetMargin>(node, edge);
}

void CSSLayoutNative_CSSNodeStyleSetPadding(void* node, int32_t edge, float padding)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetPadding>(node, edge, padding);
}

float CSSLayoutNative_CSSNodeStyleGetPadding(void* node, int32_t edge)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetPadding>(node, edge);
}

void CSSLayoutNative_CSSNodeStyleSetBorder(void* node, int32_t edge, float border)
{
    CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleSetBorder>(node, edge, border);
}

float CSSLayoutNative_CSSNodeStyleGetBorder(void* node, int32_t edge)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeStyleGetBorder>(node, edge);
}

// The readers from here on take no edge argument, as each side and size has its own table entry,
// and they have no setters.
float CSSLayoutNative_CSSNodeLayoutGetLeft(void* node) { return CSSLayoutForward<&CSSLayoutEngine::CSSNodeLayoutGetLeft>(node); }

float CSSLayoutNative_CSSNodeLayoutGetTop(void* node) { return CSSLayoutForward<&CSSLayoutEngine::CSSNodeLayoutGetTop>(node); }

float CSSLayoutNative_CSSNodeLayoutGetRight(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeLayoutGetRight>(node);
}

float CSSLayoutNative_CSSNodeLayoutGetBottom(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeLayoutGetBottom>(node);
}

float CSSLayoutNative_CSSNodeLayoutGetWidth(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeLayoutGetWidth>(node);
}

float CSSLayoutNative_CSSNodeLayoutGetHeight(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeLayoutGetHeight>(node);
}

// It reads a different table entry from CSSNodeStyleGetDirection, so the two may give different
// answers for the same node.
int32_t CSSLayoutNative_CSSNodeLayoutGetDirection(void* node)
{
    return CSSLayoutForward<&CSSLayoutEngine::CSSNodeLayoutGetDirection>(node);
}
} // namespace

#include "CSSLayoutBindings.gen.h"
