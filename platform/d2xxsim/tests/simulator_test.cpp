// The simulated chips and devices, driven through the real libQVLib.so.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/d2xxsim/d2xx_api.h"
#include "tools/testsupport/simulated_link.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Adds a greeting helper to the fixture and keeps no state of its own.
class Simulator : public qvtest::SimulatedLink {
  protected:
    // Greets the open device once and returns the packets that came back, and whether it echoed.
    std::vector<Received> Greet(bool* echoed = nullptr) {
        // SendHello is expected to return -1. Every packet that came back is collected before
        // ReceivedHello is asked whether the hello was echoed.
        EXPECT_EQ(QVLib::SendHello(125), -1);
        const std::vector<Received> packets = ReceiveAll();
        if (echoed) {
            *echoed = QVLib::ReceivedHello() == 1;
        }
        return packets;
    }
};

TEST_F(Simulator, ConfiguredChipsGetLocationsInListOrder) {
    // Locations are handed out from 0x1001 in list order, and the space after a comma is ignored,
    // so the lumet, listed third, gets 0x1003.
    Plug("wyndle, blank,lumet");
    ASSERT_EQ(sim().chip_count(), 3);
    EXPECT_EQ(sim().chip_location(0), 0x1001u);
    EXPECT_EQ(sim().chip_location(2), 0x1003u);
    // An index past the last chip gives location 0.
    EXPECT_EQ(sim().chip_location(3), 0u);
    EXPECT_STREQ(sim().Eeprom(0x1002).manufacturer, "FTDI");
    EXPECT_STREQ(sim().Eeprom(0x1003).description, "Lumet");
    EXPECT_STREQ(sim().Eeprom(0x1003).manufacturer, "Quorvane Works");
    EXPECT_STREQ(sim().Eeprom(0x1003).serialNumber, "QV0001003");
    // A blank chip carries its own EEPROM strings but reports memory size -1.
    EXPECT_EQ(sim().memory_size(0x1002), -1) << "nothing is behind a blank chip";

    // Unknown kinds and taken locations are refused.
    EXPECT_EQ(sim().attach("toaster", 0), 0u);
    EXPECT_EQ(sim().attach("wyndle", 0x1002), 0u);
    EXPECT_EQ(sim().attach("wyndle", 0), 0x1004u);
}

TEST_F(Simulator, TheDeviceListCarriesEveryChipInThePublishedLayout) {
    namespace ft = d2xxsim::ft;
    Plug("wyndle,blank");
    QVLib::EnumerateDevices();
    ASSERT_EQ(QVLib::OpenDevice(0), -1);
    // QVLIB_D2XX names the driver the library loads, so the list is read from the simulated driver
    // directly rather than through the library.
    void* driver = dlopen(std::getenv("QVLIB_D2XX"), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(driver, nullptr);
    const auto list =
        reinterpret_cast<decltype(&FT_GetDeviceInfoList)>(dlsym(driver, "FT_GetDeviceInfoList"));
    ASSERT_NE(list, nullptr);
    ft::FT_DEVICE_LIST_INFO_NODE nodes[3];
    // count goes in as the capacity of nodes and comes back as the number of chips, 2.
    uint32_t count = 3;
    ASSERT_EQ(list(nodes, &count), ft::FT_OK);
    dlclose(driver);
    ASSERT_EQ(count, 2u);

    EXPECT_EQ(nodes[0].LocId, 0x1001u);
    // Only chip 0, which the library opened, has the opened flag and a handle, and that handle is
    // the one the library reports.
    EXPECT_EQ(nodes[0].Flags, ft::FT_FLAGS_OPENED);
    EXPECT_EQ(nodes[0].Type, ft::FT_DEVICE_232R);
    EXPECT_EQ(nodes[0].ID, 0x04036001u);
    EXPECT_STREQ(nodes[0].SerialNumber, "PK0001001");
    EXPECT_STREQ(nodes[0].Description, "Wyndle");
    EXPECT_EQ(reinterpret_cast<intptr_t>(nodes[0].ftHandle), QVLib::GetDevice());
    EXPECT_EQ(nodes[1].LocId, 0x1002u);
    EXPECT_EQ(nodes[1].Flags, 0u);
    EXPECT_STREQ(nodes[1].SerialNumber, "A0001002");
    EXPECT_STREQ(nodes[1].Description, "FT232R USB UART");
    EXPECT_EQ(nodes[1].ftHandle, nullptr);
}

TEST_F(Simulator, EachProductIdentifiesItself) {
    struct Case {
        const char* kind;
        Bytes identification;
    };
    // Each kind answers a hello with one identification packet on channel 0 whose bytes differ by
    // kind.
    for (const Case& c : {Case{"wyndle", {100, 1, 1, 0, 102}}, Case{"lumet", {1, 1, 1, 0, 3}}}) {
        SCOPED_TRACE(c.kind);
        Plug(c.kind);
        OpenOnly();
        bool echoed = false;
        const auto packets = Greet(&echoed);
        EXPECT_TRUE(echoed);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].channel, 0);
        EXPECT_EQ(packets[0].payload, c.identification);
    }
}

TEST_F(Simulator, NothingAnswersBehindABlankChip) {
    Plug("blank");
    const uint32_t location = OpenOnly();
    bool echoed = true;
    // The echo flag starts true so that the check proves Greet cleared it. The blank chip neither
    // echoes nor logs a request.
    EXPECT_TRUE(Greet(&echoed).empty());
    EXPECT_FALSE(echoed);
    EXPECT_EQ(sim().request_count(location), 0);
}

TEST_F(Simulator, LastingFaultsChangeTheGreeting) {
    struct Case {
        uint32_t faults;
        bool echoed;
        std::vector<Bytes> packets;
    };
    // faults is a bit mask. No echo removes only the echo, no identification removes only the
    // packet, and a bad checksum changes only the last identification byte. The first two combined
    // remove both.
    const Case cases[] = {
        {0, true, {{100, 1, 1, 0, 102}}},
        {D2XXSIM_FAULT_NO_ECHO, false, {{100, 1, 1, 0, 102}}},
        {D2XXSIM_FAULT_NO_IDENTIFICATION, true, {}},
        {D2XXSIM_FAULT_BAD_ID_CHECKSUM, true, {{100, 1, 1, 0, 101}}},
        {D2XXSIM_FAULT_NO_ECHO | D2XXSIM_FAULT_NO_IDENTIFICATION, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        Plug("wyndle");
        const uint32_t location = OpenOnly();
        sim().set_faults(location, c.faults);
        bool echoed = false;
        const auto packets = Greet(&echoed);
        EXPECT_EQ(echoed, c.echoed);
        ASSERT_EQ(packets.size(), c.packets.size());
        for (size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(packets[i].payload, c.packets[i]);
        }
        // Without an identification the device is still waiting, and tries again at the next hello.
        EXPECT_EQ(sim().Line(location).negotiated, c.packets.empty() ? 0 : 1);
    }
}

TEST_F(Simulator, ReplyFaultsHitTheNthReply) {
    struct Case {
        int32_t kind;
        size_t acknowledgements;  // of the three exit requests sent
    };
    const Case cases[] = {
        {D2XXSIM_REPLY_DROP, 2},
        {D2XXSIM_REPLY_CORRUPT, 2},
        {D2XXSIM_REPLY_DUPLICATE, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Plug("wyndle");
        const uint32_t location = OpenOnly();
        // fault_reply returns 1 when it takes the fault; here the fault hits the second reply.
        ASSERT_EQ(sim().fault_reply(location, 2, c.kind, 0), 1);
        size_t acknowledgements = 0;
        for (int i = 0; i < 3; ++i) {
            QVLib::SendPacket(127, nullptr, 0);
            // Every packet is drained before the next request, so each request's acknowledgements
            // are counted on their own.
            for (Received r = ReceiveOne(); r.channel != -1; r = ReceiveOne()) {
                EXPECT_EQ(r.channel, 126);
                ++acknowledgements;
            }
            // The fault hits the second reply only.
            if (i == 0) {
                EXPECT_EQ(acknowledgements, 1u);
            }
        }
        // Three acknowledgements minus the dropped or corrupted one leaves 2; the duplicate adds
        // one, for 4.
        EXPECT_EQ(acknowledgements, c.acknowledgements);
        // In every case the device counts three replies, the faulted one included, and logs three
        // requests.
        EXPECT_EQ(sim().Line(location).replies, 3u);
        EXPECT_EQ(sim().request_count(location), 3);
    }
    // A reply number of 0 and a kind of 99 are refused with 0.
    EXPECT_EQ(sim().fault_reply(sim().chip_location(0), 0, D2XXSIM_REPLY_DROP, 0), 0);
    EXPECT_EQ(sim().fault_reply(sim().chip_location(0), 1, 99, 0), 0);
}

TEST_F(Simulator, ReplyFaultsOnAChannelHitEveryProduct) {
    for (const char* kind : {"wyndle", "lumet"}) {
        SCOPED_TRACE(kind);
        Plug(kind);
        const uint32_t location = OpenOnly();
        // The identification is the first reply on channel 0; exit acknowledgements go on 126.
        devices.FaultReply(location, 0, 1, D2XXSIM_REPLY_DROP);
        devices.FaultReply(location, 126, 2, D2XXSIM_REPLY_LONG);
        EXPECT_TRUE(Greet().empty());
        EXPECT_EQ(Greet().size(), 0u) << "a device that sent its identification waits for an exit";
        QVLib::SendPacket(127, nullptr, 0);
        EXPECT_EQ(ReceiveAll(), (std::vector<Received>{{126, {}}}));
        QVLib::SendPacket(127, nullptr, 0);
        // The first exit acknowledgement is empty; the long fault adds the byte 0x5A to the
        // second.
        EXPECT_EQ(ReceiveAll(), (std::vector<Received>{{126, {0x5A}}}));
    }
    // Nothing answers behind a blank chip, so nothing there takes a fault.
    const uint32_t blank = devices.Attach("blank");
    EXPECT_EQ(sim().fault_channel(blank, 0, 1, D2XXSIM_REPLY_DROP, 0), 0);
    // Channel 256 is refused, as is a product kind the product does not have.
    EXPECT_EQ(sim().fault_channel(sim().chip_location(0), 256, 1, D2XXSIM_REPLY_DROP, 0), 0);
    EXPECT_EQ(sim().fault_channel(sim().chip_location(0), 0, 1, D2XXSIM_REPLY_PRODUCT + 10, 0), 0)
        << "a kind the product does not have";
}

TEST_F(Simulator, ADelayedReplyHoldsBackTheOnesAfterIt) {
    Plug("wyndle");
    const uint32_t location = OpenOnly();
    // Reply 1 is held back by 300, and the second acknowledgement queues behind it.
    ASSERT_EQ(sim().fault_reply(location, 1, D2XXSIM_REPLY_DELAY, 300), 1);
    const auto start = Clock::now();
    QVLib::SendPacket(127, nullptr, 0);
    QVLib::SendPacket(127, nullptr, 0);
    int received = 0;
    // The loop polls every 10 ms for two acknowledgements on channel 126, bounded at 60 seconds.
    // The first must arrive at least 300 ms after the sends.
    while (received < 2 && Clock::now() - start < std::chrono::seconds(60)) {
        if (ReceiveOne().channel == 126) {
            if (received++ == 0) {
                EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(received, 2);
}

TEST_F(Simulator, TheResetLineNeedsTheCbusPinsInIoMode) {
    Plug("wyndle");
    const uint32_t location = OpenOnly();
    ASSERT_EQ(Greet().size(), 1u);

    d2xxsim_eeprom eeprom = sim().Eeprom(location);
    // With all four CBUS pins set to 1, ResetDevice sends no pulse and the line stays negotiated.
    eeprom.Cbus0 = eeprom.Cbus1 = eeprom.Cbus2 = eeprom.Cbus3 = 1;
    sim().eeprom_write(location, &eeprom);
    QVLib::ResetDevice();
    EXPECT_EQ(sim().Line(location).resetPulses, 0u);
    EXPECT_EQ(sim().Line(location).negotiated, 1);

    eeprom.Cbus2 = 10;  // one pin wired for bit-bang is enough
    sim().eeprom_write(location, &eeprom);
    QVLib::ResetDevice();
    // The pulse drops negotiation, and the next hello brings the identification again.
    EXPECT_EQ(sim().Line(location).resetPulses, 1u);
    EXPECT_EQ(sim().Line(location).negotiated, 0);
    EXPECT_EQ(Greet().size(), 1u);
}

TEST_F(Simulator, AChipPluggedInAgainKeepsItsEepromAndMemory) {
    Plug("");
    // Attaching at 0x3000 with nothing else plugged makes it the only chip OpenOnly finds.
    const uint32_t location = sim().attach("wyndle", 0x3000);
    OpenOnly();
    ASSERT_EQ(QVLib::ProgramDevice("Wyndle", "Pellmark", "PK", "PKAAAAAAA"), -1);
    const Bytes program{9, 8, 7};
    // Writing 3 bytes at offset 2 makes the memory 5 bytes long, the two zero bytes before them
    // included.
    ASSERT_EQ(sim().memory_write(location, 2, program.data(), 3), 1);
    EXPECT_EQ(sim().memory_size(location), 5);

    ASSERT_EQ(sim().detach(location), 1);
    QVLib::CloseDevice();
    EXPECT_EQ(sim().chip_count(), 0);
    ASSERT_EQ(sim().attach("wyndle", location), location);
    EXPECT_STREQ(sim().Eeprom(location).serialNumber, "PKAAAAAAA");
    Bytes memory(8, 0xEE);
    // The read returns the 5 bytes held and leaves the rest of the 8-byte buffer at 0xEE.
    EXPECT_EQ(sim().memory_read(location, 0, memory.data(), 8), 5);
    EXPECT_EQ(memory, (Bytes{0, 0, 9, 8, 7, 0xEE, 0xEE, 0xEE}));
    // The chip comes back closed even though the library had it open when it was detached.
    EXPECT_EQ(sim().Line(location).open, 0);

    // Another kind at that location is another chip.
    sim().detach(location);
    // Another kind at the same location is a new chip with its own factory EEPROM.
    sim().attach("lumet", location);
    EXPECT_STREQ(sim().Eeprom(location).description, "Lumet");
}

TEST_F(Simulator, TheStateFolderKeepsChipsBetweenRuns) {
    qvtest::TempDir state;
    Plug("wyndle,wyndle", state.path().string());
    const Bytes program{1, 2, 3, 4};
    // Only 0x1002 gets memory. ProgramDevice then renames 0x1001, the chip OpenDevice(0) opens.
    sim().memory_write(0x1002, 0, program.data(), 4);
    QVLib::EnumerateDevices();
    ASSERT_EQ(QVLib::OpenDevice(0), -1);
    ASSERT_EQ(QVLib::ProgramDevice("Renamed", "Pellmark", "PK", "PK7654321"), -1);
    QVLib::CloseDevice();

    // The next run (a reset re-reads the configuration) starts from the files.
    Plug("wyndle,wyndle", state.path().string());
    EXPECT_STREQ(sim().Eeprom(0x1001).description, "Renamed");
    EXPECT_STREQ(sim().Eeprom(0x1001).serialNumber, "PK7654321");
    EXPECT_STREQ(sim().Eeprom(0x1002).description, "Wyndle");
    Bytes memory(4);
    EXPECT_EQ(sim().memory_read(0x1002, 0, memory.data(), 4), 4);
    EXPECT_EQ(memory, program);
    QVLib::EnumerateDevices();
    qvstr::OwnedBstr d, m, id, s;
    // The library reads the reloaded description too, as a UTF-16 string.
    QVLib::GetDeviceInfo(0, d.address(), m.address(), id.address(), s.address());
    EXPECT_EQ(d.units(), u"Renamed");

    // Without the folder the chips are factory-fresh again.
    Plug("wyndle,wyndle");
    EXPECT_STREQ(sim().Eeprom(0x1001).description, "Wyndle");
    EXPECT_EQ(sim().memory_size(0x1002), 0);
}

TEST_F(Simulator, AStateFileOfAnEarlierVersionStillLoads) {
    qvtest::TempDir state;
    // The file name carries the location as eight hex digits followed by the kind. The file holds
    // one key per line, the five CBUS values as one comma list, and the description with %20 for a
    // space.
    std::ofstream(state.path() / "chip-00001001-wyndle.eeprom")
        << "vendorId=0x0403\nproductId=0x6001\nmaxPower=400\ninvertRxd=1\ninvertTxd=0\n"
           "cbus=10,10,10,1,5\nhighDriveIOs=0\nrIsD2xx=1\ndescription=Old%20one\n";
    Plug("wyndle", state.path().string());
    const d2xxsim_eeprom e = sim().Eeprom(0x1001);
    EXPECT_EQ(e.MaxPower, 400);
    EXPECT_EQ(e.InvertRXD, 1);
    EXPECT_EQ(e.InvertTXD, 0);
    EXPECT_EQ(e.Cbus2, 10);
    EXPECT_EQ(e.Cbus3, 1);
    EXPECT_EQ(e.Cbus4, 5);
    EXPECT_EQ(e.HighDriveIOs, 0);
    EXPECT_STREQ(e.description, "Old one");
    EXPECT_STREQ(e.serialNumber, "PK0001001") << "what the file leaves out stays as from the factory";
}

TEST_F(Simulator, AMalformedStateFileIsLeftAloneAndTheChipStartsFresh) {
    qvtest::TempDir state;
    Plug("wyndle", state.path().string());
    ASSERT_EQ(QVLib::OpenDevice(0), -1);
    ASSERT_EQ(QVLib::ProgramDevice("Renamed", "Pellmark", "PK", "PK7654321"), -1);
    QVLib::CloseDevice();

    std::filesystem::path file;
    // The loop finds the one .eeprom file the first run wrote for the chip.
    for (const auto& entry : std::filesystem::directory_iterator(state.path())) {
        if (entry.path().extension() == ".eeprom") {
            file = entry.path();
        }
    }
    ASSERT_FALSE(file.empty());
    // maxPower=lots cannot be read as a number, which makes the whole file malformed.
    std::ofstream(file, std::ios::app) << "maxPower=lots\n";
    const auto read = [&] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string damaged = read();

    Plug("wyndle", state.path().string());
    EXPECT_STREQ(sim().Eeprom(0x1001).description, "Wyndle");
    // The chip falls back to its factory EEPROM, and the file is left byte for byte as it was.
    EXPECT_EQ(read(), damaged);
}

TEST_F(Simulator, APacedLineTakesItsTime) {
    // The third argument turns on pacing, so bytes take line time.
    Plug("wyndle", "", true);
    OpenOnly();
    ASSERT_EQ(QVLib::SendHello(125), -1);
    Received id;
    // The 60-second bound ends the loop if the identification never comes.
    for (const auto start = Clock::now();
         id.channel == -1 && Clock::now() - start < std::chrono::seconds(60);) {
        id = ReceiveOne();
    }
    EXPECT_EQ(id.payload, (Bytes{100, 1, 1, 0, 102}));
    EXPECT_EQ(QVLib::ReceivedHello(), 1);

    // Ten exit requests of at least 4 frame bytes each go out in one write; the last acknowledgement
    // (at least 4 bytes) can only follow the last request, at 11 bits a byte and 19200 baud.
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
        QVLib::SendPacket(127, nullptr, 0);
    }
    int acknowledgements = 0;
    while (acknowledgements < 10 && Clock::now() - start < std::chrono::seconds(60)) {
        acknowledgements += ReceiveOne().channel == 126;
    }
    EXPECT_EQ(acknowledgements, 10);
    // 44 × 11 × 1000000 / 19200 is 25208 microseconds in integer division, and the product
    // 484000000 still fits in an int.
    EXPECT_GE(Clock::now() - start, std::chrono::microseconds(44 * 11 * 1000000 / 19200));
}

}  // namespace
