// tvun.exe's own start-up in place of the C runtime's: a bare copy and a
// packed one start and end as before on the NT family and on the 95 family,
// and the image keeps its relocations and imports from no DLL beyond the
// ones it always had, all of which Windows 95 has.
// ctest: run serial
// (The 95 family is the whole prefix's setting while it lasts.)
// ctest: timeout 60
// (Long enough for every bounded wait of a failing run: a case killed in
// the 95 family would leave the prefix there for the tests after it.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/GuiDriving.h"
#include "tests/support/HeldFile.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/PendingRenames.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Win98Mode.h"
#include "tvblock/BlockWriter.h"

namespace {

using namespace testsupport;

// A bare copy ends with its message, silent or not; a packed one runs to
// its end and lists the file held open in Details, to be removed at the
// restart, which it could not do unless the lists of core/State.h were
// constructed before WinMain.
void ExpectRunsOnThisFamily(const ScratchDir& dir, const std::string& name)
{
    WriteFileBytes(dir / (name + "-bare.exe"), ReadFileBytes(TvunPath()));
    EXPECT_EQ(RunProgram(dir / (name + "-bare.exe"), "/SILENT /NOREMOVE"), 0);
    Process bare = StartProgram(dir / (name + "-bare.exe"), "/NOREMOVE");
    HWND box = WaitForMessageBox(bare.id, "Uninstallation information corrupt.");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WindowText(box), "Tarvex Uninstaller");
    Answer(box, IDOK);
    EXPECT_EQ(WaitForExit(bare, kGuiWait), 0);

    std::string locked = dir.File(name + "\\in use.dll");
    std::string plain = dir.File(name + "\\plain.txt");
    HeldFile hold(locked, kShareNoDelete);
    ASSERT_TRUE(hold.IsOpen());
    blockwriter::Contents contents;
    contents.productName = UniqueName("Startup");
    contents.files = blockwriter::Lines({locked, plain});
    contents.registry = std::string(32, '\0');
    std::string exe = PackTvun(dir / (name + "-packed.exe"), contents);
    Process packed = StartProgram(exe, "/NOREMOVE");
    HWND question = WaitForMessageBox(packed.id, "This will remove ");
    ASSERT_NE(question, nullptr);
    Answer(question, IDYES);
    HWND progress = WaitForProgressWindow(packed.id);
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(WaitForCompletion(progress));
    PressButton(progress, IDC_PROGRESS_DETAILS);
    HWND details = WaitForDialog(packed.id, "Details");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(ItemText(details, IDC_DETAILS_TEXT), "Will be removed when Windows restarts:\r\n" + locked + "\r\n");
    PressButton(details, IDC_DETAILS_CLOSE);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(details); }, kGuiWait));
    PressButton(progress, IDC_PROGRESS_CLOSE);
    EXPECT_EQ(WaitForExit(packed, kGuiWait), 1);
    EXPECT_FALSE(FileExists(plain));
    EXPECT_TRUE(DeletionPending(locked));
    ForgetPendingRenames(locked);
}

TEST(Startup, BareAndPackedCopiesRunOnBothFamilies)
{
    ScratchDir dir;
    {
        SCOPED_TRACE("NT family");
        ExpectRunsOnThisFamily(dir, "nt");
    }
    {
        SCOPED_TRACE("95 family");
        Win98Mode mode;
        ASSERT_NE(ReportedVersion(dir.Path()).find(" 4.10"), std::string::npos)
            << "the prefix does not report Windows 98";
        ExpectRunsOnThisFamily(dir, "95");
    }
}

// The DLLs the image imports from, in upper case, and whether it keeps
// its base relocations and asks for a randomised address.
struct ImageShape {
    std::vector<std::string> dlls;
    bool relocations = false;
    bool dynamicBase = false;
};

ImageShape ReadShape(const std::string& image)
{
    ImageShape shape;
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    const IMAGE_NT_HEADERS32* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    auto offset = [&](DWORD address) -> DWORD {
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            if (address >= s.VirtualAddress && address < s.VirtualAddress + s.SizeOfRawData)
                return address - s.VirtualAddress + s.PointerToRawData;
        }
        return 0;
    };
    const IMAGE_DATA_DIRECTORY* directories = nt->OptionalHeader.DataDirectory;
    shape.relocations = directories[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size > 0 &&
                        !(nt->FileHeader.Characteristics & IMAGE_FILE_RELOCS_STRIPPED);
    shape.dynamicBase = (nt->OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) != 0;
    DWORD at = offset(directories[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
    for (;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const IMAGE_IMPORT_DESCRIPTOR* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + at);
        if (at == 0 || entry->Name == 0)
            break;
        std::string name = image.c_str() + offset(entry->Name);
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(toupper(c)); });
        shape.dlls.push_back(name);
    }
    std::sort(shape.dlls.begin(), shape.dlls.end());
    return shape;
}

// InitCommonControlsEx is looked up at run time: the first comctl32 of
// Windows 95 lacks it, and an import would keep the program from loading.
TEST(Startup, ImageImportsOnlyWhatWindows95HasAndKeepsItsRelocations)
{
    ImageShape shape = ReadShape(ReadFileBytes(TvunPath()));
    EXPECT_EQ(shape.dlls, (std::vector<std::string>{"ADVAPI32.DLL", "GDI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL",
                                                     "OLE32.DLL", "USER32.DLL", "VERSION.DLL"}));
    EXPECT_TRUE(shape.relocations);
    EXPECT_TRUE(shape.dynamicBase);
}

}  // namespace
