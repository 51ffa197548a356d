/*
 * Reads Info.plist again from the main bundle on every call, with no caching. It returns the
 * version only when reading succeeds and the entry is a string.
 */
#include "compat/foundation/BundleInfo.h"

#include "compat/foundation/Bundle.h"
#include "compat/foundation/PlistValue.h"
#include "compat/foundation/PropertyListSerialization.h"

namespace compat::foundation {

std::string bundleShortVersionString()
{
    PlistValue info;
    if (!readPropertyListFile(Bundle::mainBundle().resourcePath() + "/Info.plist", info)) {
        return {};
    }
    const PlistValue* version = info.find("CFBundleShortVersionString");
    if (version == nullptr || version->kind() != PlistValue::Kind::String) {
        return {};
    }
    return version->text();
}

} // namespace compat::foundation
