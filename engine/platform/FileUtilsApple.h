// The platform's file utilities: resources from the application bundle, the documents folder as writable path,
// and property lists read and written as value maps and vectors.
#pragma once

#include "engine/platform/FileUtils.h"

#include <memory>

namespace compat::foundation {
class Bundle;
}

namespace engine {

class FileUtilsApple : public FileUtils
{
public:
    FileUtilsApple();
    ~FileUtilsApple() override;

    // Looks relative resource paths up in this bundle from now on.
    void setBundle(const compat::foundation::Bundle& bundle);

    std::string getWritablePath() const override;
    ValueMap getValueMapFromFile(const std::string& filename) const override;
    ValueMap getValueMapFromData(const char* filedata, int filesize) const override;
    bool writeToFile(ValueMap& dict, const std::string& fullPath) const override;
    bool writeValueMapToFile(ValueMap& dict, const std::string& fullPath) const override;
    bool writeValueVectorToFile(ValueVector& vecData, const std::string& fullPath) const override;
    ValueVector getValueVectorFromFile(const std::string& filename) const override;
    bool createDirectory(const std::string& dirPath) const override;
    bool removeDirectory(const std::string& dirPath) const override;
    bool isFileExistInternal(const std::string& filePath) const override;
    std::string getFullPathForFilenameWithinDirectory(const std::string& directory,
                                                      const std::string& filename) const override;
    void valueMapCompact(ValueMap& valueMap) const override;
    void valueVectorCompact(ValueVector& valueVector) const override;

    // The callback forms of the overridden operations stay visible.
    using FileUtils::createDirectory;
    using FileUtils::removeDirectory;
    using FileUtils::writeValueMapToFile;
    using FileUtils::writeValueVectorToFile;

private:
    struct BundleRecord;
    std::unique_ptr<BundleRecord> _bundle;
};

} // namespace engine
