// tvpack.exe's own ends for the C++ runtime's faults, linked into it
// alone: the runtime's own ones pull in its exception classes, their
// reference-counted strings and the name demangler (about 100 KB), and
// its exception machinery with the unwinder (about 40 KB more). tvpack.exe
// is built without exceptions: a fault (no memory, a string out of its
// range) ends it as an uncaught exception would.
#include <cstdlib>
#include <new>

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

// The runtime's operator new throws std::bad_alloc, and the one without
// exceptions (std::stable_sort's buffer) catches it; here no memory ends
// tvpack.exe as every other fault does, or gives NULL.
void* operator new(std::size_t size)
{
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr)
        std::abort();
    return memory;
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

// Nothing throws, so nothing is ever caught or unwound: what the runtime's
// catch blocks and cleanups name is never called.
extern "C" void* __cxa_begin_catch(void*) noexcept
{
    std::abort();
}
extern "C" void __cxa_end_catch()
{
    std::abort();
}
extern "C" void __cxa_rethrow()
{
    std::abort();
}
extern "C" void _Unwind_Resume(void*)
{
    std::abort();
}
extern "C" int __gxx_personality_v0(...)
{
    std::abort();
}
