// tvun.exe's application manifest read back as Windows reads it (the
// activation context) and as XML, from the built executable and from
// packed copies at every execution level, which keep the image byte for
// byte but for the level, each system-aware of the DPI; and a running copy
// bound to Common Controls 6.
#include <windows.h>
#include <msxml2.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/GuiDriving.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TvpackRun.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/ExecutionLevel.h"
#include "tvpack/tvpack.h"

namespace {

using namespace testsupport;

std::wstring Wide(const std::string& utf8)
{
    std::wstring wide(utf8.size() + 1, L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0],
                                static_cast<int>(wide.size()));
    wide.resize(n);
    return wide;
}

std::string Narrow(const wchar_t* wide)
{
    char text[512] = {0};
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof(text), NULL, NULL);
    return text;
}

// The manifest parsed by MSXML: well-formed or not, and its attributes.
class XmlDocument {
public:
    explicit XmlDocument(const std::string& text)
    {
        CoInitialize(NULL);
        CLSID documentClass;
        CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &documentClass);
        HRESULT made = CoCreateInstance(documentClass, NULL, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                        reinterpret_cast<void**>(&document_));
        if (FAILED(made))
            return;
        BSTR source = SysAllocString(Wide(text).c_str());
        VARIANT_BOOL loaded = VARIANT_FALSE;
        document_->loadXML(source, &loaded);
        SysFreeString(source);
        wellFormed_ = loaded == VARIANT_TRUE;
    }
    ~XmlDocument()
    {
        if (document_ != NULL)
            document_->Release();
        CoUninitialize();
    }
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    bool WellFormed() const { return wellFormed_; }

    // The text of the first element with that name; "-" when there is none.
    std::string Text(const wchar_t* element) const
    {
        std::string value = "-";
        IXMLDOMNodeList* list = NULL;
        BSTR name = SysAllocString(element);
        document_->getElementsByTagName(name, &list);
        SysFreeString(name);
        IXMLDOMNode* node = NULL;
        if (list != NULL && list->get_item(0, &node) == S_OK) {
            BSTR text = NULL;
            if (node->get_text(&text) == S_OK)
                value = Narrow(text);
            SysFreeString(text);
            node->Release();
        }
        if (list != NULL)
            list->Release();
        return value;
    }

    // The attribute of the first element with that name; "-" when either
    // is missing.
    std::string Attribute(const wchar_t* element, const wchar_t* attribute) const
    {
        std::string value = "-";
        IXMLDOMNodeList* list = NULL;
        BSTR name = SysAllocString(element);
        document_->getElementsByTagName(name, &list);
        SysFreeString(name);
        IXMLDOMNode* node = NULL;
        if (list != NULL && list->get_item(0, &node) == S_OK) {
            IXMLDOMElement* found = NULL;
            node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&found));
            VARIANT text;
            VariantInit(&text);
            BSTR key = SysAllocString(attribute);
            if (found != NULL && found->getAttribute(key, &text) == S_OK && text.vt == VT_BSTR)
                value = Narrow(text.bstrVal);
            SysFreeString(key);
            VariantClear(&text);
            if (found != NULL)
                found->Release();
            node->Release();
        }
        if (list != NULL)
            list->Release();
        return value;
    }

private:
    IXMLDOMDocument* document_ = NULL;
    bool wellFormed_ = false;
};

// The manifest resource of an executable file, through the resource loader.
std::string ManifestOf(const std::string& exe)
{
    HMODULE module = LoadLibraryExA(exe.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    std::string bytes;
    HRSRC found = module != NULL ? FindResourceA(module, MAKEINTRESOURCEA(1), RT_MANIFEST) : NULL;
    HGLOBAL loaded = found != NULL ? LoadResource(module, found) : NULL;
    if (loaded != NULL)
        bytes.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    if (module != NULL)
        FreeLibrary(module);
    return bytes;
}

// What Windows makes of the executable's manifest when it starts it.
struct ActivationContext {
    bool created = false;
    ACTCTX_REQUESTED_RUN_LEVEL runLevel = ACTCTX_RUN_LEVEL_UNSPECIFIED;
    DWORD uiAccess = 1;
    std::vector<GUID> supportedOs;
    // The windows setting, as user32 asks it of the context.
    std::string dpiAware = "-";
};

typedef BOOL(WINAPI* QueryActCtxSettingsCall)(DWORD, HANDLE, const WCHAR*, const WCHAR*, WCHAR*, SIZE_T, SIZE_T*);

// The layout of current SDKs, with MaxVersionTested, which Wine fills in;
// MinGW's header has the older, shorter element.
struct CompatibilityElement {
    GUID id;
    DWORD type;
    ULONGLONG maxVersionTested;
};
struct CompatibilityInformation {
    DWORD elementCount;
    CompatibilityElement elements[8];
};

ActivationContext ContextOf(const std::string& exe)
{
    ActivationContext result;
    ACTCTXA request;
    ZeroMemory(&request, sizeof(request));
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = exe.c_str();
    request.lpResourceName = MAKEINTRESOURCEA(1);
    HANDLE context = CreateActCtxA(&request);
    if (context == INVALID_HANDLE_VALUE)
        return result;
    result.created = true;
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level;
    ZeroMemory(&level, sizeof(level));
    SIZE_T written = 0;
    if (QueryActCtxW(0, context, NULL, RunlevelInformationInActivationContext, &level, sizeof(level), &written)) {
        result.runLevel = level.RunLevel;
        result.uiAccess = level.UiAccess;
    }
    CompatibilityInformation compatibility;
    ZeroMemory(&compatibility, sizeof(compatibility));
    if (QueryActCtxW(0, context, NULL, CompatibilityInformationInActivationContext, &compatibility,
                     sizeof(compatibility), &written)) {
        for (DWORD i = 0; i < compatibility.elementCount && i < 8; ++i) {
            if (compatibility.elements[i].type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS)
                result.supportedOs.push_back(compatibility.elements[i].id);
        }
    }
    FARPROC query = GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryActCtxSettingsW");
    WCHAR setting[32] = {0};
    if (query != NULL &&
        reinterpret_cast<QueryActCtxSettingsCall>(reinterpret_cast<void (*)(void)>(query))(
            0, context, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", setting, 32, NULL))
        result.dpiAware = Narrow(setting);
    ReleaseActCtx(context);
    return result;
}

std::string GuidText(const GUID& id)
{
    wchar_t text[64] = {0};
    StringFromGUID2(id, text, 64);
    return Narrow(text);
}

ACTCTX_REQUESTED_RUN_LEVEL RunLevel(const std::string& level)
{
    if (level == "asInvoker")
        return ACTCTX_RUN_LEVEL_AS_INVOKER;
    if (level == "highestAvailable")
        return ACTCTX_RUN_LEVEL_HIGHEST_AVAILABLE;
    return ACTCTX_RUN_LEVEL_REQUIRE_ADMIN;
}

TEST(ApplicationManifest, BuiltExecutableAsksAsInvokerWithCommonControls6)
{
    std::string manifest = TvunResource(RT_MANIFEST, 1, kTvunLanguage);
    ASSERT_FALSE(manifest.empty());
    XmlDocument xml(manifest);
    ASSERT_TRUE(xml.WellFormed()) << manifest;
    EXPECT_EQ(xml.Attribute(L"requestedExecutionLevel", L"level"), "asInvoker");
    EXPECT_EQ(xml.Attribute(L"requestedExecutionLevel", L"uiAccess"), "false");
    EXPECT_EQ(xml.Attribute(L"assemblyIdentity", L"name"), "Microsoft.Windows.Common-Controls");
    EXPECT_EQ(xml.Attribute(L"assemblyIdentity", L"version"), "6.0.0.0");
    EXPECT_EQ(xml.Attribute(L"assemblyIdentity", L"publicKeyToken"), "6595b64144ccf1df");
    EXPECT_EQ(xml.Text(L"dpiAware"), "true");

    ActivationContext context = ContextOf(TvunPath());
    ASSERT_TRUE(context.created) << GetLastError();
    EXPECT_EQ(context.runLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(context.uiAccess, 0u);
    // System-aware: drawn at the screen's DPI, never stretched as a bitmap.
    EXPECT_EQ(context.dpiAware, "true");
    std::vector<std::string> systems;
    for (const GUID& id : context.supportedOs)
        systems.push_back(GuidText(id));
    // Vista, 7, 8, 8.1, 10 and 11.
    EXPECT_EQ(systems, (std::vector<std::string>{"{E2011457-1546-43C5-A5FE-008DEEE3D3F0}",
                                                 "{35138B9A-5D96-4FBD-8E2D-A2440225F93A}",
                                                 "{4A2F28E3-53B9-4441-BA9C-D69D4A4A6E38}",
                                                 "{1F676C76-80E1-4239-95BB-83D0F6D0DA78}",
                                                 "{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}"}));
}

struct LevelCase {
    const char* name;
    std::vector<std::string> options;
    std::string manifest;
    std::string level;
};

const char kPerUser[] = "[Files]\nC:\\Levels\\a.txt\n[Registry]\nHKEY_CURRENT_USER\n  keep key Software\n"
                        "    delete key TarvexLevels\n";

std::vector<LevelCase> LevelCases()
{
    return {
        {"AsInvokerAsked", {"--elevation", "asInvoker"}, "[Shared]\nC:\\Windows\\System32\\lv.dll\n", "asInvoker"},
        {"HighestAvailableAsked", {"--elevation", "highestAvailable"}, kPerUser, "highestAvailable"},
        {"RequireAdministratorAsked", {"--elevation", "requireAdministrator"}, kPerUser, "requireAdministrator"},
        {"PerUserByDefault", {}, kPerUser, "asInvoker"},
        {"SharedFileByDefault", {}, "[Shared]\nC:\\Windows\\System32\\lv.dll\n", "requireAdministrator"},
        {"BackupByDefault", {}, "[Backups]\nC:\\Levels\\b.dll | C:\\Windows\\b.dll | 1.0.0.0 | 1:2\n",
         "requireAdministrator"},
        {"LocalMachineKeyByDefault", {}, "[Registry]\nHKEY_LOCAL_MACHINE\n  keep key Software\n",
         "requireAdministrator"},
        {"ClassesRootKeyByDefault", {}, "[Registry]\nHKEY_CLASSES_ROOT\n  delete key .tvlevels\n",
         "requireAdministrator"},
        {"UsersKeyByDefault", {}, "[Registry]\nHKEY_USERS\n  keep key .DEFAULT\n", "requireAdministrator"},
    };
}

class PackedLevel : public testing::TestWithParam<LevelCase> {};

// The copy asks for the level, as XML and as Windows reads it, and its
// image differs from tvun.exe only inside the level's slot.
TEST_P(PackedLevel, IsWrittenInPlace)
{
    const LevelCase& row = GetParam();
    ScratchDir dir;
    std::string manifestPath = dir / "product.manifest";
    WriteFileBytes(manifestPath, "Product: Levels\n" + row.manifest);
    std::string packedPath = dir / "uninstall.exe";
    std::vector<std::string> arguments = {"pack"};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    arguments.insert(arguments.end(), {TvunPath(), manifestPath, packedPath});
    TvpackResult packed = Tvpack(arguments);
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_NE(packed.out.find("execution level " + row.level + ")"), std::string::npos) << packed.out;

    std::string manifest = ManifestOf(packedPath);
    XmlDocument xml(manifest);
    ASSERT_TRUE(xml.WellFormed()) << manifest;
    EXPECT_EQ(xml.Attribute(L"requestedExecutionLevel", L"level"), row.level);
    EXPECT_EQ(xml.Attribute(L"requestedExecutionLevel", L"uiAccess"), "false");
    EXPECT_EQ(manifest.size(), TvunResource(RT_MANIFEST, 1, kTvunLanguage).size());
    ActivationContext context = ContextOf(packedPath);
    ASSERT_TRUE(context.created) << GetLastError();
    EXPECT_EQ(context.runLevel, RunLevel(row.level));
    EXPECT_EQ(context.supportedOs.size(), 5u);
    EXPECT_EQ(context.dpiAware, "true");

    std::string image = ReadFileBytes(TvunPath());
    std::string file = ReadFileBytes(packedPath);
    tvpack::LevelSlot slot;
    ASSERT_TRUE(tvpack::FindExecutionLevel(image, slot));
    ASSERT_GT(file.size(), image.size());
    for (size_t i = 0; i < image.size(); ++i) {
        if (i < slot.offset || i >= slot.offset + slot.room) {
            ASSERT_EQ(file[i], image[i]) << "byte " << i << " outside the level's slot";
        }
    }
    uint32_t start = 0;
    for (int i = 0; i < 4; ++i)
        start |= static_cast<uint32_t>(static_cast<uint8_t>(file[file.size() - 4 + i])) << (8 * i);
    EXPECT_LT(start - image.size(), 8u);
    EXPECT_EQ(file.size() % 8, 0u);

    TvpackResult dumped = Tvpack({"dump", packedPath});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("\n# Execution level: " + row.level + "\n"), std::string::npos) << dumped.out;
}

INSTANTIATE_TEST_SUITE_P(Levels, PackedLevel, testing::ValuesIn(LevelCases()),
                         [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// An uninstaller without a manifest (the stand-in image, which carries
// the uninstaller's mark and no other resource) keeps none: an asked level
// is refused, and without one the copy is packed as before.
TEST(ApplicationManifest, ExecutableWithoutOneIsPackedWithoutALevel)
{
    ScratchDir dir;
    std::string plainExe = dir / "plain-uninstaller.exe";
    WriteFileBytes(plainExe, MinimalImage());
    tvpack::LevelSlot slot;
    ASSERT_FALSE(tvpack::FindExecutionLevel(ReadFileBytes(plainExe), slot));
    std::string manifestPath = dir / "product.manifest";
    WriteFileBytes(manifestPath, std::string("Product: No Manifest\n") + kPerUser);
    std::string asked = dir / "asked.exe";
    TvpackResult refused = Tvpack({"pack", "--elevation", "requireAdministrator", plainExe, manifestPath, asked});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("no requestedExecutionLevel in an application manifest"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(FileExists(asked));

    std::string plain = dir / "plain.exe";
    TvpackResult packed = Tvpack({"pack", plainExe, manifestPath, plain});
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_NE(packed.out.find("no application manifest for an execution level"), std::string::npos) << packed.out;
    std::string image = ReadFileBytes(plainExe);
    EXPECT_EQ(ReadFileBytes(plain).substr(0, image.size()), image);
}

// A running copy binds comctl32 from the Common Controls 6 assembly that
// the manifest names (Wine loads it by the first window even without the
// explicit call, which XP needs).
TEST(ApplicationManifest, RunningCopyBindsCommonControls6)
{
    ScratchDir dir;
    blockwriter::Contents contents;
    contents.productName = UniqueName("Common Controls");
    std::string exe = PackTvun(dir / "uninstall.exe", contents);
    Process process = StartProgram(exe, "/NOREMOVE");
    HWND question = WaitForMessageBox(process.id, "");
    ASSERT_NE(question, HWND(NULL));

    std::string library;
    HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process.id);
    MODULEENTRY32 module;
    ZeroMemory(&module, sizeof(module));
    module.dwSize = sizeof(module);
    for (BOOL more = Module32First(modules, &module); more; more = Module32Next(modules, &module)) {
        if (lstrcmpiA(module.szModule, "comctl32.dll") == 0)
            library = module.szExePath;
    }
    CloseHandle(modules);
    Answer(question, IDNO);
    EXPECT_EQ(WaitForExit(process, kGuiWait), 0);

    // Bound through the manifest's dependency: the side-by-side assembly,
    // not the system folder's comctl32.dll.
    ASSERT_FALSE(library.empty()) << "comctl32.dll is not loaded";
    CharLowerA(&library[0]);
    EXPECT_NE(library.find("\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."), std::string::npos)
        << library;
}

}  // namespace
