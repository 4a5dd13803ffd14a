// The tile's widgets and how a state is painted on them.
#include "station_app/tile_widget.h"

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "files/atomic_file.h"
#include "qt_common/signal_close.h"
#include "qt_common/text_codec.h"
#include "station_app/button_look.h"
#include "station_view/station_lines.h"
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
// Saves the open log box's lines, as its button does.
const QKeySequence kSaveLogKey(Qt::CTRL | Qt::Key_S);

// How a tile of each size sets its text: the slot's name and state always clearly the largest.
struct TileLook {
    double LargeFont;  // the name and state, times the window's font
    double LineFont;   // every other line
    int Margin;
    int Spacing;
    bool WrapDetail;
};
constexpr TileLook kNormalLook{2.0, 1.0, 6, 2, true};
constexpr TileLook kSmallLook{1.3, 0.9, 3, 0, false};

const TileLook& LookOf(TileSize size) {
    return size == TileSize::Small ? kSmallLook : kNormalLook;
}

}  // namespace

TileWidget::TileWidget(std::function<void(const std::string&)> onStop, QWidget* parent)
    : QFrame(parent),
      onStop_(std::move(onStop)),
      baseFont_(font()),
      name_(new QLabel(this)),
      state_(new QLabel(this)),
      detail_(new QLabel(this)),
      info_(new QLabel(this)),
      time_(new QLabel(this)),
      previous_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      stop_(new QPushButton(ToQt(OperatorText(TextId::StationStop)), this)),
      lines_(new QVBoxLayout(this)) {
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    // A frame that shows which tile the keyboard is on.
    setObjectName("tile");
    setStyleSheet(kFocusFrame);
    state_->setAlignment(Qt::AlignCenter);
    state_->setObjectName("state");
    state_->setWordWrap(true);  // a long state takes two lines rather than a wider tile
    detail_->setObjectName("detail");
    previous_->setObjectName("previous");
    name_->setObjectName("name");
    info_->setObjectName("info");
    time_->setObjectName("time");
    // The tile's size is the window's choice: a line longer than the tile is cut at its edge.
    for (QLabel* line : {name_, state_, detail_, info_, time_, previous_}) {
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    bar_->setObjectName("bar");
    bar_->setRange(0, 100);
    stop_->setObjectName("stop");
    stop_->setStyleSheet(kButtonLook);
    stop_->setText(ToQt(OperatorText(TextId::StationStop)) + " (" + kStopKey.toString() + ")");
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (!shownSerial_.empty()) {
            onStop_(shownSerial_);
        }
    });
    auto* job = new QHBoxLayout();
    job->addWidget(bar_, 1);
    job->addWidget(stop_);
    // Room to spare goes to the state: a larger coloured block.
    lines_->addWidget(name_);
    lines_->addWidget(state_, 1);
    for (QWidget* part : {static_cast<QWidget*>(detail_), static_cast<QWidget*>(info_),
                          static_cast<QWidget*>(time_)}) {
        lines_->addWidget(part);
    }
    lines_->addLayout(job);
    lines_->addWidget(previous_);
    SetSize(TileSize::Normal);
}

void TileWidget::SetSize(TileSize size) {
    const TileLook& look = LookOf(size);
    QFont large = baseFont_;
    large.setPointSizeF(baseFont_.pointSizeF() * look.LargeFont);
    large.setBold(true);
    QFont lines = baseFont_;
    lines.setPointSizeF(baseFont_.pointSizeF() * look.LineFont);
    state_->setFont(large);
    name_->setFont(large);  // the slot's name is read from as far as its state
    for (QWidget* part : {static_cast<QWidget*>(detail_), static_cast<QWidget*>(info_),
                          static_cast<QWidget*>(time_), static_cast<QWidget*>(previous_),
                          static_cast<QWidget*>(bar_), static_cast<QWidget*>(stop_)}) {
        part->setFont(lines);
    }
    // A small tile keeps the reason to one line, cut at its edge: the log box has it whole.
    detail_->setWordWrap(look.WrapDetail);
    lines_->setContentsMargins(look.Margin, look.Margin, look.Margin, look.Margin);
    lines_->setSpacing(look.Spacing);
    const TileDimensions dimensions = DimensionsOf(size);
    setMinimumSize(dimensions.Width, dimensions.Height);
    size_ = size;
}

void TileWidget::Show(const TileState& tile, StationTime now) {
    const TileWords words = Describe(tile);
    name_->setText(ToQt(tile.Label));
    state_->setText(ToQt(words.State));
    state_->setStyleSheet(kColourLooks.at(static_cast<size_t>(words.Colour)).Style);
    detail_->setText(ToQt(words.Detail));
    previous_->setText(ToQt(words.Previous));
    info_->setText(ToQt(TileInfoLine(tile)));
    time_->setText(ToQt(TileTimeLine(tile, now)));
    bar_->setValue(tile.Percent);
    time_->setVisible(words.ShowsJob);
    bar_->setVisible(words.ShowsJob);
    stop_->setVisible(words.ShowsStop);
    stop_->setEnabled(words.ShowsStop);  // its key does nothing either while no turn runs
    for (QLabel* line : {detail_, info_, previous_}) {
        line->setVisible(!line->text().isEmpty());
    }
    const QString accessible =
        ToQt(OperatorText(TextId::StationTileAccessible, {tile.Label, words.State}));
    setAccessibleName(accessible);
    stop_->setAccessibleName(ToQt(OperatorText(TextId::StationStop)) + " " + ToQt(tile.Label));
    shownSerial_ = tile.Serial;
    shownLabel_ = tile.Label;
    FollowLog(tile);
}

void TileWidget::FollowLog(const TileState& tile) {
    const bool sameLog = tile.LogId == logId_ && tile.LogDropped == logDropped_ &&
                         tile.LogAdded >= logAdded_ && tile.LogAdded - logAdded_ <= tile.Log.size();
    if (sameLog && tile.LogAdded == logAdded_) {
        return;
    }
    if (sameLog) {
        // Only the new lines: appending keeps the box at the end while it is there, and leaves
        // it where the operator scrolled to otherwise.
        for (auto line = tile.Log.end() - static_cast<std::ptrdiff_t>(tile.LogAdded - logAdded_);
             line != tile.Log.end(); ++line) {
            log_.push_back(*line);
            if (logText_ != nullptr) {
                logText_->appendPlainText(ToQt(*line));
            }
        }
    } else {
        log_ = TileLogLines(tile);
        if (logText_ != nullptr) {
            logText_->clear();
            for (const std::string& line : log_) {
                logText_->appendPlainText(ToQt(line));
            }
        }
    }
    logId_ = tile.LogId;
    logAdded_ = tile.LogAdded;
    logDropped_ = tile.LogDropped;
}

QString TileWidget::StateText() const {
    return state_->text();
}

QString TileWidget::DetailText() const {
    return detail_->text();
}

void TileWidget::OpenLog() {
    if (logBox_ != nullptr) {
        logBox_->raise();
        logBox_->activateWindow();
        return;
    }
    auto* box = new QDialog(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("tileLog");
    box->setWindowTitle(ToQt(OperatorText(TextId::StationLogTitle, {shownLabel_})));
    logText_ = new QPlainTextEdit(box);
    logText_->setObjectName("logText");
    logText_->setReadOnly(true);
    for (const std::string& line : log_) {
        logText_->appendPlainText(ToQt(line));
    }
    logSaveError_ = new QLabel(box);
    logSaveError_->setObjectName("logSaveError");
    logSaveError_->setStyleSheet("color:#c0392b;");
    logSaveError_->hide();
    auto* save = new QPushButton(ToQt(OperatorText(TextId::SaveLogToFile)) + " (" +
                                     kSaveLogKey.toString(QKeySequence::NativeText) + ")",
                                 box);
    save->setObjectName("saveLog");
    save->setShortcut(kSaveLogKey);
    connect(save, &QPushButton::clicked, this, [this] { SaveLog(); });
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(logSaveError_, 1);
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(logText_);
    layout->addLayout(buttons);
    logBox_ = box;
    box->resize(640, 400);
    box->show();
}

// As the one-device window saves its log: a text file chosen in a save dialog (an existing one
// replaced after a question), each line ended by CR LF; written whole or not at all.
void TileWidget::SaveLog() {
    QFileDialog dialog(logBox_);
    dialog.setObjectName("SaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(ToQt(OperatorText(TextId::TextFilesFilter)));
    dialog.setDefaultSuffix("txt");  // added to a name typed without one
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (CloseOnSignal::Received() || dialog.exec() != QDialog::Accepted ||
        dialog.selectedFiles().isEmpty()) {
        return;
    }
    // Taken once the dialog is closed: its loop ran on, and the log may have grown meanwhile.
    const FileWriteResult written =
        WriteFileAtomically(FromQtPath(dialog.selectedFiles().first()), TileLogFileText(log_));
    if (logSaveError_ == nullptr) {
        return;  // the box was closed meanwhile
    }
    logSaveError_->setText(
        written.Ok ? QString() : ToQt(OperatorText(TextId::StationLogSaveFailed, {written.Error})));
    logSaveError_->setVisible(!written.Ok);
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
