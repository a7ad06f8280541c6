// tvpack.exe's own ends for the C++ runtime's faults, linked into it
// alone: the runtime's own ones pull in its exception classes, their
// reference-counted strings and the name demangler (about 100 KB), and its
// operator new the unwinder that would carry bad_alloc. tvpack.exe is built
// without exceptions: a fault (no memory, a string out of its range) ends
// it as an uncaught exception would.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size)
{
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
        std::abort();
    return memory;
}
// The nothrow form, which std::stable_sort asks for its buffer: null when
// there is no memory, as the standard's.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

namespace std {

void __throw_bad_alloc()
{
    std::abort();
}
void __throw_bad_array_new_length()
{
    std::abort();
}
void __throw_length_error(const char*)
{
    std::abort();
}
void __throw_logic_error(const char*)
{
    std::abort();
}
void __throw_out_of_range(const char*)
{
    std::abort();
}
void __throw_out_of_range_fmt(const char*, ...)
{
    std::abort();
}
void __throw_invalid_argument(const char*)
{
    std::abort();
}
void __throw_runtime_error(const char*)
{
    std::abort();
}

}  // namespace std

namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    std::abort();
}
}  // namespace __gnu_cxx
