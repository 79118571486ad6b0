/*
 * Decides whether a material input is shown by parsing its condition text and computing the result
 * from the inputs' current values. IsProceduralPropertyVisible finds the input and hands its text
 * to VisibleIfToRPN, which sends values straight to a queue and holds operators on a stack until
 * their precedence lets them follow. EvaluateVisibleIf then walks that queue once with a stack of
 * operands. Input tokens keep pointers to the inputs found in the caller's array, so the array
 * must stay unchanged from parsing to evaluation. An empty queue means there is no usable formula
 * and counts as visible.
 */
#include "Runtime/Procedural/Material/VisibleIfEvaluator.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/ReportError.h"

namespace
{
constexpr size_t kVisibleIfMaxName = 127;
constexpr size_t kVisibleIfMaxMessage = 1023;
constexpr const char* kPrefix = "ProceduralInput VisibleIf evaluator error: ";

// The prefix and the text, cut to the longest message.
void ComposeVisibleIfMessage(char (&message)[kVisibleIfMaxMessage + 1], const char* text)
{
    const size_t prefix = std::strlen(kPrefix);
    size_t length = std::strlen(text);
    // The prefix takes 43 characters, so at most 980 characters of the text fit into 1023. A
    // longer text loses its tail, and the buffer's extra byte stays free for the terminator.
    if (length > kVisibleIfMaxMessage - prefix)
        length = kVisibleIfMaxMessage - prefix;
    std::memcpy(message, kPrefix, prefix);
    std::memcpy(message + prefix, text, length);
    message[prefix + length] = '\0';
}

void VisibleIfError(const char* text)
{
    char message[kVisibleIfMaxMessage + 1];
    ComposeVisibleIfMessage(message, text);
    ReportError(message);
}

void VisibleIfWarning(const char* text)
{
    char message[kVisibleIfMaxMessage + 1];
    ComposeVisibleIfMessage(message, text);
    ReportWarning(message);
}

// Binding strength by operator code, higher binding tighter: || 0, && 1, equality 2, ordering 3,
// sums 4, products 5, unary signs and ! 6. The table follows the order of VisibleIfCode, so the
// two must change together.
int32_t Precedence(int32_t code)
{
    static constexpr int32_t kPrecedence[17] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7};
    return code >= 0 && code < 17 ? kPrecedence[code] : 7;
}

bool IsNameCharacter(char c)
{
    // The cast matters: std::isalnum is undefined for negative values other than EOF, and a plain
    // char can be negative for bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

VisibleIfToken Operator(int32_t code)
{
    VisibleIfToken token;
    token.kind = kVisibleIfOperator;
    token.code = code;
    return token;
}

VisibleIfToken Boolean(bool value)
{
    // The code stays 0, which is also the code of ||, so a reader must test the kind before the
    // code.
    VisibleIfToken token;
    token.kind = kVisibleIfBool;
    token.boolean = value;
    return token;
}

VisibleIfToken Number(float value)
{
    VisibleIfToken token;
    token.kind = kVisibleIfFloat;
    token.number = value;
    return token;
}

// Reads an input reference at `p`: the bracket form input["NAME"] or the dot form input.NAME.
// Returns the characters consumed (0: not a reference) and the name.
size_t ReadReference(const char* p, char* name, size_t& nameLength)
{
    if (std::strncmp(p, "input", 5) != 0)
        return 0;
    const char* q = p + 5;
    if (q[0] == '[' && q[1] == '"')
    {
        const char* start = q + 2;
        size_t length = 0;
        // The terminator is not a name character, so the scan ends inside the text. The check
        // below looks past the closing quote only once that quote is found.
        while (IsNameCharacter(start[length]))
            ++length;
        // A longer name, another character or no closing quote and bracket is no reference.
        if (length == 0 || length > kVisibleIfMaxName || start[length] != '"' || start[length + 1] != ']')
            return 0;
        std::memcpy(name, start, length);
        nameLength = length;
        // For input["ab"] the name starts 7 characters after p, so 7 + 2 + 2 gives 11 and covers
        // the closing quote and bracket.
        return size_t(start + length + 2 - p);
    }
    if (q[0] == '.')
    {
        // The name ends at a second dot: input.size.x yields "size" and leaves ".x" for the caller
        // to read as a component.
        const char* start = q + 1;
        size_t length = 0;
        // A longer name is cut; the rest is read as the next token.
        while (length < kVisibleIfMaxName && IsNameCharacter(start[length]))
            ++length;
        if (length == 0)
            return 0;
        std::memcpy(name, start, length);
        nameLength = length;
        return size_t(start + length - p);
    }
    return 0;
}

// Moves the operator stack onto the queue, top first.
void Drain(std::vector<VisibleIfToken>& stack, VisibleIfQueue& queue)
{
    while (!stack.empty())
    {
        queue.push_back(stack.back());
        stack.pop_back();
    }
}
}

float VisibleIfToken::ToFloat() const
{
    // The kind tells which union member was written, and only that one may be read.
    // EvaluateVisibleIf converts only booleans and floats, so it does not reach the warning cases.
    switch (kind)
    {
        case kVisibleIfBool: return boolean ? 1.0f : 0.0f;
        case kVisibleIfFloat: return number;
        case kVisibleIfInput: VisibleIfWarning("ProceduralInput token should have been converted to float already."); return 1.0f;
        case kVisibleIfOperator: VisibleIfWarning("converting an operator to a float is not supported."); return 1.0f;
        default: VisibleIfWarning("unknown operator type during to-float conversion."); return 1.0f;
    }
}

bool VisibleIfToken::ToBool() const
{
    switch (kind)
    {
        case kVisibleIfBool: return boolean;
        case kVisibleIfFloat: return number != 0.0f;
        case kVisibleIfInput: VisibleIfWarning("ProceduralInput token should have been converted to bool already."); return true;
        case kVisibleIfOperator: VisibleIfWarning("converting an operator to a bool is not supported."); return true;
        default: VisibleIfWarning("unknown operator type during to-bool conversion."); return true;
    }
}

VisibleIfQueue VisibleIfToRPN(const char* text, const dynamic_array<SubstanceInput>& inputs)
{
    VisibleIfQueue queue;
    std::vector<VisibleIfToken> stack;
    // Starting as if just after an open parenthesis makes a leading sign unary, so "-1 < 2" begins
    // with a negation.
    int32_t previousKind = kVisibleIfOperator;
    int32_t previousCode = kVisibleIfOpen;
    const char* p = text != nullptr ? text : "";
    for (;;)
    {
        while (IsSpace(*p))
            ++p;
        if (*p == '\0')
            break;
        int32_t op = -1;
        size_t consumed = 0;
        // Signs are taken before strtof, which would swallow them: "3-2" would become 3 and -2,
        // two values with no operator between them.
        if (*p == '+' || *p == '-')
        {
            op = *p == '+' ? kVisibleIfAdd : kVisibleIfSubtract;
            consumed = 1;
        }
        else
        {
            char* end = nullptr;
            const float number = std::strtof(p, &end);
            // strtof leaves end at p when no number starts here; otherwise end is where the next
            // token is read from.
            if (end != p)
            {
                queue.push_back(Number(number));
                previousKind = kVisibleIfFloat;
                p = end;
                continue;
            }
            // The first match wins, so a two-character operator must stand before its own first
            // character: with ">" listed first, ">=" would never match. Square brackets share the
            // codes of parentheses and group in the same way.
            static constexpr struct
            {
                const char* text;
                int32_t code;
            } kOperators[] = {{"||", kVisibleIfOr}, {"&&", kVisibleIfAnd}, {"==", kVisibleIfEqual},
                {"!=", kVisibleIfNotEqual}, {">=", kVisibleIfGreaterEqual}, {"<=", kVisibleIfLessEqual},
                {">", kVisibleIfGreater}, {"<", kVisibleIfLess}, {"*", kVisibleIfMultiply}, {"/", kVisibleIfDivide},
                {"(", kVisibleIfOpen}, {"[", kVisibleIfOpen}, {")", kVisibleIfClose}, {"]", kVisibleIfClose},
                {"!", kVisibleIfNot}};
            for (const auto& candidate : kOperators)
            {
                const size_t length = std::strlen(candidate.text);
                if (std::strncmp(p, candidate.text, length) == 0)
                {
                    op = candidate.code;
                    consumed = length;
                    break;
                }
            }
        }
        if (op < 0)
        {
            char name[kVisibleIfMaxName + 1];
            size_t nameLength = 0;
            if (const size_t reference = ReadReference(p, name, nameLength))
            {
                name[nameLength] = '\0';
                p += reference;
                const SubstanceInput* input = FindSubstanceInput(inputs, name);
                // A name that no input has acts as the constant true, so in "input.gone && input.a
                // > 1" the second part alone decides.
                if (input == nullptr)
                {
                    queue.push_back(Boolean(true));
                    previousKind = kVisibleIfBool;
                    continue;
                }
                int32_t component = 0;
                char letter = 'x';
                if (p[0] == '.' && (p[1] == 'x' || p[1] == 'y' || p[1] == 'z' || p[1] == 'w'))
                {
                    letter = p[1];
                    // 'w' comes before 'x' in the character set, so the subtraction would give -1
                    // for it instead of 3.
                    component = letter == 'w' ? 3 : letter - 'x';
                    p += 2;
                }
                // The index counts from zero: .z is 2 and needs at least 3 components. A reference
                // without a suffix is checked as .x.
                if (uint32_t(component) + 1 > GetSubstanceInputComponents(input->internalType))
                {
                    char message[kVisibleIfMaxMessage + 1];
                    std::snprintf(message, sizeof(message), "component %c does not exist for input %s.", letter, name);
                    VisibleIfError(message);
                    // The reference has no value: the input is shown rather than decided by a
                    // partial formula.
                    queue.clear();
                    return queue;
                }
                VisibleIfToken token;
                token.kind = kVisibleIfInput;
                // The component travels in the code: .y is stored as 18 and read back as index 1.
                token.code = kVisibleIfComponentX + component;
                token.input = input;
                queue.push_back(token);
                previousKind = kVisibleIfInput;
                continue;
            }
            if (std::strncmp(p, "true", 4) == 0 || std::strncmp(p, "false", 5) == 0)
            {
                const bool value = p[0] == 't';
                queue.push_back(Boolean(value));
                previousKind = kVisibleIfBool;
                p += value ? 4 : 5;
                continue;
            }
            char message[kVisibleIfMaxMessage + 1];
            std::snprintf(message, sizeof(message), "unrecognized token at the end of the visibleIf expression: %s", p);
            VisibleIfError(message);
            break;
        }

        p += consumed;
        // A sign is binary after a value or a closing parenthesis: in "(1)-2" it subtracts, in
        // "2*-3" it negates. The kind is tested first because the value branches leave
        // previousCode at the last operator.
        if (previousKind == kVisibleIfOperator && previousCode != kVisibleIfClose)
        {
            if (op == kVisibleIfSubtract)
                op = kVisibleIfNegate;
            else if (op == kVisibleIfAdd)
                op = kVisibleIfPlus;
        }
        previousKind = kVisibleIfOperator;
        previousCode = op;
        if (op == kVisibleIfOpen)
        {
            // The open parenthesis waits on the stack as a barrier. The popping loop further down
            // stops at it, so operators outside the group stay put until the group closes.
            stack.push_back(Operator(op));
            continue;
        }
        if (op == kVisibleIfClose)
        {
            // Moves the group's operators to the queue and drops the open parenthesis itself. If
            // the stack runs out first, nothing was opened, and the emptied queue makes the caller
            // show the input.
            for (;;)
            {
                if (stack.empty())
                {
                    VisibleIfError("mismatched parentheses.");
                    queue.clear();
                    return queue;
                }
                const VisibleIfToken top = stack.back();
                stack.pop_back();
                if (top.code == kVisibleIfOpen)
                    break;
                queue.push_back(top);
            }
            continue;
        }
        // Operators of equal strength leave first, which groups them to the left: "5 - 2 - 1"
        // becomes 5 2 - 1 - and gives 2. A strict comparison would compute 5 - (2 - 1) = 4.
        while (!stack.empty() && stack.back().code != kVisibleIfOpen && Precedence(stack.back().code) >= Precedence(op))
        {
            queue.push_back(stack.back());
            stack.pop_back();
        }
        stack.push_back(Operator(op));
    }
    // For "1 + 2 * 3" the stack holds + below *, so the queue ends as 1 2 3 * +. A parenthesis
    // that was never closed goes along and is rejected by EvaluateVisibleIf.
    Drain(stack, queue);
    return queue;
}

bool EvaluateVisibleIf(const VisibleIfQueue& queue)
{
    std::vector<VisibleIfToken> operands;
    for (const VisibleIfToken& token : queue)
    {
        if (token.kind == kVisibleIfBool || token.kind == kVisibleIfFloat)
        {
            operands.push_back(token);
            continue;
        }
        if (token.kind == kVisibleIfInput)
        {
            const SubstanceInput& input = *token.input;
            // Codes 17 to 20 become indices 0 to 3. VisibleIfToRPN has already checked the
            // component against the input's type.
            const float value = input.value.scalar[token.code - kVisibleIfComponentX];
            // The boolean kind reads its first component; NaN counts as true.
            operands.push_back(input.type == 0 ? Boolean(!(input.value.scalar[0] == 0.0f)) : Number(value));
            continue;
        }
        const int32_t code = token.code;
        // Relies on the enum's order: codes 0 to 11 take two operands and 12 to 14 take one. An
        // unclosed parenthesis, code 15, passes both tests and ends in the error below them.
        if (code <= kVisibleIfDivide)
        {
            if (operands.size() < 2)
            {
                VisibleIfError("not enough operands during RPN evaluation.");
                return true;
            }
            // The right operand was pushed last and so comes off first. The order counts for
            // subtraction, division and the ordering comparisons: 6 2 / must give 3.
            const VisibleIfToken right = operands.back();
            operands.pop_back();
            const VisibleIfToken left = operands.back();
            operands.pop_back();
            switch (code)
            {
                // Both operands are already computed at this point, so the conditional skips only
                // the conversion of the right one.
                case kVisibleIfOr: operands.push_back(Boolean(left.ToBool() ? true : right.ToBool())); break;
                case kVisibleIfAnd: operands.push_back(Boolean(!left.ToBool() ? false : right.ToBool())); break;
                case kVisibleIfEqual: operands.push_back(Boolean(left.ToFloat() == right.ToFloat())); break;
                case kVisibleIfNotEqual: operands.push_back(Boolean(left.ToFloat() != right.ToFloat())); break;
                case kVisibleIfGreater: operands.push_back(Boolean(left.ToFloat() > right.ToFloat())); break;
                case kVisibleIfGreaterEqual: operands.push_back(Boolean(left.ToFloat() >= right.ToFloat())); break;
                case kVisibleIfLess: operands.push_back(Boolean(left.ToFloat() < right.ToFloat())); break;
                case kVisibleIfLessEqual: operands.push_back(Boolean(left.ToFloat() <= right.ToFloat())); break;
                case kVisibleIfAdd: operands.push_back(Number(left.ToFloat() + right.ToFloat())); break;
                case kVisibleIfSubtract: operands.push_back(Number(left.ToFloat() - right.ToFloat())); break;
                case kVisibleIfMultiply: operands.push_back(Number(left.ToFloat() * right.ToFloat())); break;
                // This is the division. Under IEEE rules a zero divisor gives an infinity or NaN,
                // and both convert to true.
                default: operands.push_back(Number(left.ToFloat() / right.ToFloat())); break;
            }
            continue;
        }
        if (code <= kVisibleIfNot)
        {
            if (operands.empty())
            {
                VisibleIfError("not enough operands during RPN evaluation.");
                return true;
            }
            const VisibleIfToken operand = operands.back();
            operands.pop_back();
            if (code == kVisibleIfNegate)
                operands.push_back(Number(-operand.ToFloat()));
            else if (code == kVisibleIfPlus)
                operands.push_back(Number(operand.ToFloat()));
            else
                operands.push_back(Boolean(!operand.ToBool()));
            continue;
        }
        VisibleIfError("unrecognized operand during RPN evaluation.");
        return true;
    }
    if (operands.empty())
    {
        VisibleIfError("empty stack at the end of RPN evaluation.");
        return true;
    }
    // Values with no operator to join them end here: "1 2" leaves two operands.
    if (operands.size() > 1)
    {
        VisibleIfError("too many operands left in the stack at the end of RPN evaluation.");
        return true;
    }
    return operands.back().ToBool();
}

bool IsProceduralPropertyVisible(const dynamic_array<SubstanceInput>& inputs, const char* materialName, const char* name)
{
    const SubstanceInput* input = FindSubstanceInput(inputs, name);
    if (input == nullptr)
    {
        char message[kVisibleIfMaxMessage + 1];
        std::snprintf(message, sizeof(message), "ProceduralMaterial %s does not have an input named or labeled '%s'.",
            materialName, name);
        ReportWarning(message);
        return true;
    }
    if (input->visibleIf.empty())
        return true;
    const VisibleIfQueue queue = VisibleIfToRPN(input->visibleIf.c_str(), inputs);
    // Blank text, or a parse error that has already been logged, gives an empty queue. Returning
    // here keeps EvaluateVisibleIf from logging an empty stack on top.
    if (queue.empty())
        return true;
    return EvaluateVisibleIf(queue);
}
