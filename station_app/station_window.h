// korvalin-station's window: the image and the run's buttons in the header, the counters, and a
// grid of tiles, one per slot. The station runs on its own thread; its events reach the tiles on
// a timer, never waiting for a job. The window paints its model (StationWindowModel) and forwards
// the operator's commands to it.
#pragma once

#include <QWidget>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "station_view/station_file.h"
#include "station_view/station_window_model.h"
#include "station_view/tile_layout.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

namespace korvalin {

class ToneQueue;
class TileWidget;

struct StationWindowDeps {
    IBridgeBackend* Backend = nullptr;
    IJobRecord* Record = nullptr;  // null records nothing
    ToneQueue* Tones = nullptr;    // null plays none
    StationConfig Config;
    bool Arm = false;  // unattended: the devices present at the start are written too
    bool CheckVersion = true;
    std::string ImagePath;  // empty: none chosen yet
};

// How often the tiles are repainted from the events that arrived.
inline constexpr std::chrono::milliseconds kRepaintPeriod{100};

class StationWindow final : public QWidget {
  public:
    explicit StationWindow(StationWindowDeps deps, QWidget* parent = nullptr);
    ~StationWindow() override;

    // Makes the file the image to write; refused (with the reason in the header) when invalid or
    // while a device is being written. Until one is chosen the attached devices are shown and
    // none is written.
    bool ChooseImage(const std::string& path);

    // For the tests and the benchmark: the board as the window shows it, the tiles, the buttons.
    const StationBoard& Board() const { return model_.Board(); }
    std::vector<TileWidget*> Tiles() const { return tileWidgets_; }
    QString ImageText() const;
    // The last image refused, shown beside the image line; empty when the last choice was taken.
    QString ImageRefusalText() const;
    QLabel* ImageRefusal() const { return imageRefusal_; }
    // Whether plugged devices are written, as the header shows it.
    QLabel* ArmedState() const { return armedState_; }
    QScrollArea* TileArea() const { return scroll_; }
    QString CountersText() const;
    // The central database's state, as the header shows it.
    QLabel* CentralState() const { return central_; }
    QString RunMessageText() const;
    QPushButton* WriteAllButton() const { return writeAll_; }
    QPushButton* WriteAgainButton() const { return writeAgain_; }
    QPushButton* ArmButton() const { return arm_; }
    // Takes the waiting events now (as the timer does).
    void Refresh();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The tile area's size changed: the tiles are laid out for it again.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildHeader();
    void RunEnded();
    void ToggleArm();
    void ShowBoard();
    void ShowCentral();
    void PlayOutcomeTones(const NewOutcomes& outcomes);
    void LayOutTiles();
    // The tiles' share of the window, as the tile plan measures it.
    TileSpace AreaForTiles() const;

    ToneQueue* tones_ = nullptr;
    StationWindowModel model_;
    QLabel* imageLine_ = nullptr;
    QLabel* imageRefusal_ = nullptr;
    QLabel* armedState_ = nullptr;
    QLabel* counters_ = nullptr;
    QLabel* central_ = nullptr;
    QLabel* runMessage_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* arm_ = nullptr;
    QPushButton* writeAll_ = nullptr;
    QPushButton* writeAgain_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QTimer* repaint_ = nullptr;
    std::vector<TileWidget*> tileWidgets_;
    TilePlan tilePlan_;
    size_t tilesPlaced_ = 0;
};

}  // namespace korvalin
