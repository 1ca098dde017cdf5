#pragma once

#include <QString>

// This machine's device id: a uid kept in the standard user defaults under "did", made at its
// first use for this user account and never changed or synchronised afterwards. It names this
// device's transactions and the libraries it creates. Concurrent first calls all answer the
// one id that is stored. Safe on any thread.
QString vqDeviceId();

// The readable name of this device: the login name, "@" and the host name, without blanks;
// "Unknown Host" stands in for a host without name. Safe on any thread.
QString vqDeviceName();
