// The device family of exports through the real libQVLib.so over the simulated driver.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "tools/testsupport/simulated_link.h"

namespace {

using qvstr::OwnedBstr;

struct Identity {
    std::u16string description, manufacturer, manufacturerId, serialNumber;
};

Identity InfoAt(int32_t index) {
    OwnedBstr d(u"unset"), m(u"unset"), id(u"unset"), s(u"unset");
    QVLib::GetDeviceInfo(index, d.address(), m.address(), id.address(), s.address());
    return {d.units(), m.units(), id.units(), s.units()};
}

void SetString(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size());
}

class DeviceExports : public qvtest::SimulatedLink {};

TEST_F(DeviceExports, ChipsAreListedByAscendingLocationWhateverOrderTheDriverReports) {
    // Plugged in (and so reported by the driver) with the higher location first.
    ASSERT_EQ(sim().attach("wyndle", 0x2000), 0x2000u);
    ASSERT_EQ(sim().attach("blank", 0x1000), 0x1000u);
    ASSERT_EQ(sim().chip_location(0), 0x2000u);

    EXPECT_EQ(QVLib::EnumerateDevices(), 0);
    ASSERT_EQ(QVLib::GetDeviceCount(), 2);
    const Identity blank = InfoAt(0);
    EXPECT_EQ(blank.description, u"FT232R USB UART");
    EXPECT_EQ(blank.manufacturer, u"FTDI");
    const Identity wyndle = InfoAt(1);
    EXPECT_EQ(wyndle.description, u"Wyndle");
    EXPECT_EQ(wyndle.manufacturer, u"Pellmark");
    EXPECT_EQ(wyndle.manufacturerId, u"PK");
    EXPECT_EQ(wyndle.serialNumber, u"PK0002000");

    // Index 1 opens the chip at the higher location.
    ASSERT_EQ(QVLib::OpenDevice(1), -1);
    EXPECT_EQ(sim().Line(0x2000).open, 1);
    EXPECT_EQ(sim().Line(0x1000).open, 0);

    // Outside the list nothing is opened and the caller's strings stay as they were.
    for (int32_t index : {-1, 2}) {
        const Identity untouched = InfoAt(index);
        EXPECT_EQ(untouched.description, u"unset");
        EXPECT_EQ(untouched.serialNumber, u"unset");
        EXPECT_EQ(QVLib::OpenDevice(index), 0);
        EXPECT_EQ(QVLib::IsDeviceOpen(), 0);
        EXPECT_EQ(QVLib::GetDevice(), 0);
    }
}

TEST_F(DeviceExports, ChipsThatCannotBeOpenedOrReadAreLeftOut) {
    const uint32_t first = sim().attach("wyndle", 0x1001);
    const uint32_t refusing = sim().attach("wyndle", 0x1002);
    const uint32_t unreadable = sim().attach("wyndle", 0x1003);
    sim().set_faults(refusing, D2XXSIM_FAULT_REFUSE_OPEN);
    sim().set_faults(unreadable, D2XXSIM_FAULT_REFUSE_EEPROM);
    QVLib::EnumerateDevices();
    ASSERT_EQ(QVLib::GetDeviceCount(), 1);

    // A chip that is open (here by this library) is missing from a new enumeration, and the open
    // device keeps working.
    sim().set_faults(refusing, 0);
    sim().set_faults(unreadable, 0);
    ASSERT_EQ(QVLib::OpenDevice(0), -1);
    EXPECT_EQ(sim().Line(first).open, 1);
    QVLib::EnumerateDevices();
    ASSERT_EQ(QVLib::GetDeviceCount(), 2);
    EXPECT_EQ(InfoAt(0).serialNumber, u"PK0001002");
    EXPECT_EQ(InfoAt(1).serialNumber, u"PK0001003");
    EXPECT_EQ(QVLib::IsDeviceOpen(), 1);
    EXPECT_EQ(sim().Line(first).open, 1);
}

TEST_F(DeviceExports, OpeningAgainClosesTheOpenDeviceFirst) {
    const uint32_t location = sim().attach("wyndle", 0);
    QVLib::EnumerateDevices();
    ASSERT_EQ(QVLib::OpenDevice(0), -1);
    const intptr_t first = QVLib::GetDevice();
    EXPECT_NE(first, 0);
    EXPECT_EQ(QVLib::IsDeviceOpen(), 1);

    // The same chip opens again by its index, under a new handle.
    ASSERT_EQ(QVLib::OpenDevice(0), -1);
    EXPECT_NE(QVLib::GetDevice(), 0);
    EXPECT_NE(QVLib::GetDevice(), first);

    // A failed open leaves no device open.
    EXPECT_EQ(QVLib::OpenDevice(5), 0);
    EXPECT_EQ(QVLib::IsDeviceOpen(), 0);
    EXPECT_EQ(sim().Line(location).open, 0);
}

TEST_F(DeviceExports, IdentityStringsComeBackAsTheChipsBytes) {
    const uint32_t location = sim().attach("wyndle", 0);
    d2xxsim_eeprom eeprom = sim().Eeprom(location);
    SetString(eeprom.description, sizeof eeprom.description, "\xE9l\xE8ve \x80\xFF");
    SetString(eeprom.serialNumber, sizeof eeprom.serialNumber, std::string(31, 'S'));
    ASSERT_EQ(sim().eeprom_write(location, &eeprom), 1);

    QVLib::EnumerateDevices();
    ASSERT_EQ(QVLib::GetDeviceCount(), 1);
    const Identity info = InfoAt(0);
    EXPECT_EQ(info.description, (std::u16string{0xE9, u'l', 0xE8, u'v', u'e', u' ', 0x80, 0xFF}));
    EXPECT_EQ(info.serialNumber, std::u16string(31, u'S'));

    // Null string variables receive the strings too.
    BSTR d = nullptr, m = nullptr, id = nullptr, s = nullptr;
    QVLib::GetDeviceInfo(0, &d, &m, &id, &s);
    EXPECT_EQ(qvstr::FromBstr(m), u"Pellmark");
    EXPECT_EQ(qvstr::FromBstr(id), u"PK");
    for (BSTR text : {d, m, id, s}) {
        SysFreeString(text);
    }
}

TEST_F(DeviceExports, ProgramDeviceRewritesTheIdentityAndKeepsEveryOtherSetting) {
    const uint32_t location = sim().attach("blank", 0);
    // Every setting a value of its own, none of them one that programming writes, so a field read or
    // written at the wrong place in the record shows.
    d2xxsim_eeprom before = sim().Eeprom(location);
    int n = 0;
#define SEED_SETTING(type, name) before.name = static_cast<type>(0x20 + n++);
    D2XXSIM_EEPROM_SETTINGS(SEED_SETTING)
#undef SEED_SETTING
    ASSERT_EQ(sim().eeprom_write(location, &before), 1);

    // With no device open the EEPROM cannot be read: nothing is written.
    EXPECT_EQ(QVLib::ProgramDevice("Wyndle", "Pellmark", "PK", "PK00000A1"), 0);
    EXPECT_STREQ(sim().Eeprom(location).description, "FT232R USB UART");

    QVLib::EnumerateDevices();
    ASSERT_EQ(QVLib::OpenDevice(0), -1);
    EXPECT_EQ(QVLib::ProgramDevice("Wyndle", "Pellmark", "PK", "PK00000A1"), -1);

    d2xxsim_eeprom expected = before;
    expected.InvertRXD = 0;
    expected.InvertTXD = 1;
    expected.Cbus0 = expected.Cbus1 = expected.Cbus2 = expected.Cbus3 = 10;
    expected.HighDriveIOs = 1;
    expected.RIsD2XX = 1;
    expected.MaxPower = 500;
    const d2xxsim_eeprom after = sim().Eeprom(location);
#define SAME_SETTING(type, name) EXPECT_EQ(after.name, expected.name) << #name;
    D2XXSIM_EEPROM_SETTINGS(SAME_SETTING)
#undef SAME_SETTING
    EXPECT_STREQ(after.description, "Wyndle");
    EXPECT_STREQ(after.manufacturer, "Pellmark");
    EXPECT_STREQ(after.manufacturerId, "PK");
    EXPECT_STREQ(after.serialNumber, "PK00000A1");

    // The library's list is not changed by programming; the next listing reads the new strings whole.
    EXPECT_EQ(InfoAt(0).description, u"FT232R USB UART");
    QVLib::CloseDevice();
    QVLib::EnumerateDevices();
    const Identity programmed = InfoAt(0);
    EXPECT_EQ(programmed.description, u"Wyndle");
    EXPECT_EQ(programmed.manufacturer, u"Pellmark");
    EXPECT_EQ(programmed.manufacturerId, u"PK");
    EXPECT_EQ(programmed.serialNumber, u"PK00000A1");
}

TEST_F(DeviceExports, EveryListedChipComesBackAsTheSimulatorSetIt) {
    // Plugged in out of order, so the driver's list and the library's differ.
    const uint32_t locations[] = {0x5003, 0x5001, 0x5002};
    for (int chips : {2, 3}) {
        SCOPED_TRACE(chips);
        Plug("");
        std::map<uint32_t, std::string> serials;
        for (int i = 0; i < chips; ++i) {
            const uint32_t location = locations[i];
            ASSERT_EQ(sim().attach("wyndle", location), location);
            d2xxsim_eeprom eeprom = sim().Eeprom(location);
            const std::string serial = "SN" + std::to_string(location) + std::string(20, 'x');
            SetString(eeprom.serialNumber, sizeof eeprom.serialNumber, serial);
            SetString(eeprom.description, sizeof eeprom.description, "Chip at " + std::to_string(location));
            ASSERT_EQ(sim().eeprom_write(location, &eeprom), 1);
            serials[location] = serial;
        }
        QVLib::EnumerateDevices();
        ASSERT_EQ(QVLib::GetDeviceCount(), chips);
        int index = 0;
        for (const auto& [location, serial] : serials) {
            const Identity info = InfoAt(index);
            EXPECT_EQ(info.serialNumber, std::u16string(serial.begin(), serial.end()));
            const std::string description = "Chip at " + std::to_string(location);
            EXPECT_EQ(info.description, std::u16string(description.begin(), description.end()));
            // Opening the index opens the chip at that location.
            ASSERT_EQ(QVLib::OpenDevice(index), -1);
            EXPECT_EQ(sim().Line(location).open, 1);
            QVLib::CloseDevice();
            ++index;
        }
    }
}

TEST_F(DeviceExports, ProgramDeviceFailsWhenTheChipRefuses) {
    const uint32_t location = sim().attach("wyndle", 0);
    QVLib::EnumerateDevices();
    ASSERT_EQ(QVLib::OpenDevice(0), -1);

    sim().set_faults(location, D2XXSIM_FAULT_REFUSE_EEPROM);
    EXPECT_EQ(QVLib::ProgramDevice("X", "Y", "ZZ", "ZZ1"), 0);
    sim().set_faults(location, 0);
    // A string longer than the chip can hold is refused, not cut short.
    const std::string tooLong(64, 'D');
    EXPECT_EQ(QVLib::ProgramDevice(tooLong.c_str(), "Pellmark", "PK", "PK1"), 0);
    EXPECT_STREQ(sim().Eeprom(location).description, "Wyndle");
    EXPECT_STREQ(sim().Eeprom(location).serialNumber, "PK0001001");
}

TEST_F(DeviceExports, DeviceStateReportsTheQueuesAndAnUnpluggedChipFails) {
    int32_t pending = 7, empty = 7;
    // No device open: failure with the outputs untouched.
    EXPECT_EQ(QVLib::GetDeviceState(&pending, &empty), 0);
    EXPECT_EQ(pending, 7);
    EXPECT_EQ(empty, 7);

    const uint32_t location = sim().attach("wyndle", 0);
    OpenOnly();
    EXPECT_EQ(QVLib::GetDeviceState(&pending, &empty), -1);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(empty, -1);
    // The echo and the identification wait in the chip's receive queue.
    ASSERT_EQ(QVLib::SendHello(125), -1);
    EXPECT_EQ(QVLib::GetDeviceState(&pending, &empty), -1);
    EXPECT_EQ(pending, -1);

    ASSERT_EQ(sim().detach(location), 1);
    pending = 7;
    empty = 7;
    EXPECT_EQ(QVLib::GetDeviceState(&pending, &empty), 0);
    EXPECT_EQ(pending, 7);
    EXPECT_EQ(empty, 7);
    // The library still holds the handle until the caller closes it.
    EXPECT_EQ(QVLib::IsDeviceOpen(), 1);
    EXPECT_EQ(QVLib::SendHello(125), 0);
    QVLib::CloseDevice();
    EXPECT_EQ(QVLib::IsDeviceOpen(), 0);
    EXPECT_EQ(QVLib::GetDevice(), 0);
    QVLib::EnumerateDevices();
    EXPECT_EQ(QVLib::GetDeviceCount(), 0);
}

}  // namespace
