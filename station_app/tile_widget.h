// One fixture's tile: its name, the device's state in large coloured words, what identifying
// learnt, the bar and a Stop button. A click (or Enter) opens the tile's log.
#pragma once

#include <QFrame>
#include <functional>
#include <string>

#include "station_view/tile_state.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace korvalin {

class TileWidget final : public QFrame {
  public:
    // onStop gets the serial of the tile's device.
    TileWidget(std::function<void(const std::string&)> onStop, QWidget* parent = nullptr);

    // Shows the tile as it is at now (the elapsed time runs while the job does).
    void Show(const TileState& tile, StationTime now);
    // The tile's log in a box of its own.
    void OpenLog();

    QString StateText() const;
    QString DetailText() const;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::function<void(const std::string&)> onStop_;
    TileState shown_;
    QLabel* name_;
    QLabel* state_;
    QLabel* detail_;
    QLabel* info_;
    QLabel* time_;
    QLabel* previous_;
    QProgressBar* bar_;
    QPushButton* stop_;
};

}  // namespace korvalin
