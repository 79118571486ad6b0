/*
 * Implements the arithmetic of expression values: component conversions, the binary operators with
 * type promotion and broadcasting, and the unary operators. A binary operator picks a working type
 * from its two operands, then a routine instantiated for that operator and type, which in turn
 * picks one loop for the operands' stored types. Each loop step converts one component of either
 * side to the working type, applies the operator and stores the tagged result. Untyped operands
 * never reach a loop; the left operand is passed through instead. The unary operators and the
 * single-component conversions share the same conversion templates, so a cast and an implicit
 * promotion agree.
 */
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionValue.h"

#include <cstring>
#include <type_traits>

// [SECTION] Component reads and conversions
// [SECTION] Operators per working type
// [SECTION] The 28 routines and their dispatch
// [SECTION] Unary operators

namespace
{
// Upper bound for each component loop here; m_Count itself is not limited by Reset, so it has to
// be clamped before it is used as an index bound.
constexpr uint64_t kMaxExpressionComponents = 4;

// Guards the type switches below whose default case means float: without this check a value with
// no type would have its components read as floats.
bool IsTypedValue(const ExpressionValue& value)
{
    return value.m_BaseType == kBaseTypeBool || value.m_BaseType == kBaseTypeInt || value.m_BaseType == kBaseTypeFloat;
}

uint64_t ClampedCount(uint64_t count)
{
    return count < kMaxExpressionComponents ? count : kMaxExpressionComponents;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Component reads and conversions

template<int To, int From>
struct ExpressionConvert;

// Reads a component in its stored type. The index is not checked, so callers clamp it first.
template<int From>
struct ExpressionRead;

template<>
struct ExpressionRead<kBaseTypeBool>
{
    // A bool is tested through all its bits, so any nonzero pattern counts as true, not just the 1
    // that BoolComponent writes.
    static bool Get(const ExpressionValue& value, uint64_t k) { return value.m_Components[k].bits != 0; }
};
template<>
struct ExpressionRead<kBaseTypeInt>
{
    static int32_t Get(const ExpressionValue& value, uint64_t k) { return value.m_Components[k].intValue; }
};
template<>
struct ExpressionRead<kBaseTypeFloat>
{
    static float Get(const ExpressionValue& value, uint64_t k) { return value.m_Components[k].floatValue; }
};

template<int From>
struct ExpressionConvert<kBaseTypeBool, From>
{
    static bool Get(const ExpressionValue& value, uint64_t k)
    {
        // A NaN compares unequal to zero, so it converts to true.
        return ExpressionRead<From>::Get(value, k) != 0;
    }
};
// A bool becomes 0 or 1 and an int passes unchanged. Floats go through ExpressionFloatToInt
// because a plain cast of an out-of-range float or a NaN is undefined behaviour in C++.
template<int From>
struct ExpressionConvert<kBaseTypeInt, From>
{
    static int32_t Get(const ExpressionValue& value, uint64_t k)
    {
        if constexpr (From == kBaseTypeFloat)
            return ExpressionFloatToInt(ExpressionRead<From>::Get(value, k));
        else
            return static_cast<int32_t>(ExpressionRead<From>::Get(value, k));
    }
};
// Large ints lose precision here: 16777217 becomes 16777216.0f, so that int compares equal to the
// float 16777216.0 once the working type is float.
template<int From>
struct ExpressionConvert<kBaseTypeFloat, From>
{
    static float Get(const ExpressionValue& value, uint64_t k) { return static_cast<float>(ExpressionRead<From>::Get(value, k)); }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] Operators per working type

template<int Work>
struct ExpressionWorkType;
template<>
struct ExpressionWorkType<kBaseTypeBool>
{
    using Type = bool;
};
template<>
struct ExpressionWorkType<kBaseTypeInt>
{
    using Type = int32_t;
};
template<>
struct ExpressionWorkType<kBaseTypeFloat>
{
    using Type = float;
};

// Writes the full word rather than one byte, so a later read through bits sees exactly 0 or 1.
ExpressionValue::Component BoolComponent(bool value)
{
    ExpressionValue::Component component;
    component.bits = value ? 1u : 0u;
    return component;
}

ExpressionValue::Component IntComponent(int32_t value)
{
    ExpressionValue::Component component;
    component.intValue = value;
    return component;
}

ExpressionValue::Component FloatComponent(float value)
{
    ExpressionValue::Component component;
    component.floatValue = value;
    return component;
}

// Chooses the union member from the type of the computed value, so the stored member matches the
// result type the routine has set.
template<typename T>
ExpressionValue::Component ArithmeticComponent(T value)
{
    if constexpr (std::is_same_v<T, float>)
        return FloatComponent(value);
    else
        return IntComponent(value);
}

// Integer arithmetic wraps modulo 2^32 instead of overflowing.
int32_t WrapInt(uint32_t value)
{
    // Copying the bytes reinterprets the bit pattern: 0x80000000 becomes INT32_MIN.
    int32_t result;
    std::memcpy(&result, &value, sizeof(result));
    return result;
}

// One operator on one pair of components already converted to the working type. Both arguments are
// finished values, so the logical operators skip no evaluation on their right side.
template<ExpressionOperator Op, int Work>
struct ExpressionOperation
{
    using T = typename ExpressionWorkType<Work>::Type;
    // Relies on the enum order: the arithmetic operators start at kOpAdd and the logical and
    // comparison operators come before it. Arithmetic keeps the working type, and everything else
    // yields bool even when it compares floats.
    static constexpr int kResultType = (Op >= kOpAdd) ? Work : kBaseTypeBool;

    static ExpressionValue::Component Apply(T a, T b)
    {
        if constexpr (Op == kOpAnd)
            return BoolComponent(a && b);
        else if constexpr (Op == kOpOr)
            return BoolComponent(a || b);
        else if constexpr (Op == kOpEqual)
            return BoolComponent(a == b);
        else if constexpr (Op == kOpNotEqual)
            return BoolComponent(a != b);
        else if constexpr (Op == kOpLess)
            return BoolComponent(a < b);
        else if constexpr (Op == kOpLessEqual)
            return BoolComponent(a <= b);
        else if constexpr (Op == kOpGreater)
            return BoolComponent(a > b);
        else if constexpr (Op == kOpGreaterEqual)
            return BoolComponent(a >= b);
        else if constexpr (std::is_same_v<T, int32_t>)
        {
            // Signed overflow is undefined, unsigned is not, so the sums run on unsigned copies:
            // INT32_MAX + 1 gives 0x80000000, which WrapInt returns as INT32_MIN.
            const uint32_t ua = static_cast<uint32_t>(a);
            const uint32_t ub = static_cast<uint32_t>(b);
            if constexpr (Op == kOpAdd)
                return IntComponent(WrapInt(ua + ub));
            else if constexpr (Op == kOpSubtract)
                return IntComponent(WrapInt(ua - ub));
            else if constexpr (Op == kOpMultiply)
                return IntComponent(WrapInt(ua * ub));
            else
            {
                // The two quotients that would fault: see the header.
                if (b == 0)
                    return IntComponent(0);
                // The true quotient, 2147483648, does not fit an int32_t; the answer is the value
                // it wraps to, in line with the other integer operators.
                if (a == INT32_MIN && b == -1)
                    return IntComponent(INT32_MIN);
                // Signed division truncates toward zero, so -7 / 2 is -3. This is why division
                // uses a and b and not the unsigned copies.
                return IntComponent(a / b);
            }
        }
        else
        {
            if constexpr (Op == kOpAdd)
                return ArithmeticComponent(a + b);
            else if constexpr (Op == kOpSubtract)
                return ArithmeticComponent(a - b);
            else if constexpr (Op == kOpMultiply)
                return ArithmeticComponent(a * b);
            else
                return ArithmeticComponent(a / b);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// [SECTION] The 28 routines and their dispatch

// One loop per pair of operand component types; the left operand drives the broadcast.
template<typename Operation, int LeftType, int RightType>
void RunExpressionLoop(ExpressionValue& result, const ExpressionValue& left, const ExpressionValue& right, uint64_t count)
{
    using Work = typename Operation::T;
    // Maps the C++ working type back to its base type constant, which the conversion templates
    // take as their parameter.
    constexpr int kWorkType = std::is_same_v<Work, bool> ? kBaseTypeBool
        : std::is_same_v<Work, int32_t> ? kBaseTypeInt : kBaseTypeFloat;
    const uint64_t leftCount = ClampedCount(left.m_Count);
    const uint64_t rightCount = ClampedCount(right.m_Count);
    // An empty left operand leaves the components as Reset set them, all zero, though the result
    // still carries the larger count. It also keeps leftCount - 1 below from wrapping around.
    if (leftCount == 0)
        return;
    for (uint64_t i = 0; i < count; ++i)
    {
        // The shorter side repeats its last component. For (1, 2) + (10, 20, 30, 40), a runs 0, 1,
        // 1, 1 and the result is (11, 22, 32, 42); a scalar therefore spreads over the whole
        // vector.
        const uint64_t a = i < leftCount ? i : leftCount - 1;
        // An empty right operand has no last component, so its component 0 is read whatever it
        // holds.
        const uint64_t b = rightCount == 0 ? 0 : (i < rightCount ? i : rightCount - 1);
        result.m_Components[i] = Operation::Apply(ExpressionConvert<kWorkType, LeftType>::Get(left, a),
            ExpressionConvert<kWorkType, RightType>::Get(right, b));
    }
}

// Second half of the type dispatch: the left type is already a template argument and the right one
// is resolved here. The default case stands for float because ExpressionRoutine has turned away
// untyped operands.
template<typename Operation, int LeftType>
void RunExpressionLoopForLeft(ExpressionValue& result, const ExpressionValue& left, const ExpressionValue& right, uint64_t count)
{
    switch (right.m_BaseType)
    {
        case kBaseTypeBool: RunExpressionLoop<Operation, LeftType, kBaseTypeBool>(result, left, right, count); break;
        case kBaseTypeInt: RunExpressionLoop<Operation, LeftType, kBaseTypeInt>(result, left, right, count); break;
        default: RunExpressionLoop<Operation, LeftType, kBaseTypeFloat>(result, left, right, count); break;
    }
}

// Body shared by all table entries. The result must be a different object from both operands,
// because Reset clears it before the loop reads them.
template<ExpressionOperator Op, int Work>
void ExpressionRoutine(ExpressionValue& result, const ExpressionValue& left, const ExpressionValue& right, uint64_t count)
{
    // Still needed after the caller's range check on the working type: with one untyped operand,
    // the other one can put that type in range.
    if (!IsTypedValue(left) || !IsTypedValue(right))
    {
        result = left;
        return;
    }
    using Operation = ExpressionOperation<Op, Work>;
    result.Reset(static_cast<ExpressionBaseType>(Operation::kResultType), count);
    // Clamped only after Reset, so the result records the full count while the loop stays within
    // four components.
    count = ClampedCount(count);
    switch (left.m_BaseType)
    {
        case kBaseTypeBool: RunExpressionLoopForLeft<Operation, kBaseTypeBool>(result, left, right, count); break;
        case kBaseTypeInt: RunExpressionLoopForLeft<Operation, kBaseTypeInt>(result, left, right, count); break;
        default: RunExpressionLoopForLeft<Operation, kBaseTypeFloat>(result, left, right, count); break;
    }
}

using ExpressionRoutinePointer = void (*)(ExpressionValue&, const ExpressionValue&, const ExpressionValue&, uint64_t);

// Rows: the six comparisons; columns: working type bool, int, float.
template<ExpressionOperator Op>
constexpr ExpressionRoutinePointer kComparisonRoutines[3] = {
    &ExpressionRoutine<Op, kBaseTypeBool>, &ExpressionRoutine<Op, kBaseTypeInt>, &ExpressionRoutine<Op, kBaseTypeFloat>};

// The row order must follow the enum from kOpEqual to kOpGreaterEqual, since the dispatch indexes
// with op - kOpEqual.
constexpr const ExpressionRoutinePointer* kComparisons[6] = {
    kComparisonRoutines<kOpEqual>, kComparisonRoutines<kOpNotEqual>, kComparisonRoutines<kOpLess>,
    kComparisonRoutines<kOpLessEqual>, kComparisonRoutines<kOpGreater>, kComparisonRoutines<kOpGreaterEqual>};

// Rows: add, subtract, multiply, divide; columns: working type int, float.
constexpr ExpressionRoutinePointer kArithmetic[4][2] = {
    {&ExpressionRoutine<kOpAdd, kBaseTypeInt>, &ExpressionRoutine<kOpAdd, kBaseTypeFloat>},
    {&ExpressionRoutine<kOpSubtract, kBaseTypeInt>, &ExpressionRoutine<kOpSubtract, kBaseTypeFloat>},
    {&ExpressionRoutine<kOpMultiply, kBaseTypeInt>, &ExpressionRoutine<kOpMultiply, kBaseTypeFloat>},
    {&ExpressionRoutine<kOpDivide, kBaseTypeInt>, &ExpressionRoutine<kOpDivide, kBaseTypeFloat>}};
} // namespace

// Zeroes every component, including those past the count, so components a loop does not write hold
// zero and not stale data.
void ExpressionValue::Reset(ExpressionBaseType baseType, uint64_t count)
{
    std::memset(m_Components, 0, sizeof(m_Components));
    m_BaseType = baseType;
    m_Count = count;
}

// Truncates toward zero: 2.9 gives 2 and -2.9 gives -2. Both bounds are powers of two and exact as
// floats; the upper one is excluded because 2147483648 is one more than INT32_MAX. Infinities and
// values such as 3e9 give INT32_MIN.
int32_t ExpressionFloatToInt(float value)
{
    // The comparisons are false for a NaN, which therefore lands on the out-of-range value too.
    if (value >= -2147483648.0f && value < 2147483648.0f)
        return static_cast<int32_t>(value);
    return INT32_MIN;
}

// Turns the runtime type into a template argument so that single reads follow the same rules as
// the operator loops. An untyped value reads as false; the caller must keep k within the component
// array.
bool ExpressionComponentToBool(const ExpressionValue& value, uint64_t k)
{
    switch (value.m_BaseType)
    {
        case kBaseTypeBool: return ExpressionConvert<kBaseTypeBool, kBaseTypeBool>::Get(value, k);
        case kBaseTypeInt: return ExpressionConvert<kBaseTypeBool, kBaseTypeInt>::Get(value, k);
        case kBaseTypeFloat: return ExpressionConvert<kBaseTypeBool, kBaseTypeFloat>::Get(value, k);
        default: return false;
    }
}

int32_t ExpressionComponentToInt(const ExpressionValue& value, uint64_t k)
{
    switch (value.m_BaseType)
    {
        case kBaseTypeBool: return ExpressionConvert<kBaseTypeInt, kBaseTypeBool>::Get(value, k);
        case kBaseTypeInt: return ExpressionConvert<kBaseTypeInt, kBaseTypeInt>::Get(value, k);
        case kBaseTypeFloat: return ExpressionConvert<kBaseTypeInt, kBaseTypeFloat>::Get(value, k);
        default: return 0;
    }
}

float ExpressionComponentToFloat(const ExpressionValue& value, uint64_t k)
{
    switch (value.m_BaseType)
    {
        case kBaseTypeBool: return ExpressionConvert<kBaseTypeFloat, kBaseTypeBool>::Get(value, k);
        case kBaseTypeInt: return ExpressionConvert<kBaseTypeFloat, kBaseTypeInt>::Get(value, k);
        case kBaseTypeFloat: return ExpressionConvert<kBaseTypeFloat, kBaseTypeFloat>::Get(value, k);
        default: return 0.0f;
    }
}

// Entry point for binary operators. It fixes the result count and the working type, then calls the
// matching routine; the result may not be one of the operands.
void ApplyExpressionBinaryOp(ExpressionValue& result, ExpressionOperator op, const ExpressionValue& left,
    const ExpressionValue& right)
{
    const uint64_t count = left.m_Count > right.m_Count ? left.m_Count : right.m_Count;
    // The types are ordered bool, int, float, so the larger one is the promotion target. For true
    // == 2 the working type is int and 1 == 2 is false.
    const int32_t work = left.m_BaseType > right.m_BaseType ? left.m_BaseType : right.m_BaseType;
    switch (op)
    {
        // The logical operators ignore the promoted type and convert both sides to bool, so true
        // && 2 is true although true == 2 is false.
        case kOpAnd:
            ExpressionRoutine<kOpAnd, kBaseTypeBool>(result, left, right, count);
            return;
        case kOpOr:
            ExpressionRoutine<kOpOr, kBaseTypeBool>(result, left, right, count);
            return;
        case kOpEqual:
        case kOpNotEqual:
        case kOpLess:
        case kOpLessEqual:
        case kOpGreater:
        case kOpGreaterEqual:
            if (work >= kBaseTypeBool && work <= kBaseTypeFloat)
                kComparisons[op - kOpEqual][work - kBaseTypeBool](result, left, right, count);
            else
                result = left;
            return;
        case kOpAdd:
        case kOpSubtract:
        case kOpMultiply:
        case kOpDivide:
            // Arithmetic has no bool column, hence the offset from kBaseTypeInt. When two bools
            // meet, the left operand is copied whole with its own type and count, so nothing is
            // broadcast to the longer side.
            if (work == kBaseTypeInt || work == kBaseTypeFloat)
                kArithmetic[op - kOpAdd][work - kBaseTypeInt](result, left, right, count);
            else
                result = left; // true + true is the left operand
            return;
        default:
            result.SetNone();
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Unary operators

void ApplyExpressionUnaryOp(ExpressionValue& result, ExpressionOperator op, const ExpressionValue& operand)
{
    // Limits the loops only; the result keeps the operand's own count.
    const uint64_t count = ClampedCount(operand.m_Count);
    if (op == kOpNot)
    {
        if (!IsTypedValue(operand))
        {
            result = operand;
            return;
        }
        // Built in a temporary so that result and operand may be the same object; resetting the
        // result directly would clear the components still to be read.
        ExpressionValue inverted;
        inverted.Reset(kBaseTypeBool, operand.m_Count);
        for (uint64_t i = 0; i < count; ++i)
            inverted.m_Components[i] = BoolComponent(!ExpressionComponentToBool(operand, i));
        result = inverted;
        return;
    }
    // Any operator other than kOpNot is handled as negation. The copy supplies type and count, and
    // it is also the final answer for bool and untyped operands, which neither branch below
    // changes.
    result = operand;
    if (operand.m_BaseType == kBaseTypeInt)
    {
        // Subtracting from zero in unsigned arithmetic wraps: 5 becomes -5, and INT32_MIN stays
        // INT32_MIN instead of overflowing.
        for (uint64_t i = 0; i < count; ++i)
            result.m_Components[i].intValue = WrapInt(0u - operand.m_Components[i].bits);
    }
    else if (operand.m_BaseType == kBaseTypeFloat)
    {
        // Flipping the sign bit turns 0.0 into -0.0 and keeps a NaN a NaN.
        for (uint64_t i = 0; i < count; ++i)
            result.m_Components[i].bits = operand.m_Components[i].bits ^ 0x80000000u;
    }
}
