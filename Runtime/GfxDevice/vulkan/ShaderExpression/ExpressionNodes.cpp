/*
 * Builds the node tree of a parsed shader expression and evaluates it against an array of input
 * values. The Build functions allocate nodes under the context's label, and each node registers
 * itself with the context, which frees them; links between nodes own nothing. Type, component
 * count and depth are derived from the children while building, so operands must be complete
 * before their parent. Type mismatches are added to the error text without stopping the build.
 * Evaluate then walks the tree recursively, with variables reading and assignments writing the
 * inputs by slot.
 */
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionNodes.h"

#include <new>

#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionParser.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/InputNameTable.h"
#include "Runtime/Memory/Allocation.h"

// [SECTION] Context and ownership
// [SECTION] Rule actions and static types
// [SECTION] Evaluation

namespace
{
// Shared by nodes and statement lists, so no node type may need a stricter alignment than 16.
constexpr size_t kExpressionNodeAlignment = 16;

// Because of the placement new, a node must be destroyed by a destructor call plus FreeMemory,
// never by delete. The context frees it through its ExpressionNode pointer, so that base has to
// sit at the start of the allocation.
template<typename Node>
Node* NewExpressionNode(ExpressionParseContext* context)
{
    void* storage = AllocateMemoryForLabel(sizeof(Node), kExpressionNodeAlignment, context->m_Label);
    return new (storage) Node(context);
}

// Messages pile up one per line, so one parse can report several. Without an error text they are
// dropped.
void AppendExpressionMessage(ExpressionParseContext* context, const char* message)
{
    if (context->m_ErrorText == nullptr)
        return;
    context->m_ErrorText->append(message);
    context->m_ErrorText->push_back('\n');
}

// A parent is one deeper than its deepest child: depths 2 and 5 give 6. Evaluate recurses along
// these links, so m_DeepestNode tells how deep that recursion can go. The children must not be
// null.
template<typename... Children>
void SetExpressionDepth(ExpressionValueNode* node, const Children*... children)
{
    uint32_t deepest = 0;
    ((deepest = children->m_Depth > deepest ? children->m_Depth : deepest), ...);
    node->m_Depth = deepest + 1;
    if (node->m_Depth > node->m_Context->m_DeepestNode)
        node->m_Context->m_DeepestNode = node->m_Depth;
}

// Elements come from plain new and the list from the labelled allocator, so each goes back its own
// way. The expressions they point to are left alone, as they are nodes of the context.
void FreeExpressionStatementList(ExpressionStatementList* list, MemLabelIdentifier label)
{
    if (list == nullptr)
        return;
    for (ExpressionStatement* statement = list->m_First; statement != nullptr;)
    {
        // The link has to be read before its element is deleted.
        ExpressionStatement* next = statement->m_Next;
        delete statement;
        statement = next;
    }
    FreeMemory(list, label);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Context and ownership

ExpressionParseContext::ExpressionParseContext(MemLabelIdentifier label) : m_Label(label), m_Nodes(label)
{
}

// Destroying the program node frees its statement list, using the label of this context, which is
// still alive in the destructor body. The nodes go in registration order, so a node's destructor
// must not touch other nodes, which may already be freed.
ExpressionParseContext::~ExpressionParseContext()
{
    for (ExpressionNode* node : m_Nodes)
    {
        node->~ExpressionNode();
        FreeMemory(node, m_Label);
    }
    FreeExpressionStatementList(m_UnownedList, m_Label);
}

// Registering in the base constructor hands every node to the context, whichever Build function
// made it.
ExpressionNode::ExpressionNode(ExpressionParseContext* context) : m_Context(context)
{
    context->m_Nodes.push_back(this);
}

// The program owns the list and its elements but not the expressions in them.
ExpressionProgram::~ExpressionProgram()
{
    FreeExpressionStatementList(m_Statements, m_Context->m_Label);
}

// The scanner is not used, so the text carries no position in the source.
void ReportExpressionError(ExpressionScanner, ExpressionParseContext* context, const char* message)
{
    AppendExpressionMessage(context, message);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Rule actions and static types

ExpressionProgram* BuildExpressionProgram(ExpressionParseContext* context, ExpressionStatementList* list)
{
    ExpressionProgram* program = NewExpressionNode<ExpressionProgram>(context);
    program->m_Statements = list;
    // The program now owns the list. If the context kept its pointer as well, both destructors
    // would free it.
    if (context->m_UnownedList == list)
        context->m_UnownedList = nullptr;
    context->m_Root = program;
    return program;
}

// The context tracks one unowned list at a time: starting another frees the previous one, so a
// list has to reach its program before the next is begun.
ExpressionStatementList* NewExpressionStatementList(ExpressionParseContext* context, ExpressionValueNode* first)
{
    void* storage = AllocateMemoryForLabel(sizeof(ExpressionStatementList), kExpressionNodeAlignment, context->m_Label);
    ExpressionStatementList* list = new (storage) ExpressionStatementList{nullptr, nullptr};
    AppendExpressionStatement(list, first);
    // Until a program takes it over, the context frees it (a parse that fails after the first
    // statement leaves it behind).
    FreeExpressionStatementList(context->m_UnownedList, context->m_Label);
    context->m_UnownedList = list;
    return list;
}

// Keeps source order without walking the list, thanks to the pointer to the last element. An empty
// list has both pointers null, and its first element sets both.
void AppendExpressionStatement(ExpressionStatementList* list, ExpressionValueNode* statement)
{
    ExpressionStatement* element = new ExpressionStatement{nullptr, statement};
    if (list->m_Last != nullptr)
        list->m_Last->m_Next = element;
    else
        list->m_First = element;
    list->m_Last = element;
}

// The letters must be x, y, z or w, and those after the fourth are ignored. For "xw" the indices
// are 0 and 3, the count 2 and the largest index 3, which an assignment later uses to widen its
// target.
ExpressionSwizzleMask* BuildExpressionSwizzleMask(ExpressionParseContext* context, const char* letters)
{
    ExpressionSwizzleMask* mask = NewExpressionNode<ExpressionSwizzleMask>(context);
    uint64_t count = 0;
    while (count < 4 && letters[count] != '\0')
    {
        const char letter = letters[count];
        // In ASCII w comes before x, so subtracting 'x' works for x, y and z only.
        const uint8_t index = letter == 'w' ? 3 : static_cast<uint8_t>(letter - 'x');
        mask->m_Indices[count] = index;
        if (index > mask->m_LargestIndex)
            mask->m_LargestIndex = index;
        ++count;
    }
    mask->m_IndexCount = count;
    return mask;
}

// Fills in the stored value and the node's static type together, so parents see the same type that
// Evaluate returns. The caller has to set the component field that matches the base type.
static ExpressionConstant* BuildExpressionConstant(ExpressionParseContext* context, ExpressionBaseType baseType,
    ExpressionValue::Component component)
{
    ExpressionConstant* constant = NewExpressionNode<ExpressionConstant>(context);
    constant->m_Value.Reset(baseType, 1);
    constant->m_Value.m_Components[0] = component;
    constant->m_BaseType = baseType;
    constant->m_Count = 1;
    return constant;
}

ExpressionConstant* BuildExpressionBool(ExpressionParseContext* context, bool value)
{
    ExpressionValue::Component component;
    component.bits = value ? 1u : 0u;
    return BuildExpressionConstant(context, kBaseTypeBool, component);
}

ExpressionConstant* BuildExpressionInt(ExpressionParseContext* context, int32_t value)
{
    ExpressionValue::Component component;
    component.intValue = value;
    return BuildExpressionConstant(context, kBaseTypeInt, component);
}

ExpressionConstant* BuildExpressionFloat(ExpressionParseContext* context, float value)
{
    ExpressionValue::Component component;
    component.floatValue = value;
    return BuildExpressionConstant(context, kBaseTypeFloat, component);
}

// The name is turned into a slot once, here, so evaluation needs no name lookup. Without a name
// table the slot is -1: reads give the none value and assignments store nothing. No static type is
// set, as the type is known only from the input.
ExpressionVariable* BuildExpressionVariable(ExpressionParseContext* context, const char* name)
{
    ExpressionVariable* variable = NewExpressionNode<ExpressionVariable>(context);
    variable->m_Name.assign(name);
    variable->m_Slot = context->m_Names != nullptr ? context->m_Names->FindOrAdd(variable->m_Name) : -1;
    return variable;
}

// The mask alone decides the count, so xxy on a scalar is typed with 3 components. The operand's
// type passes through, including none.
ExpressionSwizzle* BuildExpressionSwizzle(ExpressionParseContext* context, ExpressionValueNode* operand, ExpressionSwizzleMask* mask)
{
    ExpressionSwizzle* swizzle = NewExpressionNode<ExpressionSwizzle>(context);
    swizzle->m_Operand = operand;
    swizzle->m_Mask = mask;
    swizzle->m_BaseType = operand->m_BaseType;
    swizzle->m_Count = mask->m_IndexCount;
    SetExpressionDepth(swizzle, operand);
    return swizzle;
}

// Any target type other than bool or int takes the float branch.
ExpressionValueNode* BuildExpressionCast(ExpressionParseContext* context, ExpressionBaseType to, ExpressionValueNode* operand)
{
    ExpressionValueNode* cast;
    if (to == kBaseTypeBool)
    {
        ExpressionCastToBool* node = NewExpressionNode<ExpressionCastToBool>(context);
        node->m_Operand = operand;
        cast = node;
    }
    else if (to == kBaseTypeInt)
    {
        ExpressionCastToInt* node = NewExpressionNode<ExpressionCastToInt>(context);
        node->m_Operand = operand;
        cast = node;
    }
    else
    {
        ExpressionCastToFloat* node = NewExpressionNode<ExpressionCastToFloat>(context);
        node->m_Operand = operand;
        cast = node;
    }
    // A cast converts the first component only.
    cast->m_BaseType = to;
    cast->m_Count = 1;
    SetExpressionDepth(cast, operand);
    return cast;
}

// Not gives bool whatever the operand's type; other operators keep it. The count is unchanged, so
// Not on 3 components is typed as 3 bools.
ExpressionUnaryOp* BuildExpressionUnaryOp(ExpressionParseContext* context, ExpressionValueNode* operand, ExpressionOperator op)
{
    ExpressionUnaryOp* unary = NewExpressionNode<ExpressionUnaryOp>(context);
    unary->m_Operand = operand;
    unary->m_Operator = op;
    unary->m_BaseType = op == kOpNot ? kBaseTypeBool : operand->m_BaseType;
    unary->m_Count = operand->m_Count;
    SetExpressionDepth(unary, operand);
    return unary;
}

// A none type means not known yet, as with a variable, and is no mismatch. An int constant plus a
// variable is typed int; an int plus a float is reported but still built, with the left type. The
// larger count wins, so a scalar with a 3-component operand gives 3.
ExpressionBinaryOp* BuildBinaryOp(ExpressionParseContext* context, ExpressionValueNode* left, ExpressionValueNode* right,
    ExpressionOperator op)
{
    ExpressionBinaryOp* binary = NewExpressionNode<ExpressionBinaryOp>(context);
    binary->m_Left = left;
    binary->m_Right = right;
    binary->m_Operator = op;
    if (left->m_BaseType != kBaseTypeNone && right->m_BaseType != kBaseTypeNone && left->m_BaseType != right->m_BaseType)
        AppendExpressionMessage(context, "Mismatching base types for binary op");
    SetExpressionDepth(binary, left, right);
    const int32_t operandType = left->m_BaseType != kBaseTypeNone ? left->m_BaseType : right->m_BaseType;
    const uint64_t count = left->m_Count > right->m_Count ? left->m_Count : right->m_Count;
    switch (op)
    {
        case kOpAdd:
        case kOpSubtract:
        case kOpMultiply:
        case kOpDivide:
            binary->m_BaseType = operandType;
            binary->m_Count = count;
            break;
        case kOpAnd:
        case kOpOr:
            // An operand of unknown type passes, since its input may turn out to be bool.
            if (operandType != kBaseTypeNone && operandType != kBaseTypeBool)
                AppendExpressionMessage(context, "Bin op AND requires boolean inputs");
            binary->m_BaseType = kBaseTypeBool;
            binary->m_Count = count;
            break;
        // The remaining operators are typed as one bool per component.
        default:
            binary->m_BaseType = kBaseTypeBool;
            binary->m_Count = count;
            break;
    }
    return binary;
}

// Needs 2 to 4 arguments, which the wrappers below guarantee. Unsuitable arguments are reported,
// yet the node is still built so that parsing can go on.
static ExpressionVectorConstructor* BuildVectorConstructor(ExpressionParseContext* context, ExpressionBaseType baseType,
    uint64_t count, ExpressionValueNode* const* arguments)
{
    ExpressionVectorConstructor* vector = NewExpressionNode<ExpressionVectorConstructor>(context);
    for (uint64_t i = 0; i < count; ++i)
        vector->m_Arguments[i] = arguments[i];
    vector->m_BaseType = baseType;
    vector->m_Count = count;
    // SetExpressionDepth takes its children as separate parameters, so with a run-time count the
    // deepest argument is picked first and passed alone.
    const ExpressionValueNode* deepest = arguments[0];
    for (uint64_t i = 1; i < count; ++i)
        deepest = arguments[i]->m_Depth > deepest->m_Depth ? arguments[i] : deepest;
    SetExpressionDepth(vector, deepest);
    for (uint64_t i = 0; i < count; ++i)
    {
        const ExpressionValueNode* argument = arguments[i];
        if (argument->m_BaseType != kBaseTypeNone && argument->m_BaseType != baseType)
            AppendExpressionMessage(context, "Invalid vector constructor parameter");
        if (argument->m_Count > 1)
            AppendExpressionMessage(context, "Invalid vector constructor parameter; elementcount > 1");
    }
    return vector;
}

// The same node may be passed for several positions; evaluation then reuses its value.
ExpressionVectorConstructor* BuildVectorConstructor2(ExpressionParseContext* context, ExpressionBaseType baseType,
    ExpressionValueNode* x, ExpressionValueNode* y)
{
    ExpressionValueNode* const arguments[] = {x, y};
    return BuildVectorConstructor(context, baseType, 2, arguments);
}

ExpressionVectorConstructor* BuildVectorConstructor3(ExpressionParseContext* context, ExpressionBaseType baseType,
    ExpressionValueNode* x, ExpressionValueNode* y, ExpressionValueNode* z)
{
    ExpressionValueNode* const arguments[] = {x, y, z};
    return BuildVectorConstructor(context, baseType, 3, arguments);
}

ExpressionVectorConstructor* BuildVectorConstructor4(ExpressionParseContext* context, ExpressionBaseType baseType,
    ExpressionValueNode* x, ExpressionValueNode* y, ExpressionValueNode* z, ExpressionValueNode* w)
{
    ExpressionValueNode* const arguments[] = {x, y, z, w};
    return BuildVectorConstructor(context, baseType, 4, arguments);
}

// A null mask means the whole target is replaced. Depth counts the value only, because Evaluate
// never recurses into the target or the mask.
ExpressionAssignment* BuildExpressionAssignment(ExpressionParseContext* context, ExpressionVariable* target,
    ExpressionValueNode* value, ExpressionSwizzleMask* mask)
{
    ExpressionAssignment* assignment = NewExpressionNode<ExpressionAssignment>(context);
    assignment->m_Target = target;
    assignment->m_Value = value;
    assignment->m_Mask = mask;
    assignment->m_BaseType = value->m_BaseType;
    assignment->m_Count = mask != nullptr ? mask->m_IndexCount : value->m_Count;
    SetExpressionDepth(assignment, value);
    return assignment;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Evaluation

static ExpressionValue* FindExpressionInput(ExpressionInputs& inputs, int32_t slot)
{
    // A slot the caller's array does not reach reads as the none value and takes no assignment.
    if (slot < 0 || static_cast<size_t>(slot) >= inputs.size())
        return nullptr;
    // Points into the caller's array, so what an assignment writes here is seen by later reads of
    // the same slot.
    return &inputs[static_cast<size_t>(slot)];
}

void ExpressionConstant::Evaluate(ExpressionValue& result, ExpressionInputs&) const
{
    result = m_Value;
}

void ExpressionVariable::Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const
{
    const ExpressionValue* input = FindExpressionInput(inputs, m_Slot);
    if (input != nullptr)
        result = *input;
    else
        result.SetNone();
}

// Works with the operand's type at evaluation, which may be known only now. Swizzling (5, 7) by yx
// gives (7, 5); with xz, index 2 lies past the operand's 2 components, so that position keeps what
// Reset left.
void ExpressionSwizzle::Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const
{
    ExpressionValue operand;
    m_Operand->Evaluate(operand, inputs);
    result.Reset(static_cast<ExpressionBaseType>(operand.m_BaseType), m_Mask->m_IndexCount);
    for (uint64_t i = 0; i < m_Mask->m_IndexCount; ++i)
    {
        const uint8_t index = m_Mask->m_Indices[i];
        if (index < operand.m_Count)
            result.m_Components[i] = operand.m_Components[index];
    }
}

void ExpressionCastToBool::Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const
{
    ExpressionValue operand;
    m_Operand->Evaluate(operand, inputs);
    result.Reset(kBaseTypeBool, 1);
    // Bools are stored as 1 or 0 in the bits, the same form BuildExpressionBool uses.
    result.m_Components[0].bits = ExpressionComponentToBool(operand, 0) ? 1u : 0u;
}

void ExpressionCastToInt::Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const
{
    ExpressionValue operand;
    m_Operand->Evaluate(operand, inputs);
    result.Reset(kBaseTypeInt, 1);
    result.m_Components[0].intValue = ExpressionComponentToInt(operand, 0);
}

void ExpressionCastToFloat::Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const
{
    ExpressionValue operand;
    m_Operand->Evaluate(operand, inputs);
    result.Reset(kBaseTypeFloat, 1);
    result.m_Components[0].floatValue = ExpressionComponentToFloat(operand, 0);
}

void ExpressionUnaryOp::Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const
{
    ExpressionValue operand;
    m_Operand->Evaluate(operand, inputs);
    ApplyExpressionUnaryOp(result, static_cast<ExpressionOperator>(m_Operator), operand);
}

// Both sides are evaluated, left first, even for And and Or. An assignment inside the right side
// takes effect whatever the left side gives.
void ExpressionBinaryOp::Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const
{
    ExpressionValue left;
    ExpressionValue right;
    m_Left->Evaluate(left, inputs);
    m_Right->Evaluate(right, inputs);
    ApplyExpressionBinaryOp(result, static_cast<ExpressionOperator>(m_Operator), left, right);
}

void ExpressionVectorConstructor::Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const
{
    // Starts at zero, so a 2-component vector ends with zero bits in its last two positions.
    ExpressionValue::Component components[4] = {};
    for (uint64_t i = 0; i < m_Count && i < 4; ++i)
    {
        // The one-argument form holds one node in every position: its value is taken once, or
        // nested constructors would evaluate their leaf count^depth times.
        if (i > 0 && m_Arguments[i] == m_Arguments[i - 1])
        {
            components[i] = components[i - 1];
            continue;
        }
        ExpressionValue argument;
        m_Arguments[i]->Evaluate(argument, inputs);
        // The component is copied without conversion, so an argument must already have the
        // constructor's base type.
        components[i] = argument.m_Components[0];
    }
    result.Reset(static_cast<ExpressionBaseType>(m_BaseType), m_Count);
    for (uint64_t i = 0; i < 4; ++i)
        result.m_Components[i] = components[i];
}

// The value is evaluated before the target is touched, so assigning a.yx to a.xy swaps the two
// instead of reading back a component just written.
void ExpressionAssignment::Evaluate(ExpressionValue& result, ExpressionInputs& inputs) const
{
    ExpressionValue value;
    m_Value->Evaluate(value, inputs);
    ExpressionValue* target = FindExpressionInput(inputs, m_Target->m_Slot);
    if (target == nullptr)
    {
        // With nowhere to store it, the value is still passed on as the result.
        result = value;
        return;
    }
    if (m_Mask == nullptr)
    {
        *target = value;
        result = *target;
        return;
    }
    // A target without a type takes the value's type with no components yet. Assigning to z alone
    // then writes component 2 and raises the count from 0 to 3.
    if (target->m_BaseType == kBaseTypeNone)
        target->Reset(static_cast<ExpressionBaseType>(value.m_BaseType), 0);
    // Still none here means the value was none too, so the target stays as it is.
    if (target->m_BaseType != kBaseTypeNone)
    {
        for (uint64_t i = 0; i < m_Mask->m_IndexCount; ++i)
            target->m_Components[m_Mask->m_Indices[i]] = value.m_Components[i];
        // The count takes in every written component; the others keep their values.
        if (target->m_Count < m_Mask->m_LargestIndex + 1)
            target->m_Count = m_Mask->m_LargestIndex + 1;
    }
    // The result is the whole target after the write, not just the components in the mask.
    result = *target;
}
