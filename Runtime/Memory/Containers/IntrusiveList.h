#pragma once
// Front insertion into and removal from an intrusive doubly linked list: each element holds its
// own previous and next pointers (named by the template arguments), the owner holds only the
// first element. Nothing is allocated; an owner that records membership checks it itself.
//
//     PushFrontIntrusive<User, &User::m_Previous, &User::m_Next>(m_First, user);
//     UnlinkIntrusive<User, &User::m_Previous, &User::m_Next>(m_First, user);

template<class T, T* T::*Previous, T* T::*Next>
inline void PushFrontIntrusive(T*& first, T& element)
{
    element.*Previous = nullptr;
    element.*Next = first;
    if (first != nullptr)
        first->*Previous = &element;
    first = &element;
}

/// False, changing nothing, when the element is not linked (no previous and not the first);
/// otherwise its neighbours are joined and its own pointers cleared.
template<class T, T* T::*Previous, T* T::*Next>
inline bool UnlinkIntrusive(T*& first, T& element)
{
    if (element.*Previous != nullptr)
        (element.*Previous)->*Next = element.*Next;
    else if (first == &element)
        first = element.*Next;
    else
        return false;
    if (element.*Next != nullptr)
        (element.*Next)->*Previous = element.*Previous;
    element.*Previous = nullptr;
    element.*Next = nullptr;
    return true;
}
