/*
 * Tests the synchronous FileUtils reads and writes inside a sandboxed file tree. It covers
 * getContents statuses, reads into buffers that cannot grow, whole-file writes, single zip
 * entries, directory trees, renames, sizes and listings. Helpers build the inputs: CappedBuffer
 * imitates a buffer whose growth is refused, PlainFileUtils runs the base-class bodies, and crc32,
 * put16, put32 and makeZip assemble a minimal stored zip archive in memory. Most tests are tables
 * of cases run under SCOPED_TRACE, so a failure names its case.
 */
#include "engine/platform/FileUtils.h"

#include "support/FileUtilsSandbox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using engine::Data;
using engine::FileUtils;
using Status = engine::FileUtils::Status;
using Strings = std::vector<std::string>;

namespace {

// Adds nothing to the sandbox; it only names the suite.
class FileUtilsReadWrite : public qelt::test::FileUtilsSandbox
{
};

std::string slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    struct stat info;
    // stat succeeds for any kind of entry, so this is true for folders as well as files.
    return ::stat(path.c_str(), &info) == 0;
}

// A buffer that grows only up to a fixed capacity, keeping its old block when asked for more, as the Data adapter
// does when the allocator refuses; dropping to 0 frees the block.
class CappedBuffer : public engine::ResizableBuffer
{
public:
    explicit CappedBuffer(size_t capacity) : _capacity(capacity) {}
    ~CappedBuffer() override { std::free(_block); }

    // Size 0 frees the block; a size above the capacity leaves both block and size as they were.
    // Example: with capacity 16, resize(8) then resize(4096) keeps the 8-byte block and size 8, so
    // a caller must check size() to notice the refusal.
    void resize(uint64_t size) override
    {
        if (size == 0) {
            std::free(_block);
            _block = nullptr;
            _size = 0;
        } else if (size <= _capacity) {
            // realloc of a null block allocates a new one, so the first growth needs no special
            // case.
            _block = std::realloc(_block, size);
            _size = size;
        }
    }
    void* buffer() const override { return _block; }
    // Not part of the base interface; the tests read it to see what size the buffer ended with.
    uint64_t size() const { return _size; }

private:
    size_t _capacity;
    void* _block = nullptr;
    uint64_t _size = 0;
};

// The class's own bodies, without the platform's replacements.
class PlainFileUtils : public FileUtils
{
public:
    // Only these two members are supplied; every other call runs the FileUtils bodies, which the
    // tree tests compare with the platform's.
    PlainFileUtils() { init(); }
    std::string getWritablePath() const override { return "/tmp/"; }
    bool isFileExistInternal(const std::string& path) const override { return exists(path); }
};

uint32_t crc32(const std::string& bytes)
{
    // Bitwise CRC-32 with the reflected polynomial zip uses. 0u - (crc & 1u) is all ones when the
    // low bit is set and zero otherwise, so the polynomial is XORed in only then. The value starts
    // at all ones and is inverted at the end.
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void put16(std::string& out, uint32_t value)
{
    // Little-endian, as zip fields are: put16(out, 0x1234) appends 0x34 then 0x12.
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t value)
{
    // Low half first, keeping the whole value little-endian.
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A zip archive of stored (uncompressed) entries; a corrupt entry carries a wrong checksum.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries, bool corrupt = false)
{
    // archive collects the local headers with their data; directory collects the central records,
    // appended only after all entries so every offset is known.
    std::string archive;
    std::string directory;
    for (const auto& [name, contents] : entries) {
        // The offset where this entry's local header begins, which its central record must point
        // to.
        const uint32_t offset = static_cast<uint32_t>(archive.size());
        // corrupt flips the lowest bit of the checksum, so the stored data no longer matches it.
        const uint32_t crc = crc32(contents) ^ (corrupt ? 1u : 0u);
        // Fields shared by the local header and the central record are built once and spliced into
        // both; the two sizes are equal because entries are stored uncompressed.
        std::string common;
        put16(common, 20);   // version needed
        put16(common, 0);    // flags
        put16(common, 0);    // stored
        put16(common, 0);    // time
        put16(common, 0x21); // date
        put32(common, crc);
        put32(common, static_cast<uint32_t>(contents.size()));
        put32(common, static_cast<uint32_t>(contents.size()));
        put16(common, static_cast<uint32_t>(name.size()));
        put16(common, 0); // extra length
        // Local file header signature, followed by the shared fields, the name and the raw
        // contents.
        put32(archive, 0x04034b50);
        archive += common + name + contents;

        // Central directory record signature; its entries repeat the shared fields and add the
        // local header's offset.
        put32(directory, 0x02014b50);
        put16(directory, 20); // made by
        directory += common;
        put16(directory, 0); // comment length
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += name;
    }
    // Where the central directory starts, which the end record must give.
    const uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
    archive += directory;
    // End-of-central-directory record: disk numbers 0, the entry count twice, the directory's size
    // and offset, and an empty comment.
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, static_cast<uint32_t>(entries.size()));
    put16(archive, static_cast<uint32_t>(entries.size()));
    put32(archive, static_cast<uint32_t>(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

} // namespace

TEST_F(FileUtilsReadWrite, GetContentsReportsWhyAReadFailed)
{
    resource("text.txt", "hello");
    resource("empty.txt", "");
    home().makeDirectory("bundle/resources/folder");
    const std::string locked = resource("locked.txt", "secret");
    ::chmod(locked.c_str(), 0);
    // Processes that may read anything (root in CI) can still open the locked file.
    const int probe = ::open(locked.c_str(), O_RDONLY);
    // The expected result for the unreadable case depends on this probe: a process that can open
    // the file gets Success and the contents instead of OpenFailed.
    const bool lockedOpens = probe >= 0;
    if (probe >= 0) {
        ::close(probe);
    }
    struct Case
    {
        const char* name;
        std::string file;
        Status status;
        std::string contents;
    };
    // A bare name that does not resolve gives NotFound, while an absolute path to nothing gives
    // ReadFailed; in every failure the text stays "untouched".
    const Case cases[] = {
        {"regular file", "text.txt", Status::Success, "hello"},
        {"empty file", "empty.txt", Status::Success, ""},
        {"empty name", "", Status::NotFound, "untouched"},
        {"name that does not resolve", "none.txt", Status::NotFound, "untouched"},
        {"absolute path to nothing", home().file("none.txt"), Status::ReadFailed, "untouched"},
        {"directory", "folder", Status::NotRegularFile, "untouched"},
        {"device", "/dev/null", Status::NotRegularFile, "untouched"},
        {"unreadable file", "locked.txt", lockedOpens ? Status::Success : Status::OpenFailed,
         lockedOpens ? "secret" : "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text starts as "untouched", so a failure that writes nothing is told apart from a
        // success on an empty file.
        std::string text = "untouched";
        // The adapter lets getContents resize and fill the string in place.
        engine::ResizableBufferAdapter<std::string> buffer(&text);
        EXPECT_EQ(utils().getContents(c.file, &buffer), c.status);
        EXPECT_EQ(text, c.contents);
    }
}

TEST_F(FileUtilsReadWrite, GetContentsNeverReadsPastTheBuffer)
{
    resource("big.bin", std::string(4096, 'b'));
    resource("small.bin", "abc");
    struct Case
    {
        const char* name;
        size_t capacity;
        Status status;
        uint64_t size;
    };
    const Case cases[] = {
        {"buffer cannot grow", 16, Status::ReadFailed, 0},
        {"buffer large enough", 8192, Status::Success, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CappedBuffer buffer(c.capacity);
        // Starting at 8 bytes means a refused growth leaves a non-null old block behind; the case
        // expects ReadFailed and a size of 0 rather than 4096 bytes written into 8.
        buffer.resize(8); // an older, smaller block must not be taken for a grown one
        EXPECT_EQ(utils().getContents("big.bin", &buffer), c.status);
        EXPECT_EQ(buffer.size(), c.size);
    }

    // A file that yields fewer bytes than its size says (kernel attribute files report a whole page).
    const std::string attribute = "/sys/devices/system/cpu/online";
    struct stat info;
    // This runs only where the attribute file exists and reports more than 64 bytes; elsewhere it
    // is skipped.
    if (::stat(attribute.c_str(), &info) == 0 && info.st_size > 64) {
        std::string text;
        engine::ResizableBufferAdapter<std::string> buffer(&text);
        // The bytes that were read are kept, but the short read still yields ReadFailed.
        EXPECT_EQ(utils().getContents(attribute, &buffer), Status::ReadFailed);
        EXPECT_FALSE(text.empty());
        EXPECT_LT(text.size(), static_cast<size_t>(info.st_size));
    }
}

TEST_F(FileUtilsReadWrite, WholeFileReadsIgnoreTheStatus)
{
    resource("zeros.bin", std::string("a\0b\0", 4));
    // Zero bytes survive in both forms; a missing file gives an empty string or a null Data, with
    // no status to inspect.
    EXPECT_EQ(utils().getStringFromFile("zeros.bin"), std::string("a\0b\0", 4));
    const Data data = utils().getDataFromFile("zeros.bin");
    ASSERT_EQ(data.getSize(), 4);
    EXPECT_EQ(std::memcmp(data.getBytes(), "a\0b\0", 4), 0);
    EXPECT_EQ(utils().getStringFromFile("missing.bin"), "");
    EXPECT_TRUE(utils().getDataFromFile("missing.bin").isNull());
}

TEST_F(FileUtilsReadWrite, WritesSucceedOnlyWhenEveryByteReachedTheFile)
{
    struct Case
    {
        const char* name;
        std::string path;
        std::string contents;
        bool ok;
    };
    // /dev/full refuses every write for lack of space, so both the 100000-byte write and the
    // one-byte write must report false.
    const Case cases[] = {
        {"text", home().file("a.txt"), "some text", true},
        {"empty text", home().file("empty.txt"), "", true},
        {"zero bytes inside", home().file("zeros.bin"), std::string("\0\1\0", 3), true},
        {"missing folder", home().file("missing/a.txt"), "x", false},
        {"full disk", "/dev/full", std::string(100000, 'x'), false},
        {"full disk, small write", "/dev/full", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The string form and the Data form are held to the same expectation on the same path.
        EXPECT_EQ(utils().writeStringToFile(c.contents, c.path), c.ok);
        Data data;
        data.copy(reinterpret_cast<const unsigned char*>(c.contents.data()), static_cast<int64_t>(c.contents.size()));
        EXPECT_EQ(utils().writeDataToFile(data, c.path), c.ok);
        if (c.ok) {
            // Only successful writes are read back, and the whole contents must match, zero bytes
            // included.
            EXPECT_EQ(slurp(c.path), c.contents);
        }
    }
}

TEST_F(FileUtilsReadWrite, ReadsOneZipEntryWhole)
{
    const std::string archive =
        home().writeFile("a.zip", makeZip({{"dir/Entry.txt", "entry contents"}, {"empty", ""}}));
    const std::string corrupt = home().writeFile("corrupt.zip", makeZip({{"e.txt", "contents"}}, true));
    home().writeFile("not.zip", "this is not an archive");
    struct Case
    {
        const char* name;
        std::string archive;
        std::string entry;
        bool found;
        std::string contents;
    };
    // Entry names match case-sensitively, and a wrong checksum makes the read fail like a missing
    // entry.
    const Case cases[] = {
        {"entry", archive, "dir/Entry.txt", true, "entry contents"},
        {"empty entry", archive, "empty", true, ""},
        {"case differs", archive, "dir/entry.txt", false, ""},
        {"missing entry", archive, "none", false, ""},
        {"checksum wrong", corrupt, "e.txt", false, ""},
        {"not an archive", home().file("not.zip"), "e.txt", false, ""},
        {"missing archive", home().file("none.zip"), "e.txt", false, ""},
        {"empty archive path", "", "e.txt", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // size starts at -5, so the check below shows it is set on every case, to 0 on failure.
        int64_t size = -5;
        unsigned char* block = utils().getFileDataFromZip(c.archive, c.entry, &size);
        EXPECT_EQ(block != nullptr, c.found);
        EXPECT_EQ(size, static_cast<int64_t>(c.contents.size()));
        if (block != nullptr) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(block), static_cast<size_t>(size)), c.contents);
        }
        // The block belongs to the caller and is released with free; free(nullptr) does nothing,
        // so failures need no branch.
        std::free(block);
    }
}

TEST_F(FileUtilsReadWrite, CreatesAndRemovesDirectoryTrees)
{
    PlainFileUtils plain;
    struct Case
    {
        const char* name;
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {"every level new", "a/b/c", true},
        {"already there", "a/b", true},
        {"trailing slash", "d/e/", true},
        {"a file in the way", "blocker/sub", false},
    };
    // Each case runs against both the platform's forms and the base bodies, in separate folders so
    // they do not meet.
    for (FileUtils* files : {&utils(), static_cast<FileUtils*>(&plain)}) {
        SCOPED_TRACE(files == &plain ? "own forms" : "platform forms");
        const std::string base = home().makeDirectory(files == &plain ? "plain" : "platform");
        // blocker is a plain file, so creating blocker/sub below it must fail.
        home().writeFile((files == &plain ? "plain" : "platform") + std::string("/blocker"), "x");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(files->createDirectory(base + "/" + c.path), c.ok);
            EXPECT_EQ(files->isDirectoryExist(base + "/" + c.path), c.ok);
        }

        // writeFile takes a path relative to home, so home's path and the following slash are cut
        // off base.
        home().writeFile(base.substr(home().path().size() + 1) + "/a/b/c/file.txt", "x");
        const std::string outside = home().writeFile("outside/keep.txt", "x");
        // A link inside the tree points outside it; removing the tree must delete the link but
        // leave outside/keep.txt.
        ASSERT_EQ(::symlink(home().file("outside").c_str(), (base + "/a/b/link").c_str()), 0);
        EXPECT_TRUE(files->removeDirectory(base + "/a"));
        EXPECT_FALSE(exists(base + "/a"));
        EXPECT_TRUE(exists(outside)); // links are removed, never followed
        // The tree is already gone, so a second removal reports false.
        EXPECT_FALSE(files->removeDirectory(base + "/a"));
    }
    // An empty path is refused.
    EXPECT_FALSE(utils().removeDirectory(""));
}

TEST_F(FileUtilsReadWrite, RemovesAndRenamesFilesAsGiven)
{
    const std::string folder = home().makeDirectory("files");
    home().writeFile("files/a", "A");
    home().writeFile("filesb", "B");
    // The folder and name are joined as written: folder + "/" and "a" give files/a.
    EXPECT_TRUE(utils().renameFile(folder + "/", "a", "c"));
    EXPECT_EQ(slurp(folder + "/c"), "A");
    // The folder and the names are joined as they are.
    EXPECT_TRUE(utils().renameFile(folder, "b", "d"));
    EXPECT_EQ(slurp(folder + "d"), "B");
    EXPECT_TRUE(utils().renameFile(folder + "/c", folder + "/e"));
    // c was already renamed to e, so renaming it again fails.
    EXPECT_FALSE(utils().renameFile(folder + "/c", folder + "/f"));

    resource("res.txt");
    EXPECT_FALSE(utils().removeFile("res.txt")); // not looked up: relative to the working folder
    EXPECT_TRUE(utils().removeFile(folder + "/e"));
    EXPECT_FALSE(exists(folder + "/e"));
    EXPECT_FALSE(utils().removeFile(folder + "/e"));
}

TEST_F(FileUtilsReadWrite, FileSizesOfNamesAndPaths)
{
    const std::string absolute = resource("sized.bin", "12345");
    struct Case
    {
        const char* name;
        std::string path;
        int64_t size;
    };
    // A name that does not resolve gives 0, but an absolute path to nothing gives -1.
    const Case cases[] = {
        {"resolved name", "sized.bin", 5},
        {"absolute path", absolute, 5},
        {"name that does not resolve", "none.bin", 0},
        {"absolute path to nothing", home().file("none.bin"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utils().getFileSize(c.path), c.size);
    }
}

TEST_F(FileUtilsReadWrite, ListsEntriesWithFullPaths)
{
    const std::string root = home().makeDirectory("tree");
    home().writeFile("tree/one.txt", "1");
    home().writeFile("tree/two.txt", "2");
    home().writeFile("tree/d/f.txt", "f");
    home().writeFile("tree/d/e/g.txt", "g");

    Strings flat = utils().listFiles(root);
    std::sort(flat.begin(), flat.end());
    // Entries carry the full path, and folders, "." and ".." included, end in a slash.
    EXPECT_EQ(flat, (Strings{root + "/../", root + "/./", root + "/d/", root + "/one.txt", root + "/two.txt"}));
    // Extra trailing slashes still yield the same five entries.
    EXPECT_EQ(utils().listFiles(root + "///").size(), 5u);
    EXPECT_TRUE(utils().listFiles(home().file("none")).empty());
    EXPECT_TRUE(utils().listFiles("").empty());

    // deep starts with "kept", so the recursive form appends: "kept" plus one.txt, two.txt, d/,
    // d/f.txt, d/e/ and d/e/g.txt makes 7.
    Strings deep{"kept"};
    utils().listFilesRecursively(root, &deep);
    ASSERT_EQ(deep.size(), 7u);
    EXPECT_EQ(deep.front(), "kept");
    // at gives the index of a path, or deep.size(), which is 7, when it is missing, so the checks
    // against 7 assert presence.
    const auto at = [&](const std::string& path) { return std::find(deep.begin(), deep.end(), path) - deep.begin(); };
    // Each folder comes just before what it holds; "." and ".." never appear.
    EXPECT_LT(at(root + "/d/"), at(root + "/d/f.txt"));
    EXPECT_LT(at(root + "/d/"), at(root + "/d/e/"));
    // e/ holds only g.txt, so g.txt must come right after it.
    EXPECT_EQ(at(root + "/d/e/") + 1, at(root + "/d/e/g.txt"));
    EXPECT_LT(at(root + "/one.txt"), 7);
    EXPECT_LT(at(root + "/two.txt"), 7);
}
