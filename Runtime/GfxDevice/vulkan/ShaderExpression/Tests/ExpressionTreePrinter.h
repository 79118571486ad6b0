/*
 * Turns a parsed program back into text by probing each node with dynamic_cast and recursing into
 * its operands. PrintExpressionProgram walks the linked statement list and passes each node to
 * PrintExpressionTree, which in turn uses PrintExpressionMask for component letters. Nodes are
 * only read, and no state is kept between calls.
 */
#pragma once
// Test helper: prints a parsed expression tree fully parenthesised, so a test can state how a
// text was read. Binary, unary, cast, swizzle and assignment nodes each wrap themselves in
// parentheses ("(a + (b.x))", "((-a) * b)", "((float)a)", "(x.y = (b.z))"); constructors print
// every position ("vec2(a, a)"); statements are joined by "; ".
#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>

#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionNodes.h"

inline std::string PrintExpressionMask(const ExpressionSwizzleMask& mask)
{
    std::string letters;
    // Indices 0 to 3 become x, y, z, w, so {3, 0} prints "wx"; the & 3 keeps the lookup inside the
    // four letters for whatever byte is stored.
    for (uint64_t i = 0; i < mask.m_IndexCount; ++i)
        letters += "xyzw"[mask.m_Indices[i] & 3];
    return letters;
}

inline std::string PrintExpressionTree(const ExpressionValueNode* node)
{
    // Unary and binary nodes both index this table directly with m_Operator, so its order has to
    // follow the operator enum. "-" appears twice, at 9 and 11.
    static const char* const kOperators[] = {"&&", "||", "==", "!=", "<", "<=", ">", ">=", "!", "-", "+", "-", "*", "/"};
    if (const auto* constant = dynamic_cast<const ExpressionConstant*>(node))
    {
        const ExpressionValue& value = constant->m_Value;
        char text[64];
        if (value.m_BaseType == kBaseTypeBool)
            return value.m_Components[0].bits != 0 ? "true" : "false";
        if (value.m_BaseType == kBaseTypeInt)
            std::snprintf(text, sizeof(text), "%d", value.m_Components[0].intValue);
        else
        {
            std::snprintf(text, sizeof(text), "%g", static_cast<double>(value.m_Components[0].floatValue));
            // %g prints 1.0 as "1", which would look like an int constant, so ".0" is added. Text
            // that already holds a point, an exponent, "inf" or "nan" is left alone.
            if (std::strpbrk(text, ".ein") == nullptr)
                std::strcat(text, ".0");
        }
        return text;
    }
    if (const auto* variable = dynamic_cast<const ExpressionVariable*>(node))
        return variable->m_Name.c_str();
    if (const auto* swizzle = dynamic_cast<const ExpressionSwizzle*>(node))
        return "(" + PrintExpressionTree(swizzle->m_Operand) + "." + PrintExpressionMask(*swizzle->m_Mask) + ")";
    if (const auto* cast = dynamic_cast<const ExpressionCastToBool*>(node))
        return "((bool)" + PrintExpressionTree(cast->m_Operand) + ")";
    if (const auto* cast = dynamic_cast<const ExpressionCastToInt*>(node))
        return "((int)" + PrintExpressionTree(cast->m_Operand) + ")";
    if (const auto* cast = dynamic_cast<const ExpressionCastToFloat*>(node))
        return "((float)" + PrintExpressionTree(cast->m_Operand) + ")";
    if (const auto* unary = dynamic_cast<const ExpressionUnaryOp*>(node))
        return std::string("(") + kOperators[unary->m_Operator] + PrintExpressionTree(unary->m_Operand) + ")";
    if (const auto* binary = dynamic_cast<const ExpressionBinaryOp*>(node))
        return "(" + PrintExpressionTree(binary->m_Left) + " " + kOperators[binary->m_Operator] + " " +
            PrintExpressionTree(binary->m_Right) + ")";
    if (const auto* vector = dynamic_cast<const ExpressionVectorConstructor*>(node))
    {
        // Anything that is neither float nor int prints as "bvec".
        std::string text = vector->m_BaseType == kBaseTypeFloat ? "vec" : vector->m_BaseType == kBaseTypeInt ? "ivec" : "bvec";
        text += std::to_string(vector->m_Count) + "(";
        for (uint64_t i = 0; i < vector->m_Count; ++i)
            text += (i > 0 ? ", " : "") + PrintExpressionTree(vector->m_Arguments[i]);
        return text + ")";
    }
    if (const auto* assignment = dynamic_cast<const ExpressionAssignment*>(node))
    {
        std::string target = assignment->m_Target->m_Name.c_str();
        // A null mask means the whole variable is assigned, so only its name is printed.
        if (assignment->m_Mask != nullptr)
            target += "." + PrintExpressionMask(*assignment->m_Mask);
        return "(" + target + " = " + PrintExpressionTree(assignment->m_Value) + ")";
    }
    // A node type without a branch above prints its typeid name, so a comparison fails with a
    // visible type instead of a wrong reading.
    return std::string("<") + typeid(*node).name() + ">";
}

inline std::string PrintExpressionProgram(const ExpressionProgram* program)
{
    // A parse that breaks off before its statement list is complete leaves no program to walk.
    if (program == nullptr || program->m_Statements == nullptr)
        return "<no program>";
    std::string text;
    for (const ExpressionStatement* statement = program->m_Statements->m_First; statement != nullptr; statement = statement->m_Next)
        text += (text.empty() ? "" : "; ") + PrintExpressionTree(statement->m_Node);
    return text;
}
