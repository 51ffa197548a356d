/*
 * Checks the reading of smaps text into MemoryMapping records and the rule for which mappings may
 * be released. It then checks a live release against two mappings of one file, reading each one's
 * figures back with ownMappingAt. A last test runs a start-heap probe as a child process and
 * checks its report.
 */
#include "compat/foundation/ProcessMemory.h"

#include "support/OwnMemoryMappings.h"
#include "support/SourceTree.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace cf = compat::foundation;

using qelt::test::ownMappingAt;

TEST(ProcessMemory, ReadsTheMappingsOfAnSmapsText)
{
    // A path keeps everything after the inode, spaces and "(deleted)" included. Lines that are not
    // headers, or whose address range fails to parse, are skipped, which leaves three mappings.
    const std::string smaps = "55de043e9000-55de0660d000 rw-p 00000000 00:00 0                          [heap]\n"
                              "Size:              34960 kB\n"
                              "Rss:               31784 kB\n"
                              "Anonymous:         31784 kB\n"
                              "AnonHugePages:      2048 kB\n"
                              "VmFlags: rd wr mr mw me ac sd\n"
                              "7fc7a5c00000-7fc7ac37c000 r-xp 00000000 fe:00 332525  /usr/lib/lib LLVM.so (deleted)\n"
                              "Rss:               49348 kB\n"
                              "Anonymous:             0 kB\n"
                              "7fc7981c5000-7fc7987f9000 rw-p 00000000 00:00 0 \n"
                              "Rss:                  8 kB\n"
                              "not a mapping line\n"
                              "7fc7-zz r--p 00000000 00:00 0\n";
    const std::vector<cf::MemoryMapping> mappings = cf::parseMemoryMappings(smaps);
    ASSERT_EQ(mappings.size(), 3u);
    EXPECT_EQ(mappings[0].start, 0x55de043e9000u);
    EXPECT_EQ(mappings[0].end, 0x55de0660d000u);
    EXPECT_EQ(mappings[0].path, "[heap]");
    // Sizes are given in kB, so 31784 kB becomes 32546816 bytes.
    EXPECT_EQ(mappings[0].residentBytes, 31784u * 1024);
    EXPECT_EQ(mappings[0].anonymousBytes, 31784u * 1024); // not AnonHugePages
    EXPECT_EQ(mappings[1].permissions, "r-xp");
    EXPECT_EQ(mappings[1].path, "/usr/lib/lib LLVM.so (deleted)");
    EXPECT_EQ(mappings[1].residentBytes, 49348u * 1024);
    EXPECT_EQ(mappings[1].anonymousBytes, 0u);
    EXPECT_EQ(mappings[2].path, "");
    EXPECT_EQ(mappings[2].residentBytes, 8u * 1024);
}

TEST(ProcessMemory, ReleasesOnlyUnwrittenPrivateFileMappings)
{
    struct Case
    {
        const char* name;
        const char* permissions;
        const char* path;
        size_t anonymousBytes;
        bool releasable;
    };
    // Releasable only if private, not writable, backed by a real file path and without anonymous
    // bytes, since anonymous bytes are written pages that exist only in memory.
    const Case cases[] = {
        {"library code", "r-xp", "/usr/lib/libLLVM.so", 0, true},
        {"read-only data", "r--p", "/usr/lib/libc.so.6", 0, true},
        {"relocated read-only data", "r--p", "/usr/lib/libLLVM.so", 4096, false},
        {"writable data", "rw-p", "/usr/lib/libc.so.6", 0, false},
        {"shared file", "r--s", "/tmp/cache/index", 0, false},
        {"heap", "rw-p", "[heap]", 0, false},
        {"vdso", "r-xp", "[vdso]", 0, false},
        {"anonymous", "r--p", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cf::MemoryMapping mapping;
        mapping.permissions = c.permissions;
        mapping.path = c.path;
        mapping.residentBytes = 8192;
        mapping.anonymousBytes = c.anonymousBytes;
        EXPECT_EQ(cf::isReleasableFileMapping(mapping), c.releasable);
    }
}

TEST(ProcessMemory, ReleasedPagesReadBackAndWrittenCopiesStay)
{
    qelt::test::TempHome home;
    const long page = ::sysconf(_SC_PAGESIZE);
    // Four pages, each byte set from its index, so pages read back from the file can be compared
    // byte for byte.
    const size_t length = static_cast<size_t>(page) * 4;
    std::string content(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        content[i] = static_cast<char>(i * 7 + 3);
    }
    const std::string path = home.writeFile("mapped.bin", content);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // One mapping only read, one written privately and then made read-only: its written bytes exist nowhere else.
    auto* unwritten = static_cast<char*>(::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0));
    auto* written = static_cast<char*>(::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    ::close(fd);
    ASSERT_NE(unwritten, MAP_FAILED);
    ASSERT_NE(written, MAP_FAILED);
    // Writing the second page gives only that page a private anonymous copy.
    std::memset(written + page, 'w', static_cast<size_t>(page));
    // Once it is read-only, permissions no longer tell the two mappings apart; only the anonymous
    // bytes do.
    ASSERT_EQ(::mprotect(written, length, PROT_READ), 0);
    ASSERT_EQ(std::memcmp(unwritten, content.data(), length), 0);
    // Reading everything first makes each page resident, so a later drop to zero shows the release
    // took effect.
    ASSERT_EQ(ownMappingAt(unwritten).residentBytes, length);

    const cf::MemoryRelease released = cf::releaseStartupMemory();

    EXPECT_GE(released.fileBytes, length);
    EXPECT_GE(released.mappingsReleased, 1u);
    // The unwritten mapping holds no resident pages yet reads the same bytes, faulted back in from
    // the file.
    EXPECT_EQ(ownMappingAt(unwritten).residentBytes, 0u);
    EXPECT_EQ(std::memcmp(unwritten, content.data(), length), 0);
    // Exactly the one written page stays anonymous, holding its 'w' bytes from first to last, with
    // file contents on either side.
    EXPECT_EQ(ownMappingAt(written).anonymousBytes, static_cast<size_t>(page));
    EXPECT_EQ(std::memcmp(written, content.data(), static_cast<size_t>(page)), 0);
    EXPECT_EQ(written[page], 'w');
    EXPECT_EQ(written[2 * page - 1], 'w');
    EXPECT_EQ(std::memcmp(written + 2 * page, content.data() + 2 * page, length - 2 * static_cast<size_t>(page)), 0);
    ::munmap(unwritten, length);
    ::munmap(written, length);

    const cf::ResidentMemory memory = cf::residentMemory();
    EXPECT_GT(memory.residentBytes, 0u);
    EXPECT_GT(memory.anonymousBytes, 0u);
    EXPECT_LE(memory.anonymousBytes, memory.residentBytes);
}

TEST(ProcessMemory, TheStartHeapTakesLargeBlocksInPagesAdvisedLargeAndGivesTheUnusedRestBack)
{
    // A fresh process readies its heap as qelt's main does and reports, one "name=value" line each.
    FILE* probe = ::popen(("'" + qelt::test::buildPath(QELT_START_HEAP_PROBE) + "'").c_str(), "r");
    // popen runs the quoted path through the shell, so a build path containing spaces stays one
    // word.
    ASSERT_NE(probe, nullptr);
    std::map<std::string, std::string> report;
    char line[256];
    while (std::fgets(line, sizeof line, probe) != nullptr) {
        // strcspn cuts the line at its newline; lines without '=' are ignored, and a repeated name
        // keeps its last value.
        const std::string text(line, std::strcspn(line, "\n"));
        const size_t equals = text.find('=');
        if (equals != std::string::npos) {
            report[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    // pclose gives the child's wait status, so 0 requires the probe to exit normally with code 0.
    ASSERT_EQ(::pclose(probe), 0);

    // size_t{16} << 20 is 16 MiB, the smallest reserve accepted.
    EXPECT_GE(std::stoull(report.at("reserved")), size_t{16} << 20);
    EXPECT_EQ(report.at("blockMapping"), "[heap]");
    // The reserve was address space only; what the start did not use goes back with the start-up memory.
    EXPECT_EQ(report.at("heapShrank"), "1");
    // The large-page checks run only when the transparent huge page mode can be read and is not
    // never, so machines with it off still pass.
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(mode, modes);
    if (!modes.empty() && modes.find("[never]") == std::string::npos) {
        EXPECT_EQ(report.at("largePages"), "1");
        EXPECT_EQ(report.at("topAdvised"), "1");
        EXPECT_EQ(report.at("reserveAdvised"), "1");
    }
}
