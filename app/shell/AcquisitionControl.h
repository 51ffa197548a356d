// What the menu bar and the instrument menus ask of the device control object. The application hands them an
// adapter over the communication delegate, tests a recorder.
#pragma once

#include <cstdint>
#include <string>

class AcquisitionControl
{
public:
    virtual ~AcquisitionControl() = default;
    virtual void startAcquisition(bool sendConfig, bool clear) = 0;
    virtual void stopAcquisition() = 0;
    virtual void sendJtagToggle() = 0;
    virtual std::string getDeviceInfoText() = 0;
    virtual std::string getAppVersion() = 0;
    // Sends the configuration again (resend) and/or clears the stored traces, on the control thread.
    virtual void requestReconfigure(bool resend, bool clear) = 0;
    // Moves the control state machine (3 re-identifies the demo device after a model change).
    virtual void setState(int32_t state) = 0;
};
