// The tile's widgets and how a state is painted on them.
#include "station_app/tile_widget.h"

#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <cstdio>

#include "qt_common/text_codec.h"
#include "station_view/tile_words.h"
#include "text/render.h"

namespace korvalin {
namespace {

struct ColourLook {
    TileColour Colour;
    const char* Style;  // the state line's style sheet
};

// In the order of TileColour.
constexpr std::array kColourLooks = {
    ColourLook{TileColour::Neutral, "background:#e0e0e0; color:#202020;"},
    ColourLook{TileColour::Busy, "background:#2f6fb5; color:white;"},
    ColourLook{TileColour::Green, "background:#2e8b3a; color:white;"},
    ColourLook{TileColour::Red, "background:#c0392b; color:white;"},
    ColourLook{TileColour::Amber, "background:#e6a118; color:black;"},
};

// The tile's frame: thick and blue while the keyboard is on the tile.
constexpr const char* kFocusFrame =
    "QFrame#tile { border: 3px solid transparent; }"
    "QFrame#tile:focus { border: 3px solid #1e64c8; }";

// Stops the job of the tile the keyboard is on, as its Stop button does.
const QKeySequence kStopKey(Qt::Key_Delete);

// A slot with no job to show: only its name and state.
bool IsIdle(TilePhase phase) {
    return phase == TilePhase::Empty || phase == TilePhase::Attached;
}

std::string OrDash(const std::string& text) {
    return text.empty() ? "—" : text;
}

std::string Seconds(double seconds) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f", seconds);
    return text.data();
}

}  // namespace

TileWidget::TileWidget(std::function<void(const std::string&)> onStop, QWidget* parent)
    : QFrame(parent),
      onStop_(std::move(onStop)),
      name_(new QLabel(this)),
      state_(new QLabel(this)),
      detail_(new QLabel(this)),
      info_(new QLabel(this)),
      time_(new QLabel(this)),
      previous_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      stop_(new QPushButton(ToQt(OperatorText(TextId::StationStop)), this)) {
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    // A frame that shows which tile the keyboard is on.
    setObjectName("tile");
    setStyleSheet(kFocusFrame);
    QFont large = state_->font();
    large.setPointSize(large.pointSize() * 2);
    large.setBold(true);
    state_->setFont(large);
    name_->setFont(large);  // the slot's name is read from as far as its state
    state_->setAlignment(Qt::AlignCenter);
    state_->setObjectName("state");
    detail_->setObjectName("detail");
    detail_->setWordWrap(true);
    previous_->setObjectName("previous");
    name_->setObjectName("name");
    bar_->setRange(0, 100);
    stop_->setObjectName("stop");
    stop_->setText(ToQt(OperatorText(TextId::StationStop)) + " (" + kStopKey.toString() + ")");
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (!shown_.Serial.empty()) {
            onStop_(shown_.Serial);
        }
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    for (QWidget* part : {static_cast<QWidget*>(name_), static_cast<QWidget*>(state_),
                          static_cast<QWidget*>(detail_), static_cast<QWidget*>(info_),
                          static_cast<QWidget*>(time_), static_cast<QWidget*>(bar_),
                          static_cast<QWidget*>(previous_), static_cast<QWidget*>(stop_)}) {
        layout->addWidget(part);
    }
}

void TileWidget::Show(const TileState& tile, StationTime now) {
    const TileWords words = Describe(tile);
    name_->setText(ToQt(tile.Label));
    state_->setText(ToQt(words.State));
    state_->setStyleSheet(kColourLooks.at(static_cast<size_t>(words.Colour)).Style);
    detail_->setText(ToQt(words.Detail));
    previous_->setText(ToQt(words.Previous));
    info_->setText(tile.Serial.empty()
                       ? QString()
                       : ToQt(OperatorText(TextId::StationTileInfo,
                                           {tile.Serial, OrDash(tile.Firmware), OrDash(tile.Loader),
                                            OrDash(tile.SectorMap)})));
    time_->setText(ToQt(OperatorText(
        TextId::StationTileTime, {OrDash(tile.ImageLabel), Seconds(ElapsedSeconds(tile, now))})));
    bar_->setValue(tile.Percent);
    stop_->setEnabled(IsBusy(tile.Phase));
    const bool idle = IsIdle(tile.Phase);
    for (QWidget* jobPart : {static_cast<QWidget*>(time_), static_cast<QWidget*>(bar_),
                             static_cast<QWidget*>(stop_)}) {
        jobPart->setVisible(!idle);
    }
    for (QLabel* line : {detail_, info_, previous_}) {
        line->setVisible(!line->text().isEmpty());
    }
    const QString accessible =
        ToQt(OperatorText(TextId::StationTileAccessible, {tile.Label, words.State}));
    setAccessibleName(accessible);
    stop_->setAccessibleName(ToQt(OperatorText(TextId::StationStop)) + " " + ToQt(tile.Label));
    shown_ = tile;
}

QString TileWidget::StateText() const {
    return state_->text();
}

QString TileWidget::DetailText() const {
    return detail_->text();
}

void TileWidget::OpenLog() {
    auto* box = new QDialog(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("tileLog");
    box->setWindowTitle(ToQt(OperatorText(TextId::StationLogTitle, {shown_.Label})));
    auto* text = new QPlainTextEdit(box);
    text->setReadOnly(true);
    for (const std::string& line : shown_.Log) {
        text->appendPlainText(ToQt(line));
    }
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(text);
    box->resize(640, 400);
    box->show();
}

void TileWidget::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    OpenLog();
}

void TileWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        OpenLog();
        return;
    }
    if (QKeySequence(event->keyCombination()) == kStopKey) {
        stop_->click();  // does nothing while disabled: no job is running
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace korvalin
