/*
 * Holds one heap-allocated parse context per expression and keeps everything a parse yields in it.
 * Parse points the context at the name table and error text, runs scanner and parser, then applies
 * two depth limits before the parsed flag stands. Evaluate depends on that flag and walks the
 * statement list under the context's root, while the type, program and node queries read the same
 * context without running anything.
 */
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ShaderExpression.h"

#include <new>

#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionNodes.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionParser.h"
#include "Runtime/Memory/Allocation.h"

ShaderExpression::ShaderExpression(const core::string& text, MemLabelIdentifier label)
    : m_Label(label), m_Text(text)
{
    void* storage = AllocateMemoryForLabel(sizeof(ExpressionParseContext), alignof(ExpressionParseContext), label);
    m_Context = new (storage) ExpressionParseContext(label);
}

// The context was built with placement new, so its destructor is called by hand before the storage
// goes back under the label it came from.
ShaderExpression::~ShaderExpression()
{
    m_Context->~ExpressionParseContext();
    FreeMemory(m_Context, m_Label);
}

bool ShaderExpression::Parse(InputNameTable& names, core::string* errorText)
{
    m_Context->m_Names = &names;
    m_Context->m_ErrorText = errorText;
    m_Context->m_NodesAtLastToken = m_Context->m_Nodes.size();
    m_Context->m_TokensSinceNode = 0;
    m_Context->m_NestedTooDeeply = false;
    ExpressionScanner scanner = BeginExpressionScan(m_Text.c_str(), m_Text.size());
    const int status = RunExpressionParser(scanner, m_Context);
    EndExpressionScan(scanner);
    m_Parsed = status == 0;
    // Both are refused rather than left to overflow the stack of the parsing or the evaluating
    // thread. Held tokens come from nesting (parentheses, calls, prefix operators); with nesting
    // bounded that way, a tree past the depth limit is a long chain of terms, which nests nothing.
    if (m_Context->m_NestedTooDeeply)
    {
        ReportExpressionError(nullptr, m_Context, "expression nested too deeply");
        m_Parsed = false;
    }
    else if (m_Parsed && m_Context->m_DeepestNode > kMaxExpressionTreeDepth)
    {
        ReportExpressionError(nullptr, m_Context, "expression has too many terms");
        // The tree is already built here, so clearing the flag is what keeps Evaluate from
        // descending into it.
        m_Parsed = false;
    }
    return m_Parsed;
}

ExpressionValue& ShaderExpression::Evaluate(ExpressionValue& result, dynamic_array<ExpressionValue>& inputs) const
{
    // Clearing first makes the early return yield the none value. It also means `result` must not
    // be an element of `inputs`, whose value would be lost before a statement reads it.
    result.SetNone();
    if (!m_Parsed || m_Context->m_Root == nullptr || m_Context->m_Root->m_Statements == nullptr)
        return result;
    const ExpressionStatement* statement = m_Context->m_Root->m_Statements->m_First;
    // Stops on the last statement: of three, two go to scratch and the third to `result`. The
    // earlier ones still run because they can change `inputs`.
    for (; statement != nullptr && statement->m_Next != nullptr; statement = statement->m_Next)
    {
        ExpressionValue scratch;
        statement->m_Node->Evaluate(scratch, inputs);
    }
    if (statement != nullptr)
        statement->m_Node->Evaluate(result, inputs);
    return result;
}

ExpressionBaseType ShaderExpression::GetResultType() const
{
    const ExpressionProgram* program = GetProgram();
    if (program == nullptr || program->m_Statements == nullptr || program->m_Statements->m_Last == nullptr)
        return kBaseTypeNone;
    return static_cast<ExpressionBaseType>(program->m_Statements->m_Last->m_Node->m_BaseType);
}

const ExpressionProgram* ShaderExpression::GetProgram() const
{
    return m_Context->m_Root;
}

size_t ShaderExpression::GetNodeCount() const
{
    return m_Context->m_Nodes.size();
}
