// The main window's construction: controls and their layout, tab order, key preview and the
// device-search timer; its first show, its close and its end.
#include "app/main_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "app/label_text.h"
#include "central/job_recording.h"
#include "files/program_folder.h"
#include "qt_common/text_codec.h"

namespace korvalin {

TMainForm* MainForm = nullptr;

namespace {

constexpr int kComboDropWidth = 500;  // long recent-file paths stay readable

// Title bar with the system menu and minimize, no maximize.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& place, const QString& caption,
                  int pixelSize, bool bold) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(WindowFont(pixelSize, bold));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlaceLabel(label, place.x(), place.y(), place.width(), place.height(), caption);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& place,
                        const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

MainFormModelDeps ModelDeps(const MainFormDeps& deps) {
    MainFormModelDeps model;
    model.Arguments = deps.Arguments;
    model.AppDirectory = deps.AppDirectoryOverride;
    model.EmbeddedImage = deps.EmbeddedImage;
    model.Backend = deps.Backend;
    model.Clock = deps.Clock;
    // The history file with the central uploader beside it.
    model.OpenRecord = OpenJobRecord;
    return model;
}

}  // namespace

TMainForm::TMainForm(MainFormDeps deps, QWidget* parent)
    : QWidget(parent, kWindowFlags),
      deps_(std::move(deps)),
      tones_(deps_.Tones != nullptr ? *deps_.Tones : silentTones_),
      dialogs_(deps_.Dialogs != nullptr ? *deps_.Dialogs : RealFormDialogs()) {
    // The window and its controls; the device-search timer starts counting here.
    BuildControls();
    SetTabOrder();
    ConnectHandlers();
    FindDevTimer->start();
    if (deps_.AppDirectoryOverride.empty()) {
        deps_.AppDirectoryOverride = ProgramFolder();
    }
    MainForm = this;
    IFormHost& host = *this;
    try {
        model_ = std::make_unique<MainFormModel>(host, ModelDeps(deps_));
    } catch (...) {
        MainForm = nullptr;  // a refused start: the window never existed
        throw;
    }
    Paint(model_->State());
    // Key preview: FormKeyDown sees the keys of this window before the focused control.
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm() {
    qApp->removeEventFilter(this);
    model_->FormDestroy({y(), x()});
    model_.reset();
    if (MainForm == this) {
        MainForm = nullptr;
    }
}

void TMainForm::BuildControls() {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Korvalin"));
    setFont(WindowFont(11));
    setFixedWidth(kClientWidth);
    resize(kClientWidth, kDesignClientHeight);

    Label1 = MakeLabel(this, "Label1", {8, 8, 130, 19}, tr("Серийный номер:"), 16, false);
    lblSerial = MakeLabel(this, "lblSerial", {146, 11, 36, 16}, QStringLiteral("------"), 13, true);
    Label3 = MakeLabel(this, "Label3", {320, 8, 134, 19}, tr("Версия прошивки:"), 16, false);
    lblDevVer = MakeLabel(this, "lblDevVer", {464, 11, 36, 16}, QStringLiteral("------"), 13, true);

    edFWFile = new QComboBox(this);
    edFWFile->setObjectName(QStringLiteral("edFWFile"));
    edFWFile->setGeometry(92, 36, 334, 21);
    edFWFile->setEditable(true);
    edFWFile->setCompleter(nullptr);                 // no automatic completion
    edFWFile->setInsertPolicy(QComboBox::NoInsert);  // typed paths do not join the list
    edFWFile->setEditText(QString());

    btnFwOpen = MakeButton(this, "btnFwOpen", {431, 34, 25, 25}, QStringLiteral("..."));
    btnFwOpen->setToolTip(tr("Открыть файл прошивки"));
    btnLoad = MakeButton(this, "btnLoad", {465, 34, 81, 25}, tr("Прошить"));
    btnLoad->setEnabled(false);

    Label5 = MakeLabel(this, "Label5", {8, 63, 119, 19}, tr("Дата прошивки:"), 16, false);
    // The image labels read "------", as the device labels do, until an image is accepted.
    lblFirmwDate =
        MakeLabel(this, "lblFirmwDate", {146, 66, 134, 16}, QStringLiteral("------"), 13, true);
    // The same Russian caption as the device's; the comment tells the two apart for translators.
    Label2 = MakeLabel(this, "Label2", {320, 63, 134, 19}, tr("Версия прошивки:", "image file"), 16,
                       false);
    lblFileVer =
        MakeLabel(this, "lblFileVer", {464, 66, 82, 16}, QStringLiteral("------"), 13, true);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(8, 92, 538, 17);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    // The message line has a fixed size and centred text.
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setGeometry(8, 112, 536, 19);
    lblMessage->setFont(WindowFont(16, true));
    lblMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMessage->hide();

    btnHideLog = MakeButton(this, "btnHideLog", {8, 135, 117, 21}, tr("Скрыть журнал"));
    Label4 = MakeLabel(this, "Label4", {387, 138, 99, 13}, tr("Версия загрузчика:"), 11, false);
    lblLoaderVer =
        MakeLabel(this, "lblLoaderVer", {494, 138, 24, 13}, QStringLiteral("------"), 11, false);

    logMemo = new QPlainTextEdit(this);
    logMemo->setObjectName(QStringLiteral("logMemo"));
    logMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    logMemo->setTabChangesFocus(true);

    btnClearLog = MakeButton(this, "btnClearLog", {10, 437, 117, 20}, tr("Очистить"));
    btnSaveLog = MakeButton(this, "btnSaveLog", {142, 437, 117, 20}, tr("Сохранить в файл"));
    PlaceAnchoredControls();

    FindDevTimer = new QTimer(this);
    FindDevTimer->setObjectName(QStringLiteral("FindDevTimer"));
    FindDevTimer->setInterval(deps_.FindDevIntervalMs);
    FindDevTimer->setSingleShot(true);
}

QFileDialog& TMainForm::OpenDialog() {
    if (openDialog_ != nullptr) {
        return *openDialog_;
    }
    openDialog_ = new QFileDialog(this);
    openDialog_->setObjectName(QStringLiteral("OpenDialog"));
    openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
    openDialog_->setFileMode(QFileDialog::ExistingFile);
    // "Any files" lists every file, as *.* does on Windows.
    openDialog_->setNameFilters(
        {tr("Encode Raw binary (*.eraw)"), tr("Raw binary (*.raw)"), tr("Any files (*)")});
    openDialog_->selectNameFilter(openDialog_->nameFilters().first());
    return *openDialog_;
}

QFileDialog& TMainForm::SaveDialog() {
    if (saveDialog_ != nullptr) {
        return *saveDialog_;
    }
    saveDialog_ = new QFileDialog(this);
    saveDialog_->setObjectName(QStringLiteral("SaveDialog"));
    saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog_->setFileMode(QFileDialog::AnyFile);
    saveDialog_->setNameFilter(tr("Текстовые файлы (*.txt)"));
    saveDialog_->setDefaultSuffix(QStringLiteral("txt"));  // added to a name typed without one
    saveDialog_->setOption(QFileDialog::DontConfirmOverwrite, false);
    saveDialog_->setSizeGripEnabled(true);
    return *saveDialog_;
}

void TMainForm::SetTabOrder() {
    QWidget* const order[] = {btnFwOpen,   btnLoad,    btnHideLog, logMemo,
                              btnClearLog, btnSaveLog, edFWFile};
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget::setTabOrder(order[i], order[i + 1]);
    }
    // Labels and the progress bar take no focus.
    ProgressBar->setFocusPolicy(Qt::NoFocus);
}

void TMainForm::ConnectHandlers() {
    connect(FindDevTimer, &QTimer::timeout, this, [this] { FindDevTimerTimer(); });
    // The operator's own edits of the path box and the log reach the model; a paint's do not.
    connect(edFWFile, &QComboBox::editTextChanged, this, [this] {
        if (!painting_) {
            model_->edFWFileChange(PathBoxText());
        }
    });
    connect(logMemo, &QPlainTextEdit::textChanged, this, [this] {
        if (!painting_) {
            std::vector<std::string> lines;
            for (const QString& line : logMemo->toPlainText().split(QLatin1Char('\n'))) {
                lines.push_back(FromQt(line));
            }
            if (lines.size() == 1 && lines.front().empty()) {
                lines.clear();
            }
            logLinesShown_ = lines.size();
            model_->logMemoChange(std::move(lines));
        }
    });
    connect(btnFwOpen, &QPushButton::clicked, this, [this] { btnFwOpenClick(); });
    connect(btnLoad, &QPushButton::clicked, this, [this] { btnLoadClick(); });
    connect(btnHideLog, &QPushButton::clicked, this, [this] { btnHideLogClick(); });
    connect(btnClearLog, &QPushButton::clicked, this, [this] { btnClearLogClick(); });
    connect(btnSaveLog, &QPushButton::clicked, this, [this] { btnSaveLogClick(); });
}

// The log and its buttons follow the window's lower edge, as if anchored to it.
void TMainForm::PlaceAnchoredControls() {
    const int dw = width() - kClientWidth;
    const int dh = height() - kDesignClientHeight;
    logMemo->setGeometry(8, 162, std::max(0, 538 + dw), std::max(0, 267 + dh));
    btnClearLog->move(10 + dw, 437 + dh);
    btnSaveLog->move(142 + dw, 437 + dh);
}

int TMainForm::OuterHeight() const {
    return height() + kFrameHeight;
}

void TMainForm::showEvent(QShowEvent* event) {
    // Only the first show of the window, not a restore from the task bar.
    if (!event->spontaneous() && !formShown_) {
        // The saved position is taken at the size the window has before the panel is painted.
        model_->FormShow();
        RestoreWindowPosition();
        formShown_ = true;
        PaintLogPanel(model_->State().LogVisible);
        edFWFile->view()->setMinimumWidth(kComboDropWidth);
    }
    QWidget::showEvent(event);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceAnchoredControls();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // Only the first delivery: a key the control ignores travels on to its parents.
        const bool firstDelivery = widget == focus || (focus == nullptr && widget == this);
        if (firstDelivery && widget->window() == this &&
            FormKeyDown(static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (model_->FormCloseQuery()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
}

void TMainForm::StartSearchTimer() {
    FindDevTimer->start();
}

void TMainForm::StopSearchTimer() {
    FindDevTimer->stop();
}

void TMainForm::Post(std::function<void()> call) {
    // A call queued to the window is dropped when the window goes before it runs.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TMainForm::CloseSoon() {
    QTimer::singleShot(0, this, [this] { close(); });
}

void TMainForm::Beep(uint32_t frequencyHz, uint32_t durationMs) {
    tones_.Beep(frequencyHz, durationMs);
}

}  // namespace korvalin
