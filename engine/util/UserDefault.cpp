#include "engine/util/UserDefault.h"

#include "compat/defaults/UserDefaults.h"
#include "compat/foundation/FileManager.h"
#include "compat/foundation/NSLog.h"
#include "compat/foundation/StandardDirectories.h"
#include "engine/platform/FileUtils.h"
#include "engine/util/Base64.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <tinyxml2.h>

namespace engine {

namespace {

using compat::defaults::Number;
using compat::defaults::Object;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

UserDefault* sharedUserDefault = nullptr;
std::string legacyFilePath;
bool legacyFilePathComputed = false;

compat::defaults::UserDefaults& database()
{
    return compat::defaults::UserDefaults::standardUserDefaults();
}

// The number stored under the key; nothing when the key is absent or holds another kind.
std::optional<Number> storedNumber(const char* key)
{
    if (key == nullptr) {
        return std::nullopt;
    }
    const std::optional<Object> object = database().objectForKey(key);
    if (!object || object->number() == nullptr) {
        return std::nullopt;
    }
    return *object->number();
}

// What identifies one version of the legacy file on disk.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    explicit FileIdentity(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim)
    {
    }
    FileIdentity() = default;

    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The legacy file as last parsed; lookups and removals work on it and save it back, so a start reads the file
// once whatever number of keys it asks for. It is parsed again only when the file on disk is another one.
struct LegacyFile
{
    bool examined = false;
    FileIdentity identity;
    // Null when the file cannot be used.
    std::unique_ptr<XMLDocument> document;
};

LegacyFile legacyFile;

// Moves a damaged legacy file aside, so that it is reported once and never read again.
void moveLegacyAside(const std::string& path, const char* reason)
{
    std::string aside;
    std::string error;
    if (compat::foundation::moveAside(path, aside, &error)) {
        compat::foundation::NSLog("UserDefault: %s %s; moved it to %s", path.c_str(), reason, aside.c_str());
    } else {
        compat::foundation::NSLog("UserDefault: %s %s and cannot be moved aside (%s); its settings are not read",
                                  path.c_str(), reason, error.c_str());
    }
}

// Reads and parses the legacy file found with this status; null when it cannot be used (logged, and moved aside
// when it is damaged).
std::unique_ptr<XMLDocument> parseLegacyFile(const struct stat& info)
{
    const std::string& path = UserDefault::getXMLFilePath();
    // Reading a FIFO or a device would wait for a writer, or never end.
    if (!S_ISREG(info.st_mode)) {
        moveLegacyAside(path, "is not a regular file");
        return nullptr;
    }
    const std::string text = FileUtils::getInstance()->getStringFromFile(path);
    if (text.empty()) {
        if (info.st_size == 0) {
            moveLegacyAside(path, "is empty");
        } else {
            compat::foundation::NSLog("can not read xml file");
        }
        return nullptr;
    }
    std::unique_ptr<XMLDocument> document(new (std::nothrow) XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE));
    if (!document) {
        return nullptr;
    }
    if (document->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        const std::string reason = std::string("is damaged (") + document->ErrorStr() + ")";
        moveLegacyAside(path, reason.c_str());
        return nullptr;
    }
    if (document->FirstChildElement() == nullptr) {
        moveLegacyAside(path, "has no root element");
        return nullptr;
    }
    return document;
}

// The parsed legacy file, read again only when the file on disk changed since; null when there is none to use.
XMLDocument* legacyDocument()
{
    const std::string& path = UserDefault::getXMLFilePath();
    struct stat info;
    if (!UserDefault::isXMLFileExist() || ::stat(path.c_str(), &info) != 0) {
        legacyFile = LegacyFile();
        return nullptr;
    }
    const FileIdentity identity(info);
    if (!legacyFile.examined || !(legacyFile.identity == identity)) {
        legacyFile.examined = true;
        legacyFile.identity = identity;
        legacyFile.document = parseLegacyFile(info);
    }
    return legacyFile.document.get();
}

// Removes the element from the legacy document and saves the file.
void removeLegacyElement(XMLElement* element)
{
    element->Parent()->DeleteChild(element);
    const std::string& path = UserDefault::getXMLFilePath();
    legacyFile.document->SaveFile(path.c_str(), false);
    // The file just written is the parsed one: the next lookup need not read it again.
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        legacyFile.identity = FileIdentity(info);
    } else {
        legacyFile = LegacyFile();
    }
}

// The key's legacy text, when the legacy file holds an element with content for it; the element stays in the
// file until the caller removes it once the value has moved. An empty element is removed at once.
const char* legacyText(const char* key, XMLElement*& element)
{
    element = UserDefault::getXMLNodeForKey(key);
    if (element == nullptr) {
        return nullptr;
    }
    if (const tinyxml2::XMLNode* content = element->FirstChild()) {
        return content->Value() != nullptr ? content->Value() : "";
    }
    removeLegacyElement(element);
    element = nullptr;
    return nullptr;
}

void dropLegacyEntry(const char* key)
{
    if (XMLElement* element = UserDefault::getXMLNodeForKey(key)) {
        removeLegacyElement(element);
    }
}

bool legacyBool(const char* text)
{
    return std::strcmp(text, "true") == 0;
}

// atoi without its undefined behaviour: a value beyond the int range saturates.
int legacyInteger(const char* text)
{
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// atof, whose result strtod gives with defined behaviour on overflow.
double legacyDouble(const char* text)
{
    return std::strtod(text, nullptr);
}

float legacyFloat(const char* text)
{
    return static_cast<float>(std::strtod(text, nullptr));
}

std::string legacyString(const char* text)
{
    return text;
}

// Moves the key's legacy value into the database: converted, stored through the store's own setter, flushed, and
// removed from the legacy file. Nothing when the legacy file has no content for the key.
template <typename T, typename Setter>
std::optional<T> migrateLegacyValue(UserDefault& store, const char* key, T (*convert)(const char*), Setter setter)
{
    XMLElement* element = nullptr;
    const char* text = legacyText(key, element);
    if (text == nullptr) {
        return std::nullopt;
    }
    T value = convert(text);
    (store.*setter)(key, value);
    store.flush();
    // The store's setters drop the legacy entry already; one of a subclass may not.
    dropLegacyEntry(key);
    return value;
}

} // namespace

UserDefault* UserDefault::getInstance()
{
    if (sharedUserDefault != nullptr) {
        return sharedUserDefault;
    }
    initXMLFilePath();
    sharedUserDefault = new (std::nothrow) UserDefault();
    return sharedUserDefault;
}

void UserDefault::destroyInstance()
{
    delete sharedUserDefault;
    sharedUserDefault = nullptr;
    // The next store reads the legacy file afresh.
    legacyFile = LegacyFile();
}

bool UserDefault::getBoolForKey(const char* key)
{
    return getBoolForKey(key, false);
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue)
{
    if (std::optional<bool> value = migrateLegacyValue(*this, key, legacyBool, &UserDefault::setBoolForKey)) {
        return *value;
    }
    const std::optional<Number> number = storedNumber(key);
    return number ? number->boolValue() : defaultValue;
}

int UserDefault::getIntegerForKey(const char* key)
{
    return getIntegerForKey(key, 0);
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue)
{
    if (std::optional<int> value = migrateLegacyValue(*this, key, legacyInteger, &UserDefault::setIntegerForKey)) {
        return *value;
    }
    const std::optional<Number> number = storedNumber(key);
    return number ? number->intValue() : defaultValue;
}

float UserDefault::getFloatForKey(const char* key)
{
    return getFloatForKey(key, 0.0f);
}

float UserDefault::getFloatForKey(const char* key, float defaultValue)
{
    if (std::optional<float> value = migrateLegacyValue(*this, key, legacyFloat, &UserDefault::setFloatForKey)) {
        return *value;
    }
    const std::optional<Number> number = storedNumber(key);
    return number ? number->floatValue() : defaultValue;
}

double UserDefault::getDoubleForKey(const char* key)
{
    return getDoubleForKey(key, 0.0);
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue)
{
    if (std::optional<double> value = migrateLegacyValue(*this, key, legacyDouble, &UserDefault::setDoubleForKey)) {
        return *value;
    }
    const std::optional<Number> number = storedNumber(key);
    return number ? number->doubleValue() : defaultValue;
}

std::string UserDefault::getStringForKey(const char* key)
{
    return getStringForKey(key, std::string());
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue)
{
    if (std::optional<std::string> value =
            migrateLegacyValue(*this, key, legacyString, &UserDefault::setStringForKey)) {
        return *value;
    }
    if (key == nullptr) {
        return defaultValue;
    }
    std::optional<std::string> stored = database().stringForKey(key);
    return stored ? std::move(*stored) : defaultValue;
}

Data UserDefault::getDataForKey(const char* key)
{
    return getDataForKey(key, Data::Null);
}

Data UserDefault::getDataForKey(const char* key, const Data& defaultValue)
{
    XMLElement* element = nullptr;
    if (const char* text = legacyText(key, element)) {
        unsigned char* decoded = nullptr;
        const int length = base64Decode(reinterpret_cast<const unsigned char*>(text),
                                        static_cast<unsigned int>(std::strlen(text)), &decoded);
        if (decoded != nullptr) {
            Data value;
            value.fastSet(decoded, length);
            setDataForKey(key, value);
            flush();
            dropLegacyEntry(key);
            return value;
        }
        // Text that does not decode is left in the legacy file as it is.
    }
    if (key == nullptr) {
        return defaultValue;
    }
    const std::optional<std::vector<uint8_t>> stored = database().dataForKey(key);
    if (!stored || stored->empty()) {
        return defaultValue;
    }
    Data value;
    value.copy(stored->data(), static_cast<int64_t>(stored->size()));
    return value;
}

void UserDefault::setBoolForKey(const char* key, bool value)
{
    if (key == nullptr) {
        return;
    }
    dropLegacyEntry(key);
    database().setObject(Object::withNumber(Number::numberWithBool(value)), key);
}

void UserDefault::setIntegerForKey(const char* key, int value)
{
    if (key == nullptr) {
        return;
    }
    dropLegacyEntry(key);
    database().setObject(Object::withNumber(Number::numberWithInt(value)), key);
}

void UserDefault::setFloatForKey(const char* key, float value)
{
    if (key == nullptr) {
        return;
    }
    dropLegacyEntry(key);
    database().setObject(Object::withNumber(Number::numberWithFloat(value)), key);
}

void UserDefault::setDoubleForKey(const char* key, double value)
{
    if (key == nullptr) {
        return;
    }
    dropLegacyEntry(key);
    database().setObject(Object::withNumber(Number::numberWithDouble(value)), key);
}

void UserDefault::setStringForKey(const char* key, const std::string& value)
{
    if (key == nullptr) {
        return;
    }
    dropLegacyEntry(key);
    // The database keeps C text: an embedded zero byte ends it.
    database().setObject(Object::withString(value.c_str()), key);
}

void UserDefault::setDataForKey(const char* key, const Data& value)
{
    if (key == nullptr) {
        return;
    }
    dropLegacyEntry(key);
    database().setObject(Object::withData(value.getBytes(), static_cast<size_t>(value.getSize())), key);
}

void UserDefault::flush()
{
    database().synchronize();
}

void UserDefault::deleteValueForKey(const char* key)
{
    if (key == nullptr) {
        return;
    }
    database().removeObjectForKey(key);
    flush();
}

UserDefault::~UserDefault() = default;

XMLElement* UserDefault::getXMLNodeForKey(const char* key)
{
    if (key == nullptr) {
        return nullptr;
    }
    XMLDocument* document = legacyDocument();
    if (document == nullptr) {
        return nullptr;
    }
    XMLElement* element = document->FirstChildElement()->FirstChildElement();
    if (element == nullptr) {
        // Every entry has moved: the file has nothing left to give.
        std::remove(getXMLFilePath().c_str());
        legacyFile = LegacyFile();
        return nullptr;
    }
    for (; element != nullptr; element = element->NextSiblingElement()) {
        if (std::strcmp(element->Value(), key) == 0) {
            return element;
        }
    }
    return nullptr;
}

void UserDefault::initXMLFilePath()
{
    if (!legacyFilePathComputed) {
        legacyFilePath = compat::foundation::cachesDirectory() + "/UserDefault.xml";
        legacyFilePathComputed = true;
    }
}

bool UserDefault::isXMLFileExist()
{
    FileUtils* files = FileUtils::getInstance();
    return files != nullptr && files->isFileExist(getXMLFilePath());
}

const std::string& UserDefault::getXMLFilePath()
{
    return legacyFilePath;
}

} // namespace engine
