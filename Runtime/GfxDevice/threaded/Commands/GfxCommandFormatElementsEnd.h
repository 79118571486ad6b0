// Ends one expansion of the command format table: the element macros are defined again, with
// another meaning, by the next expansion. Included once after each; no include guard on purpose.
#undef GFX_U32
#undef GFX_I32
#undef GFX_F32
#undef GFX_FLAG
#undef GFX_BYTE
#undef GFX_U64
#undef GFX_REF
#undef GFX_MATRIX
#undef GFX_RECT
#undef GFX_REC
#undef GFX_RECS
#undef GFX_RECS_COPY
#undef GFX_COUNTED
#undef GFX_BLOCK_IF
#undef GFX_SIZED_BLOCK_IF
#undef GFX_DATA_IF
#undef GFX_STREAMED_IF
#undef GFX_U64_IF
#undef GFX_RENDER_PASS
#undef GFX_PATCHES
