// Signing in tests with the host's openssl and osslsigncode, which are Unix
// programs: Wine starts them through /bin/sh, and a throw-away self-signed
// certificate is made at run time.
#include "tests/support/HostSigning.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {

// Wine's own conversions between its Windows and Unix paths; the result is
// on the process heap.
typedef char*(CDECL* UnixNameProc)(const WCHAR*);
typedef WCHAR*(CDECL* DosNameProc)(const char*);

// Through void (*)(void), which matches every function type.
void (*WineExport(const char* name))(void)
{
    FARPROC found = GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
    if (found == NULL) {
        fprintf(stderr, "%s: not running under Wine\n", name);
        abort();
    }
    return reinterpret_cast<void (*)(void)>(found);
}

std::string DosPath(const std::string& unixPath)
{
    DosNameProc convert = reinterpret_cast<DosNameProc>(WineExport("wine_get_dos_file_name"));
    WCHAR* wide = convert(unixPath.c_str());
    std::string path;
    if (wide != NULL) {
        char narrow[MAX_PATH * 2] = {0};
        WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof(narrow), NULL, NULL);
        path = narrow;
        HeapFree(GetProcessHeap(), 0, wide);
    }
    return path;
}

// A path inside single quotes for the shell; the scratch paths hold none.
std::string Quoted(const std::string& windowsPath)
{
    std::string path = UnixPath(windowsPath);
    if (path.find('\'') != std::string::npos) {
        fprintf(stderr, "cannot quote %s for the shell\n", path.c_str());
        abort();
    }
    return "'" + path + "'";
}

}  // namespace

std::string UnixPath(const std::string& windowsPath)
{
    UnixNameProc convert = reinterpret_cast<UnixNameProc>(WineExport("wine_get_unix_file_name"));
    WCHAR wide[MAX_PATH * 2] = {0};
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH * 2);
    char* unixName = convert(wide);
    std::string path;
    if (unixName != NULL) {
        path = unixName;
        HeapFree(GetProcessHeap(), 0, unixName);
    }
    return path;
}

int RunHostScript(const ScratchDir& dir, const std::string& script, DWORD timeoutMs)
{
    std::string status = dir / "host.status";
    DeleteFileA(status.c_str());
    // The host's PATH as Wine passes it on is not to be relied upon; the
    // status is renamed into place so that it is never read half-written.
    WriteFileBytes(dir / "host.sh", "exec </dev/null >/dev/null 2>&1\n"
                                    "PATH=/usr/local/bin:/usr/bin:/bin\n"
                                    "cd " + Quoted(dir.Path()) + " || exit 1\n"
                                    "( " + script + "\n) >host.log 2>&1\n"
                                    "echo $? >host.status.part\n"
                                    "mv host.status.part host.status\n");
    std::string commandLine = "\"" + DosPath("/bin/sh") + "\" \"" + UnixPath(dir / "host.sh") + "\"";
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof(info));
    BOOL started = CreateProcessA(NULL, &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info);
    if (!started) {
        fprintf(stderr, "cannot start %s (%lu)\n", commandLine.c_str(), GetLastError());
        return kTimedOut;
    }
    if (info.hThread != NULL)
        CloseHandle(info.hThread);
    if (info.hProcess != NULL)
        CloseHandle(info.hProcess);
    if (!WaitUntil([&] { return FileExists(status); }, timeoutMs))
        return kTimedOut;
    return atoi(ReadFileBytes(status).c_str());
}

TestSigner::TestSigner()
{
    int made = RunHostScript(dir_, "openssl req -x509 -newkey rsa:2048 -nodes -days 30 "
                                   "-subj '/CN=Tarvex Test Signer' -keyout key.pem -out cert.pem");
    ready_ = made == 0;
    if (!ready_)
        fprintf(stderr, "openssl: %s\n", Log().c_str());
}

bool TestSigner::Sign(const std::string& in, const std::string& out)
{
    DeleteFileA(out.c_str());
    return RunHostScript(dir_, "osslsigncode sign -certs cert.pem -key key.pem -in " + Quoted(in) + " -out " +
                                   Quoted(out)) == 0;
}

bool TestSigner::Verify(const std::string& path)
{
    return RunHostScript(dir_, "osslsigncode verify -CAfile cert.pem " + Quoted(path)) == 0;
}

std::string TestSigner::Log() const
{
    return ReadFileBytes(dir_ / "host.log");
}

}  // namespace testsupport
