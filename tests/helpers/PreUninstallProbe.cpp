// A stand-in pre-uninstall program: writes what it was started with (its
// command line and environment) to <own path>.out and exits with the
// number in <own path>.code (0 when there is none); its own path is used
// through the wide calls, whatever the code page can spell. When <own path>.hold
// names an event, it first waits for that event (20 s at most) and reports
// how the hold ended.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string ReadSmallFile(const std::wstring& path)
{
    std::string text;
    FILE* in = _wfopen(path.c_str(), L"rb");
    if (in == NULL)
        return text;
    char chunk[256];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), in)) > 0)
        text.append(chunk, got);
    fclose(in);
    return text;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t self[MAX_PATH] = {0};
    GetModuleFileNameW(NULL, self, MAX_PATH);
    std::wstring base(self);

    std::string report = std::string("cmdline=") + GetCommandLineA() + "\n";
    char* environment = GetEnvironmentStringsA();
    for (const char* entry = environment; *entry != '\0'; entry += strlen(entry) + 1)
        report += std::string("env=") + entry + "\n";
    FreeEnvironmentStringsA(environment);

    std::string hold = ReadSmallFile(base + L".hold");
    if (!hold.empty()) {
        HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, hold.c_str());
        bool released = release != NULL && WaitForSingleObject(release, 20000) == WAIT_OBJECT_0;
        report += released ? "hold=released\n" : "hold=timed out\n";
        if (release != NULL)
            CloseHandle(release);
    }

    FILE* out = _wfopen((base + L".out").c_str(), L"wb");
    if (out != NULL) {
        fwrite(report.data(), 1, report.size(), out);
        fclose(out);
    }
    return atoi(ReadSmallFile(base + L".code").c_str());
}
