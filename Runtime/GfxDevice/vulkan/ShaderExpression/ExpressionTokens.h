#pragma once
// The token codes the scanner hands the parser (the parser's symbol names in the comments); the
// generated parser checks at compile time that its own numbering agrees.

enum ExpressionToken : int
{
    kExpressionTokenEnd = 0,
    kExpressionTokenFloat = 258, // FLOAT
    kExpressionTokenBoolean = 259, // BOOLEAN
    kExpressionTokenInteger = 260, // INTEGER
    kExpressionTokenIdentifier = 261, // IDENTIFIER
    kExpressionTokenSwizzle = 262, // SWZ
    kExpressionTokenComma = 263, // COMMA
    kExpressionTokenSemicolon = 264, // SEMICOLON
    kExpressionTokenAssignment = 265, // ASSIGNMENT
    kExpressionTokenAnd = 266, // AND
    kExpressionTokenOr = 267, // OR
    kExpressionTokenEquals = 268, // EQUALS
    kExpressionTokenNotEquals = 269, // NEQUALS
    kExpressionTokenLess = 270, // LT
    kExpressionTokenLessEqual = 271, // LE
    kExpressionTokenGreater = 272, // GT
    kExpressionTokenGreaterEqual = 273, // GE
    kExpressionTokenPlus = 274, // PLUS
    kExpressionTokenMinus = 275, // MINUS
    kExpressionTokenMultiply = 276, // MUL
    kExpressionTokenDivide = 277, // DIV
    kExpressionTokenNot = 278, // NOT
    kExpressionTokenNegate = 279, // NEG
    kExpressionTokenLeft = 280, // LEFT
    kExpressionTokenRight = 281, // RIGHT
    kExpressionTokenReturn = 282, // RETURN
    kExpressionTokenFloatCast = 283, // FLOAT_CAST
    kExpressionTokenIntCast = 284, // INT_CAST
    kExpressionTokenBoolCast = 285, // BOOL_CAST
    kExpressionTokenFvec2 = 286, // FVEC2
    kExpressionTokenFvec3 = 287, // FVEC3
    kExpressionTokenFvec4 = 288, // FVEC4
    kExpressionTokenIvec2 = 289, // IVEC2
    kExpressionTokenIvec3 = 290, // IVEC3
    kExpressionTokenIvec4 = 291, // IVEC4
    kExpressionTokenBvec2 = 292, // BVEC2
    kExpressionTokenBvec3 = 293, // BVEC3
    kExpressionTokenBvec4 = 294, // BVEC4
    kExpressionTokenSwizzle1 = 295, // SWZ1
    kExpressionTokenSwizzle2 = 296, // SWZ2
    kExpressionTokenSwizzle3 = 297, // SWZ3
    kExpressionTokenSwizzle4 = 298, // SWZ4
};
