#pragma once
// What the phidget22 back end asks of the fake library for an InterfaceKit,
// as the fake writes it down: channels c1 to c8 are the inputs, c9 output 0.
#include <string>
#include <vector>

namespace nimbrel::testing {

// The calls the program made on its own thread, in order: what the channels'
// threads did and the calls made from their attach handlers left out.
inline std::vector<std::string> ProgramCallsOf(const std::vector<std::string>& log)
{
    std::vector<std::string> calls;
    for (const std::string& line : log) {
        const bool fromChannelThread = line.rfind("attach ", 0) == 0 || line.rfind("detach ", 0) == 0 ||
                                       line.find("DataInterval") != std::string::npos ||
                                       line.find("ChangeTrigger") != std::string::npos;
        if (!fromChannelThread)
            calls.push_back(line);
    }
    return calls;
}

inline std::string C(int id) { return " c" + std::to_string(id); }

// What the back end asks of the library for the InterfaceKit, up to the LED.
inline std::vector<std::string> ExpectedOpening(int serial)
{
    std::vector<std::string> calls;
    for (int id = 1; id <= 9; ++id) {
        const bool output = id == 9;
        calls.push_back((output ? "PhidgetDigitalOutput_create" : "PhidgetVoltageRatioInput_create") + C(id));
        calls.push_back("Phidget_setDeviceSerialNumber" + C(id) + " " + std::to_string(serial));
        calls.push_back("Phidget_setChannel" + C(id) + " " + std::to_string(output ? 0 : id - 1));
        calls.push_back("Phidget_setOnAttachHandler" + C(id));
        calls.push_back("Phidget_setOnDetachHandler" + C(id));
        calls.push_back("Phidget_setOnErrorHandler" + C(id));
        if (!output)
            calls.push_back("PhidgetVoltageRatioInput_setOnVoltageRatioChangeHandler" + C(id));
    }
    for (int id = 1; id <= 9; ++id)
        calls.push_back("Phidget_open" + C(id));
    calls.push_back("PhidgetDigitalOutput_setState" + C(9) + " 1");
    return calls;
}

inline std::vector<std::string> ExpectedClosing()
{
    std::vector<std::string> calls = {"PhidgetDigitalOutput_setState" + C(9) + " 0"};
    for (int id = 1; id <= 9; ++id)
        calls.push_back("Phidget_close" + C(id));
    for (int id = 1; id <= 9; ++id)
        calls.push_back((id == 9 ? "PhidgetDigitalOutput_delete" : "PhidgetVoltageRatioInput_delete") + C(id));
    return calls;
}

} // namespace nimbrel::testing
