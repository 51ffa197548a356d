// A control object that records what the menu bar and the menus ask of it, as short texts in call order.
#pragma once

#include "app/shell/AcquisitionControl.h"

#include <string>
#include <vector>

class RecordingControl : public AcquisitionControl
{
public:
    void startAcquisition(bool sendConfig, bool clear) override
    {
        calls.push_back(std::string("start ") + (sendConfig ? "1" : "0") + (clear ? "1" : "0"));
    }
    void stopAcquisition() override { calls.push_back("stop"); }
    void sendJtagToggle() override { calls.push_back("jtag"); }
    std::string getDeviceInfoText() override { return "Qelt-K2 rev " + std::to_string(++reports); }
    std::string getAppVersion() override { return "1.2.3"; }
    void requestReconfigure(bool resend, bool clear) override
    {
        calls.push_back(std::string("reconfigure ") + (resend ? "1" : "0") + (clear ? "1" : "0"));
    }
    void setState(int32_t state) override { calls.push_back("state " + std::to_string(state)); }

    std::vector<std::string> calls;
    int reports = 0;
};
