#pragma once
// The tree of a parsed shader expression. Every node is registered in its parse context's node
// array when it is built and is owned by that array alone: nodes never free their children, so a
// node left out of the final tree (an operand built before a syntax error) or shared by several
// constructor positions is freed exactly once, with the context. The rule actions of the grammar
// build nodes through the Build* functions, which also give each node its static type and append
// the type-check messages (which never stop the parse).
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionValue.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class ExpressionNode;
class ExpressionValueNode;
class ExpressionProgram;
class ExpressionSwizzleMask;
class ExpressionVariable;
class InputNameTable;

/// The input array an expression reads and assigns, indexed by input slot.
using ExpressionInputs = dynamic_array<ExpressionValue>;

/// One statement of a statement list.
struct ExpressionStatement
{
    ExpressionStatement* m_Next;
    ExpressionValueNode* m_Node;
};

/// The top-level statements in source order. The head lives under the context's label, the
/// elements come from the global heap; the program that takes the list over frees both.
struct ExpressionStatementList
{
    ExpressionStatement* m_First;
    ExpressionStatement* m_Last;
};

/// The state the rule actions of one parse work on.
struct ExpressionParseContext
{
    explicit ExpressionParseContext(MemLabelIdentifier label);
    /// Destroys and frees every registered node in creation order, and a statement list that no
    /// program took over.
    ~ExpressionParseContext();
    ExpressionParseContext(const ExpressionParseContext&) = delete;
    ExpressionParseContext& operator=(const ExpressionParseContext&) = delete;

    MemLabelIdentifier m_Label;
    dynamic_array<ExpressionNode*> m_Nodes;
    ExpressionProgram* m_Root = nullptr;
    InputNameTable* m_Names = nullptr;
    core::string* m_ErrorText = nullptr;
    ExpressionStatementList* m_UnownedList = nullptr;
    uint32_t m_DeepestNode = 0; // the largest m_Depth built
    size_t m_NodesAtLastToken = 0;
    uint32_t m_TokensSinceNode = 0;
    bool m_NestedTooDeeply = false; // the parser held more than kMaxExpressionPendingTokens
};

/// Deepest tree a parse accepts. Evaluation recurses once per level, so a text of thousands of
/// chained operators would otherwise exhaust the evaluating thread's stack. (The parser takes such
/// a chain in constant stack only while it follows one reading; see kMaxExpressionPendingTokens.)
constexpr uint32_t kMaxExpressionTreeDepth = 1000;

/// Most tokens the parser may read without building a node: the open parentheses and pending
/// prefix operators of a text, and everything read while a swizzle keeps two readings alive. The
/// parser settles two readings recursively, about 2.5 KB of stack per token held, so this bounds
/// the stack a parse needs (see ShaderExpression::Parse).
constexpr uint32_t kMaxExpressionPendingTokens = 48;

class ExpressionNode
{
public:
    /// Registers the node in the context's node array.
    explicit ExpressionNode(ExpressionParseContext* context);
    virtual ~ExpressionNode() = default;
    ExpressionNode(const ExpressionNode&) = delete;
    ExpressionNode& operator=(const ExpressionNode&) = delete;

    ExpressionParseContext* m_Context;
};

class ExpressionProgram : public ExpressionNode
{
public:
    using ExpressionNode::ExpressionNode;
    ~ExpressionProgram() override;

    ExpressionStatementList* m_Statements = nullptr;
};

class ExpressionSwizzleMask : public ExpressionNode
{
public:
    using ExpressionNode::ExpressionNode;

    uint8_t m_Indices[5] = {};
    uint64_t m_IndexCount = 0;
    uint64_t m_LargestIndex = 0;
};

class ExpressionValueNode : public ExpressionNode
{
public:
    using ExpressionNode::ExpressionNode;
    /// Fills `result` (which may not alias anything the node reads). Never fails, never allocates.
    virtual void Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const = 0;

    int32_t m_BaseType = kBaseTypeNone; // static type
    uint64_t m_Count = 0;
    // Nodes on the longest path down to a leaf, this one included: evaluation recurses that deep.
    uint32_t m_Depth = 1;
};

class ExpressionConstant : public ExpressionValueNode
{
public:
    using ExpressionValueNode::ExpressionValueNode;
    void Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const override;

    ExpressionValue m_Value = {};
};

class ExpressionVariable : public ExpressionValueNode
{
public:
    explicit ExpressionVariable(ExpressionParseContext* context) : ExpressionValueNode(context), m_Name(kMemString) {}
    void Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const override;

    core::string m_Name;
    int32_t m_Slot = -1;
};

class ExpressionSwizzle : public ExpressionValueNode
{
public:
    using ExpressionValueNode::ExpressionValueNode;
    void Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const override;

    ExpressionValueNode* m_Operand = nullptr;
    ExpressionSwizzleMask* m_Mask = nullptr;
};

class ExpressionCastToBool : public ExpressionValueNode
{
public:
    using ExpressionValueNode::ExpressionValueNode;
    void Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const override;

    ExpressionValueNode* m_Operand = nullptr;
};

class ExpressionCastToInt : public ExpressionValueNode
{
public:
    using ExpressionValueNode::ExpressionValueNode;
    void Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const override;

    ExpressionValueNode* m_Operand = nullptr;
};

class ExpressionCastToFloat : public ExpressionValueNode
{
public:
    using ExpressionValueNode::ExpressionValueNode;
    void Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const override;

    ExpressionValueNode* m_Operand = nullptr;
};

class ExpressionUnaryOp : public ExpressionValueNode
{
public:
    using ExpressionValueNode::ExpressionValueNode;
    void Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const override;

    ExpressionValueNode* m_Operand = nullptr;
    int32_t m_Operator = kOpNot;
};

class ExpressionBinaryOp : public ExpressionValueNode
{
public:
    using ExpressionValueNode::ExpressionValueNode;
    void Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const override;

    ExpressionValueNode* m_Left = nullptr;
    ExpressionValueNode* m_Right = nullptr;
    int32_t m_Operator = kOpAnd;
};

class ExpressionVectorConstructor : public ExpressionValueNode
{
public:
    using ExpressionValueNode::ExpressionValueNode;
    void Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const override;

    /// The one-argument form repeats that argument in every position; evaluation takes a repeated
    /// argument's value once, so an assignment inside `vec4(a = a + 1)` runs once.
    ExpressionValueNode* m_Arguments[4] = {};
};

class ExpressionAssignment : public ExpressionValueNode
{
public:
    using ExpressionValueNode::ExpressionValueNode;
    void Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const override;

    ExpressionVariable* m_Target = nullptr;
    ExpressionValueNode* m_Value = nullptr;
    ExpressionSwizzleMask* m_Mask = nullptr; // null for a plain assignment
};

// Rule actions.
ExpressionProgram* BuildExpressionProgram(ExpressionParseContext* context, ExpressionStatementList* list);
ExpressionStatementList* NewExpressionStatementList(ExpressionParseContext* context, ExpressionValueNode* first);
void AppendExpressionStatement(ExpressionStatementList* list, ExpressionValueNode* statement);
ExpressionSwizzleMask* BuildExpressionSwizzleMask(ExpressionParseContext* context, const char* letters);
ExpressionConstant* BuildExpressionBool(ExpressionParseContext* context, bool value);
ExpressionConstant* BuildExpressionInt(ExpressionParseContext* context, int32_t value);
ExpressionConstant* BuildExpressionFloat(ExpressionParseContext* context, float value);
ExpressionVariable* BuildExpressionVariable(ExpressionParseContext* context, const char* name);
ExpressionSwizzle* BuildExpressionSwizzle(ExpressionParseContext* context, ExpressionValueNode* operand, ExpressionSwizzleMask* mask);
ExpressionValueNode* BuildExpressionCast(ExpressionParseContext* context, ExpressionBaseType to, ExpressionValueNode* operand);
ExpressionUnaryOp* BuildExpressionUnaryOp(ExpressionParseContext* context, ExpressionValueNode* operand, ExpressionOperator op);
ExpressionBinaryOp* BuildBinaryOp(ExpressionParseContext* context, ExpressionValueNode* left, ExpressionValueNode* right,
    ExpressionOperator op);
ExpressionVectorConstructor* BuildVectorConstructor2(ExpressionParseContext* context, ExpressionBaseType baseType,
    ExpressionValueNode* x, ExpressionValueNode* y);
ExpressionVectorConstructor* BuildVectorConstructor3(ExpressionParseContext* context, ExpressionBaseType baseType,
    ExpressionValueNode* x, ExpressionValueNode* y, ExpressionValueNode* z);
ExpressionVectorConstructor* BuildVectorConstructor4(ExpressionParseContext* context, ExpressionBaseType baseType,
    ExpressionValueNode* x, ExpressionValueNode* y, ExpressionValueNode* z, ExpressionValueNode* w);
ExpressionAssignment* BuildExpressionAssignment(ExpressionParseContext* context, ExpressionVariable* target,
    ExpressionValueNode* value, ExpressionSwizzleMask* mask);
