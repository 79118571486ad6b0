#pragma once
// The flexbox layout engine behind the CSSLayout.Native internal calls, as a table of its C
// operations: each binding forwards its arguments unchanged to the operation of its own name and
// returns that operation's result. A build that links the layout library fills the table with the
// library's functions and installs it; this player links none and runs no registrar of the
// family, so nothing installs a table here (the tests install a recording one). Nodes are the
// engine's own pointers; enumerations cross as 32-bit integers, lengths as floats. Main thread.
#include <cstdint>

/// Every operation of the layout engine the bindings reach, in registration order:
/// X(name, result, (parameters)).
#define QUELT_CSS_LAYOUT_OPERATIONS(X) \
    X(CSSNodeNew, void*, ()) \
    X(CSSNodeInit, void, (void* node)) \
    X(CSSNodeFreeInternal, void, (void* node)) \
    X(CSSNodeResetInternal, void, (void* node)) \
    X(CSSNodeGetInstanceCount, int32_t, ()) \
    X(CSSLayoutSetExperimentalFeatureEnabled, void, (int32_t feature, bool enabled)) \
    X(CSSLayoutIsExperimentalFeatureEnabled, bool, (int32_t feature)) \
    X(CSSNodeInsertChild, void, (void* node, void* child, uint32_t index)) \
    X(CSSNodeRemoveChild, void, (void* node, void* child)) \
    X(CSSNodeGetChild, void*, (void* node, uint32_t index)) \
    X(CSSNodeChildCount, uint32_t, (void* node)) \
    X(CSSNodeCalculateLayout, void, (void* node, float availableWidth, float availableHeight, int32_t parentDirection)) \
    X(CSSNodeMarkDirty, void, (void* node)) \
    X(CSSNodeIsDirty, bool, (void* node)) \
    X(CSSNodePrint, void, (void* node, int32_t options)) \
    X(CSSValueIsUndefined, bool, (float value)) \
    X(CSSNodeCopyStyle, void, (void* destination, void* source)) \
    X(CSSNodeSetContext, void, (void* node, void* context)) \
    X(CSSNodeGetContext, void*, (void* node)) \
    X(CSSNodeSetHasNewLayout, void, (void* node, bool hasNewLayout)) \
    X(CSSNodeGetHasNewLayout, bool, (void* node)) \
    X(CSSNodeStyleSetDirection, void, (void* node, int32_t direction)) \
    X(CSSNodeStyleGetDirection, int32_t, (void* node)) \
    X(CSSNodeStyleSetFlexDirection, void, (void* node, int32_t flexDirection)) \
    X(CSSNodeStyleGetFlexDirection, int32_t, (void* node)) \
    X(CSSNodeStyleSetJustifyContent, void, (void* node, int32_t justifyContent)) \
    X(CSSNodeStyleGetJustifyContent, int32_t, (void* node)) \
    X(CSSNodeStyleSetAlignContent, void, (void* node, int32_t alignContent)) \
    X(CSSNodeStyleGetAlignContent, int32_t, (void* node)) \
    X(CSSNodeStyleSetAlignItems, void, (void* node, int32_t alignItems)) \
    X(CSSNodeStyleGetAlignItems, int32_t, (void* node)) \
    X(CSSNodeStyleSetAlignSelf, void, (void* node, int32_t alignSelf)) \
    X(CSSNodeStyleGetAlignSelf, int32_t, (void* node)) \
    X(CSSNodeStyleSetPositionType, void, (void* node, int32_t positionType)) \
    X(CSSNodeStyleGetPositionType, int32_t, (void* node)) \
    X(CSSNodeStyleSetFlexWrap, void, (void* node, int32_t flexWrap)) \
    X(CSSNodeStyleGetFlexWrap, int32_t, (void* node)) \
    X(CSSNodeStyleSetOverflow, void, (void* node, int32_t overflow)) \
    X(CSSNodeStyleGetOverflow, int32_t, (void* node)) \
    X(CSSNodeStyleSetFlex, void, (void* node, float flex)) \
    X(CSSNodeStyleSetFlexGrow, void, (void* node, float flexGrow)) \
    X(CSSNodeStyleGetFlexGrow, float, (void* node)) \
    X(CSSNodeStyleSetFlexShrink, void, (void* node, float flexShrink)) \
    X(CSSNodeStyleGetFlexShrink, float, (void* node)) \
    X(CSSNodeStyleSetFlexBasis, void, (void* node, float flexBasis)) \
    X(CSSNodeStyleGetFlexBasis, float, (void* node)) \
    X(CSSNodeStyleSetWidth, void, (void* node, float width)) \
    X(CSSNodeStyleGetWidth, float, (void* node)) \
    X(CSSNodeStyleSetHeight, void, (void* node, float height)) \
    X(CSSNodeStyleGetHeight, float, (void* node)) \
    X(CSSNodeStyleSetMinWidth, void, (void* node, float minWidth)) \
    X(CSSNodeStyleGetMinWidth, float, (void* node)) \
    X(CSSNodeStyleSetMinHeight, void, (void* node, float minHeight)) \
    X(CSSNodeStyleGetMinHeight, float, (void* node)) \
    X(CSSNodeStyleSetMaxWidth, void, (void* node, float maxWidth)) \
    X(CSSNodeStyleGetMaxWidth, float, (void* node)) \
    X(CSSNodeStyleSetMaxHeight, void, (void* node, float maxHeight)) \
    X(CSSNodeStyleGetMaxHeight, float, (void* node)) \
    X(CSSNodeStyleSetAspectRatio, void, (void* node, float aspectRatio)) \
    X(CSSNodeStyleGetAspectRatio, float, (void* node)) \
    X(CSSNodeStyleSetPosition, void, (void* node, int32_t edge, float position)) \
    X(CSSNodeStyleGetPosition, float, (void* node, int32_t edge)) \
    X(CSSNodeStyleSetMargin, void, (void* node, int32_t edge, float margin)) \
    X(CSSNodeStyleGetMargin, float, (void* node, int32_t edge)) \
    X(CSSNodeStyleSetPadding, void, (void* node, int32_t edge, float padding)) \
    X(CSSNodeStyleGetPadding, float, (void* node, int32_t edge)) \
    X(CSSNodeStyleSetBorder, void, (void* node, int32_t edge, float border)) \
    X(CSSNodeStyleGetBorder, float, (void* node, int32_t edge)) \
    X(CSSNodeLayoutGetLeft, float, (void* node)) \
    X(CSSNodeLayoutGetTop, float, (void* node)) \
    X(CSSNodeLayoutGetRight, float, (void* node)) \
    X(CSSNodeLayoutGetBottom, float, (void* node)) \
    X(CSSNodeLayoutGetWidth, float, (void* node)) \
    X(CSSNodeLayoutGetHeight, float, (void* node)) \
    X(CSSNodeLayoutGetDirection, int32_t, (void* node))

/// The engine's operations; a null entry (or no installed table) makes its binding do nothing and
/// answer 0, false or null.
struct CSSLayoutEngine
{
#define QUELT_CSS_LAYOUT_DECLARE_OPERATION(name, result, parameters) result(*name) parameters = nullptr;
    QUELT_CSS_LAYOUT_OPERATIONS(QUELT_CSS_LAYOUT_DECLARE_OPERATION)
#undef QUELT_CSS_LAYOUT_DECLARE_OPERATION
};

/// Installs the engine's table (null: none); the installer keeps it alive while installed. Main thread.
void SetCSSLayoutEngine(const CSSLayoutEngine* engine);
/// The installed table, or null.
const CSSLayoutEngine* GetCSSLayoutEngine();
