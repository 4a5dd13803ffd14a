// The station window over a simulated bench: armed, it writes every device as it comes; the
// failed tile says why and is written again on request; a device in its application is replugged
// into its boot loader and written. The flash files, the counters and the history say the same.
#include "station_app/station_window.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/simulated_backend.h"
#include "flash/sector_map.h"
#include "history/job_history.h"
#include "image/container_builder.h"
#include "link/clock.h"
#include "qt_common/signal_close.h"
#include "station_app/tile_widget.h"
#include "tests/support/scratch_dir.h"
#include "text/render.h"

namespace korvalin {
namespace {

constexpr int kRunWaitMs = 60000;

struct BenchDevice {
    const char* Section;
    const char* Serial;
    uint32_t PartId;
    const char* Extra;  // more keys, one per line
};

// Four devices on different sector maps; the third fails its second block write once.
const std::vector<BenchDevice> kFourDevices = {
    {"dev-1", "1001", 0x26013F37, "port = 1-1.1\n"},                               // LPC1768
    {"dev-2", "1002", 0x26013733, "port = 1-1.2\n"},                               // LPC1765
    {"dev-3", "1003", 0x25011723, "port = 1-1.3\nfaults = write#2:status=133\n"},  // LPC1756
    {"dev-4", "1004", 0x25113737, "port = 1-1.4\n"},                               // LPC1759
};

std::vector<uint8_t> Payload() {
    std::vector<uint8_t> bytes(9000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

std::string BenchText(const std::vector<BenchDevice>& devices, const std::string& plugged = "yes") {
    std::string text;
    for (const BenchDevice& device : devices) {
        text += std::string("[") + device.Section + "]\nserial = " + device.Serial +
                "\npartid = " + std::to_string(device.PartId) +
                "\nlatency = none\nflash = " + device.Section + ".bin\nplugged = " + plugged +
                "\n" + device.Extra + "\n";
    }
    return text;
}

// Where the flash file's image starts for the part.
uint32_t ImageStart(uint32_t partId) {
    TFirmwareVersion loader;
    ParseVersion(loader, "TAVI-1.07");
    loader.PartId = partId;
    return FirstWritableAddress(ChooseSectorMap(loader));
}

class StationWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("KORVALIN_HISTORY", dir_.File("history.sqlite").c_str(), 1);
        ::setenv("KORVALIN_SIM", dir_.File("bench.ini").c_str(), 1);
        ::unsetenv("KORVALIN_CENTRAL");
        imagePath_ =
            dir_.Write("fw.eraw", BuildContainer("TAVI-2.19", "17.12.2026", Payload()).Bytes);
    }
    void TearDown() override {
        window_.reset();
        record_.reset();
        backend_.reset();
        ::unsetenv("KORVALIN_HISTORY");
        ::unsetenv("KORVALIN_SIM");
    }

    void Open(const std::string& bench, bool withImage = true, StationConfig config = {}) {
        dir_.WriteText("bench.ini", bench);
        std::string error;
        backend_ = SimulatedBackend::FromEnvironment(RealClock(), &error);
        ASSERT_NE(backend_, nullptr) << error;
        record_ = std::make_unique<JobHistory>(
            dir_.File("history.sqlite"), [](const std::string& line) { ADD_FAILURE() << line; });
        StationWindowDeps deps;
        deps.Backend = backend_.get();
        deps.Record = record_.get();
        deps.Arm = true;
        deps.Config = std::move(config);
        if (withImage) {
            deps.ImagePath = imagePath_;
        }
        window_ = std::make_unique<StationWindow>(std::move(deps));
        window_->show();
    }

    bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kRunWaitMs); }

    const TileState* TileOf(const std::string& serial) const {
        for (const TileState& tile : window_->Board().Tiles()) {
            if (tile.Serial == serial) {
                return &tile;
            }
        }
        return nullptr;
    }

    // Every tile's device and words, for a failure's message.
    std::string TilesText() const {
        std::string text = window_->CountersText().toStdString();
        for (const TileWidget* tile : window_->Tiles()) {
            text +=
                " | " + tile->StateText().toStdString() + ": " + tile->DetailText().toStdString();
        }
        return text;
    }

    bool FlashHoldsImage(const BenchDevice& device) const {
        const std::vector<uint8_t> flash = dir_.Read(std::string(device.Section) + ".bin");
        const std::vector<uint8_t> payload = Payload();
        const uint32_t start = ImageStart(device.PartId);
        return flash.size() >= start + payload.size() &&
               std::equal(payload.begin(), payload.end(), flash.begin() + start);
    }

    // Source, serial and slot of every row of the history, in order.
    std::vector<std::string> HistoryRows() const {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(dir_.File("history.sqlite").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return rows;
        }
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT source, serial, slot FROM jobs ORDER BY rowid", -1,
                           &statement, nullptr);
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            rows.push_back(
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) +
                " " + reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)) + " " +
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    // Result and message of every row of the history, in order.
    std::vector<std::string> HistoryResults() const {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(dir_.File("history.sqlite").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, "SELECT result, message FROM jobs ORDER BY rowid", -1,
                               &statement, nullptr);
            while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
                const auto* message = sqlite3_column_text(statement, 1);
                rows.push_back(
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) +
                    ": " + (message != nullptr ? reinterpret_cast<const char*>(message) : ""));
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return rows;
    }

    test::ScratchDir dir_;
    std::string imagePath_;
    std::unique_ptr<IBridgeBackend> backend_;
    std::unique_ptr<JobHistory> record_;
    std::unique_ptr<StationWindow> window_;
};

TEST_F(StationWindowTest, ArmedWritesEveryDeviceAndRewritesTheFailedOneOnRequest) {
    const ScopedOperatorLanguage russian(Language::Russian);
    Open(BenchText(kFourDevices));
    ASSERT_TRUE(WaitFor([&] {
        return window_->Board().Counters().Written == 3 && window_->Board().Counters().Failed == 1;
    })) << TilesText();
    EXPECT_NE(window_->ImageText().toStdString().find("TAVI-2.19"), std::string::npos);

    // The failed tile says why, in red words.
    const TileState* failed = TileOf("1003");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->Phase, TilePhase::Failed);
    EXPECT_NE(failed->Reason.find("133"), std::string::npos) << failed->Reason;
    bool shown = false;
    for (const TileWidget* tile : window_->Tiles()) {
        shown = shown || (tile->StateText() == "Ошибка" &&
                          tile->DetailText().toStdString() == failed->Reason);
    }
    EXPECT_TRUE(shown);
    for (const BenchDevice& device : kFourDevices) {
        if (std::string(device.Serial) != "1003") {
            EXPECT_TRUE(FlashHoldsImage(device)) << device.Serial;
        }
    }

    // The fault script has passed: written now.
    ASSERT_TRUE(WaitFor([&] { return window_->WriteAgainButton()->isEnabled(); }));
    QTest::mouseClick(window_->WriteAgainButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return window_->Board().Counters().Written == 4; })) << TilesText();
    for (const BenchDevice& device : kFourDevices) {
        EXPECT_TRUE(FlashHoldsImage(device)) << device.Serial;
    }
    // Each device once, by its last result: the retried one is written, not failed.
    EXPECT_EQ(window_->Board().Counters().Failed, 0U);
    EXPECT_TRUE(window_->CountersText().startsWith(
        "Прошито: 4   Ошибок: 0   Заданий: 5   С первого раза: 75.0 %   Выход: 100.0 %"))
        << TilesText();

    window_.reset();
    record_.reset();
    const std::vector<std::string> rows = HistoryRows();
    std::map<std::string, int> perRow;
    for (const std::string& row : rows) {
        ++perRow[row];
    }
    EXPECT_EQ(rows.size(), 5U);
    EXPECT_EQ(perRow, (std::map<std::string, int>{{"station 1001 1-1.1", 1},
                                                  {"station 1002 1-1.2", 1},
                                                  {"station 1003 1-1.3", 2},
                                                  {"station 1004 1-1.4", 1}}));
}

TEST_F(StationWindowTest, ADeviceInItsApplicationIsReconnectedThenWritten) {
    const ScopedOperatorLanguage russian(Language::Russian);
    const std::vector<BenchDevice> one = {{"dev-1", "2001", 0x26013F37, "mode = application\n"}};
    Open(BenchText(one));
    ASSERT_TRUE(WaitFor([&] {
        const TileState* tile = TileOf("2001");
        return tile != nullptr && tile->Phase == TilePhase::Reconnect;
    }));
    EXPECT_EQ(window_->Tiles().front()->StateText(), "Переподключите прибор");
    // No job ran: its tile shows no bar, no time and no Stop.
    TileWidget* tile = window_->Tiles().front();
    const auto shown = [tile](const char* part) {
        return tile->findChild<QWidget*>(part)->isVisibleTo(tile);
    };
    EXPECT_FALSE(shown("bar"));
    EXPECT_FALSE(shown("time"));
    EXPECT_FALSE(shown("stop"));

    dir_.WriteText("bench.ini", BenchText(one, "no"));
    ASSERT_TRUE(
        WaitFor([&] { return window_->Board().Tiles().front().Phase == TilePhase::Empty; }));
    dir_.WriteText("bench.ini", BenchText(one, "yes"));
    ASSERT_TRUE(WaitFor([&] { return window_->Board().Counters().Written == 1; }))
        << window_->Tiles().front()->StateText().toStdString();
    EXPECT_TRUE(FlashHoldsImage(one.front()));
    EXPECT_EQ(window_->Board().Counters().Failed, 0U);
    // Written: its job's bar and time stay as its result; no Stop, the turn is over.
    EXPECT_TRUE(shown("bar"));
    EXPECT_TRUE(shown("time"));
    EXPECT_FALSE(shown("stop"));
}

TEST_F(StationWindowTest, AttachedDevicesHaveTilesBeforeAnyImageAndArmingIsRefused) {
    const ScopedOperatorLanguage russian(Language::Russian);
    const std::vector<BenchDevice> two(kFourDevices.begin(), kFourDevices.begin() + 2);
    Open(BenchText(two), /*withImage=*/false);  // --arm asked, but there is nothing to write
    ASSERT_TRUE(WaitFor([&] { return window_->Board().Tiles().size() == 2; })) << TilesText();
    // Without a station file each tile is named by its slot.
    for (size_t i = 0; i < two.size(); ++i) {
        const TileState& tile = window_->Board().Tiles()[i];
        EXPECT_EQ(tile.Label, "1-1." + std::to_string(i + 1));
        EXPECT_EQ(tile.Serial, two[i].Serial);
        EXPECT_EQ(tile.Phase, TilePhase::Attached);
        EXPECT_EQ(window_->Tiles()[i]->StateText(), "Подключён");
    }
    const QString refusal = "Прошивать нечего: образ не выбран — выберите образ";
    EXPECT_EQ(window_->RunMessageText(), refusal);
    EXPECT_NE(window_->ImageText().toStdString().find("Образ не выбран"), std::string::npos);
    EXPECT_FALSE(window_->WriteAllButton()->isEnabled());
    ASSERT_TRUE(window_->ArmButton()->isEnabled());
    QTest::mouseClick(window_->ArmButton(), Qt::LeftButton);
    EXPECT_EQ(window_->ArmButton()->text(), "Прошивать подключаемые (F3)");  // still not armed
    EXPECT_EQ(window_->ArmedState()->text(), "Не взведено");
    EXPECT_EQ(window_->RunMessageText(), refusal);

    // With an image the station arms, and writes the attached devices on request.
    ASSERT_TRUE(window_->ChooseImage(imagePath_));
    QTest::mouseClick(window_->ArmButton(), Qt::LeftButton);
    EXPECT_EQ(window_->ArmButton()->text(), "Не прошивать подключаемые (F3)");
    EXPECT_EQ(window_->ArmedState()->text(), "ВЗВЕДЕНО: подключаемые приборы прошиваются");
    EXPECT_TRUE(window_->RunMessageText().isEmpty());
    QTest::mouseClick(window_->WriteAllButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return window_->Board().Counters().Written == 2; })) << TilesText();
    for (const BenchDevice& device : two) {
        EXPECT_TRUE(FlashHoldsImage(device)) << device.Serial;
    }
}

// The header shows the armed state as a coloured state beside its button, which F3 toggles; idle
// tiles show their name and state only; every command's key is on its button.
TEST_F(StationWindowTest, TheHeaderShowsTheArmedStateAndEveryCommandItsKey) {
    const ScopedOperatorLanguage russian(Language::Russian);
    Open(BenchText({kFourDevices.front()}), /*withImage=*/false);
    ASSERT_TRUE(WaitFor([&] { return window_->Board().Tiles().size() == 1; }));
    // --arm was refused without an image; F3 arms once there is one.
    ASSERT_TRUE(window_->ChooseImage(imagePath_));
    QLabel* state = window_->ArmedState();
    EXPECT_EQ(state->text(), "Не взведено");
    EXPECT_TRUE(state->isVisible());
    const QString calmLook = state->styleSheet();

    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    ASSERT_TRUE(window_->ArmButton()->isEnabled());
    ASSERT_EQ(window_->ArmButton()->shortcut(), QKeySequence(Qt::Key_F3));
    const QString armed = "ВЗВЕДЕНО: подключаемые приборы прошиваются";
    QTest::keyClick(window_.get(), Qt::Key_F3);  // the button's click comes a moment after
    ASSERT_TRUE(WaitFor([&] { return state->text() == armed; }));
    EXPECT_TRUE(state->styleSheet().contains("background")) << state->styleSheet().toStdString();
    EXPECT_NE(state->styleSheet(), calmLook);
    EXPECT_EQ(window_->ArmButton()->text(), "Не прошивать подключаемые (F3)");
    QTest::keyClick(window_.get(), Qt::Key_F3);
    EXPECT_TRUE(WaitFor([&] { return state->text() == "Не взведено"; }));

    for (QPushButton* button : window_->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->text().toStdString());
        if (button->objectName() != "stop") {  // a tile's Stop takes Del while the tile has focus
            EXPECT_FALSE(button->shortcut().isEmpty());
        }
        EXPECT_TRUE(button->text().endsWith(")"));
    }
    // Not armed, the attached device waits: no bar, no time, no stop on its tile.
    ASSERT_TRUE(WaitFor([&] { return window_->Tiles().front()->StateText() == "Подключён"; }))
        << TilesText();
    TileWidget* tile = window_->Tiles().front();
    EXPECT_FALSE(tile->findChild<QProgressBar*>()->isVisibleTo(tile));
    EXPECT_FALSE(tile->findChild<QPushButton*>("stop")->isVisibleTo(tile));
    EXPECT_TRUE(tile->findChild<QLabel*>("name")->isVisibleTo(tile));
    EXPECT_TRUE(tile->findChild<QLabel*>("state")->isVisibleTo(tile));
}

// A tile's log opened before its job follows it: the identification and every line of the job
// appear while the box is open; saved (Ctrl+S), the file holds the same lines, each ended by CR LF.
TEST_F(StationWindowTest, AnOpenTileLogFollowsItsJobAndIsSaved) {
    const ScopedOperatorLanguage russian(Language::Russian);
    Open(BenchText({kFourDevices.front()}), /*withImage=*/false);
    ASSERT_TRUE(WaitFor([&] { return window_->Tiles().size() == 1; }));
    TileWidget* tile = window_->Tiles().front();
    QTest::keyClick(tile, Qt::Key_Return);
    QDialog* box = tile->LogBox();
    ASSERT_NE(box, nullptr);
    auto* text = box->findChild<QPlainTextEdit*>("logText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().isEmpty());

    ASSERT_TRUE(window_->ChooseImage(imagePath_));
    QTest::mouseClick(window_->WriteAllButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return window_->Board().Counters().Written == 1; })) << TilesText();
    window_->Refresh();
    const std::vector<std::string> lines = TileLogLines(*TileOf("1001"));
    ASSERT_GT(lines.size(), 20U);  // a line per block and a few per sector
    EXPECT_EQ(lines.front(), "Серийный номер 1001");
    EXPECT_EQ(text->toPlainText().toStdString(), [&] {
        std::string all;
        for (const std::string& line : lines) {
            all += (all.empty() ? "" : "\n") + line;
        }
        return all;
    }());

    // Saved by the key its button shows; the save dialog is answered once it is up.
    auto* save = box->findChild<QPushButton*>("saveLog");
    EXPECT_EQ(save->text(), "Сохранить в файл (Ctrl+S)");
    QApplication::setActiveWindow(box);
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    const std::string saved = dir_.File("log.txt");
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            answer.stop();
            dialog->selectFile(QString::fromStdString(saved));
            static_cast<QDialog*>(dialog)->accept();  // as its Save button does
        }
    });
    answer.start();
    QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(saved); }));
    const std::vector<uint8_t> bytes = dir_.Read("log.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), TileLogFileText(lines));
    EXPECT_FALSE(box->findChild<QLabel*>("logSaveError")->isVisible());
}

// A refused image is said in red beside the image line, which still names the image written: in
// the operator's words, with the technical reason in the run's log.
TEST_F(StationWindowTest, ARefusedImageIsRedBesideTheImageStillActive) {
    const ScopedOperatorLanguage russian(Language::Russian);
    Open("");
    ASSERT_NE(window_->ImageText().toStdString().find("TAVI-2.19"), std::string::npos);
    EXPECT_TRUE(window_->ImageRefusalText().isEmpty());
    const std::string missing = dir_.File("missing.eraw");
    const std::string broken = dir_.WriteText("broken.eraw", "not an image");
    const std::string large = dir_.Write(
        "large.eraw",
        BuildContainer("TAVI-2.19", "17.12.2026", std::vector<uint8_t>(600 * 1024, 1)).Bytes);
    struct Case {
        std::string Path;
        std::string Refusal;    // in the header
        std::string Technical;  // begins the run's last message
    };
    for (const Case& c : {
             Case{missing, "Файл прошивки не найден: " + missing,
                  "Не корректный файл прошивки: " + missing + ": "},
             Case{broken,
                  "Образ " + broken + " не принят: поле длины не совпадает с размером данных",
                  "Не корректный файл прошивки: " + broken + ": "},
             Case{large, "Образ " + large + " не принят: Прошивка больше памяти прибора",
                  large + ": Прошивка больше памяти прибора"},
         }) {
        SCOPED_TRACE(c.Path);
        EXPECT_FALSE(window_->ChooseImage(c.Path));
        EXPECT_EQ(window_->ImageRefusalText().toStdString(), c.Refusal);
        EXPECT_TRUE(window_->ImageRefusal()->isVisible());
        EXPECT_TRUE(window_->ImageRefusal()->styleSheet().contains("#c0392b"));
        EXPECT_NE(window_->ImageText().toStdString().find("TAVI-2.19"), std::string::npos)
            << window_->ImageText().toStdString();
        EXPECT_EQ(window_->RunMessageText().toStdString().rfind(c.Technical, 0), 0U)
            << window_->RunMessageText().toStdString();
    }

    EXPECT_TRUE(window_->ChooseImage(imagePath_));
    EXPECT_TRUE(window_->ImageRefusalText().isEmpty());
    EXPECT_FALSE(window_->ImageRefusal()->isVisible());
}

// A record whose central database's state the test sets, as an uploader would report it.
class CentralStateRecord final : public IJobRecord {
  public:
    std::optional<int64_t> StartJob(const JobFacts& /*facts*/) override { return std::nullopt; }
    void FinishJob(std::optional<int64_t> /*row*/, const WriteOutcome& /*outcome*/,
                   const JobCounters& /*counters*/) override {}
    void InterruptJob(std::optional<int64_t> /*row*/, const std::string& /*message*/,
                      const JobCounters& /*counters*/) override {}
    void RecordRefusal(const JobFacts& /*facts*/, const std::string& /*message*/) override {}
    CentralStatus Central() const override {
        const std::lock_guard<std::mutex> lock(mutex_);
        return status_;
    }
    void Set(CentralStatus status) {
        const std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
    }

  private:
    mutable std::mutex mutex_;
    CentralStatus status_{CentralReach::Unknown, 0};
};

// The header says what the central database's uploader last saw, and follows it on its timer;
// rows waiting for an unreachable server are marked for a person.
TEST_F(StationWindowTest, TheHeaderShowsTheCentralDatabasesState) {
    const ScopedOperatorLanguage russian(Language::Russian);
    dir_.WriteText("bench.ini", "");
    std::string error;
    backend_ = SimulatedBackend::FromEnvironment(RealClock(), &error);
    ASSERT_NE(backend_, nullptr) << error;
    CentralStateRecord record;
    StationWindowDeps deps;
    deps.Backend = backend_.get();
    deps.Record = &record;
    window_ = std::make_unique<StationWindow>(std::move(deps));
    window_->show();
    QLabel* central = window_->CentralState();
    EXPECT_EQ(central->text(), "Центральная база: проверяется");

    record.Set({CentralReach::Unreachable, 4});
    ASSERT_TRUE(WaitFor([&] {
        return central->text() == "Центральная база недоступна: записей ждут на станции: 4";
    })) << central->text().toStdString();
    EXPECT_TRUE(central->styleSheet().contains("background"));
    EXPECT_TRUE(central->isVisible());

    record.Set({CentralReach::Reachable, 0});
    ASSERT_TRUE(WaitFor([&] { return central->text() == "Центральная база: доступна"; }));
    EXPECT_FALSE(central->styleSheet().contains("background"));
    window_.reset();
}

// Without a central database the header says so.
TEST_F(StationWindowTest, TheHeaderSaysWhenNoCentralDatabaseIsConfigured) {
    const ScopedOperatorLanguage russian(Language::Russian);
    Open("");
    EXPECT_EQ(window_->CentralState()->text(), "Центральная база: не настроена");
}

// The tile or button the keyboard is on paints a frame of the focus colour; the others do not.
TEST_F(StationWindowTest, TheFocusedTileOrButtonPaintsAFrame) {
    const ScopedOperatorLanguage russian(Language::Russian);
    StationConfig config;
    config.Slots = {{"1-1.1", "A1"}, {"1-1.2", "A2"}};
    Open("", /*withImage=*/true, config);
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    const QColor frame(0x1e, 0x64, 0xc8);
    const auto paintsFrame = [&](QWidget* widget) {
        const QImage picture = widget->grab().toImage();
        // A pixel on each side of the border, halfway along it.
        const int w = picture.width();
        const int h = picture.height();
        for (const QPoint& at :
             {QPoint(1, h / 2), QPoint(w - 2, h / 2), QPoint(w / 2, 1), QPoint(w / 2, h - 2)}) {
            if (picture.pixelColor(at) != frame) {
                return false;
            }
        }
        return true;
    };
    std::vector<QWidget*> focusable{window_->Tiles()[0], window_->Tiles()[1]};
    for (const char* name : {"choose", "arm", "writeAll"}) {
        focusable.push_back(window_->findChild<QPushButton*>(name));
        ASSERT_NE(focusable.back(), nullptr) << name;
    }
    for (QWidget* focused : focusable) {
        SCOPED_TRACE(focused->objectName().toStdString());
        const QSize size = focused->size();
        focused->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WaitFor([&] { return focused->hasFocus(); }));
        for (QWidget* other : focusable) {
            EXPECT_EQ(paintsFrame(other), other == focused) << other->objectName().toStdString();
        }
        EXPECT_EQ(focused->size(), size) << "the frame takes no room of its own";
    }
}

// Sixteen slots fit 1280×800 at the normal tile size, every device attached; more shrink to
// small tiles, all seen without scrolling up to forty; beyond, the rows scroll below the header
// and counters, which stay on the screen. A window made smaller shrinks its tiles too.
TEST_F(StationWindowTest, ManySlotsShrinkThenScrollBelowAHeaderThatStaysOnTheScreen) {
    const ScopedOperatorLanguage russian(Language::Russian);
    struct Case {
        int Slots;
        QSize Window;
        TileSize Size;
        bool Scrolls;
    };
    const QSize screen(1280, 800);
    for (const Case& c :
         {Case{16, screen, TileSize::Normal, false}, Case{24, screen, TileSize::Small, false},
          Case{40, screen, TileSize::Small, false}, Case{60, screen, TileSize::Small, true},
          Case{16, QSize(1000, 640), TileSize::Small, false}}) {
        SCOPED_TRACE(::testing::Message() << c.Slots << " slots");
        StationConfig config;
        std::string bench;
        for (int i = 0; i < c.Slots; ++i) {
            const std::string port = "1-1." + std::to_string(i + 1);
            config.Slots.push_back({port, "S" + std::to_string(i + 1)});
            // Every slot holds a device: its line is the longest of an idle tile.
            bench += "[dev-" + std::to_string(i + 1) + "]\nserial = " + std::to_string(7000 + i) +
                     "\nport = " + port + "\nlatency = none\n\n";
        }
        window_.reset();
        Open(bench, /*withImage=*/false, config);
        window_->resize(c.Window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_TRUE(WaitFor([&] {
            const auto& tiles = window_->Board().Tiles();
            return std::all_of(tiles.begin(), tiles.end(), [](const TileState& tile) {
                return tile.Phase == TilePhase::Attached;
            });
        })) << TilesText();
        QApplication::processEvents();

        ASSERT_EQ(window_->Tiles().size(), static_cast<size_t>(c.Slots));
        EXPECT_EQ(window_->size(), c.Window);
        const QRect shown = window_->rect();
        for (QWidget* part :
             std::initializer_list<QWidget*>{window_->ArmedState(), window_->ArmButton(),
                                             window_->findChild<QLabel*>("counters")}) {
            SCOPED_TRACE(part->objectName().toStdString());
            EXPECT_TRUE(part->isVisible());
            EXPECT_TRUE(shown.contains(QRect(part->mapTo(window_.get(), QPoint()), part->size())));
        }
        const QScrollArea* area = window_->TileArea();
        EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.Scrolls);
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        const QRect viewport = area->viewport()->rect();
        int seen = 0;
        for (TileWidget* tile : window_->Tiles()) {
            EXPECT_EQ(tile->Size(), c.Size);
            const TileDimensions least = DimensionsOf(c.Size);
            EXPECT_GE(tile->width(), least.Width);
            EXPECT_GE(tile->height(), least.Height);
            seen += viewport.contains(QRect(tile->mapTo(area->viewport(), QPoint()), tile->size()))
                        ? 1
                        : 0;
        }
        if (c.Scrolls) {
            EXPECT_LT(seen, c.Slots);
        } else {
            EXPECT_EQ(seen, c.Slots);
        }
    }
}

// A new image chosen while a silent device identifies is taken at once: the window does not wait
// for the identification, which goes on, and the next device plugged in is written with it.
TEST_F(StationWindowTest, ANewImageWhileASilentDeviceIdentifiesIsTakenAtOnce) {
    const ScopedOperatorLanguage russian(Language::Russian);
    const BenchDevice silent = {"dev-1", "5001", 0x26013F37, "faults = exchange:noreply\n"};
    const BenchDevice later = {"dev-2", "5002", 0x26013F37, ""};
    Open(BenchText({silent}) + BenchText({later}, "no"));
    ASSERT_TRUE(WaitFor([&] {
        const TileState* tile = TileOf("5001");
        return tile != nullptr && tile->Phase == TilePhase::Identifying;
    })) << TilesText();

    const std::vector<uint8_t> newPayload(9000, 0x3C);
    const std::string newImage =
        dir_.Write("new.eraw", BuildContainer("TAVI-2.19", "18.12.2026", newPayload).Bytes);
    ASSERT_TRUE(window_->ChooseImage(newImage));

    dir_.WriteText("bench.ini", BenchText({silent}) + BenchText({later}, "yes"));
    ASSERT_TRUE(WaitFor([&] { return window_->Board().Counters().Written == 1; })) << TilesText();
    const std::vector<uint8_t> flash = dir_.Read("dev-2.bin");
    const uint32_t start = ImageStart(later.PartId);
    ASSERT_GE(flash.size(), start + newPayload.size());
    EXPECT_TRUE(std::equal(newPayload.begin(), newPayload.end(), flash.begin() + start));
    EXPECT_EQ(TileOf("5001")->Phase, TilePhase::Identifying) << TilesText();  // still at it

    window_->close();
    window_->close();  // the second ends the silent device's identification at once
    ASSERT_TRUE(WaitFor([&] { return !window_->isVisible(); })) << TilesText();
}

// A signal closes the window as its close button does; a second one ends the running job at once.
// The job is told, logged and recorded as interrupted, not as a failed write.
TEST_F(StationWindowTest, ASecondCloseEndsTheJobAsInterrupted) {
    const ScopedOperatorLanguage russian(Language::Russian);
    const std::vector<BenchDevice> one = {{"dev-1", "3001", 0x26013F37, "latency = realistic\n"}};
    std::string bench = BenchText(one);
    bench.replace(bench.find("latency = none\n"), 15, "");
    Open(bench);
    ASSERT_TRUE(WaitFor([&] {
        const TileState* tile = TileOf("3001");
        return tile != nullptr && tile->Phase == TilePhase::Writing && tile->Percent > 0;
    })) << TilesText();

    window_->close();
    window_->close();
    ASSERT_TRUE(WaitFor([&] { return !window_->isVisible(); })) << TilesText();

    const TileState* tile = TileOf("3001");
    ASSERT_NE(tile, nullptr);
    const std::string interrupted = OperatorText(TextId::JobInterrupted);
    EXPECT_EQ(tile->Phase, TilePhase::Stopped);
    EXPECT_EQ(tile->Reason, interrupted);
    ASSERT_FALSE(tile->Log.empty());
    EXPECT_EQ(tile->Log.back(), interrupted);
    EXPECT_EQ(window_->Board().Counters().Failed, 0U);
    window_.reset();
    record_.reset();
    EXPECT_EQ(HistoryResults(), std::vector<std::string>{"interrupted: " + interrupted});
}

// A signal while the image's file dialog is open closes the dialog, then the window; no run is
// started from the dialog's answer.
TEST_F(StationWindowTest, ASignalClosesTheFileDialogAndTheWindow) {
    Open("");
    QPushButton* choose = nullptr;
    for (QPushButton* button : window_->findChildren<QPushButton*>()) {
        if (button->text().startsWith(
                QString::fromStdString(OperatorText(TextId::StationChooseImage)))) {
            choose = button;
        }
    }
    ASSERT_NE(choose, nullptr);
    // The signal comes while the dialog's own loop runs: what it does once the loop takes it
    // from the pipe.
    bool fileDialogSeen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr) {
            fileDialogSeen = true;
            poll.stop();
            CloseOnSignal::CloseEverything();
        }
    });
    poll.start();
    QTimer::singleShot(0, choose, [choose] { choose->click(); });

    ASSERT_TRUE(WaitFor([&] {
        return fileDialogSeen && QApplication::activeModalWidget() == nullptr &&
               !window_->isVisible();
    }));
    window_.reset();  // the run ends
    EXPECT_TRUE(HistoryResults().empty());
}

}  // namespace
}  // namespace korvalin
