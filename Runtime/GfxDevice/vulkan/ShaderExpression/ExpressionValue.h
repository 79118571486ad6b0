#pragma once
// The value every expression node yields and the input array holds, and the component-wise
// operators over it. Evaluation never allocates and never fails: every combination of operand
// types yields a value.
//
// Choices where the language leaves the result open:
// - Integer division by a zero component yields 0 in that component, and -2147483648 / -1
//   yields -2147483648 (the wrapped quotient); neither faults.
// - A masked assignment widens the target's count to cover the largest written component
//   (count = max(old count, largest index + 1)); the target's other components keep their values.
//   When neither the target nor the assigned value has a base type, nothing is written and the
//   target stays the none value.
#include <cstdint>

/// Base types in promotion order: bool < int < float.
enum ExpressionBaseType : int32_t
{
    kBaseTypeNone = 0,
    kBaseTypeBool = 1,
    kBaseTypeInt = 2,
    kBaseTypeFloat = 3,
};

/// Operator codes shared by the unary and the binary nodes.
enum ExpressionOperator : int32_t
{
    kOpAnd = 0,
    kOpOr = 1,
    kOpEqual = 2,
    kOpNotEqual = 3,
    kOpLess = 4,
    kOpLessEqual = 5,
    kOpGreater = 6,
    kOpGreaterEqual = 7,
    kOpNot = 8,
    kOpNegate = 9,
    kOpAdd = 10,
    kOpSubtract = 11,
    kOpMultiply = 12,
    kOpDivide = 13,
};

/// Up to four components of one base type; components at and past the count read as zero.
struct ExpressionValue
{
    union Component
    {
        int32_t intValue;
        float floatValue;
        uint32_t bits;
    };

    Component m_Components[4];
    int32_t m_BaseType; // ExpressionBaseType
    uint64_t m_Count;

    /// Sets base type and count and clears all four components.
    void Reset(ExpressionBaseType baseType, uint64_t count);
    /// The none value: no base type, no components.
    void SetNone() { Reset(kBaseTypeNone, 0); }
};
static_assert(sizeof(ExpressionValue) == 32, "four 32-bit slots, base type, 64-bit count");

/// Component k of a value converted from the value's own base type (a none value gives false,
/// 0 or 0.0).
bool ExpressionComponentToBool(const ExpressionValue& value, uint64_t k);
int32_t ExpressionComponentToInt(const ExpressionValue& value, uint64_t k);
float ExpressionComponentToFloat(const ExpressionValue& value, uint64_t k);
/// Float to int: truncation toward zero; NaN and values outside the 32-bit range give INT32_MIN.
int32_t ExpressionFloatToInt(float value);

/// One binary operator over two evaluated operands (promotion, broadcast driven by the left
/// operand, the left operand unchanged where no rule applies, the none value for a code that is
/// not binary). `result` may not alias either operand.
void ApplyExpressionBinaryOp(ExpressionValue& result, ExpressionOperator op, const ExpressionValue& left,
    const ExpressionValue& right);
/// Logical not (bool result) or negation (same type) of an evaluated operand.
void ApplyExpressionUnaryOp(ExpressionValue& result, ExpressionOperator op, const ExpressionValue& operand);
