// A script engine that records what the engine tells it.
#pragma once

#include "engine/base/ScriptSupport.h"

#include <string>
#include <vector>

namespace testsupport {

class FakeScriptEngine : public engine::ScriptEngine
{
public:
    // The journal must be non-null, because the removal, release and sendEvent calls append to it
    // without checking; deleted may be null and is only set to true by the destructor, so a test
    // can see when the engine was destroyed.
    explicit FakeScriptEngine(int scriptType, std::vector<std::string>* journal, bool* deleted = nullptr)
        : _scriptType(scriptType), _journal(journal), _deleted(deleted)
    {
    }
    ~FakeScriptEngine() override
    {
        if (_deleted != nullptr) {
            *_deleted = true;
        }
    }

    int getScriptType() override { return _scriptType; }
    void removeScriptObject(engine::Ref*) override { _journal->push_back("removeScriptObject"); }
    void removeScriptHandler(int handler) override
    {
        _journal->push_back("removeScriptHandler " + std::to_string(handler));
    }
    int sendEvent(engine::ScriptEvent* event) override
    {
        // The entry records the event type as its integer value.
        _journal->push_back("sendEvent " + std::to_string(static_cast<int>(event->type)));
        // The copy keeps the event's data pointer, which still refers to the sender's data, so the
        // typed copies below are what remain readable after the call.
        events.push_back(*event);
        if (event->type == engine::ScriptEventType::SCHEDULE) {
            scheduleData.push_back(*static_cast<engine::SchedulerScriptData*>(event->data));
        } else if (event->type == engine::ScriptEventType::NODE) {
            const auto* data = static_cast<engine::NodeScriptData*>(event->data);
            // The event code is dereferenced, so NODE and ACTION events must carry a non-null code
            // pointer; its value is stored rather than the pointer.
            nodeEvents.push_back({data->node, *data->eventCode});
        } else if (event->type == engine::ScriptEventType::ACTION) {
            const auto* data = static_cast<engine::ActionScriptData*>(event->data);
            actionEvents.push_back({data->action, *data->eventCode, data->param});
        }
        // A test sets handles to false to make the engine report the event as not handled.
        return handles ? 1 : 0;
    }
    bool query(void*) override { return true; }
    void setCalledFromScript(bool calledFromScript) override { _calledFromScript = calledFromScript; }
    bool isCalledFromScript() override { return _calledFromScript; }
    void releaseScriptObject(engine::Ref*) override { _journal->push_back("releaseScriptObject"); }

    struct NodeEvent
    {
        engine::Node* node;
        int32_t code;
    };
    struct ActionEvent
    {
        engine::Action* action;
        int32_t code;
        void* param;
    };

    // Public, so tests read the recorded events directly and can flip the reply between calls.
    bool handles = true;
    std::vector<engine::ScriptEvent> events;
    std::vector<engine::SchedulerScriptData> scheduleData;
    std::vector<NodeEvent> nodeEvents;
    std::vector<ActionEvent> actionEvents;

private:
    int _scriptType;
    std::vector<std::string>* _journal;
    bool* _deleted;
    bool _calledFromScript = false;
};

} // namespace testsupport
