// Outside data as a zip archive in memory: open it, walk and list its entries and read every one of them.
#include "engine/util/ZipFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<engine::ZipFile> zip(engine::ZipFile::createWithBuffer(data, size));
    if (!zip) {
        return 0;
    }
    std::vector<std::string> names;
    for (std::string name = zip->getFirstFilename(); !name.empty() && names.size() < 256;
         name = zip->getNextFilename()) {
        names.push_back(name);
    }
    zip->listFiles("");
    for (const std::string& name : names) {
        zip->listFiles(name);
        int64_t entrySize = 0;
        std::free(zip->getFileData(name, &entrySize));
        std::string text;
        engine::ResizableBufferAdapter<std::string> buffer(&text);
        zip->getFileData(name, &buffer);
    }
    zip->setFilter(names.empty() ? std::string("a") : names.front().substr(0, 1));
    return 0;
}
