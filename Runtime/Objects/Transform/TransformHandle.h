#pragma once
// One transform addressed without its Transform object: the block that holds its tree and its
// slot there. Code that holds a handle reads and writes the slot's arrays directly; the change
// dispatches report changed transforms as handles. A handle goes stale when its tree moves to
// another block (the hierarchy change dispatch announces that).
#include <cstdint>

struct TransformHierarchy;

struct TransformHandle
{
    TransformHierarchy* hierarchy;
    uint32_t index;
};
