// The process-wide registry that makes objects from a class name read at run time.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

namespace engine {

class Ref;

class ObjectFactory
{
public:
    using Instance = Ref* (*)();
    using InstanceFunc = std::function<Ref*()>;

    // How to make one class; a static record registers its class before the program's main code runs.
    struct TInfo
    {
        // Stores the name and creator and registers a copy of the record.
        TInfo(const std::string& type, Instance instance);
        TInfo(const std::string& type, const InstanceFunc& instanceFunc);
        // Empty and not registered.
        TInfo();
        TInfo(const TInfo& other);
        TInfo& operator=(const TInfo& other);
        ~TInfo();

        std::string _class;
        Instance _fun = nullptr;
        InstanceFunc _func;
    };

    static ObjectFactory* getInstance();
    static void destroyInstance();
    // Keeps the first record registered under a name.
    void registerType(const TInfo& t);
    // A new object of the named class, or null.
    Ref* createObject(const std::string& type);

    virtual ~ObjectFactory() = default;
    ObjectFactory(const ObjectFactory&) = delete;
    ObjectFactory& operator=(const ObjectFactory&) = delete;

private:
    ObjectFactory() = default;

    std::unordered_map<std::string, TInfo> _typeMap;
};

} // namespace engine
