// The window on the simulated bench: a device found and shown, its unplug and plug raising the
// device-change event, the boot-loader start of a device running its firmware, and the "simulate"
// switch with the program's own bench.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "backend/simulated_backend.h"
#include "sim/bench_config.h"
#include "sim/fault_script.h"
#include "tests/app/boot_loader_replies.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

// What the window shows about a device, gathered in one value so that a test compares the labels
// and the button's state at once.
struct Shown {
    std::string Serial;
    std::string DevVer;
    std::string LoaderVer;
    bool LoadEnabled;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by its name and argument type and prints a failed comparison as readable
// text.
void PrintTo(const Shown& s, std::ostream* out) {
    *out << s.Serial << " / " << s.DevVer << " / " << s.LoaderVer
         << (s.LoadEnabled ? " / enabled" : " / disabled");
}

Shown ShownBy(const TMainForm& form) {
    return {FromQt(form.lblSerial->text()), FromQt(form.lblDevVer->text()),
            FromQt(form.lblLoaderVer->text()), form.btnLoad->isEnabled()};
}

// The bench knows this device as "00123"; the window shows the serial number without its leading
// zeros.
const Shown kDefaultDevice{"123", "TAVI-2.18", "TAVI-1.7", true};
const Shown kNothing{"------", "------", "------", false};

// A window on its own bench of quiet devices, on the fixture's virtual clock.
class BenchWindow : public testing::Test {
  protected:
    // The window goes before the bench it talks to.
    void TearDown() override { fixture_.Finish(); }

    // The bench is loaded and handed to the fixture before the window starts. Stopping the timer
    // leaves the moment of each search to the test. The load is checked with EXPECT because ASSERT
    // needs a function returning void; a failed load is reported and the start goes on.
    TMainForm& Start(std::vector<SimDeviceConfig> devices) {
        std::string error;
        EXPECT_TRUE(bench_.Load(devices, &error)) << error;
        fixture_.OtherBackend = &backend_;
        TMainForm& form = fixture_.Start();
        form.FindDevTimer->stop();
        return form;
    }

    // Runs the device-change events the bench posted, then the search the timer would start.
    void DeliverChangeAndSearch(TMainForm& form) {
        QCoreApplication::processEvents();
        // A failed ASSERT leaves just this helper: the search is skipped, but the calling test
        // carries on.
        ASSERT_TRUE(form.FindDevTimer->isActive()) << "a plug or unplug re-arms the search";
        SearchByTimer(form);
    }

    // A device that answers without delay, in its boot loader unless told otherwise.
    static SimDeviceConfig Quiet(SimMode mode = SimMode::Loader) {
        SimDeviceConfig config;
        config.Latency = SimLatency::None;
        config.Mode = mode;
        return config;
    }

    // The order of these members matters. The backend takes the fixture's clock by reference, so
    // the fixture comes first; members are destroyed in reverse, so without the Finish in TearDown
    // the backend would go while the window still uses it.
    FormFixture fixture_;
    // The window watches the backend's plugs and unplugs itself.
    SimulatedBackend backend_{fixture_.Clock};
    // Refers into backend_, so it must stay declared after it.
    SimBench& bench_ = backend_.Bench();
};

TEST_F(BenchWindow, TheDefaultDeviceIsFoundAndShown) {
    TMainForm& form = Start(DefaultBench());

    SearchByTimer(form);

    EXPECT_EQ(ShownBy(form), kDefaultDevice);
    // The same code as in the log's last line, where it selects the sector map.
    EXPECT_EQ(form.Model().Identity.LoaderVersion.PartId, 0x26013F37U);
    const std::vector<std::string> log = LogLines(form);
    // Guards the step back from the end: on a shorter log, end() - 4 would lie before the
    // beginning.
    ASSERT_GE(log.size(), 4U);
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{
                  "Серийный номер 123", "Версия прошивки TAVI-2.18", "Версия загрузчика TAVI-1.7",
                  "Карта секторов SectorMap30: по коду процессора 0x26013F37"}));
    // The search closes the link once it has its answers.
    EXPECT_FALSE(form.Model().DeviceHandle().IsOpen());
}

TEST_F(BenchWindow, UnpluggingTheDeviceUnderAJobClosesTheLink) {
    TMainForm& form = Start({Quiet()});
    SearchByTimer(form);
    ASSERT_EQ(ShownBy(form), kDefaultDevice);
    int terminated = 0;
    form.Model().JobRunning = [] { return true; };
    form.Model().TerminateRunningJob = [&terminated] { ++terminated; };
    ASSERT_TRUE(form.Model().DeviceHandle().OpenDevice());
    // Clears the first search's lines, so the comparison below covers what follows the unplug.
    form.btnClearLogClick();

    ASSERT_TRUE(bench_.Unplug("00123"));
    DeliverChangeAndSearch(form);

    // No "FT_ListDevices" line here, unlike a search after an unplug with the link closed: the
    // lost device is reported, the job terminated once and the link closed.
    EXPECT_EQ(LogLines(form),
              (std::vector<std::string>{"Message 7 rised", "Устройство отключено"}));
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(form.Model().DeviceHandle().IsOpen());
    EXPECT_EQ(ShownBy(form), kNothing);
}

TEST_F(BenchWindow, UnplugAndPlugEachGiveASearch) {
    TMainForm& form = Start({Quiet()});
    SearchByTimer(form);

    ASSERT_TRUE(bench_.Unplug("00123"));
    // Cleared after the unplug, yet "Message 7 rised" is expected below: the event is still queued
    // and is handled in DeliverChangeAndSearch.
    form.btnClearLogClick();
    DeliverChangeAndSearch(form);
    EXPECT_EQ(LogLines(form), (std::vector<std::string>{"Message 7 rised", "FT_ListDevices = 0",
                                                        "Устройство не найдено"}));
    EXPECT_EQ(ShownBy(form), kNothing);

    ASSERT_TRUE(bench_.Plug("00123"));
    DeliverChangeAndSearch(form);
    EXPECT_EQ(ShownBy(form), kDefaultDevice);
}

// The first search gets the serial number but no versions, so loading stays disabled, and the user
// is asked to reconnect the device.
TEST_F(BenchWindow, ADeviceRunningItsFirmwareIsToldToStartItsBootLoader) {
    TMainForm& form = Start({Quiet(SimMode::Application)});
    SearchByTimer(form);

    const std::vector<std::string> log = LogLines(form);
    EXPECT_NE(std::find(log.begin(), log.end(), "Загрузчик запущен. Перегрузите прибор."),
              log.end());
    ASSERT_EQ(fixture_.Dialogs.Messages.size(), 1U);
    EXPECT_EQ(fixture_.Dialogs.Messages[0].Icon, QMessageBox::Information);
    EXPECT_EQ(fixture_.Dialogs.Messages[0].Text,
              QStringLiteral("Отключите прибор и подключите заново."));
    EXPECT_EQ(ShownBy(form), (Shown{"123", "------", "------", false}));

    // Reconnected, it comes up in its boot loader.
    ASSERT_TRUE(bench_.Unplug("00123"));
    // Delivered before the plug, so that each change gets its own search.
    DeliverChangeAndSearch(form);
    ASSERT_TRUE(bench_.Plug("00123"));
    DeliverChangeAndSearch(form);
    EXPECT_EQ(ShownBy(form), kDefaultDevice);
}

// The device vanishes while it is identified: the unplug comes during the search, and the search
// that follows it finds nothing.
TEST_F(BenchWindow, ADeviceGoneDuringItsIdentificationIsSearchedForAgain) {
    SimDeviceConfig device = Quiet();
    const FaultScriptResult faults = ParseFaultScript("firmware#1:noreply,unplug");
    // Stops here on a script that does not parse; the test would otherwise run with a device that
    // never vanishes.
    ASSERT_TRUE(faults.Ok) << faults.Error;
    device.Faults = faults.Script;
    TMainForm& form = Start({device});

    SearchByTimer(form);
    QCoreApplication::processEvents();
    // Start stopped the timer, so if it is active now, a device change has armed it since.
    ASSERT_TRUE(form.FindDevTimer->isActive()) << "the unplug during the search is not lost";
    SearchByTimer(form);

    const std::vector<std::string> log = LogLines(form);
    EXPECT_EQ(std::count(log.begin(), log.end(), "FindDevice busy"), 0);
    ASSERT_GE(log.size(), 2U);
    // The last two lines belong to the second search; what the interrupted one logged before them
    // is left open.
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"FT_ListDevices = 0", "Устройство не найдено"}));
    EXPECT_EQ(ShownBy(form), kNothing);
}

TEST_F(BenchWindow, AClosedWindowsListenerDoesNothing) {
    TMainForm& form = Start({Quiet()});
    // A copy that outlives its window, as the bench's own may. Calling it after Finish must not
    // touch the destroyed form.
    const DeviceChangeHandler listener = form.Model().DeviceChangeListener();
    fixture_.Finish();
    listener(kDeviceNodesChanged);  // the bench may still call it, from any thread
    QCoreApplication::processEvents();

    // A second window in the same process: an event left in the queue by the old listener would
    // show up in its log.
    TMainForm& next = fixture_.Start();
    QCoreApplication::processEvents();
    EXPECT_TRUE(LogLines(next).empty()) << "the event went nowhere";
}

// Sets an environment variable for one test.
class ScopedEnv {
  public:
    // Keeps the name as a bare pointer, so it must outlive this object. The old value is copied
    // before setenv, which may invalidate what getenv returned.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    // Tells a variable that was unset from one that was empty, and restores either state. Declared
    // before the fixture in the tests below, the object is destroyed after it, once the window is
    // gone.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SimulateSwitch, TheProgramsBenchShowsItsDefaultDevice) {
    // Overrides a bench file named in the environment of whoever runs the tests.
    const ScopedEnv noBenchFile(kBenchFileVariable, "");
    FormFixture fixture;
    fixture.ProgramBackend = true;
    TMainForm& form = fixture.Start({"simulate"});
    form.FindDevTimer->stop();

    SearchByTimer(form);  // on the real clock: the default device answers within ms

    EXPECT_EQ(ShownBy(form), kDefaultDevice);
}

TEST(SimulateSwitch, TheDevicesFlashIsSavedWhenTheWindowCloses) {
    TempDir dir;
    dir.Write("bench.ini", std::string("[dev]\nserial=00777\nflash=dev.bin\n"));
    const ScopedEnv benchFile(kBenchFileVariable, dir.File("bench.ini"));
    FormFixture fixture;
    fixture.ProgramBackend = true;
    fixture.Start({"simulate"});
    // Nothing is written while the window is open; closing it saves the whole flash.
    ASSERT_FALSE(dir.Exists("dev.bin"));

    fixture.Finish();

    EXPECT_EQ(dir.Read("dev.bin").size(), kFlashSize);
}

TEST(SimulateSwitch, AMalformedBenchFileRefusesTheStartNamingTheLine) {
    TempDir dir;
    // The bad mode is on the third line, counting "[dev]" as the first; the message must name that
    // line.
    dir.Write("bench.ini", std::string("[dev]\nserial=00123\nmode=sideways\n"));
    const ScopedEnv benchFile(kBenchFileVariable, dir.File("bench.ini"));
    FormFixture fixture;
    fixture.ProgramBackend = true;
    try {
        fixture.Start({"simulate"});
        // Reached only if the start did not throw.
        ADD_FAILURE() << "the window started";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("line 3"), std::string::npos) << error.what();
    }
    // The failed start leaves no window behind in the global pointer.
    EXPECT_EQ(MainForm, nullptr);
}

}  // namespace
}  // namespace korvalin::test
