// One fixture's tile: its name, the device's state in large coloured words, what identifying
// learnt, the bar and a Stop button. A click (or Enter) opens the tile's log, which follows the
// job while it is open and can be saved to a file.
#pragma once

#include <QFont>
#include <QFrame>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "station_view/tile_layout.h"
#include "station_view/tile_state.h"

class QBoxLayout;
class QDialog;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace korvalin {

class TileWidget final : public QFrame {
  public:
    // onStop gets the serial of the tile's device.
    TileWidget(std::function<void(const std::string&)> onStop, QWidget* parent = nullptr);

    // The tile's smallest size, and fonts and margins that fit it; its lines never widen it.
    void SetSize(TileSize size);
    TileSize Size() const { return size_; }

    // Shows the tile as it is at now (the elapsed time runs while the job does).
    void Show(const TileState& tile, StationTime now);
    // The tile's log in a box of its own; the box stays open and follows the log.
    void OpenLog();
    // The open log box, or null.
    QDialog* LogBox() const { return logBox_; }

    QString StateText() const;
    QString DetailText() const;

    // The window gives the tile its size: lines that wrap do not make it taller.
    bool hasHeightForWidth() const override { return false; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Takes the log's new lines (all of it when a new log began) into the open box.
    void FollowLog(const TileState& tile);
    void SaveLog();

    std::function<void(const std::string&)> onStop_;
    QFont baseFont_;
    TileSize size_ = TileSize::Normal;
    std::string shownSerial_;
    std::string shownLabel_;
    // The log as the box shows it, and which log and how far it was taken.
    std::vector<std::string> log_;
    uint64_t logId_ = 0;
    size_t logAdded_ = 0;
    size_t logDropped_ = 0;
    QPointer<QDialog> logBox_;
    // Null once the box is closed; guarded, since the box also goes while this tile is destroyed.
    QPointer<QPlainTextEdit> logText_;
    QPointer<QLabel> logSaveError_;
    QLabel* name_;
    QLabel* state_;
    QLabel* detail_;
    QLabel* info_;
    QLabel* time_;
    QLabel* previous_;
    QProgressBar* bar_;
    QPushButton* stop_;
    QBoxLayout* lines_;
};

}  // namespace korvalin
