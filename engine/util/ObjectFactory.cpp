#include "engine/util/ObjectFactory.h"

#include <new>

namespace engine {

namespace {

// Constant-initialised, so static registrations in other files may run before or after this one.
ObjectFactory* s_objectFactory = nullptr;

} // namespace

ObjectFactory::TInfo::TInfo(const std::string& type, Instance instance) : _class(type), _fun(instance)
{
    if (ObjectFactory* factory = ObjectFactory::getInstance()) {
        factory->registerType(*this);
    }
}

ObjectFactory::TInfo::TInfo(const std::string& type, const InstanceFunc& instanceFunc)
    : _class(type), _func(instanceFunc)
{
    if (ObjectFactory* factory = ObjectFactory::getInstance()) {
        factory->registerType(*this);
    }
}

ObjectFactory::TInfo::TInfo() = default;

ObjectFactory::TInfo::TInfo(const TInfo& other) : _class(other._class), _fun(other._fun), _func(other._func) {}

ObjectFactory::TInfo& ObjectFactory::TInfo::operator=(const TInfo& other)
{
    _class = other._class;
    _fun = other._fun;
    _func = other._func;
    return *this;
}

ObjectFactory::TInfo::~TInfo()
{
    _class.clear();
    _fun = nullptr;
    _func = nullptr;
}

ObjectFactory* ObjectFactory::getInstance()
{
    if (s_objectFactory == nullptr) {
        s_objectFactory = new (std::nothrow) ObjectFactory();
    }
    return s_objectFactory;
}

void ObjectFactory::destroyInstance()
{
    delete s_objectFactory;
    s_objectFactory = nullptr;
}

void ObjectFactory::registerType(const TInfo& t)
{
    _typeMap.try_emplace(t._class, t);
}

Ref* ObjectFactory::createObject(const std::string& type)
{
    // Looking a name up enters it, so a name asked for before it is registered stays without creators.
    const TInfo t = _typeMap[type];
    if (t._fun != nullptr) {
        return t._fun();
    }
    if (t._func) {
        return t._func();
    }
    return nullptr;
}

} // namespace engine
