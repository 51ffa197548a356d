// The process-wide settings store: typed values under text keys in the user-defaults database, with the one-way
// move of entries out of the legacy "UserDefault.xml" in the caches folder.
#pragma once

#include "engine/util/Data.h"

#include <cstdint>
#include <string>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

namespace engine {

class UserDefault
{
public:
    // The singleton, made on first use; null only when it cannot be allocated.
    static UserDefault* getInstance();
    static void destroyInstance();

    // A getter answers the legacy file's value for the key when it holds one (and moves it into the database),
    // else the database's value, else the default. A database entry of another kind reads as absent.
    bool getBoolForKey(const char* key);
    virtual bool getBoolForKey(const char* key, bool defaultValue);
    int getIntegerForKey(const char* key);
    virtual int getIntegerForKey(const char* key, int defaultValue);
    float getFloatForKey(const char* key);
    virtual float getFloatForKey(const char* key, float defaultValue);
    double getDoubleForKey(const char* key);
    virtual double getDoubleForKey(const char* key, double defaultValue);
    std::string getStringForKey(const char* key);
    virtual std::string getStringForKey(const char* key, const std::string& defaultValue);
    // Stored bytes of length zero read as the default.
    Data getDataForKey(const char* key);
    virtual Data getDataForKey(const char* key, const Data& defaultValue);

    // The setters drop the key's legacy entry and store the value; only flush writes it to disk.
    virtual void setBoolForKey(const char* key, bool value);
    virtual void setIntegerForKey(const char* key, int value);
    virtual void setFloatForKey(const char* key, float value);
    virtual void setDoubleForKey(const char* key, double value);
    virtual void setStringForKey(const char* key, const std::string& value);
    virtual void setDataForKey(const char* key, const Data& value);

    virtual void flush();
    // Removes the database entry and flushes; the legacy file is left as it is.
    virtual void deleteValueForKey(const char* key);

    virtual ~UserDefault();

    // The key's element in the legacy file, which is parsed once and again only when the file on disk changes;
    // null when the file or the key is missing. The element lives until the next change of the legacy entries. A
    // file whose root holds no elements is deleted; one that is no regular file, empty or not XML is moved aside to
    // "<path>.corrupt-<UTC time>" with one log line.
    static tinyxml2::XMLElement* getXMLNodeForKey(const char* key);
    // Computes the legacy path once per process.
    static void initXMLFilePath();
    static bool isXMLFileExist();
    static const std::string& getXMLFilePath();

protected:
    UserDefault() = default;

private:
    UserDefault(const UserDefault&) = delete;
    UserDefault& operator=(const UserDefault&) = delete;
};

} // namespace engine
