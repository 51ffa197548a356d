// The application bundle: the folder of resources shipped beside the executable, and lookups inside it.
#pragma once

#include <string>

namespace compat::foundation {

class Bundle
{
public:
    // The process's bundle: "resources" in the executable's folder, unless a test set another folder.
    static Bundle mainBundle();

    // Makes mainBundle() answer with this resource folder from now on; an empty path restores the default.
    static void setMainResourcePath(const std::string& path);

    explicit Bundle(std::string resourcePath);

    // The absolute resource folder, without a trailing "/".
    const std::string& resourcePath() const { return _resourcePath; }

    // The absolute path of the resource called name (plus "." + type when type is not empty) in the given
    // subfolder of the resources (empty for the top), or empty text when there is no such file or folder.
    std::string pathForResource(const std::string& name, const std::string& type, const std::string& directory) const;

private:
    std::string _resourcePath;
};

} // namespace compat::foundation
