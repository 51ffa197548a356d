// Connects the accessory link's callbacks to the control object: the one wiring the application, the tests and
// any embedding program use.
#pragma once

class AccessoryCommunication;
class AccessoryCommunicationDelegate;

// Installs the link's device and data callbacks, each bound to control; the did-write-packet callback stays
// empty. Call before link.start(); control must outlive the link's I/O thread.
void wireAccessoryLink(AccessoryCommunication& link, AccessoryCommunicationDelegate& control);
