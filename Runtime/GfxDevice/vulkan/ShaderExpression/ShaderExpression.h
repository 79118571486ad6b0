#pragma once
// One expression text of a GPU program: it keeps its own copy of the text, parses it once
// against the program's input-name table and evaluates it as often as needed. Construct, Parse
// once, Evaluate any number of times, destroy. No lock: a program's expressions are parsed on the
// thread that builds it, and one object and input array serve one evaluation at a time.
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionValue.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

struct ExpressionParseContext;
class ExpressionProgram;
class InputNameTable;

class ShaderExpression
{
public:
    /// Copies the text (sharing text it only refers to) and creates the parse context under `label`.
    ShaderExpression(const core::string& text, MemLabelIdentifier label);
    ~ShaderExpression();
    ShaderExpression(const ShaderExpression&) = delete;
    ShaderExpression& operator=(const ShaderExpression&) = delete;

    /// True when the whole text was accepted. Identifiers are resolved (and appended) through
    /// `names`; syntax and type messages go to `errorText` when it is not null. Type messages
    /// alone do not fail the parse. A text that makes the parser hold more than
    /// kMaxExpressionPendingTokens tokens unreduced (deep parentheses, long runs of prefix
    /// operators) is refused with "expression nested too deeply", one whose tree is deeper than
    /// kMaxExpressionTreeDepth levels (a chain of more terms) with "expression has too many
    /// terms". Stack: the worst accepted or refused text needs about 150 KB of the calling
    /// thread's stack, so a 256 KB thread stack is enough.
    bool Parse(InputNameTable& names, core::string* errorText);
    /// Runs every statement in order and fills `result` with the last one's value. Never
    /// allocates. After a failed parse, or for a program without statements, the result is the
    /// none value. Slots the input array does not reach read as the none value.
    ExpressionValue& Evaluate(ExpressionValue& result, dynamic_array<ExpressionValue>& inputs) const;
    /// Static base type of the last statement, none when there is none (or no parsed tree).
    ExpressionBaseType GetResultType() const;

    bool IsParsed() const { return m_Parsed; }
    /// The parsed program (set by the grammar's start rule), or null.
    const ExpressionProgram* GetProgram() const;
    /// Number of nodes built so far (every one is freed with the object).
    size_t GetNodeCount() const;

private:
    MemLabelIdentifier m_Label;
    core::string m_Text;
    bool m_Parsed = false;
    ExpressionParseContext* m_Context;
};
