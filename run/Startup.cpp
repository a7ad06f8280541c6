// The process's start and end, in place of the C runtime's start-up code:
// runs the static constructors, WinMain, then the registered destructors in
// the reverse order, and ends the process with WinMain's result.
#include <windows.h>

namespace {

typedef void(__cdecl* StaticFunction)(void);

// Room for every destructor the program registers: the four lists of
// core/State.h and the scratch buffer of ByteBuffer::Mid today.
const int kMaxExitFunctions = 16;
StaticFunction ExitFunctions[kMaxExitFunctions];
int ExitFunctionCount;

// The command line after the program's name, which ends at the first blank
// outside double quotes, and the blanks after it: what WinMain receives.
char* CommandLineTail()
{
    char* at = GetCommandLineA();
    bool quoted = false;
    while (*at != '\0' && (quoted || (*at != ' ' && *at != '\t'))) {
        if (*at == '"')
            quoted = !quoted;
        ++at;
    }
    while (*at == ' ' || *at == '\t')
        ++at;
    return at;
}

int ShowState()
{
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    GetStartupInfoA(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
}

}  // namespace

// The linker's tables of static constructors and destructors: -1, the
// entries, 0. The compiler registers most destructors through atexit
// instead, as each object is constructed.
extern "C" StaticFunction __CTOR_LIST__[];
extern "C" StaticFunction __DTOR_LIST__[];

// Where the compiler registers each static object's destructor once the
// object is constructed. A full table leaves the object to the end of the
// process, which takes its memory with it.
extern "C" int __cdecl atexit(StaticFunction function)
{
    if (ExitFunctionCount == kMaxExitFunctions)
        return -1;
    ExitFunctions[ExitFunctionCount] = function;
    ++ExitFunctionCount;
    return 0;
}

// The entry point. The loader leaves the stack aligned to 4 bytes only.
extern "C" __attribute__((force_align_arg_pointer, noreturn)) void TvunStart()
{
    // Constructors from the last entry to the first, as the compiler's
    // priorities expect; within a file in the order of definition.
    int count = 0;
    while (__CTOR_LIST__[count + 1] != NULL)
        ++count;
    for (int i = count; i >= 1; --i)
        __CTOR_LIST__[i]();

    int result = WinMain(GetModuleHandleA(NULL), NULL, CommandLineTail(), ShowState());

    // In the reverse order of construction: the scratch buffer of
    // ByteBuffer::Mid when a run used it, then RemovedAtRestart,
    // FailedDirectories, FailedFiles and FailedRegistryKeys.
    while (ExitFunctionCount > 0) {
        --ExitFunctionCount;
        ExitFunctions[ExitFunctionCount]();
    }
    for (int i = 1; __DTOR_LIST__[i] != NULL; ++i)
        __DTOR_LIST__[i]();
    ExitProcess(static_cast<UINT>(result));
}
