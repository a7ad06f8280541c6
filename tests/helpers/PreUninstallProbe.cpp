// A stand-in pre-uninstall program: writes what it was started with (its
// command line and environment) to <own path>.out and exits with the
// number in <own path>.code (0 when there is none).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char self[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string base(self);

    std::string report = std::string("cmdline=") + GetCommandLineA() + "\n";
    char* environment = GetEnvironmentStringsA();
    for (const char* entry = environment; *entry != '\0'; entry += strlen(entry) + 1)
        report += std::string("env=") + entry + "\n";
    FreeEnvironmentStringsA(environment);

    FILE* out = fopen((base + ".out").c_str(), "wb");
    if (out != NULL) {
        fwrite(report.data(), 1, report.size(), out);
        fclose(out);
    }
    int code = 0;
    FILE* in = fopen((base + ".code").c_str(), "rb");
    if (in != NULL) {
        if (fscanf(in, "%d", &code) != 1)
            code = 0;
        fclose(in);
    }
    return code;
}
