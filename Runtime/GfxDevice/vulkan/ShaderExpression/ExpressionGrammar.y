// The grammar of the shader expression language. A generalized LR parser: the only conflicts left
// in its tables are the shift/reduce conflicts on a swizzle suffix, which the parser follows in
// parallel and settles by the rule priorities given with %dprec (a rule without one has priority 0,
// and meeting it makes the text ambiguous).
%glr-parser
%define api.pure
%define api.prefix {ExpressionGrammar}
%define api.value.type {union ExpressionTokenValue}
%define parse.error verbose
%define parse.trace
%lex-param {ExpressionScanner scanner} {ExpressionParseContext* context}
%parse-param {ExpressionScanner scanner} {ExpressionParseContext* context}
%expect 20
%expect-rr 0

%code requires {
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionParser.h"
}

%code {
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionNodes.h"
#include "Runtime/GfxDevice/vulkan/ShaderExpression/ExpressionGrammarPrint.h"

// The ambiguity report goes to the console log; the trace switch (parse.trace) stays off.
#define YYFPRINTF PrintExpressionGrammarReport

// A reduction that runs at once builds a node, so the tokens read since the last new node are the
// ones the parser still holds unreduced: open parentheses, pending prefix operators, and, while a
// swizzle keeps two readings alive, everything read since the split (whose deferred reductions are
// later settled recursively). Past the limit the text is cut with the undefined token and refused.
static int ExpressionGrammarlex(ExpressionTokenValue* value, ExpressionScanner scanner, ExpressionParseContext* context)
{
    if (context->m_NestedTooDeeply)
        return 0;
    if (context->m_Nodes.size() != context->m_NodesAtLastToken)
    {
        context->m_NodesAtLastToken = context->m_Nodes.size();
        context->m_TokensSinceNode = 0;
    }
    if (++context->m_TokensSinceNode > kMaxExpressionPendingTokens)
    {
        context->m_NestedTooDeeply = true;
        return kExpressionUndefinedToken;
    }
    return NextExpressionToken(value, scanner);
}

static void ExpressionGrammarerror(ExpressionScanner scanner, ExpressionParseContext* context, const char* message)
{
    // A cut text reports its own refusal once the parse has ended.
    if (!context->m_NestedTooDeeply)
        ReportExpressionError(scanner, context, message);
}

static ExpressionValueNode* AsValue(const ExpressionTokenValue& value)
{
    return static_cast<ExpressionValueNode*>(value.node);
}

static ExpressionSwizzleMask* AsMask(const ExpressionTokenValue& value)
{
    return static_cast<ExpressionSwizzleMask*>(value.node);
}
}

// Error messages name the end of the text "$end" (the undefined token is renamed by the build).
%token YYEOF 0 "$end"
%token FLOAT BOOLEAN INTEGER IDENTIFIER SWZ COMMA SEMICOLON ASSIGNMENT AND OR EQUALS NEQUALS
%token LT LE GT GE PLUS MINUS MUL DIV NOT NEG LEFT RIGHT RETURN FLOAT_CAST INT_CAST BOOL_CAST
%token FVEC2 FVEC3 FVEC4 IVEC2 IVEC3 IVEC4 BVEC2 BVEC3 BVEC4 SWZ1 SWZ2 SWZ3 SWZ4

%precedence ASSIGNMENT
%left AND OR
%left EQUALS NEQUALS
%left LT LE GT GE
%left PLUS MINUS
%left MUL DIV
%precedence NOT NEG BOOL_CAST INT_CAST FLOAT_CAST

%%

PROGRAM
    : STATEMENTLIST { $$.node = BuildExpressionProgram(context, $1.list); }
    ;

STATEMENTLIST
    : STATEMENTLIST SEMICOLON %dprec 1 { $$.list = $1.list; }
    | STATEMENTLIST SEMICOLON STATEMENT %dprec 1 { AppendExpressionStatement($1.list, AsValue($3)); $$.list = $1.list; }
    | STATEMENT %dprec 2 { $$.list = NewExpressionStatementList(context, AsValue($1)); }
    ;

STATEMENT
    : EXPRESSION { $$.node = $1.node; }
    ;

SWIZZLE
    : SWZ { $$.node = BuildExpressionSwizzleMask(context, $1.text); }
    ;

EXPRESSION
    : BOOLEAN { $$.node = BuildExpressionBool(context, $1.boolValue != 0); }
    | INTEGER { $$.node = BuildExpressionInt(context, $1.intValue); }
    | FLOAT { $$.node = BuildExpressionFloat(context, $1.floatValue); }
    | IDENTIFIER { $$.node = BuildExpressionVariable(context, $1.text); }
    | EXPRESSION SWIZZLE %dprec 6 { $$.node = BuildExpressionSwizzle(context, AsValue($1), AsMask($2)); }
    | BOOL_CAST EXPRESSION { $$.node = BuildExpressionCast(context, kBaseTypeBool, AsValue($2)); }
    | INT_CAST EXPRESSION { $$.node = BuildExpressionCast(context, kBaseTypeInt, AsValue($2)); }
    | FLOAT_CAST EXPRESSION { $$.node = BuildExpressionCast(context, kBaseTypeFloat, AsValue($2)); }
    | EXPRESSION AND EXPRESSION %dprec 9 { $$.node = BuildBinaryOp(context, AsValue($1), AsValue($3), kOpAnd); }
    | EXPRESSION OR EXPRESSION %dprec 9 { $$.node = BuildBinaryOp(context, AsValue($1), AsValue($3), kOpOr); }
    | EXPRESSION EQUALS EXPRESSION %dprec 10 { $$.node = BuildBinaryOp(context, AsValue($1), AsValue($3), kOpEqual); }
    | EXPRESSION NEQUALS EXPRESSION %dprec 10 { $$.node = BuildBinaryOp(context, AsValue($1), AsValue($3), kOpNotEqual); }
    | EXPRESSION LT EXPRESSION %dprec 11 { $$.node = BuildBinaryOp(context, AsValue($1), AsValue($3), kOpLess); }
    | EXPRESSION LE EXPRESSION %dprec 11 { $$.node = BuildBinaryOp(context, AsValue($1), AsValue($3), kOpLessEqual); }
    | EXPRESSION GT EXPRESSION %dprec 11 { $$.node = BuildBinaryOp(context, AsValue($1), AsValue($3), kOpGreater); }
    | EXPRESSION GE EXPRESSION %dprec 11 { $$.node = BuildBinaryOp(context, AsValue($1), AsValue($3), kOpGreaterEqual); }
    | EXPRESSION PLUS EXPRESSION %dprec 12 { $$.node = BuildBinaryOp(context, AsValue($1), AsValue($3), kOpAdd); }
    | EXPRESSION MINUS EXPRESSION %dprec 12 { $$.node = BuildBinaryOp(context, AsValue($1), AsValue($3), kOpSubtract); }
    | EXPRESSION MUL EXPRESSION %dprec 13 { $$.node = BuildBinaryOp(context, AsValue($1), AsValue($3), kOpMultiply); }
    | EXPRESSION DIV EXPRESSION %dprec 13 { $$.node = BuildBinaryOp(context, AsValue($1), AsValue($3), kOpDivide); }
    | NOT EXPRESSION %dprec 14 { $$.node = BuildExpressionUnaryOp(context, AsValue($2), kOpNot); }
    | MINUS EXPRESSION %prec NEG %dprec 14 { $$.node = BuildExpressionUnaryOp(context, AsValue($2), kOpNegate); }
    | LEFT EXPRESSION RIGHT %dprec 16 { $$.node = $2.node; }
    | ASSIGNMENT_EXPR %dprec 15 { $$.node = $1.node; }
    | FVEC4 LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor4(context, kBaseTypeFloat, AsValue($3), AsValue($5), AsValue($7), AsValue($9)); }
    | FVEC4 LEFT EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor4(context, kBaseTypeFloat, AsValue($3), AsValue($3), AsValue($3), AsValue($3)); }
    | IVEC4 LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor4(context, kBaseTypeInt, AsValue($3), AsValue($5), AsValue($7), AsValue($9)); }
    | IVEC4 LEFT EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor4(context, kBaseTypeInt, AsValue($3), AsValue($3), AsValue($3), AsValue($3)); }
    | BVEC4 LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor4(context, kBaseTypeBool, AsValue($3), AsValue($5), AsValue($7), AsValue($9)); }
    | BVEC4 LEFT EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor4(context, kBaseTypeBool, AsValue($3), AsValue($3), AsValue($3), AsValue($3)); }
    | FVEC3 LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor3(context, kBaseTypeFloat, AsValue($3), AsValue($5), AsValue($7)); }
    | FVEC3 LEFT EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor3(context, kBaseTypeFloat, AsValue($3), AsValue($3), AsValue($3)); }
    | IVEC3 LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor3(context, kBaseTypeInt, AsValue($3), AsValue($5), AsValue($7)); }
    | IVEC3 LEFT EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor3(context, kBaseTypeInt, AsValue($3), AsValue($3), AsValue($3)); }
    | BVEC3 LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor3(context, kBaseTypeBool, AsValue($3), AsValue($5), AsValue($7)); }
    | BVEC3 LEFT EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor3(context, kBaseTypeBool, AsValue($3), AsValue($3), AsValue($3)); }
    | FVEC2 LEFT EXPRESSION COMMA EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor2(context, kBaseTypeFloat, AsValue($3), AsValue($5)); }
    | FVEC2 LEFT EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor2(context, kBaseTypeFloat, AsValue($3), AsValue($3)); }
    | IVEC2 LEFT EXPRESSION COMMA EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor2(context, kBaseTypeInt, AsValue($3), AsValue($5)); }
    | IVEC2 LEFT EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor2(context, kBaseTypeInt, AsValue($3), AsValue($3)); }
    | BVEC2 LEFT EXPRESSION COMMA EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor2(context, kBaseTypeBool, AsValue($3), AsValue($5)); }
    | BVEC2 LEFT EXPRESSION RIGHT
        { $$.node = BuildVectorConstructor2(context, kBaseTypeBool, AsValue($3), AsValue($3)); }
    ;

ASSIGNMENT_EXPR
    : IDENTIFIER ASSIGNMENT EXPRESSION
        { $$.node = BuildExpressionAssignment(context, BuildExpressionVariable(context, $1.text), AsValue($3), nullptr); }
    | IDENTIFIER SWIZZLE ASSIGNMENT EXPRESSION
        { $$.node = BuildExpressionAssignment(context, BuildExpressionVariable(context, $1.text), AsValue($4), AsMask($2)); }
    ;

%%

int RunExpressionParser(ExpressionScanner scanner, ExpressionParseContext* context)
{
    return ExpressionGrammarparse(scanner, context);
}
