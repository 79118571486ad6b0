#pragma once
// The "visibleIf" formulas of a procedural material's inputs: a shunting-yard pass turns the text
// into reverse Polish order over constants and input references, and an evaluation over the
// inputs' current values says whether an input is shown. Every failure shows the input and logs
// a message starting "ProceduralInput VisibleIf evaluator error: ". Main thread.
#include <cstdint>
#include <deque>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Procedural/Inputs/SubstanceInput.h"

enum VisibleIfTokenKind : int32_t
{
    kVisibleIfBool = 0,
    kVisibleIfFloat = 1,
    kVisibleIfInput = 2,
    kVisibleIfOperator = 3,
};

/// Operator codes 0 to 16 (open 15, close 16); component codes 17 (x) to 20 (w).
enum VisibleIfCode : int32_t
{
    kVisibleIfOr = 0,
    kVisibleIfAnd,
    kVisibleIfEqual,
    kVisibleIfNotEqual,
    kVisibleIfGreater,
    kVisibleIfGreaterEqual,
    kVisibleIfLess,
    kVisibleIfLessEqual,
    kVisibleIfAdd,
    kVisibleIfSubtract,
    kVisibleIfMultiply,
    kVisibleIfDivide,
    kVisibleIfNegate,
    kVisibleIfPlus,
    kVisibleIfNot,
    kVisibleIfOpen,
    kVisibleIfClose,
    kVisibleIfComponentX,
};

struct VisibleIfToken
{
    int32_t kind = kVisibleIfBool;
    int32_t code = 0;
    union
    {
        bool boolean;
        float number;
        const SubstanceInput* input;
    };

    VisibleIfToken() : input(nullptr) {}
    /// 1 or 0 for a boolean, a float itself; other kinds warn and give 1.
    float ToFloat() const;
    /// A float is true unless it is 0 (NaN is true); other kinds warn and give true.
    bool ToBool() const;
};
static_assert(sizeof(VisibleIfToken) == 16, "a token is 16 bytes");

using VisibleIfQueue = std::deque<VisibleIfToken>;

/// The text in reverse Polish order; references resolve against `inputs` by name, then label.
VisibleIfQueue VisibleIfToRPN(const char* text, const dynamic_array<SubstanceInput>& inputs);
/// Evaluates a queue; true (visible) on every failure.
bool EvaluateVisibleIf(const VisibleIfQueue& queue);
/// Whether the input named (or labelled) `name` is shown; warns "ProceduralMaterial %s does not
/// have an input named or labeled '%s'." when there is none.
bool IsProceduralPropertyVisible(const dynamic_array<SubstanceInput>& inputs, const char* materialName, const char* name);
