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
#include <algorithm>
#include <cstdio>

#include "history/history_row.h"
#include "qt_common/text_codec.h"
#include "station_app/tile_widget.h"
#include "station_app/tone_queue.h"
#include "station_view/central_words.h"
#include "station_view/published_state.h"
#include "station_view/station_lines.h"
#include "station_view/tile_layout.h"
#include "text/render.h"

namespace korvalin {
namespace {

// The tones of an outcome: high and short for written, low and long for failed.
constexpr uint32_t kWrittenToneHz = 1000;
constexpr uint32_t kWrittenToneMs = 150;
constexpr uint32_t kFailedToneHz = 400;
constexpr uint32_t kFailedToneMs = 600;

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
    return button;
}

// Larger than the widget's font, to be read from across the bench.
void Enlarge(QWidget* widget, double factor) {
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

StationWindow::StationWindow(StationWindowDeps deps, QWidget* parent)
    : QWidget(parent),
      deps_(std::move(deps)),
      openedAt_(std::chrono::steady_clock::now()),
      board_(deps_.Config.Slots),
      armed_(deps_.Arm) {
    setWindowTitle(ToQt(OperatorText(TextId::StationWindowTitle, {deps_.Config.Name})));
    setAcceptDrops(true);
    resize(1280, 800);
    auto* layout = new QVBoxLayout(this);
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
    scroll_->installEventFilter(this);
    layout->addWidget(scroll_, 1);
    repaint_ = new QTimer(this);
    repaint_->setInterval(kRepaintPeriod);
    connect(repaint_, &QTimer::timeout, this, &StationWindow::Refresh);
    repaint_->start();
    if (!deps_.ImagePath.empty()) {
        ChooseImage(deps_.ImagePath);
    }
    if (image_.Image == nullptr) {
        // The attached devices are listed and shown; none is written until an image is chosen.
        if (armed_) {
            RefuseArming();
        }
        StartRun(false);
    }
    ShowBoard();
}

StationWindow::~StationWindow() {
    runner_.Join();
}

void StationWindow::BuildHeader() {
    auto* header = new QVBoxLayout();
    auto* imageRow = new QHBoxLayout();
    imageLine_ = new QLabel(ToQt(ImageHeaderLine(image_)), this);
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
        if (!path.isEmpty() && !closing_ && isVisible()) {
            ChooseImage(FromQtPath(path));
        }
    });
    imageRow->addWidget(imageLine_, 1);
    imageRow->addWidget(choose_);
    auto* buttons = new QHBoxLayout();
    armedState_ = new QLabel(this);
    armedState_->setObjectName("armedState");
    Enlarge(armedState_, 1.5);
    arm_ = new QPushButton(this);
    arm_->setObjectName("arm");
    connect(arm_, &QPushButton::clicked, this, &StationWindow::ToggleArm);
    writeAll_ = CommandButton(TextId::StationWriteAll, kWriteAllKey, this);
    writeAll_->setObjectName("writeAll");
    connect(writeAll_, &QPushButton::clicked, this, [this] {
        if (image_.Image != nullptr) {  // without one the run only lists the devices
            runner_.WriteAttached();
        }
    });
    writeAgain_ = CommandButton(TextId::StationWriteAgain, kWriteAgainKey, this);
    writeAgain_->setObjectName("writeAgain");
    connect(writeAgain_, &QPushButton::clicked, this, [this] {
        const std::vector<std::string> again = board_.ToWriteAgain();
        if (!again.empty() && image_.Image != nullptr) {
            runner_.WriteAttached(again);
        }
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

StationTime StationWindow::Now() const {
    return std::chrono::duration_cast<StationTime>(std::chrono::steady_clock::now() - openedAt_);
}

bool StationWindow::ChooseImage(const std::string& path) {
    // While a tile shows a job the operator is told to wait for it. The board may be a moment
    // old: a job that started since keeps its own image, and the station takes the new one for
    // its next turns.
    const auto writing = [](const TileState& tile) { return tile.Phase == TilePhase::Writing; };
    if (std::any_of(board_.Tiles().begin(), board_.Tiles().end(), writing)) {
        runMessage_->setText(ToQt(OperatorText(TextId::StationImageBusy)));
        return false;
    }
    StationImage loaded = LoadStationImage(path);
    if (loaded.Image == nullptr) {
        // The image line keeps naming the image that is still written; the header says why in
        // the operator's words, the run's log and stderr the technical reason.
        imageRefusal_->setText(ToQt(loaded.Error));
        imageRefusal_->show();
        board_.Apply(RunMessage{false, loaded.Detail, std::nullopt}, Now());
        std::fprintf(stderr, "korvalin-station: %s\n", loaded.Detail.c_str());
        ShowBoard();
        return false;
    }
    image_ = std::move(loaded);
    imageRefusal_->clear();
    imageRefusal_->hide();
    imageLine_->setText(ToQt(ImageHeaderLine(image_)));
    imageLine_->setFont(font());
    Enlarge(imageLine_, 1.5);
    runMessage_->clear();  // a refusal for want of an image no longer holds
    board_.SetImageLabel(image_.Label);
    if (runner_.Running()) {
        // Taken by the station between its turns: this thread never waits for it.
        runner_.ChangeImage(image_.Image);
    } else {
        StartRun(armed_);
    }
    ShowBoard();
    return true;
}

void StationWindow::StartRun(bool armed) {
    StationRunSetup setup;
    setup.Backend = deps_.Backend;
    setup.Events = [this](StationEvent event) { inbox_.Put(std::move(event)); };
    // Without an image the run only lists the devices: it has nothing to write.
    const bool canWrite = image_.Image != nullptr;
    setup.Options.Action = canWrite ? StationAction::Write : StationAction::Identify;
    setup.Options.All = true;
    setup.Options.Wait = true;
    setup.Options.Armed = armed && canWrite;
    setup.Options.CheckVersion = deps_.CheckVersion;
    setup.Options.Source = kSourceStation;
    setup.Image = image_.Image;
    setup.Record = deps_.Record;
    runner_.Start(std::move(setup), [this] {
        QMetaObject::invokeMethod(
            this, [this] { RunEnded(); }, Qt::QueuedConnection);
    });
}

void StationWindow::RunEnded() {
    Refresh();
    if (closing_) {
        close();
    }
}

void StationWindow::RefuseArming() {
    armed_ = false;
    runMessage_->setText(ToQt(OperatorText(TextId::StationArmNeedsImage)));
}

void StationWindow::ToggleArm() {
    if (!armed_ && image_.Image == nullptr) {
        RefuseArming();
        ShowBoard();
        return;
    }
    armed_ = !armed_;
    runner_.Arm(armed_);
    ShowBoard();
}

void StationWindow::Refresh() {
    const std::vector<StationEvent> events = inbox_.Take();
    const StationCounters before = board_.Counters();
    const StationTime now = Now();
    for (const StationEvent& event : events) {
        board_.Apply(event, now);
    }
    PlayOutcomeTones(before);
    ShowBoard();
}

void StationWindow::PlayOutcomeTones(const StationCounters& before) {
    if (deps_.Tones == nullptr) {
        return;
    }
    if (board_.Counters().WrittenTurns > before.WrittenTurns) {
        deps_.Tones->Play(kWrittenToneHz, kWrittenToneMs);
    }
    if (board_.Counters().FailedTurns > before.FailedTurns) {
        deps_.Tones->Play(kFailedToneHz, kFailedToneMs);
    }
}

TileSpace StationWindow::AreaForTiles() const {
    // The viewport without scroll bars; the margins around the grid are not the tiles'.
    const QSize visible = scroll_->maximumViewportSize();
    const QMargins margins = grid_->contentsMargins();
    return TileSpace{visible.width() - margins.left() - margins.right(),
                     visible.height() - margins.top() - margins.bottom(),
                     std::max(grid_->horizontalSpacing(), grid_->verticalSpacing())};
}

void StationWindow::LayOutTiles() {
    while (tileWidgets_.size() < board_.Tiles().size()) {
        tileWidgets_.push_back(new TileWidget(
            [this](const std::string& serial) { runner_.Stop(serial); }, grid_->parentWidget()));
    }
    const int count = static_cast<int>(tileWidgets_.size());
    TileSpace area = AreaForTiles();
    TilePlan plan = PlanTiles(count, area);
    if (plan.Scrolls) {
        // The rows scroll: the scroll bar takes its width from the columns.
        area.Width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
        plan = PlanTiles(count, area);
        plan.Scrolls = true;
    }
    if (plan == tilePlan_ && tilesPlaced_ == tileWidgets_.size()) {
        return;
    }
    for (size_t i = 0; i < tileWidgets_.size(); ++i) {
        tileWidgets_[i]->SetSize(plan.Size);
        const int row = static_cast<int>(i) / plan.Grid.Columns;
        const int column = static_cast<int>(i) % plan.Grid.Columns;
        const QLayoutItem* item = grid_->itemAtPosition(row, column);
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
    return QWidget::eventFilter(watched, event);
}

void StationWindow::ShowBoard() {
    LayOutTiles();
    const StationTime now = Now();
    for (size_t i = 0; i < tileWidgets_.size(); ++i) {
        tileWidgets_[i]->Show(board_.Tiles()[i], now);
    }
    counters_->setText(ToQt(CountersLine(board_.Counters(), now)));
    const QString armCaption =
        Caption(armed_ ? TextId::StationDisarm : TextId::StationArm, kArmKey);
    if (arm_->text() != armCaption) {
        arm_->setText(armCaption);
        arm_->setShortcut(kArmKey);  // a button's new text replaces its key with its mnemonic
    }
    armedState_->setText(
        ToQt(OperatorText(armed_ ? TextId::StationArmedState : TextId::StationNotArmedState)));
    armedState_->setStyleSheet(armed_ ? kArmedLook : kNotArmedLook);
    if (deps_.Record != nullptr) {
        // The line's dashboard shows the same tiles; the record sends only what changed.
        const bool hasImage = image_.Image != nullptr;
        deps_.Record->PublishState(StateOfBoard(
            board_,
            {hasImage ? image_.Label : std::string(), hasImage ? image_.Digest : std::string(),
             armed_, deps_.Config.Operator, deps_.Config.Lot}));
    }
    const bool running = runner_.Running();
    const bool canWrite = running && image_.Image != nullptr;
    arm_->setEnabled(running);
    writeAll_->setEnabled(canWrite);
    writeAgain_->setEnabled(canWrite && !board_.ToWriteAgain().empty());
    if (!board_.RunMessages().empty()) {
        runMessage_->setText(ToQt(board_.RunMessages().back()));
    }
    ShowCentral();
}

// Asked of the record on every repaint: the uploader keeps its state under a lock of its own and
// never waits for the server to answer this.
void StationWindow::ShowCentral() {
    const CentralWords words =
        DescribeCentral(deps_.Record != nullptr ? deps_.Record->Central() : CentralStatus{});
    const QString text = ToQt(words.Text);
    if (central_->text() != text) {
        central_->setText(text);
        central_->setStyleSheet(words.NeedsPerson ? kCentralTroubleLook : "");
    }
}

QString StationWindow::ImageText() const {
    return imageLine_->text();
}

QString StationWindow::ImageRefusalText() const {
    return imageRefusal_->isHidden() ? QString() : imageRefusal_->text();
}

QString StationWindow::CountersText() const {
    return counters_->text();
}

QString StationWindow::RunMessageText() const {
    return runMessage_->text();
}

void StationWindow::closeEvent(QCloseEvent* event) {
    if (runner_.Running()) {
        // The running jobs end first; the window closes when the run has ended.
        closing_ = true;
        runner_.Interrupt();
        event->ignore();
        return;
    }
    event->accept();
}

void StationWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.front().isLocalFile() && IsImageFile(urls.front().toLocalFile())) {
        event->acceptProposedAction();
    }
}

void StationWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.front().isLocalFile()) {
        ChooseImage(FromQtPath(urls.front().toLocalFile()));
        event->acceptProposedAction();
    }
}

}  // namespace korvalin
