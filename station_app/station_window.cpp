// The station window: its header, its tiles and the run behind them.
#include "station_app/station_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "qt_common/text_codec.h"
#include "station_app/button_look.h"
#include "station_app/tile_widget.h"
#include "station_app/tone_queue.h"
#include "station_view/tile_layout.h"
#include "text/render.h"

namespace korvalin {
namespace {

// The tones of an outcome: high and short for written, low and long for failed.
constexpr uint32_t kWrittenToneHz = 1000;
constexpr uint32_t kWrittenToneMs = 150;
constexpr uint32_t kFailedToneHz = 400;
constexpr uint32_t kFailedToneMs = 600;

// Judges by the name's ending alone, in either case: "A.ERAW" passes. Whether the content is
// usable is decided in ChooseImage.
bool IsImageFile(const QString& path) {
    return path.endsWith(".eraw", Qt::CaseInsensitive);
}

// The header's commands and their keys, shown on their buttons.
const QKeySequence kChooseKey(Qt::Key_F2);
const QKeySequence kArmKey(Qt::Key_F3);
const QKeySequence kWriteAllKey(Qt::Key_F5);
const QKeySequence kWriteAgainKey(Qt::Key_F6);

// A button's caption: its words and its key.
QString Caption(TextId words, const QKeySequence& key) {
    return ToQt(OperatorText(words)) + " (" + key.toString(QKeySequence::NativeText) + ")";
}

QPushButton* CommandButton(TextId words, const QKeySequence& key, QWidget* parent) {
    auto* button = new QPushButton(Caption(words, key), parent);
    button->setShortcut(key);
    button->setStyleSheet(kButtonLook);
    return button;
}

// Larger than the widget's font, to be read from across the bench.
void Enlarge(QWidget* widget, double factor) {
    // The factor multiplies the font the widget has now, so calls add up: 2 and then 1.5 give
    // three times the size. A caller that wants a fixed size sets the plain font first.
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(true);
    widget->setFont(font);
}

// Colour only where a person is needed: armed is green on the header, not armed calm grey.
constexpr const char* kArmedLook = "background:#2e8b3a; color:white; padding:4px;";
constexpr const char* kNotArmedLook = "background:#e0e0e0; color:#202020; padding:4px;";
constexpr const char* kRefusalLook = "color:#c0392b;";
// Rows waiting on the station for an unreachable server: amber, someone should look.
constexpr const char* kCentralTroubleLook = "background:#e6a118; color:black; padding:2px;";

}  // namespace

namespace {

// The model's part of the window's dependencies; the end of a run comes back on the window's
// thread.
StationWindowModelDeps ModelDeps(StationWindowDeps deps, QObject* window,
                                 std::function<void()> runEnded) {
    StationWindowModelDeps model;
    model.Backend = deps.Backend;
    model.Record = deps.Record;
    model.Config = std::move(deps.Config);
    model.Arm = deps.Arm;
    model.CheckVersion = deps.CheckVersion;
    model.ImagePath = std::move(deps.ImagePath);
    // The run's end is told on the station's thread, where no widget may be touched. The queued
    // call puts runEnded into the window's event loop instead, and it also lets the station's
    // thread finish without waiting for the window.
    model.RunEnded = [window, runEnded = std::move(runEnded)] {
        QMetaObject::invokeMethod(window, runEnded, Qt::QueuedConnection);
    };
    return model;
}

}  // namespace

StationWindow::StationWindow(StationWindowDeps deps, QWidget* parent)
    : QWidget(parent),
      tones_(deps.Tones),
      model_(ModelDeps(std::move(deps), this, [this] { RunEnded(); })) {
    setWindowTitle(ToQt(model_.Title()));
    setAcceptDrops(true);
    resize(1280, 800);
    auto* layout = new QVBoxLayout(this);
    // Comes after the QVBoxLayout above is made, because BuildHeader adds its rows to layout() and
    // casts it to that type, and before the scroll area is added, so that the header stands above
    // the tiles.
    BuildHeader();
    // The header stays on the screen; tiles beyond what fits scroll below it.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("tiles");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* tiles = new QWidget(scroll_);
    grid_ = new QGridLayout(tiles);
    grid_->setContentsMargins(0, 0, 0, 0);  // the window's margins are around the tile area
    scroll_->setWidget(tiles);
    // Installed once grid_ exists, since a resize seen by the filter goes straight to LayOutTiles,
    // which uses the grid.
    scroll_->installEventFilter(this);
    layout->addWidget(scroll_, 1);
    repaint_ = new QTimer(this);
    repaint_->setInterval(kRepaintPeriod);
    connect(repaint_, &QTimer::timeout, this, &StationWindow::Refresh);
    repaint_->start();
    // Started when every widget is in place, because ShowBoard and Refresh paint into all of them.
    // A run that ends at once still cannot reach RunEnded before the event loop runs, as its end
    // is queued.
    model_.Start();
    ShowBoard();
}

StationWindow::~StationWindow() = default;

void StationWindow::BuildHeader() {
    auto* header = new QVBoxLayout();
    auto* imageRow = new QHBoxLayout();
    imageLine_ = new QLabel(ToQt(model_.Header().ImageLine), this);
    imageLine_->setObjectName("image");
    imageLine_->setWordWrap(true);
    // Until an image is chosen the header says so in large words: nothing can be written.
    Enlarge(imageLine_, 2);
    imageRefusal_ = new QLabel(this);
    imageRefusal_->setObjectName("imageRefusal");
    imageRefusal_->setWordWrap(true);
    imageRefusal_->setStyleSheet(kRefusalLook);
    Enlarge(imageRefusal_, 1.5);
    imageRefusal_->hide();
    choose_ = CommandButton(TextId::StationChooseImage, kChooseKey, this);
    choose_->setObjectName("choose");
    connect(choose_, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, ToQt(OperatorText(TextId::StationChooseImage)), {}, "*.eraw");
        // The dialog's loop ran on: a window closing meanwhile starts no run.
        if (!path.isEmpty() && !model_.Closing() && isVisible()) {
            ChooseImage(FromQtPath(path));
        }
    });
    imageRow->addWidget(imageLine_, 1);
    imageRow->addWidget(choose_);
    auto* buttons = new QHBoxLayout();
    armedState_ = new QLabel(this);
    armedState_->setObjectName("armedState");
    Enlarge(armedState_, 1.5);
    // Has neither words nor key yet: the words depend on whether the station is armed, so
    // ShowBoard sets both on its first pass, when the empty text differs from the caption.
    arm_ = new QPushButton(this);
    arm_->setObjectName("arm");
    arm_->setStyleSheet(kButtonLook);
    connect(arm_, &QPushButton::clicked, this, &StationWindow::ToggleArm);
    writeAll_ = CommandButton(TextId::StationWriteAll, kWriteAllKey, this);
    writeAll_->setObjectName("writeAll");
    // Painted at once after the command, so the operator does not wait for the next timer tick to
    // see its effect.
    connect(writeAll_, &QPushButton::clicked, this, [this] {
        model_.WriteAll();
        ShowBoard();
    });
    writeAgain_ = CommandButton(TextId::StationWriteAgain, kWriteAgainKey, this);
    writeAgain_->setObjectName("writeAgain");
    connect(writeAgain_, &QPushButton::clicked, this, [this] {
        model_.WriteAgain();
        ShowBoard();
    });
    counters_ = new QLabel(this);
    counters_->setObjectName("counters");
    counters_->setWordWrap(true);
    Enlarge(counters_, 1.5);
    central_ = new QLabel(this);
    central_->setObjectName("central");
    central_->setWordWrap(true);
    Enlarge(central_, 1.2);
    buttons->addWidget(armedState_);
    for (QPushButton* button : {arm_, writeAll_, writeAgain_}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    runMessage_ = new QLabel(this);
    runMessage_->setObjectName("runMessage");
    runMessage_->setWordWrap(true);
    header->addLayout(imageRow);
    header->addWidget(imageRefusal_);
    header->addLayout(buttons);
    header->addWidget(counters_);
    header->addWidget(central_);
    header->addWidget(runMessage_);
    static_cast<QVBoxLayout*>(layout())->addLayout(header);
}

bool StationWindow::ChooseImage(const std::string& path) {
    const bool taken = model_.ChooseImage(path);
    if (taken) {
        // Named, the image line need not shout any more.
        imageLine_->setFont(font());
        // Starts from the window's own font, set just above. Otherwise 1.5 would multiply the
        // doubled font of the start to 3, and each later image would enlarge the line again.
        Enlarge(imageLine_, 1.5);
    }
    // Painted after a refusal too: this is what brings the model's reason into the header.
    ShowBoard();
    return taken;
}

void StationWindow::RunEnded() {
    // Takes the events still waiting, so the last outcomes are shown and heard before the window
    // may close.
    Refresh();
    if (model_.Closing()) {
        // Second half of a close that closeEvent put off: close() sends a new close event, and the
        // model is asked again now that the run is over.
        close();
    }
}

void StationWindow::ToggleArm() {
    model_.ToggleArm();
    ShowBoard();
}

void StationWindow::Refresh() {
    PlayOutcomeTones(model_.Refresh());
    ShowBoard();
}

void StationWindow::PlayOutcomeTones(const NewOutcomes& outcomes) {
    if (tones_ == nullptr) {
        return;
    }
    // One tone for each kind of outcome in a refresh, however many devices it covers: five devices
    // written within one period sound once. With both kinds, the written tone is queued first.
    if (outcomes.Written) {
        tones_->Play(kWrittenToneHz, kWrittenToneMs);
    }
    if (outcomes.Failed) {
        tones_->Play(kFailedToneHz, kFailedToneMs);
    }
}

TileSpace StationWindow::AreaForTiles() const {
    // The viewport without scroll bars; the margins around the grid are not the tiles'.
    const QSize visible = scroll_->maximumViewportSize();
    // Taken from the grid rather than assumed to be 0, so the plan stays right if the
    // constructor's margins change. The larger of the two spacings serves both directions: with 6
    // and 9 the plan reckons with 9, so neither rows nor columns are given too little room.
    const QMargins margins = grid_->contentsMargins();
    return TileSpace{visible.width() - margins.left() - margins.right(),
                     visible.height() - margins.top() - margins.bottom(),
                     std::max(grid_->horizontalSpacing(), grid_->verticalSpacing())};
}

void StationWindow::LayOutTiles() {
    // Widgets are only added here, never removed, and widget i shows the board's tile i. The board
    // must therefore never drop a tile, or ShowBoard would index past its end. The grid's parent
    // widget owns them.
    while (tileWidgets_.size() < Board().Tiles().size()) {
        tileWidgets_.push_back(new TileWidget(
            [this](const std::string& serial) { model_.Stop(serial); }, grid_->parentWidget()));
    }
    const int count = static_cast<int>(tileWidgets_.size());
    TileSpace area = AreaForTiles();
    TilePlan plan = PlanTiles(count, area);
    // Planned first for the full width, then again without the bar's: an area 800 wide with a bar
    // of 16 is planned again for 784.
    if (plan.Scrolls) {
        // The rows scroll: the scroll bar takes its width from the columns.
        area.Width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
        plan = PlanTiles(count, area);
        // Set whatever the second plan says, because the bar's width has already been taken from
        // the columns.
        plan.Scrolls = true;
    }
    // ShowBoard comes here on every timer tick, so an unchanged layout must cost little. The count
    // is compared as well, since a new tile can fit into a free cell of an equal plan and would
    // otherwise never be placed.
    if (plan == tilePlan_ && tilesPlaced_ == tileWidgets_.size()) {
        return;
    }
    for (size_t i = 0; i < tileWidgets_.size(); ++i) {
        tileWidgets_[i]->SetSize(plan.Size);
        // Filled row by row: with 3 columns, tile 7 goes to row 2, column 1. With no tiles the
        // loop does not run, so nothing is divided.
        const int row = static_cast<int>(i) / plan.Grid.Columns;
        const int column = static_cast<int>(i) % plan.Grid.Columns;
        const QLayoutItem* item = grid_->itemAtPosition(row, column);
        // Only a tile that is not yet in its cell is moved. Two can share a cell for a moment:
        // going from 4 columns to 3, tile 3 moves to row 1, column 0, where tile 4 stays until its
        // own turn.
        if (item == nullptr || item->widget() != tileWidgets_[i]) {
            grid_->removeWidget(tileWidgets_[i]);
            grid_->addWidget(tileWidgets_[i], row, column);
        }
    }
    tilePlan_ = plan;
    tilesPlaced_ = tileWidgets_.size();
}

bool StationWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_ && event->type() == QEvent::Resize) {
        LayOutTiles();
    }
    // The event is only watched: the base class returns false, so the scroll area still handles
    // its own resize.
    return QWidget::eventFilter(watched, event);
}

void StationWindow::ShowBoard() {
    // Comes first, so that a tile new on the board has its widget before the loop paints. The time
    // is then read once, and all tiles show their times against the same moment.
    LayOutTiles();
    const StationTime now = model_.Now();
    for (size_t i = 0; i < tileWidgets_.size(); ++i) {
        tileWidgets_[i]->Show(Board().Tiles()[i], now);
    }
    const StationWindowHeader header = model_.Header();
    imageLine_->setText(ToQt(header.ImageLine));
    imageRefusal_->setText(ToQt(header.ImageRefusal));
    imageRefusal_->setVisible(!header.ImageRefusal.empty());
    counters_->setText(ToQt(header.Counters));
    const QString armCaption = Caption(header.ArmWords, kArmKey);
    if (arm_->text() != armCaption) {
        arm_->setText(armCaption);
        arm_->setShortcut(kArmKey);  // a button's new text replaces its key with its mnemonic
    }
    armedState_->setText(ToQt(header.ArmedState));
    armedState_->setStyleSheet(header.Armed ? kArmedLook : kNotArmedLook);
    model_.Publish();
    arm_->setEnabled(header.CanArm);
    writeAll_->setEnabled(header.CanWriteAll);
    writeAgain_->setEnabled(header.CanWriteAgain);
    runMessage_->setText(ToQt(header.RunLine));
    ShowCentral();
}

void StationWindow::ShowCentral() {
    const CentralWords words = model_.Central();
    const QString text = ToQt(words.Text);
    // Runs on every tick, so the style sheet, which is costly to apply, is set only together with
    // a new text. A change of NeedsPerson must therefore come with a change of Text to be seen.
    if (central_->text() != text) {
        central_->setText(text);
        central_->setStyleSheet(words.NeedsPerson ? kCentralTroubleLook : "");
    }
}

QString StationWindow::ImageText() const {
    return imageLine_->text();
}

QString StationWindow::ImageRefusalText() const {
    // isHidden rather than !isVisible: a label in a window not yet shown is not visible either,
    // though its refusal is set.
    return imageRefusal_->isHidden() ? QString() : imageRefusal_->text();
}

QString StationWindow::CountersText() const {
    return counters_->text();
}

QString StationWindow::RunMessageText() const {
    return runMessage_->text();
}

void StationWindow::closeEvent(QCloseEvent* event) {
    // The running jobs end first; the window closes when the run has ended.
    if (model_.AskToClose()) {
        event->accept();
    } else {
        // Ignoring the event keeps the window open and its timer running, so the tiles go on
        // showing the jobs as they end. RunEnded closes it later.
        event->ignore();
    }
}

void StationWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // The size is checked before front(), which is undefined on an empty list. Several files at
    // once are not taken, as there is one image for all devices.
    if (urls.size() == 1 && urls.front().isLocalFile() && IsImageFile(urls.front().toLocalFile())) {
        event->acceptProposedAction();
    }
}

void StationWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // The file's ending is not checked again: Qt sends no drop to a widget that did not accept the
    // drag's entry.
    if (urls.size() == 1 && urls.front().isLocalFile()) {
        // The result is not needed here: a refused file is explained in the header, and the drop
        // itself counts as handled either way.
        ChooseImage(FromQtPath(urls.front().toLocalFile()));
        event->acceptProposedAction();
    }
}

}  // namespace korvalin
