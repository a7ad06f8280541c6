// Writes the fuzzers' seed corpus: a few sound blocks (a UTF-8 one among
// them) and registry trees.
// Run by hand (fuzz/run --seeds) when the formats change.
#include <stdio.h>

#include <string>

#include "tests/support/FakeSignature.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/TreeWriter.h"

namespace {

using namespace treewriter;

void Write(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == NULL) {
        perror(path.c_str());
        return;
    }
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

Tree SmallTree()
{
    Tree tree;
    Key& app = AddPath(tree[CurrentUser], "Software\\Vendor\\App", kDelete);
    app.values = {{"Path", kDelete}, {"", kDelete}, {"Kept", kKeep}};
    AddPath(tree[CurrentUser], "Software\\Vendor\\App\\Settings\\Window", kDelete).values = {{"X", kDelete}};
    AddPath(tree[LocalMachine], "Software\\Vendor\\App", kDelete).values = {{"Version", 2}};
    AddPath(tree[LocalMachine], "Software\\Vendor", kKeep);
    AddPath(tree[ClassesRoot], ".demo", 2);
    return tree;
}

blockwriter::Contents Product()
{
    blockwriter::Contents c;
    c.productName = "Demo";
    c.preUninstallCode = "102";
    c.preUninstallProgram = "C:\\Program Files\\Demo\\pre.exe";
    c.shared = blockwriter::Lines({"C:\\Windows\\System32\\demo.dll"});
    c.backups = blockwriter::Lines({"C:\\Demo\\bak\\x.dll\tC:\\Windows\\x.dll\t65538\t196612\t30000000\t123456"});
    c.files = blockwriter::Lines({"C:\\Demo\\a.txt", "C:\\Demo\\sub\\b.txt"}) + "C:\\Demo\\last";
    c.directories = blockwriter::Lines({"C:\\Demo\\sub", "C:\\Demo"});
    c.registry = EncodeTree(SmallTree());
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : "fuzz/seeds";
    blockwriter::Contents full = Product();
    blockwriter::Contents empty;
    empty.registry = std::string(32, '\0');
    // A UTF-8 block: the marker in front, names in several scripts.
    blockwriter::Contents utf8 = full;
    utf8.utf8 = true;
    utf8.productName = "\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC";
    utf8.files = blockwriter::Lines({"C:\\\xCE\xA9\\\xF0\x9D\x84\x9E.txt"});
    const blockwriter::Contents products[3] = {full, empty, utf8};
    for (int i = 0; i < 3; ++i) {
        std::string plain = blockwriter::PlainBlock(products[i]);
        // Odd first byte: key bytes and the plain block.
        Write(dir + "/BlockReader/plain" + std::to_string(i), std::string("\x01\x05\x11\x03\xC7", 5) + plain);
        // Even first byte: a whole file.
        std::string stored = blockwriter::StoredBlock(plain, {5, 17}, {3, 199});
        Write(dir + "/BlockReader/file" + std::to_string(i),
              std::string(1, '\0') + blockwriter::AppendBlock("MZ image", stored));
        // The same block signed: as a whole file, and wrapped in place.
        Write(dir + "/BlockReader/signedfile" + std::to_string(i),
              std::string(1, '\0') + testsupport::FakeSign(blockwriter::AppendBlock(testsupport::FakeImage(), stored),
                                                           testsupport::PeLayout(), 64));
        Write(dir + "/BlockReader/signed" + std::to_string(i), std::string("\x3B\x05\x11\x03\xC7", 5) + plain);
    }
    // Four control bytes, then the Registry section.
    Write(dir + "/RegistryTree/small", std::string(4, '\0') + EncodeTree(SmallTree()));
    Write(dir + "/RegistryTree/refusals", std::string("\x13\x57\x9b\xdf", 4) + EncodeTree(SmallTree()));
    Write(dir + "/RegistryTree/empty", std::string(4, '\0') + std::string(32, '\0'));
    return 0;
}
