// The flashing job end to end on the simulated device: identification, the job on its thread,
// the transport and the simulated boot loader; the device's flash is the proof.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fake_main_thread.h"
#include "flash/hand_over_queue.h"
#include "flash/packet_port.h"
#include "flash/write_firmware.h"
#include "flash/write_outcome.h"
#include "link/packet.h"
#include "link/transport.h"
#include "recording_feed.h"
#include "sim/fault_script.h"
#include "sim/flash_file.h"
#include "sim/sim_bench.h"
#include "station/device_identification.h"
#include "station/discovery.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/virtual_clock.h"

namespace korvalin::test {
namespace {

constexpr const char* kSerial = "00123";

// Counts what the job sent; read on the main thread after the completion.
class CountingPort final : public IPacketPort {
  public:
    explicit CountingPort(IPacketPort& inner) : inner_(inner) {}
    bool SendPacket(const uint8_t* data, uint32_t length) override {
        Sent.push_back(DecodeHeader(data));
        return inner_.SendPacket(data, length);
    }
    int32_t ReceivePacket(uint8_t* buffer, uint32_t capacity, int32_t timeoutMs) override {
        return inner_.ReceivePacket(buffer, capacity, timeoutMs);
    }
    int Count(uint16_t code) const {
        return static_cast<int>(std::count_if(
            Sent.begin(), Sent.end(), [code](const PacketHeader& h) { return h.Code == code; }));
    }
    std::vector<PacketHeader> Sent;

  private:
    IPacketPort& inner_;
};

// A virtual clock whose sleeps on other threads first let the main thread take every call queued
// for it: what a job thread set off (a presence check after an unplug) happens before the job's
// next wait, always.
class SteppedClock final : public IClock {
  public:
    explicit SteppedClock(HandOverQueue& mainThread)
        : mainThread_(mainThread), mainId_(std::this_thread::get_id()) {}
    uint32_t TickMs() override { return clock_.TickMs(); }
    void SleepMs(uint32_t ms) override {
        if (std::this_thread::get_id() != mainId_) {
            mainThread_.WaitUntilTaken();
        }
        clock_.SleepMs(ms);
    }

  private:
    VirtualClock clock_;
    HandOverQueue& mainThread_;
    std::thread::id mainId_;
};

// A device held this before the job: anything but the image.
std::vector<uint8_t> OldFlash(uint32_t seed) {
    std::minstd_rand random(seed);
    std::vector<uint8_t> flash(0x80000);
    for (auto& b : flash) {
        b = static_cast<uint8_t>(random());
    }
    return flash;
}

// Random bytes in runs, about half of them runs of 0xFF, some longer than a sector.
std::vector<uint8_t> RandomImage(std::minstd_rand& random, uint32_t size) {
    std::vector<uint8_t> image(size);
    for (uint32_t i = 0; i < size;) {
        const uint32_t run =
            std::min<uint32_t>(size - i, 1 + static_cast<uint32_t>(random() % 45000));
        const bool ff = random() % 2 == 0;
        for (uint32_t k = 0; k < run; ++k, ++i) {
            image[i] = ff ? 0xFF : static_cast<uint8_t>(random());
        }
    }
    return image;
}

// The device's identification as every front end makes it, then the write command's start and
// completion as the window runs them, on the simulated bench.
class SimWrite {
  public:
    explicit SimWrite(SimDeviceConfig config, const std::vector<uint8_t>& oldFlash = OldFlash(1)) {
        if (!oldFlash.empty()) {
            config.FlashPath = scratch.File("flash.bin");
            EXPECT_EQ(SaveFlashFile(config.FlashPath, oldFlash), "");
        }
        config.Serial = kSerial;
        std::string error;
        EXPECT_TRUE(bench.AddDevice(config, &error)) << error;
        identity = IdentifyDevice(link, {kSerial, "", ""});
        deviceVersion = identity.DeviceVersion;
        loaderVersion = identity.LoaderVersion;
    }

    // Opens the link, runs one job to its completion; false when the link does not open or the
    // job hung.
    bool Write(const std::vector<uint8_t>& image, const std::string& family = "TAVI") {
        if (!link.OpenDevice()) {
            return false;
        }
        auto* job = new TWriteFirmware({port, feed, mainThread, clock}, family);
        job->SetFreeOnTerminate(true);
        job->SetOnTerminate([this](TWriteFirmware& done) {
            outcome = done.Outcome();
            counters = done.Counters();
            link.CloseDevice();
            completedAtMs = clock.TickMs();
            completed = true;
        });
        running = job;
        job->SetFirmware(image.data(), static_cast<uint32_t>(image.size()), loaderVersion,
                         deviceVersion);
        job->Start();
        return mainThread.RunUntil([this] { return completed; }, kHangGuard);
    }

    // The presence check of the device search: a device gone stops the job and closes the link.
    void WatchPresence() {
        bench.SetDeviceChangeListener([this] {
            unpluggedAtMs = clock.TickMs();
            mainThread.Post([this] {
                if (!DevicePresent(link, "Velmorant")) {
                    if (!completed) {
                        running->Terminate();
                    }
                    link.CloseDevice();
                }
            });
        });
    }

    std::vector<uint8_t> Flash() { return bench.ReadFlash(kSerial); }

    ScratchDir scratch;  // first: the bench saves the flash file into it when it goes
    HandOverQueue mainThread;
    SteppedClock clock{mainThread};
    SimBench bench{clock};
    DeviceLink link{bench, clock};
    DeviceLinkPort linkPort{link};
    CountingPort port{linkPort};
    RecordingFeed feed;
    DeviceIdentity identity;
    TFirmwareVersion deviceVersion;
    TFirmwareVersion loaderVersion;
    TWriteFirmware* running = nullptr;
    WriteOutcome outcome;
    JobCounters counters;
    bool completed = false;
    uint32_t completedAtMs = 0;
    std::atomic<uint32_t> unpluggedAtMs{0};
};

SimDeviceConfig Device(uint32_t partId, const char* loader = "TAVI-1.07") {
    SimDeviceConfig config;
    config.PartId = partId;
    config.Loader = loader;
    config.Latency = SimLatency::Realistic;
    return config;
}

struct MapDevice {
    const char* Name;
    uint32_t PartId;
    const char* Loader;
    const SectorMap* Map;
};

const MapDevice kMapDevices[] = {
    {"LPC1768", 0x26013F37, "TAVI-1.07", &SectorMap30},
    {"LPC1766", 0x26013F33, "TAVI-1.07", &SectorMap22},
    {"suffix TR", 0, "TAVI-1.07TR", &SectorMap27},
    {"no suffix", 0, "TAVI-1.07", &SectorMap28},
};

// Random images of several sizes with runs of 0xFF, each written over a device that held
// something else: afterwards the device holds the image from the first writable address.
TEST(SimJob, DeviceHoldsEveryImageOnEveryMap) {
    std::minstd_rand random(7);
    for (const MapDevice& device : kMapDevices) {
        SimWrite probe(Device(device.PartId, device.Loader), {});
        const MapChoice choice = ChooseSectorMap(probe.loaderVersion);
        ASSERT_EQ(choice.Map, device.Map) << device.Name;
        const uint32_t first = FirstWritableAddress(choice);
        const uint32_t room = EndWritableAddress(choice) - first;
        std::vector<uint32_t> sizes = {room, 1, 1 + static_cast<uint32_t>(random() % 8192)};
        for (int i = 0; i < 4; ++i) {
            sizes.push_back(1 + static_cast<uint32_t>(random() % room));
        }
        for (const uint32_t size : sizes) {
            SCOPED_TRACE(std::string(device.Name) + ", " + std::to_string(size) + " bytes");
            const auto image = RandomImage(random, size);
            SimWrite sim(Device(device.PartId, device.Loader),
                         OldFlash(static_cast<uint32_t>(random())));
            ASSERT_TRUE(sim.Write(image));
            EXPECT_EQ(sim.outcome.Text, "Прошивка завершена успешно");
            const auto flash = sim.Flash();
            EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + first));
            EXPECT_EQ(sim.feed.Percents.back(), 100);
            EXPECT_FALSE(sim.link.IsOpen());
        }
    }
}

// One lost identification reply must not change the map: the LPC1768 is written from 0xA000.
TEST(SimJob, ALostIdentificationReplyKeepsThePartsMap) {
    for (const char* faults :
         {"partid#1:noreply", "partid#1:noreply; partid#2:noreply", "loader#1:noreply"}) {
        SCOPED_TRACE(faults);
        SimDeviceConfig config = Device(0x26013F37);
        const auto script = ParseFaultScript(faults);
        ASSERT_TRUE(script.Ok) << script.Error;
        config.Faults = script.Script;
        SimWrite sim(config);
        EXPECT_EQ(sim.loaderVersion.PartId, 0x26013F37u);
        const std::vector<uint8_t> image(5000, 0x42);
        ASSERT_TRUE(sim.Write(image));
        EXPECT_EQ(sim.outcome.Text, "Прошивка завершена успешно");
        const auto flash = sim.Flash();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + 0xA000));
    }
}

struct FaultCase {
    const char* Name;
    const char* Faults;
    std::vector<uint16_t> Protected;
    bool Locked;
    const char* Message;
    bool FlashHoldsImage;
};

// Each fault ends with the operator's message of the completion and the link closed.
TEST(SimJob, FaultMatrix) {
    const FaultCase cases[] = {
        {"no reply to a block, three times",
         "write:noreply",
         {},
         false,
         "Ошибка при прошивке",
         false},
        {"short erase reply, then a good one",
         "erase#1:short=13",
         {},
         false,
         "Прошивка завершена успешно",
         true},
        {"split erase reply", "erase#2:split=7", {}, false, "Прошивка завершена успешно", true},
        {"short block reply: the block was written, the sector is erased and written again",
         "write#3:short=13",
         {},
         false,
         "Прошивка завершена успешно",
         true},
        {"wrong sector echo", "erase#1:sector=11", {}, false, "Ошибка при прошивке", false},
        {"wrong address echo", "write#3:address=0x1234", {}, false, "Ошибка при прошивке", false},
        {"status 131 on a block: named, never a plain success",
         "write#2:status=131",
         {},
         false,
         "Образ записан не полностью: защищённые сектора 10 не записаны",
         false},
        {"protected sector: 131 on erase and on write, named",
         "",
         {11},
         false,
         "Образ записан не полностью: защищённые сектора 11 не записаны",
         false},
        {"two protected sectors: the job goes past both and names them",
         "",
         {12, 14},
         false,
         "Образ записан не полностью: защищённые сектора 12, 14 не записаны",
         false},
        {"status 133", "write#4:status=133", {}, false, "Ошибка 133 при прошивке", false},
        {"locked device", "", {}, true, "Прибор заблокирован", false},
    };
    // Data in sectors 10 and 12 to 14, sector 11 all 0xFF.
    std::minstd_rand random(11);
    std::vector<uint8_t> image(20000);
    for (auto& b : image) {
        b = static_cast<uint8_t>(random() % 255);
    }
    std::fill_n(image.begin() + 4096, 4096, uint8_t{0xFF});
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SimDeviceConfig config = Device(0x26013F37);
        const auto script = ParseFaultScript(c.Faults);
        ASSERT_TRUE(script.Ok) << script.Error;
        config.Faults = script.Script;
        config.Protected = c.Protected;
        config.Locked = c.Locked;
        SimWrite sim(config);
        ASSERT_TRUE(sim.Write(image));
        EXPECT_EQ(sim.outcome.Text, c.Message);
        EXPECT_FALSE(sim.link.IsOpen());
        const auto flash = sim.Flash();
        EXPECT_EQ(std::equal(image.begin(), image.end(), flash.begin() + 0xA000),
                  c.FlashHoldsImage);
    }
}

struct PiecesCase {
    const char* Name;
    const char* Faults;
    bool ToolSetsTimer;  // false: the bridge keeps its 16 ms timer
};

// Replies that reach the tool in pieces, or behind bytes left over from the exchange before, are
// taken at the first send: no block is sent twice, so a device that writes only erased flash never
// answers 133 to a resend.
TEST(SimJob, RepliesInPiecesAndLeftOversAreTakenAtTheFirstSend) {
    const PiecesCase cases[] = {
        {"block reply split within its header, 300 ms apart", "write#3:split=7@300", true},
        {"erase reply split within its header, 300 ms apart", "erase#2:split=7@300", true},
        {"replies straddling the bridge's 16 ms timer", "", false},
        {"the previous block's reply ahead of a block's reply", "write#3:stale", true},
        {"a block's reply ahead of an erase reply", "erase#2:stale", true},
    };
    // Data in sectors 10 and 12 to 14, sector 11 all 0xFF.
    std::minstd_rand random(12);
    std::vector<uint8_t> image(20000);
    for (auto& b : image) {
        b = static_cast<uint8_t>(random() % 255);
    }
    std::fill_n(image.begin() + 4096, 4096, uint8_t{0xFF});
    // What a device without faults is sent: every erase and block once.
    SimWrite clean(Device(0x26013F37));
    ASSERT_TRUE(clean.Write(image));
    const int erases = clean.port.Count(cmdEraseSectorEx);
    const int blocks = clean.port.Count(cmdWriteBlockEx);
    ASSERT_GT(blocks, 0);
    for (const PiecesCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SimDeviceConfig config = Device(0x26013F37);
        config.Faults = ParseFaultScript(c.Faults).Script;
        SimWrite sim(config);
        if (!c.ToolSetsTimer) {
            sim.bench.SetLatencyTimerOnOpen(std::nullopt);
        }
        ASSERT_TRUE(sim.Write(image));
        EXPECT_EQ(sim.outcome.Text, "Прошивка завершена успешно");
        EXPECT_EQ(sim.port.Count(cmdEraseSectorEx), erases);
        EXPECT_EQ(sim.port.Count(cmdWriteBlockEx), blocks);
        const auto flash = sim.Flash();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + 0xA000));
    }
}

// 30000 random bytes without a run of 0xFF: on an LPC1768, the 4 KB sectors 10 to 15 (48 blocks)
// and the 32 KB sector 16 (64 blocks).
std::vector<uint8_t> FaultImage() {
    std::minstd_rand random(24);
    std::vector<uint8_t> image(30000);
    for (auto& b : image) {
        b = static_cast<uint8_t>(random() % 255);
    }
    return image;
}

struct VocabularyCase {
    const char* Faults;
    bool Written;  // a repeat can get past the fault: the job must succeed
};

// Every spoilt, late, lost or missing reply on every kind of request, through the identification
// and the job on the virtual clock. A run ends in success only when the flash holds the image at
// the LPC1768's 0xA000; a fault that a repeat gets past never fails the run.
TEST(SimJob, FaultVocabularyOnEveryRequestKind) {
    const VocabularyCase cases[] = {
        // The part code: a guessed one would choose another map.
        {"partid#1:short=14", true},
        {"partid#1:short=15", true},
        {"partid#1:short=17", true},
        {"partid#1:stale", true},
        {"partid#1:split=16@1000", true},
        {"partid#1:split=7@1000", true},
        {"partid#1:long=3", true},
        {"partid#1:lostreply", true},
        {"partid#1:noreply", true},
        {"partid:short=17", false},
        {"partid:long=1", false},
        // Never answered: the device is not identified, so nothing chooses a map.
        {"partid:noreply", false},
        {"partid:lostreply", false},
        {"loader:noreply", false},
        {"loader:lostreply", false},
        // Gone during the identification.
        {"firmware#1:unplug", false},
        {"loader#1:unplug", false},
        {"firmware#1:noreply,unplug", false},
        {"partid:stale", true},  // the left-over ahead is dropped every time
        // The versions.
        {"firmware#1:short=15", true},
        {"firmware#1:split=15@1000", true},
        {"firmware#1:long=40", true},
        {"firmware#1:lostreply", true},
        {"firmware#1:noreply", true},
        {"loader#1:short=16", true},
        {"loader#1:stale", true},
        {"loader#1:split=20@1000", true},
        {"loader#1:long=3", true},
        {"loader#1:lostreply", true},
        {"loader#1:noreply", true},
        {"loader:short=20", false},
        // The erase.
        {"erase#2:short=13", true},
        {"erase#2:short=7", true},
        {"erase#2:stale", true},
        {"erase#2:split=7@1000", true},
        {"erase#2:long=3", true},
        {"erase#2:lostreply", true},
        {"erase#2:noreply", true},
        {"erase:long=3", false},
        // The blocks: a block whose reply was lost may have been written.
        {"write#20:short=13", true},
        {"write#20:stale", true},
        {"write#50:split=7@1000", true},
        {"write#20:split=13@1000", true},
        {"write#37:long=40", true},
        {"write#50:lostreply", true},
        {"write#50:noreply", true},
        {"write#8:lostreply", true},
        {"write#9:lostreply", true},
        {"write:long=3", false},
        {"write:short=13", false},
    };
    const std::vector<uint8_t> image = FaultImage();
    for (const VocabularyCase& c : cases) {
        SCOPED_TRACE(c.Faults);
        SimDeviceConfig config = Device(kPartLpc1768);
        const auto script = ParseFaultScript(c.Faults);
        ASSERT_TRUE(script.Ok) << script.Error;
        config.Faults = script.Script;
        SimWrite sim(config);
        bool written = false;
        if (sim.identity.Writable()) {
            // What the window's write button would start: the identification left a device that
            // can be written.
            ASSERT_EQ(ChooseSectorMap(sim.loaderVersion).Map, &SectorMap30);
            EXPECT_EQ(FormatVersion(sim.deviceVersion), "TAVI-2.18");
            EXPECT_EQ(FormatVersion(sim.loaderVersion), "TAVI-1.7");
            ASSERT_TRUE(sim.Write(image));
            written = sim.outcome.Result == WriteResult::Written;
        }
        const auto flash = sim.Flash();
        const bool holdsImage = std::equal(image.begin(), image.end(), flash.begin() + 0xA000);
        if (written) {
            EXPECT_TRUE(holdsImage);
            EXPECT_EQ(sim.outcome.Text, "Прошивка завершена успешно");
            EXPECT_EQ(sim.feed.Percents.back(), 100);
            EXPECT_EQ(sim.counters.DoneBlocks, sim.counters.TotalBlocks);
        }
        EXPECT_EQ(written, c.Written);
        EXPECT_FALSE(sim.link.IsOpen());
    }
}

// The faults of the simulator's vocabulary, one value each. The status is a failure the boot loader
// may give any request; 136 (the part-code question unknown to the boot loader) is an answer, and
// is tried below on a device whose layout its suffix gives.
const std::vector<const char*> kPacketFaults = {
    "noreply", "lostreply", "short=13",       "split=7@1000", "long=3",
    "stale",   "sector=11", "address=0x1234", "status=131",   "unplug",
};
// The text command's answer has no header to spoil.
const std::vector<const char*> kStartFaults = {
    "noreply", "lostreply", "short=3", "split=3@1000", "long=3", "unplug", "starterror",
};

struct KindUnderFault {
    const char* Kind;
    // A rule for a later request of the kind, %s standing for the action. A question of the
    // identification comes again only when its first ask got nothing: its first is lost then.
    const char* Later;
    SimMode Mode;
    const std::vector<const char*>& Actions = kPacketFaults;
};

// Every request kind a write sends (the service request is no part of one) under every fault, at
// its first, a later and every occurrence, the identification and the job on the virtual clock.
// A run ends in success only when the flash holds the image at the device's own address, and no
// run ever changes the flash outside the sectors the image covers there.
TEST(SimJob, EveryFaultOnEveryRequestKindWritesOnlyAtTheDevicesOwnAddress) {
    const KindUnderFault kinds[] = {
        {"firmware", "firmware#1:noreply; firmware#2:%s", SimMode::Loader},
        {"loader", "loader#1:noreply; loader#2:%s", SimMode::Loader},
        {"partid", "partid#1:noreply; partid#2:%s", SimMode::Loader},
        {"erase", "erase#2:%s", SimMode::Loader},
        {"write", "write#5:%s", SimMode::Loader},
        {"exchange", "exchange#6:%s", SimMode::Loader},
        {"start", "start#1:noreply; start#2:%s", SimMode::Application, kStartFaults},
    };
    struct Run {
        std::string Faults;
        SimMode Mode;
        uint32_t PartId;
        const char* Loader;
        bool MustWrite = false;
    };
    std::vector<Run> runs;
    for (const KindUnderFault& kind : kinds) {
        for (const char* action : kind.Actions) {
            std::string later = kind.Later;
            later.replace(later.find("%s"), 2, action);
            for (const std::string& faults : {std::string(kind.Kind) + "#1:" + action, later,
                                              std::string(kind.Kind) + ":" + action}) {
                runs.push_back({faults, kind.Mode, kPartLpc1768, "TAVI-1.07"});
            }
        }
    }
    // A boot loader older than the part-code question: its suffix gives the LPC23xx layout.
    for (const char* faults :
         {"partid#1:status=136", "partid#1:noreply; partid#2:status=136", "partid:status=136"}) {
        runs.push_back({faults, SimMode::Loader, 0, "TAVI-1.07", true});
    }

    std::minstd_rand random(31);
    std::vector<uint8_t> image(6000);  // two 4 KB sectors on every map, 12 blocks
    for (auto& b : image) {
        b = static_cast<uint8_t>(random() % 255);
    }
    const std::vector<uint8_t> oldFlash = OldFlash(1);
    for (const Run& run : runs) {
        SCOPED_TRACE(run.Faults);
        SimDeviceConfig config = Device(run.PartId, run.Loader);
        config.Mode = run.Mode;
        config.Latency = SimLatency::None;
        const auto script = ParseFaultScript(run.Faults);
        ASSERT_TRUE(script.Ok) << script.Error;
        config.Faults = script.Script;
        const MapChoice own = SectorsOf(config);
        const uint32_t first = FirstWritableAddress(own);
        // The end of the sector that holds the image's last byte.
        uint32_t coveredEnd = first;
        while (coveredEnd < first + image.size()) {
            for (const SectorEntry& sector : own.Map->Sectors) {
                if (sector.Offset == coveredEnd) {
                    coveredEnd += sector.Length;
                    break;
                }
            }
        }
        SimWrite sim(config, oldFlash);
        bool written = false;
        // A device unplugged as its identification ended does not open for the job.
        if (sim.identity.Writable() && sim.link.OpenDevice()) {
            ASSERT_TRUE(sim.Write(image));
            written = sim.outcome.Result == WriteResult::Written;
        }
        EXPECT_TRUE(written || !run.MustWrite);

        const auto flash = sim.Flash();
        const auto cover = flash.begin() + first;
        if (written) {
            EXPECT_TRUE(std::equal(image.begin(), image.end(), cover));
            EXPECT_EQ(sim.outcome.Text, "Прошивка завершена успешно");
            EXPECT_EQ(sim.counters.DoneBlocks, sim.counters.TotalBlocks);
        }
        EXPECT_TRUE(std::equal(flash.begin(), cover, oldFlash.begin()))
            << "written below the device's first writable address";
        EXPECT_TRUE(
            std::equal(flash.begin() + coveredEnd, flash.end(), oldFlash.begin() + coveredEnd))
            << "written behind the sectors the image covers";
        EXPECT_FALSE(sim.link.IsOpen());
    }
}

struct RewriteCase {
    const char* Faults;
    const char* Message;
    uint16_t Sector;   // the sector erased and written again
    uint32_t Block;    // the block whose reply was lost, within the sector
    uint32_t Retries;  // exchanges sent again in the whole job
    int BlockSends;    // block requests sent in the whole job
};

// A block whose reply was lost, cut short, split past the wait or longer than stated may have been
// written; its resend then meets 133. The sector is erased and written again from its first
// block, once; a second such loss in the sector ends the job as a 133 does.
TEST(SimJob, ABlockWrittenUnseenHasItsSectorErasedAndWrittenAgainOnce) {
    const RewriteCase cases[] = {
        // write#50 is block 1 of sector 16: its resend, the erase, blocks 0 and 1 again.
        {"write#50:lostreply", "Прошивка завершена успешно", 16, 1, 1 + 1 + 2, 112 + 1 + 2},
        {"write#50:split=7@1000", "Прошивка завершена успешно", 16, 1, 1 + 1 + 2, 112 + 1 + 2},
        // write#20 is block 3 of sector 12.
        {"write#20:short=13", "Прошивка завершена успешно", 12, 3, 1 + 1 + 4, 112 + 1 + 4},
        {"write#37:long=40", "Прошивка завершена успешно", 14, 4, 1 + 1 + 5, 112 + 1 + 5},
        {"write#1:lostreply", "Прошивка завершена успешно", 10, 0, 1 + 1 + 1, 112 + 1 + 1},
        // The rewrite of sector 12 loses block 0's reply too (write#22): the job ends.
        {"write#20:lostreply; write#22:lostreply", "Ошибка 133 при прошивке", 12, 3, 0, 0},
    };
    const std::vector<uint8_t> image = FaultImage();
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.Faults);
        SimDeviceConfig config = Device(kPartLpc1768);
        config.Faults = ParseFaultScript(c.Faults).Script;
        SimWrite sim(config);
        ASSERT_TRUE(sim.Write(image));
        EXPECT_EQ(sim.outcome.Text, c.Message);
        const std::string note = "Ответ на блок " + std::to_string(c.Block) + " сектора " +
                                 std::to_string(c.Sector) +
                                 " не получен, а блок уже записан: сектор стирается и "
                                 "записывается заново";
        const auto& lines = sim.feed.Lines;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.substr(8) == note; }),
                  1);
        const auto flash = sim.Flash();
        const bool holdsImage = std::equal(image.begin(), image.end(), flash.begin() + 0xA000);
        if (sim.outcome.Result != WriteResult::Written) {
            EXPECT_FALSE(holdsImage);
            EXPECT_EQ(sim.counters.LastStatus, stNotErased);
            continue;
        }
        EXPECT_TRUE(holdsImage);
        EXPECT_EQ(sim.counters.Retries, c.Retries);
        EXPECT_EQ(sim.port.Count(cmdWriteBlockEx), c.BlockSends);
        EXPECT_EQ(sim.port.Count(cmdEraseSectorEx), 7 + 1);
        EXPECT_EQ(sim.counters.DoneBlocks, sim.counters.TotalBlocks);
        // The bar never goes back.
        EXPECT_TRUE(std::is_sorted(sim.feed.Percents.begin(), sim.feed.Percents.end()));
    }
}

TEST(SimJob, NoReplyMeansThreeSendsOfTheBlock) {
    SimDeviceConfig config = Device(0x26013F37);
    config.Faults = ParseFaultScript("write:noreply").Script;
    SimWrite sim(config);
    ASSERT_TRUE(sim.Write(std::vector<uint8_t>(5000, 0x42)));
    EXPECT_EQ(sim.port.Count(cmdEraseSectorEx), 1);
    EXPECT_EQ(sim.port.Count(cmdWriteBlockEx), 3);
}

TEST(SimJob, WrongAddressEchoIsNotResentAndShowsTheEcho) {
    SimDeviceConfig config = Device(0x26013F37);
    config.Faults = ParseFaultScript("write#3:address=0x1234").Script;
    SimWrite sim(config);
    ASSERT_TRUE(sim.Write(std::vector<uint8_t>(5000, 0x42)));
    EXPECT_EQ(sim.port.Count(cmdWriteBlockEx), 3);
    const auto& lines = sim.feed.Lines;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].substr(8),
              "Ошибка при записи сектора 10 (14, 14, 128, 10, 4660)");
}

TEST(SimJob, ProtectedSectorLogsBothLines) {
    SimDeviceConfig config = Device(0x26013F37);
    config.Protected = {10};
    SimWrite sim(config);
    ASSERT_TRUE(sim.Write(std::vector<uint8_t>(5000, 0x42)));
    const auto& lines = sim.feed.Lines;
    const auto count = [&lines](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.substr(8) == text; });
    };
    EXPECT_EQ(count("Сектор защищен от стирания"), 1);
    EXPECT_EQ(count("Сектор защищен от записи"), 8);
    EXPECT_EQ(count("Образ записан не полностью: защищённые сектора 10 не записаны"), 1);
    EXPECT_EQ(sim.outcome.Result, WriteResult::ProtectedSectors);
    EXPECT_EQ(sim.outcome.ProtectedSectors, std::vector<uint16_t>{10});
    EXPECT_TRUE(sim.outcome.IsError);
    // The job went on past it: sector 11 holds its slice of the image.
    EXPECT_EQ(sim.Flash()[0xB000], 0x42);
}

// The device goes while the job waits for a block's reply: the presence check closes the link and
// the wait ends at once, well before its reply time-out.
TEST(SimJob, UnplugMidSectorEndsTheJobPromptly) {
    SimDeviceConfig config = Device(0x26013F37);
    config.Faults = ParseFaultScript("write#5:noreply,unplug").Script;
    SimWrite sim(config);
    sim.WatchPresence();
    ASSERT_TRUE(sim.Write(std::vector<uint8_t>(20000, 0x42)));
    EXPECT_EQ(sim.outcome.Text, "Ошибка при прошивке");
    EXPECT_FALSE(sim.link.IsOpen());
    ASSERT_NE(sim.unpluggedAtMs.load(), 0u);
    EXPECT_LT(sim.completedAtMs - sim.unpluggedAtMs.load(),
              static_cast<uint32_t>(kStepReplyTimeoutMs));
    EXPECT_EQ(sim.port.Count(cmdWriteBlockEx), 5 + 2);  // the lost block is tried twice more
}

// The log of a small job on the device: first line, read-only sectors, the first written sector.
TEST(SimJob, LogOfASmallJobWithTimePrefix) {
    SimWrite sim(Device(0x26013F37));
    ASSERT_TRUE(sim.Write(std::vector<uint8_t>(600, 0x42)));
    const auto& lines = sim.feed.Lines;
    ASSERT_GT(lines.size(), 12u);
    EXPECT_EQ(lines[0], "(00000) Начало прошивки.");
    EXPECT_EQ(lines[10], "(00000) Cектор 9 только для чтения. Пропускаем.");
    EXPECT_EQ(lines[11], "(00000) Перепрошивка сектора 10:");
    // The erase takes the modelled 101 ms on the virtual clock, and its 14-byte reply one more
    // millisecond to enter the bridge (12 bytes a millisecond).
    EXPECT_EQ(lines[13].substr(0, 8), "(00102) ");
    EXPECT_EQ(lines.back().substr(8), "Прошивка завершена.");
}

}  // namespace
}  // namespace korvalin::test
