// The certificate table of a signed image, found from truncated, hostile
// and sound headers, and the block read from signed layouts by the
// uninstaller's reader and by tvpack alike, on files laid out as a signer
// lays them out.
#include "info/PeImage.h"

#include <gtest/gtest.h>

#include <string>

#include "info/UninstallInfo.h"
#include "tests/support/FakeSignature.h"
#include "tests/support/TestSupport.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/PackedBlock.h"

namespace {

using testsupport::Bytes;
using testsupport::FakeImage;
using testsupport::FakeSign;
using testsupport::PeLayout;
using testsupport::Put32;
using testsupport::SecurityEntryOffset;

uint8_t Locate(const std::string& file, uint32_t* start)
{
    return FindCertificateTable(reinterpret_cast<const uint8_t*>(file.data()), static_cast<uint32_t>(file.size()),
                                static_cast<uint32_t>(file.size()), start);
}

struct LocateCase {
    const char* name;
    std::string file;
    bool found;
};

TEST(PeImage, FindsOnlyATableThatEndsTheFile)
{
    std::string image = FakeImage();
    std::string signedFile = FakeSign(image);
    PeLayout plus;
    plus.magic = 0x20B;
    PeLayout fewDirectories;
    fewDirectories.directoryCount = kSecurityDirectory;
    PeLayout shortOptional;
    shortOptional.optionalLength = 96 + 8 * kSecurityDirectory + 4;
    PeLayout unknownMagic;
    unknownMagic.magic = 0x107;

    std::string outside = signedFile;
    Put32(outside, SecurityEntryOffset(PeLayout()), static_cast<uint32_t>(signedFile.size()) + 8);
    std::string pastTheEnd = signedFile;
    Put32(pastTheEnd, SecurityEntryOffset(PeLayout()) + 4, 1440);
    std::string wrappingSize = signedFile;
    Put32(wrappingSize, SecurityEntryOffset(PeLayout()) + 4, 0xFFFFFFF8u);
    std::string noSignature = signedFile;
    noSignature[testsupport::kFakePeOffset + 1] = 'X';
    std::string farHeader = std::string(kPeHeadSpan, '\0') + signedFile;
    farHeader.replace(0, 2, "MZ");
    Put32(farHeader, 0x3C, kPeHeadSpan + testsupport::kFakePeOffset);
    std::string hugeOffset = signedFile;
    Put32(hugeOffset, 0x3C, 0xFFFFFFF0u);

    const LocateCase cases[] = {
        {"signed", signedFile, true},
        {"signed PE32+", FakeSign(FakeImage(plus), plus), true},
        {"unsigned", image, false},
        {"data appended after signing", signedFile + "x", false},
        {"table starts past the end", outside, false},
        {"table runs past the end", pastTheEnd, false},
        {"size wraps around", wrappingSize, false},
        {"not MZ", "ZM" + signedFile.substr(2), false},
        {"no PE signature", noSignature, false},
        {"headers beyond the span looked at", farHeader, false},
        {"header offset far outside", hugeOffset, false},
        {"directory count stops before it", FakeSign(FakeImage(fewDirectories), fewDirectories), false},
        {"optional header too short for it", FakeSign(FakeImage(shortOptional), shortOptional), false},
        {"unknown optional header", FakeSign(FakeImage(unknownMagic), unknownMagic), false},
    };
    for (const LocateCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t start = 0;
        EXPECT_EQ(Locate(c.file, &start), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(start % 8, 0u);
            EXPECT_EQ(start + 1432, c.file.size());
        }
    }
}

// Every head cut short of the optional header's end is no image (the
// block-reader fuzzer watches the reads themselves).
TEST(PeImage, TruncatedHeadersAreNotImages)
{
    std::string signedFile = FakeSign(FakeImage());
    uint32_t needed = testsupport::FirstDirectoryOffset(PeLayout()) + 8 * 16;
    for (uint32_t length = 0; length < needed; ++length) {
        SCOPED_TRACE(length);
        std::string head = signedFile.substr(0, length);
        PeHeaders headers;
        EXPECT_EQ(ReadPeHeaders(reinterpret_cast<const uint8_t*>(head.data()), length, &headers), 0);
    }
}

TEST(PeImage, SigningPaddingIsTheZerosInFrontOfTheTable)
{
    const uint8_t bytes[9] = {5, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(SigningPaddingLimit(bytes, 0), 0u);
    EXPECT_EQ(SigningPaddingLimit(bytes, 1), 0u);
    EXPECT_EQ(SigningPaddingLimit(bytes, 3), 2u);
    EXPECT_EQ(SigningPaddingLimit(bytes, 7), 6u);
    EXPECT_EQ(SigningPaddingLimit(bytes, 9), kMaxSigningPadding);
}

blockwriter::Contents Product(const std::string& name)
{
    blockwriter::Contents c;
    c.productName = name;
    c.files = blockwriter::Lines({"C:\\Signed\\a.txt"});
    c.directories = blockwriter::Lines({"C:\\Signed"});
    return c;
}

std::string Stored(const std::string& name)
{
    return blockwriter::StoredBlock(blockwriter::PlainBlock(Product(name)), {11, 3}, {5, 250});
}

// What both readers make of a file: the uninstaller's outcome and plain
// block, and whether tvpack finds the same block.
struct Reading {
    LoadOutcome outcome;
    std::string plain;
    bool tvpackAgrees;
};

Reading Read(const std::string& file)
{
    testsupport::ScratchDir dir;
    std::string path = dir / "signed.exe";
    testsupport::WriteFileBytes(path, file);
    ByteBuffer info;
    Reading reading;
    reading.outcome = LoadUninstallInfo(path.c_str(), info);
    reading.plain = reading.outcome == Loaded ? Bytes(info) : "";
    std::string plain;
    std::string error;
    bool unpacked = tvpack::UnpackBlock(file, plain, error);
    reading.tvpackAgrees = unpacked == (reading.outcome == Loaded) && (!unpacked || plain == reading.plain);
    return reading;
}

// Blocks of every length modulo 8 after an image whose size is a multiple
// of 8: the signer pads 0 to 7 zero bytes, and the zeros of the trailer's
// high bytes run on into the padding.
TEST(SignedLayout, EveryPaddingIsFound)
{
    for (size_t extra = 0; extra < 8; ++extra) {
        std::string name = "Signed" + std::string(extra, '+');
        std::string unsignedFile = blockwriter::AppendBlock(FakeImage(), Stored(name));
        SCOPED_TRACE(unsignedFile.size() % 8);
        Reading reading = Read(FakeSign(unsignedFile));
        EXPECT_EQ(reading.outcome, Loaded);
        EXPECT_EQ(reading.plain, blockwriter::PlainBlock(Product(name)));
        EXPECT_TRUE(reading.tvpackAgrees);
    }
}

struct LayoutCase {
    const char* name;
    std::string file;
    LoadOutcome outcome;
    std::string product;
};

// Nothing in the table is trusted, and a table that does not end the file
// leaves the file read from its end as before.
TEST(SignedLayout, OnlyTheBlockInFrontOfAnEndingTableCounts)
{
    std::string genuine = FakeSign(blockwriter::AppendBlock(FakeImage(), Stored("Genuine")));
    // A block and a trailer planted in the last bytes of the table: the
    // signature does not cover the table, so they must not be read.
    std::string planted = Stored("Planted");
    std::string tampered = genuine;
    size_t plantAt = tampered.size() - planted.size() - 4;
    tampered.replace(plantAt, planted.size(), planted);
    Put32(tampered, tampered.size() - 4, static_cast<uint32_t>(plantAt));
    std::string plantedOnly = FakeSign(FakeImage());
    plantAt = plantedOnly.size() - planted.size() - 4;
    plantedOnly.replace(plantAt, planted.size(), planted);
    Put32(plantedOnly, plantedOnly.size() - 4, static_cast<uint32_t>(plantAt));

    std::string stillUnsigned = blockwriter::AppendBlock(FakeImage(), Stored("Unsigned"));
    // The security directory's address is a file offset: one inside the
    // image, one past the end.
    std::string pointsInside = stillUnsigned;
    Put32(pointsInside, SecurityEntryOffset(PeLayout()), 600);
    Put32(pointsInside, SecurityEntryOffset(PeLayout()) + 4, 16);
    std::string pointsOutside = stillUnsigned;
    Put32(pointsOutside, SecurityEntryOffset(PeLayout()), 0x10000);
    Put32(pointsOutside, SecurityEntryOffset(PeLayout()) + 4, 16);

    const LayoutCase cases[] = {
        {"a planted block in the table is passed over", tampered, Loaded, "Genuine"},
        {"a signed image without a block in front", plantedOnly, Corrupt, ""},
        {"a block appended after signing", blockwriter::AppendBlock(genuine, Stored("Appended")), Loaded, "Appended"},
        {"a table inside the image", pointsInside, Loaded, "Unsigned"},
        {"a table outside the file", pointsOutside, Loaded, "Unsigned"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reading reading = Read(c.file);
        EXPECT_EQ(reading.outcome, c.outcome);
        if (c.outcome == Loaded) {
            EXPECT_EQ(reading.plain, blockwriter::PlainBlock(Product(c.product)));
        }
        EXPECT_TRUE(reading.tvpackAgrees);
    }
}

}  // namespace
