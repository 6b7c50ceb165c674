#pragma once
// A vector of plain items (no constructor, no member initialisers) whose
// new items are left unwritten when it grows: resize() then costs nothing,
// and the pages of a large array are first touched by the work that fills
// it, on all cores, rather than zeroed by the calling thread beforehand
// and written over right after.
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace r56 {

template<typename T>
struct UnwrittenAllocator : std::allocator<T>
{
    using std::allocator<T>::allocator;
    template<typename U>
    struct rebind
    {
        using other = UnwrittenAllocator<U>;
    };
    UnwrittenAllocator() = default;
    template<typename U>
    UnwrittenAllocator(const UnwrittenAllocator<U> &) noexcept
    {
    }
    // A new item without a value: default-initialised, which for a plain
    // item writes nothing.
    template<typename U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(p)) U;
    }
    template<typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

template<typename T>
using RawVector = std::vector<T, UnwrittenAllocator<T>>;

} // namespace r56
