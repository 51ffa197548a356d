/*
 * Builds real ZIP archives with minizip's writer in a sandboxed home directory and reads them back
 * through ZipFile, opened on a file or on a memory buffer. It checks listing, filtering, entry
 * data, walking, and the failure values of a view without an archive. Damaged archives come from
 * flipping entry data bytes or patching central-directory size fields, both found by signature and
 * name. The memory stream layer is then driven directly: a block's address and size become the
 * stream name given to the open callback, and seek, read, write and tell go through the minizip
 * function table.
 */
#include "engine/util/ZipFile.h"

#include "engine/util/UnzipMemory.h"
#include "support/FileUtilsSandbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <minizip/zip.h>
#include <string>
#include <vector>

using engine::ZipFile;

namespace {

using Bytes = std::vector<unsigned char>;
using Strings = std::vector<std::string>;

// One archive member for writeZip; empty contents still create the entry, as the "dir/" row does.
struct Entry
{
    std::string name;
    std::string contents;
    // 0: stored; Z_DEFLATED: deflated.
    int method = Z_DEFLATED;
};

// Blocks returned by getFileData are released with std::free once the test takes ownership of
// them.
struct FreeBlock
{
    void operator()(unsigned char* block) const { std::free(block); }
};
using Block = std::unique_ptr<unsigned char, FreeBlock>;

class ZipFileTest : public qelt::test::FileUtilsSandbox
{
protected:
    // Writes an archive with minizip's writer; returns its path.
    std::string writeZip(const std::vector<Entry>& entries, const std::string& name = "archive.zip")
    {
        // Uses EXPECT rather than ASSERT because GoogleTest's ASSERT macros only work in functions
        // returning void; a failed step is recorded and the path is still returned.
        const std::string path = home().file(name);
        // APPEND_STATUS_CREATE starts a new file, so writing the same name again replaces the
        // earlier archive.
        zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
        EXPECT_NE(zip, nullptr);
        for (const Entry& entry : entries) {
            zip_fileinfo info{};
            // Stored entries get compression level 0; deflated ones use the highest level.
            EXPECT_EQ(zipOpenNewFileInZip(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, entry.method,
                                          entry.method == 0 ? 0 : Z_BEST_COMPRESSION),
                      ZIP_OK);
            EXPECT_EQ(zipWriteInFileInZip(zip, entry.contents.data(), static_cast<unsigned>(entry.contents.size())),
                      ZIP_OK);
            EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        }
        EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
        return path;
    }

    Bytes zipBytes(const std::vector<Entry>& entries)
    {
        // Always writes archive.zip, so each call overwrites that file; the returned bytes are a
        // separate copy.
        std::ifstream file(writeZip(entries), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
};

// Covers a root file, an explicit directory entry, a stored entry, and a deflated one in a nested
// directory; 5000 identical bytes make the deflated entry far smaller than its contents.
const std::vector<Entry> treeEntries = {
    {"a.txt", "alpha"},
    {"dir/", ""},
    {"dir/b.png", "bravo bravo bravo bravo", 0},
    {"dir/sub/c.png", std::string(5000, 'c')},
};

// The view reads the bytes in place: they must outlive it.
std::unique_ptr<ZipFile> openBuffer(const Bytes& bytes)
{
    // createWithBuffer returns a raw pointer or null; the unique_ptr takes ownership and deletes
    // the view.
    return std::unique_ptr<ZipFile>(ZipFile::createWithBuffer(bytes.data(), bytes.size()));
}

// The offset of a local header's entry data, found by the entry's name.
size_t entryDataOffset(const Bytes& archive, const std::string& name)
{
    // Scans every offset for the ZIP local file header signature followed by the name at offset
    // 30. Name length sits at bytes 26-27 and extra-field length at 28-29, both little-endian, so
    // entry data starts 30 + name + extra bytes after the signature. Without a match the failure
    // is recorded and 0 is returned.
    for (size_t i = 0; i + 30 + name.size() <= archive.size(); ++i) {
        if (std::memcmp(&archive[i], "PK\x03\x04", 4) == 0 &&
            std::memcmp(&archive[i + 30], name.data(), name.size()) == 0) {
            const size_t nameLength = archive[i + 26] | archive[i + 27] << 8;
            const size_t extraLength = archive[i + 28] | archive[i + 29] << 8;
            return i + 30 + nameLength + extraLength;
        }
    }
    ADD_FAILURE() << "no local header for " << name;
    return 0;
}

// Rewrites a 32-bit field of the entry's central-directory record (24: uncompressed size, 20: compressed size).
void patchCentralRecord(Bytes& archive, const std::string& name, size_t field, uint32_t value)
{
    // A central-directory record has a 46-byte fixed part before the name; the value is stored
    // lowest byte first.
    for (size_t i = 0; i + 46 + name.size() <= archive.size(); ++i) {
        if (std::memcmp(&archive[i], "PK\x01\x02", 4) == 0 &&
            std::memcmp(&archive[i + 46], name.data(), name.size()) == 0) {
            for (int b = 0; b < 4; ++b) {
                archive[i + field + b] = static_cast<unsigned char>(value >> (8 * b));
            }
            return;
        }
    }
    ADD_FAILURE() << "no central record for " << name;
}

TEST_F(ZipFileTest, ListsTheNamesDirectlyUnderADirectory)
{
    const Bytes archive = zipBytes(treeEntries);
    const auto zip = openBuffer(archive);
    ASSERT_NE(zip, nullptr);
    struct Case
    {
        const char* pathname;
        Strings names;
    };
    // Listing works on whole path parts: "dir" and "dir/" give the same answer, the directory's
    // own entry appears as an empty name, a subdirectory appears once as "sub/" without its
    // contents, and a partial name such as "di" matches nothing.
    const Case cases[] = {
        {"dir", {"", "b.png", "sub/"}},
        {"dir/", {"", "b.png", "sub/"}},
        {"dir/sub", {"c.png"}},
        {"", {}},
        {"di", {}},
        {"nowhere/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pathname);
        EXPECT_EQ(zip->listFiles(c.pathname), c.names);
    }
}

TEST_F(ZipFileTest, FilterKeepsOnlyTheNamesBeginningWithIt)
{
    // With the filter "dir/" only names beginning with it exist, including the directory entry
    // itself.
    ZipFile zip(writeZip(treeEntries), "dir/");
    struct Case
    {
        const char* name;
        bool exists;
    };
    const Case filtered[] = {{"a.txt", false}, {"dir/", true}, {"dir/b.png", true}, {"dir/sub/c.png", true}};
    for (const Case& c : filtered) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zip.fileExists(c.name), c.exists);
    }
    // An empty filter is accepted and brings every name back; "dir" still does not exist because
    // the entry is stored as "dir/".
    ASSERT_TRUE(zip.setFilter(""));
    EXPECT_TRUE(zip.fileExists("a.txt"));
    EXPECT_FALSE(zip.fileExists("dir"));
}

TEST_F(ZipFileTest, ReadsStoredAndDeflatedEntriesFromMemoryAndFromAFile)
{
    const Bytes bytes = zipBytes(treeEntries);
    std::unique_ptr<ZipFile> fromMemory = openBuffer(bytes);
    // A separate file name keeps this archive apart from archive.zip written by zipBytes.
    ZipFile fromFile(writeZip(treeEntries, "second.zip"));
    for (ZipFile* zip : {fromMemory.get(), &fromFile}) {
        ASSERT_NE(zip, nullptr);
        for (const Entry& entry : treeEntries) {
            SCOPED_TRACE(entry.name);
            int64_t size = -1;
            // Each entry is read three ways: as a block with its size, into a string, and into
            // Data through ResizableBufferAdapter. Even the empty directory entry must give a
            // non-null block.
            Block block(zip->getFileData(entry.name, &size));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(block.get()), size), entry.contents);

            // Starting from "old" shows the adapter replaces the string's contents rather than
            // appending.
            std::string text = "old";
            engine::ResizableBufferAdapter<std::string> textBuffer(&text);
            EXPECT_TRUE(zip->getFileData(entry.name, &textBuffer));
            EXPECT_EQ(text, entry.contents);

            engine::Data data;
            engine::ResizableBufferAdapter<engine::Data> dataBuffer(&data);
            EXPECT_TRUE(zip->getFileData(entry.name, &dataBuffer));
            EXPECT_EQ(std::string(reinterpret_cast<char*>(data.getBytes()), data.getSize()), entry.contents);
        }
    }
}

TEST_F(ZipFileTest, MissingOrDamagedEntriesGiveNullAndSizeZero)
{
    const std::string deflated(20000, 'd');
    const std::vector<Entry> entries = {{"stored.txt", "stored contents here", 0}, {"deflated.txt", deflated}};
    const Bytes intact = zipBytes(entries);
    struct Case
    {
        const char* name;
        const char* entry;
        Bytes archive;
    };
    // Each variant copies the intact archive and changes one thing: a data byte of an entry, or
    // the uncompressed (24) or compressed (20) size in its central record. The directory stays
    // readable, so opening still succeeds and only reading the entry fails.
    Bytes storedFlipped = intact;
    storedFlipped[entryDataOffset(intact, "stored.txt") + 3] ^= 0x20;
    Bytes deflatedFlipped = intact;
    deflatedFlipped[entryDataOffset(intact, "deflated.txt") + 5] ^= 0x5A;
    Bytes longerThanItsData = intact;
    patchCentralRecord(longerThanItsData, "deflated.txt", 24, static_cast<uint32_t>(deflated.size() + 10));
    Bytes storedSizeMismatch = intact;
    // The stored entry's uncompressed size becomes 1000 while its compressed size keeps the true
    // length.
    patchCentralRecord(storedSizeMismatch, "stored.txt", 24, 1000);
    Bytes compressedBeyondArchive = intact;
    patchCentralRecord(compressedBeyondArchive, "deflated.txt", 20, 0x7FFFFFFF);
    Bytes impossibleRatio = intact;
    patchCentralRecord(impossibleRatio, "deflated.txt", 24, 0xFFFFFFF0);
    const Case cases[] = {
        {"name not in the archive", "other.txt", intact},
        {"empty name", "", intact},
        {"stored bytes changed (CRC)", "stored.txt", storedFlipped},
        {"deflated bytes changed", "deflated.txt", deflatedFlipped},
        {"size larger than the data gives", "deflated.txt", longerThanItsData},
        {"stored sizes that differ", "stored.txt", storedSizeMismatch},
        {"compressed size beyond the archive", "deflated.txt", compressedBeyondArchive},
        {"size no deflate stream of that length can give", "deflated.txt", impossibleRatio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto zip = openBuffer(c.archive);
        ASSERT_NE(zip, nullptr);
        // size starts at 77 so the test can see that a failed read writes 0 back.
        int64_t size = 77;
        Block block(zip->getFileData(c.entry, &size));
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(size, 0);
        std::string text;
        engine::ResizableBufferAdapter<std::string> buffer(&text);
        EXPECT_FALSE(zip->getFileData(c.entry, &buffer));
    }
}

TEST_F(ZipFileTest, OpensOnlyWhatTheUnzipLayerAccepts)
{
    const Bytes archive = zipBytes(treeEntries);
    const Bytes garbage(200, 0x42);
    // A null base, a zero size, bytes without a ZIP structure, and an archive cut by the 22-byte
    // end-of-central-directory record are all refused.
    EXPECT_EQ(ZipFile::createWithBuffer(nullptr, 100), nullptr);
    EXPECT_EQ(ZipFile::createWithBuffer(archive.data(), 0), nullptr);
    EXPECT_EQ(ZipFile::createWithBuffer(garbage.data(), garbage.size()), nullptr);
    EXPECT_EQ(ZipFile::createWithBuffer(archive.data(), archive.size() - 22), nullptr);

    // A view without an archive answers every query with its failure value.
    ZipFile missing(home().file("missing.zip"));
    // "missing" names a file never written and "empty" is default-constructed, so neither has an
    // archive open.
    ZipFile empty;
    for (ZipFile* zip : {&missing, &empty}) {
        EXPECT_FALSE(zip->setFilter(""));
        EXPECT_FALSE(zip->fileExists("a.txt"));
        EXPECT_EQ(zip->listFiles("dir"), Strings{});
        int64_t size = 5;
        EXPECT_EQ(zip->getFileData("a.txt", &size), nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(zip->getFirstFilename(), "");
        EXPECT_EQ(zip->getNextFilename(), "");
        // getCurrentFileInfo reports UNZ_PARAMERROR when no archive is open, even with null
        // outputs.
        EXPECT_EQ(zip->getCurrentFileInfo(nullptr, nullptr), UNZ_PARAMERROR);
    }
    // initWithBuffer makes a default-constructed view usable afterwards.
    EXPECT_TRUE(empty.initWithBuffer(archive.data(), archive.size()));
    EXPECT_TRUE(empty.fileExists("dir/sub/c.png"));
}

TEST_F(ZipFileTest, WalksTheEntriesInArchiveOrder)
{
    const Bytes archive = zipBytes(treeEntries);
    const auto zip = openBuffer(archive);
    ASSERT_NE(zip, nullptr);
    // getFirstFilename starts the walk; getNextFilename returns an empty string at the end and
    // keeps doing so.
    Strings names = {zip->getFirstFilename()};
    for (std::string name = zip->getNextFilename(); !name.empty(); name = zip->getNextFilename()) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (Strings{"a.txt", "dir/", "dir/b.png", "dir/sub/c.png"}));
    EXPECT_EQ(zip->getNextFilename(), "");

    // Calling getFirstFilename again rewinds to the first entry, and getCurrentFileInfo then
    // describes that entry: "alpha" is 5 bytes.
    EXPECT_EQ(zip->getFirstFilename(), "a.txt");
    std::string name;
    unz_file_info info;
    ASSERT_EQ(zip->getCurrentFileInfo(&name, &info), UNZ_OK);
    EXPECT_EQ(name, "a.txt");
    EXPECT_EQ(info.uncompressed_size, 5u);
}

TEST_F(ZipFileTest, LongNamesAreCutToTheirBuffers)
{
    const std::string name300(300, 'n');
    const std::string name1100(1100, 'm');
    const Bytes archive = zipBytes({{name300, "three hundred"}, {name1100, "eleven hundred"}});
    const auto zip = openBuffer(archive);
    ASSERT_NE(zip, nullptr);
    // The entry map keeps 255 characters of a name, the name queries 1024.
    EXPECT_TRUE(zip->fileExists(name300.substr(0, 255)));
    // The full 300-character name does not match because the stored key was cut at 255.
    EXPECT_FALSE(zip->fileExists(name300));
    int64_t size = 0;
    Block block(zip->getFileData(name300.substr(0, 255), &size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.get()), size), "three hundred");
    // The walk returns up to 1024 characters, so the 300-character name comes back whole and the
    // 1100-character one is cut.
    EXPECT_EQ(zip->getFirstFilename(), name300);
    EXPECT_EQ(zip->getNextFilename(), name1100.substr(0, 1024));
}

// Opens the memory stream of a block through the 64-bit table.
voidpf openStream(zlib_filefunc64_32_def& table, const void* block, unsigned long size, int mode)
{
    // The stream name is the block address and size in hex, separated by a space, the form the
    // memory layer's open callback reads its block from.
    char name[64];
    std::snprintf(name, sizeof(name), "%llx %lx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)),
                  size);
    return call_zopen64(&table, name, mode);
}

TEST(UnzipMemory, OpenReadsBaseAndSizeFromTheName)
{
    zlib_filefunc64_32_def table;
    engine::fill_memory_filefunc(&table);
    const char block[8] = {};
    char name[64];
    std::snprintf(name, sizeof(name), "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
    struct Case
    {
        const char* name;
        std::string streamName;
        bool opens;
    };
    // The rows show a name opening when base and size are both present and non-zero, and failing
    // when either is zero or the size is absent; unzOpenBuffer likewise refuses a zero size.
    const Case cases[] = {
        {"base and size", std::string(name) + " 8", true},
        {"size 0", std::string(name) + " 0", false},
        {"base 0", "0 8", false},
        {"no size", name, false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        voidpf stream = call_zopen64(&table, c.streamName.c_str(), ZLIB_FILEFUNC_MODE_READ);
        EXPECT_EQ(stream != nullptr, c.opens);
        if (stream != nullptr) {
            // ZCLOSE64 returns 0 when the stream closes.
            EXPECT_EQ(ZCLOSE64(table, stream), 0);
        }
    }
    EXPECT_EQ(engine::unzOpenBuffer(block, 0), nullptr);
}

TEST(UnzipMemory, SeekStaysWithinTheBlock)
{
    zlib_filefunc64_32_def table;
    engine::fill_memory_filefunc(&table);
    char block[16] = {};
    struct Case
    {
        const char* name;
        uint64_t from;
        uint64_t offset;
        int origin;
        long result;
        uint64_t position;
    };
    // Seeks are checked against the 16-byte block: a target beyond 16 or before 0 returns 1 and
    // keeps the position, and an unknown origin returns -1. Backward steps are passed as wrapped
    // unsigned values, so uint64_t(-4) from 10 lands on 6.
    const Case cases[] = {
        {"to the size exactly", 3, 16, ZLIB_FILEFUNC_SEEK_SET, 0, 16},
        {"one byte beyond the size", 3, 17, ZLIB_FILEFUNC_SEEK_SET, 1, 3},
        {"forward from the position", 10, 6, ZLIB_FILEFUNC_SEEK_CUR, 0, 16},
        {"past the size from the position", 10, 7, ZLIB_FILEFUNC_SEEK_CUR, 1, 10},
        {"back from the position", 10, uint64_t(-4), ZLIB_FILEFUNC_SEEK_CUR, 0, 6},
        {"before the start", 2, uint64_t(-4), ZLIB_FILEFUNC_SEEK_CUR, 1, 2},
        {"the limit", 0, 0, ZLIB_FILEFUNC_SEEK_END, 0, 16},
        {"past the limit", 0, 1, ZLIB_FILEFUNC_SEEK_END, 1, 0},
        {"unknown origin", 5, 0, 3, -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        voidpf stream = openStream(table, block, sizeof(block), ZLIB_FILEFUNC_MODE_READ);
        ASSERT_NE(stream, nullptr);
        // Each row opens a fresh stream and first moves to its starting position, so no state
        // carries between rows.
        ASSERT_EQ(ZSEEK64(table, stream, c.from, ZLIB_FILEFUNC_SEEK_SET), 0);
        EXPECT_EQ(ZSEEK64(table, stream, c.offset, c.origin), c.result);
        EXPECT_EQ(ZTELL64(table, stream), c.position);
        ZCLOSE64(table, stream);
    }
}

TEST(UnzipMemory, ReadsAndWritesStopAtTheEndAndANewStreamGrowsItsLimit)
{
    zlib_filefunc64_32_def table;
    engine::fill_memory_filefunc(&table);
    unsigned char block[16];
    for (int i = 0; i < 16; ++i) {
        block[i] = static_cast<unsigned char>(0xA0 + i);
    }
    unsigned char out[16] = {};

    voidpf reading = openStream(table, block, sizeof(block), ZLIB_FILEFUNC_MODE_READ);
    ASSERT_EQ(ZSEEK64(table, reading, 10, ZLIB_FILEFUNC_SEEK_SET), 0);
    // A read at 10 asking for 10 bytes gets only the 6 left, block[10] to block[15]; the next read
    // returns 0 without setting an error.
    EXPECT_EQ(ZREAD64(table, reading, out, 10), 6u);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[5], 0xAF);
    EXPECT_EQ(ZREAD64(table, reading, out, 10), 0u);
    EXPECT_EQ(ZERROR64(table, reading), 0);
    ZCLOSE64(table, reading);

    // A stream opened for creating starts with nothing valid: seeking past the limit zeroes the gap.
    voidpf creating = openStream(table, block, sizeof(block), ZLIB_FILEFUNC_MODE_CREATE | ZLIB_FILEFUNC_MODE_WRITE);
    // A create stream's limit starts at 0, so seeking to its end reports position 0.
    EXPECT_EQ(ZSEEK64(table, creating, 0, ZLIB_FILEFUNC_SEEK_END), 0);
    EXPECT_EQ(ZTELL64(table, creating), 0u);
    // Seeking to 4 zeroes block[0] to block[3] but leaves block[4] as it was.
    EXPECT_EQ(ZSEEK64(table, creating, 4, ZLIB_FILEFUNC_SEEK_SET), 0);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[3], 0);
    EXPECT_EQ(block[4], 0xA4);
    // Writing four bytes at 4 raises the limit to 8.
    EXPECT_EQ(ZWRITE64(table, creating, "wxyz", 4), 4u);
    EXPECT_EQ(ZSEEK64(table, creating, 0, ZLIB_FILEFUNC_SEEK_END), 0);
    EXPECT_EQ(ZTELL64(table, creating), 8u);
    EXPECT_EQ(std::memcmp(block + 4, "wxyz", 4), 0);
    // The seek to 14 zeroes bytes 8 to 13; the write there stops at the 16-byte block, so only 2
    // of the 4 bytes are written.
    EXPECT_EQ(ZSEEK64(table, creating, 14, ZLIB_FILEFUNC_SEEK_SET), 0);
    EXPECT_EQ(block[13], 0);
    EXPECT_EQ(ZWRITE64(table, creating, "pqrs", 4), 2u);
    EXPECT_EQ(std::memcmp(block + 14, "pq", 2), 0);
    ZCLOSE64(table, creating);
}

TEST_F(ZipFileTest, DirectoryStepsReadEachEntryAndEndTheList)
{
    // Both helpers reject a null file with UNZ_PARAMERROR.
    EXPECT_EQ(engine::unzGoToFirstFile2(nullptr, nullptr, nullptr, 0), UNZ_PARAMERROR);
    EXPECT_EQ(engine::unzGoToNextFile2(nullptr, nullptr, nullptr, 0), UNZ_PARAMERROR);

    const Bytes archive = zipBytes(treeEntries);
    // The raw unzFile from unzOpenBuffer belongs to the test and is closed with unzClose at the
    // end.
    unzFile file = engine::unzOpenBuffer(archive.data(), archive.size());
    ASSERT_NE(file, nullptr);
    Strings names;
    std::vector<uint64_t> sizes;
    char name[256];
    unz_file_info64 info;
    // Each step moves to an entry and fills its info and name in one call; the loop stops at the
    // first result other than UNZ_OK.
    for (int err = engine::unzGoToFirstFile2(file, &info, name, sizeof(name)); err == UNZ_OK;
         err = engine::unzGoToNextFile2(file, &info, name, sizeof(name))) {
        names.push_back(name);
        sizes.push_back(info.uncompressed_size);
    }
    EXPECT_EQ(names, (Strings{"a.txt", "dir/", "dir/b.png", "dir/sub/c.png"}));
    // Uncompressed sizes: "alpha" is 5, the directory 0, four "bravo" with three spaces 23, and
    // 5000.
    EXPECT_EQ(sizes, (std::vector<uint64_t>{5, 0, 23, 5000}));
    // Stepping past the last entry gives UNZ_END_OF_LIST_OF_FILE, and a null info pointer is
    // accepted.
    EXPECT_EQ(engine::unzGoToNextFile2(file, nullptr, name, sizeof(name)), UNZ_END_OF_LIST_OF_FILE);

    // A small buffer gets the start of the name, terminated.
    char small[4];
    ASSERT_EQ(engine::unzGoToFirstFile2(file, nullptr, small, sizeof(small)), UNZ_OK);
    EXPECT_STREQ(small, "a.t");
    unzClose(file);
}

} // namespace
