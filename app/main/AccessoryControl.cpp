/*
 * Implements the control object by passing each acquisition request to the communication delegate
 * when one is set and silently dropping it otherwise, so callers never check for the delegate
 * themselves. Text queries fall back to empty strings; the version comes from the application
 * object rather than the delegate.
 */
#include "app/main/AccessoryControl.h"

#include "app/acquisition/AccessoryCommunicationDelegate.h"
#include "engine/platform/Application.h"

void AccessoryControl::startAcquisition(bool sendConfig, bool clear)
{
    if (_delegate != nullptr) {
        _delegate->startAcquisition(sendConfig, clear);
    }
}

void AccessoryControl::stopAcquisition()
{
    if (_delegate != nullptr) {
        _delegate->stopAcquisition();
    }
}

void AccessoryControl::sendJtagToggle()
{
    if (_delegate != nullptr) {
        _delegate->sendJtagToggle();
    }
}

std::string AccessoryControl::getDeviceInfoText()
{
    // Callers get the same empty string whether no delegate is set or the delegate itself answers
    // empty.
    return _delegate != nullptr ? _delegate->getDeviceInfoText() : std::string();
}

std::string AccessoryControl::getAppVersion()
{
    // The application is looked up on every call rather than stored.
    engine::Application* application = engine::Application::getInstance();
    return application != nullptr ? application->getVersion() : std::string();
}

void AccessoryControl::requestReconfigure(bool resend, bool clear)
{
    if (_delegate != nullptr) {
        _delegate->requestReconfigure(resend, clear);
    }
}

void AccessoryControl::setState(int32_t state)
{
    if (_delegate != nullptr) {
        _delegate->setState(state);
    }
}
