// The device control object as the menu bar, the instrument menus and the touch layer see it: forwards each
// request to the communication delegate once the application has made it, and answers the application's version.
#pragma once

#include "app/shell/AcquisitionControl.h"

class AccessoryCommunicationDelegate;

class AccessoryControl : public AcquisitionControl
{
public:
    // Null until the launch has made the control object (the scene comes first); requests made before are dropped,
    // and the information text is empty.
    void setDelegate(AccessoryCommunicationDelegate* delegate) { _delegate = delegate; }
    AccessoryCommunicationDelegate* getDelegate() const { return _delegate; }

    void startAcquisition(bool sendConfig, bool clear) override;
    void stopAcquisition() override;
    void sendJtagToggle() override;
    std::string getDeviceInfoText() override;
    // The bundle's short version string; empty when no application object exists.
    std::string getAppVersion() override;
    void requestReconfigure(bool resend, bool clear) override;
    void setState(int32_t state) override;

private:
    AccessoryCommunicationDelegate* _delegate = nullptr;
};
