// The floors that tvun.exe is measured against: the same system calls made
// from plain lists, with no work of their own beside them.
//
//   bench_floor bare <files> <dirs>   DeleteFileA / RemoveDirectoryA first;
//                                     only where that fails with anything
//                                     but "not found", the read-only bit is
//                                     cleared and the call made once more
//   bench_floor attr <files> <dirs>   GetFileAttributesA, SetFileAttributesA
//                                     before every DeleteFileA / RemoveDirectoryA
//   bench_floor reg <calls>           the registry calls of a walk, one a line
// bare and attr take a list of registry calls as a fourth argument too.
//
// Lists are CR LF lines. A registry call line is one letter, a TAB and a name:
//   R <0-3>  start at a root key (classes root, current user, machine, users)
//   O <name> open a subkey of the key on top, read-write, and push it
//   V <name> delete a value of the key on top
//   K        close the key on top and pop it (a key that stays)
//   X <name> test the key on top for a subkey, close and pop it, and delete
//            it from its parent when it has none
// Prints the number of failed removals.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"

namespace {

// Cuts the list into NUL-terminated lines in place.
std::vector<char*> Lines(std::string& list)
{
    std::vector<char*> lines;
    size_t from = 0;
    while (from < list.size()) {
        size_t end = list.find("\r\n", from);
        if (end == std::string::npos)
            end = list.size();
        list[end] = 0;
        if (end > from)
            lines.push_back(&list[from]);
        from = end + 2;
    }
    return lines;
}

bool IsGone(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void ClearReadOnly(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

int RemoveBare(BOOL(WINAPI* remove)(LPCSTR), const std::vector<char*>& paths)
{
    int failed = 0;
    for (char* path : paths) {
        BOOL removed = remove(path);
        if (removed)
            continue;
        DWORD error = GetLastError();
        if (IsGone(error))
            continue;
        ClearReadOnly(path);
        removed = remove(path);
        if (!removed && !IsGone(GetLastError()))
            ++failed;
    }
    return failed;
}

int RemoveLiteral(BOOL(WINAPI* remove)(LPCSTR), const std::vector<char*>& paths)
{
    int failed = 0;
    for (char* path : paths) {
        ClearReadOnly(path);
        BOOL removed = remove(path);
        if (!removed && !IsGone(GetLastError()))
            ++failed;
    }
    return failed;
}

BOOL WINAPI DeleteFileCall(LPCSTR path)
{
    return DeleteFileA(path);
}

BOOL WINAPI RemoveDirectoryCall(LPCSTR path)
{
    return RemoveDirectoryA(path);
}

int RegistryCalls(const std::vector<char*>& calls)
{
    const HKEY roots[4] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    std::vector<HKEY> stack;
    int failed = 0;
    char name[MAX_PATH];
    for (char* call : calls) {
        const char* argument = call[1] == '\t' ? call + 2 : "";
        switch (call[0]) {
        case 'R':
            stack.assign(1, roots[(argument[0] - '0') & 3]);
            break;
        case 'O': {
            HKEY subkey = NULL;
            LONG opened = RegOpenKeyExA(stack.back(), argument, 0, KEY_READ | KEY_WRITE, &subkey);
            stack.push_back(opened == ERROR_SUCCESS ? subkey : NULL);
            break;
        }
        case 'V':
            RegDeleteValueA(stack.back(), argument);
            break;
        case 'K':
            RegCloseKey(stack.back());
            stack.pop_back();
            break;
        case 'X': {
            DWORD size = MAX_PATH;
            FILETIME lastWrite;
            LONG enumerated = RegEnumKeyExA(stack.back(), 0, name, &size, NULL, NULL, NULL, &lastWrite);
            RegCloseKey(stack.back());
            stack.pop_back();
            if (enumerated == ERROR_SUCCESS) {
                ++failed;
                break;
            }
            LONG deleted = RegDeleteKeyA(stack.back(), argument);
            if (deleted != ERROR_SUCCESS)
                ++failed;
            break;
        }
        default:
            break;
        }
    }
    return failed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "reg") == 0) {
        std::string list = ReadWhole(argv[2]);
        std::vector<char*> calls = Lines(list);
        printf("failed=%d\n", RegistryCalls(calls));
        return 0;
    }
    if (argc < 4 || argc > 5 || (strcmp(argv[1], "bare") != 0 && strcmp(argv[1], "attr") != 0)) {
        fprintf(stderr, "usage: bench_floor bare|attr <files> <dirs> [<calls>] | reg <calls>\n");
        return 2;
    }
    std::string fileList = ReadWhole(argv[2]);
    std::string directoryList = ReadWhole(argv[3]);
    std::vector<char*> files = Lines(fileList);
    std::vector<char*> directories = Lines(directoryList);
    SetCurrentDirectoryA("c:\\");
    int failed = 0;
    if (strcmp(argv[1], "bare") == 0) {
        failed += RemoveBare(DeleteFileCall, files);
        failed += RemoveBare(RemoveDirectoryCall, directories);
    } else {
        failed += RemoveLiteral(DeleteFileCall, files);
        failed += RemoveLiteral(RemoveDirectoryCall, directories);
    }
    if (argc == 5) {
        std::string list = ReadWhole(argv[4]);
        failed += RegistryCalls(Lines(list));
    }
    printf("failed=%d\n", failed);
    return 0;
}
