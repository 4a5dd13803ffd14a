// The write command's test fixture: a window on a simulated bench with one device, whose bridge a
// test may hold in the middle of a job; and what the write tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "backend/simulated_backend.h"
#include "image/container_builder.h"
#include "tests/form/form_fixture.h"
#include "tests/form/held_bridge.h"

namespace korvalin::test {

inline constexpr const char* kSerial = "00123";
inline constexpr uint32_t kFirstWritable = 0xA000;  // LPC1768
// What a held job has sent before it is held: over two of its 4 KB sectors, so its bar has moved.
inline constexpr uint64_t kHeldAfterBytes = 12 * 1024;

inline std::vector<std::string> Lines(const MainFormState& state) {
    std::vector<std::string> lines;
    for (const std::string& line : state.Log) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The lines as one text, each ended by a line break.
inline std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + '\n';
    }
    return text;
}

inline std::vector<uint8_t> Payload(size_t size, unsigned seed) {
    std::minstd_rand random(seed);
    std::vector<uint8_t> payload(size);
    for (auto& b : payload) {
        b = static_cast<uint8_t>(random() % 255);
    }
    return payload;
}

class WindowWrite : public testing::Test {
  protected:
    void TearDown() override { fixture_.Finish(); }

    // A window on a bench with one device, whose image file is image.eraw in the window's folder;
    // the device is found and identified.
    MainFormModel& Start(SimDeviceConfig device, std::vector<std::string> arguments = {}) {
        device.Serial = kSerial;
        std::string error;
        EXPECT_TRUE(bench_.Load({device}, &error)) << error;
        fixture_.OtherBackend = &held_;
        MainFormModel& form = fixture_.Start(std::move(arguments));
        fixture_.Host.StopSearchTimer();
        return form;
    }
    void Identify(MainFormModel& /*form*/) { fixture_.SearchByTimer(); }
    // Writes a container with this label and payload and names it in the file box.
    void UseImage(MainFormModel& form, const std::string& label,
                  const std::vector<uint8_t>& payload) {
        const BuildResult container = BuildContainer(label, "09.10.2012 18:02:35", payload);
        ASSERT_EQ(container.Fault, BuildFault::None);
        fixture_.Dir.Write("image.eraw", container.Bytes);
        form.edFWFileChange(fixture_.Dir.File("image.eraw"));
    }
    // Starts a job that writes part of the image and is then held in an exchange with its bar
    // moved: it cannot end on its own until the test lets it go or the link closes under it.
    void StartAHeldJob(MainFormModel& form) {
        held_.Held().HoldAfter(kHeldAfterBytes);
        form.btnLoadClick();
        ASSERT_NE(fixture_.Model().WriteFirmware, nullptr);
        ASSERT_TRUE(
            ProcessUntil([&] { return held_.Held().HoldsAJob() && form.State().Progress > 0; }));
    }
    // Works off the window's posted work until done() holds; false when a generous guard ran out
    // first (a hung job fails the test instead of hanging it).
    bool ProcessUntil(const std::function<bool()>& done) { return fixture_.Host.RunUntil(done); }
    bool WaitForTheJob() {
        return ProcessUntil([this] { return fixture_.Model().WriteFirmware == nullptr; });
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& m : fixture_.Host.Messages) {
            texts.push_back(m.Text);
        }
        return texts;
    }
    // A job that wrote the whole image, as the window shows it with the log shown: the success
    // message, the full bar, the log from the job's first line to its last.
    void ExpectAWrittenJob(const MainFormModel& form, const std::vector<uint8_t>& payload) {
        EXPECT_EQ(Messages(), std::vector<std::string>{"Прошивка завершена успешно"});
        EXPECT_TRUE(DeviceHolds(payload));
        EXPECT_EQ(form.State().Progress, 100);
        const auto lines = Lines(form.State());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "(00000) Начало прошивки.");
        EXPECT_EQ(lines.back().substr(8), "Прошивка завершена.");
    }
    bool DeviceHolds(const std::vector<uint8_t>& payload) {
        const auto flash = bench_.ReadFlash(kSerial);
        return std::equal(payload.begin(), payload.end(), flash.begin() + kFirstWritable);
    }
    static SimDeviceConfig Device(const char* firmware = "TAVI-2.18",
                                  const char* loader = "TAVI-1.07") {
        SimDeviceConfig config;
        config.Firmware = firmware;
        config.Loader = loader;
        config.Latency = SimLatency::Realistic;
        return config;
    }

    FormModelFixture fixture_;
    SimulatedBackend backend_{fixture_.Clock};  // the window watches its plugs and unplugs
    SimBench& bench_ = backend_.Bench();
    HeldBackend held_{backend_};  // the window's bridge: the bench's, which a test may hold
};

}  // namespace korvalin::test
