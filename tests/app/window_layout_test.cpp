// The window after start-up: every control's name, place, caption, font and state, the window's
// size and caption, the tab order, the dialogs and the device-search timer.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

// One row serves two tests that look at the window in different states: place, font and enabled
// state are checked with the log open at the design height, while visibility is checked in the
// compact window right after start.
struct ControlCase {
    const char* Name;
    const char* Kind;  // Qt class name
    QRect Place;       // left, top, width, height in the client area as laid out
    const char* Caption;
    // Compared with QFont::pixelSize(), which is -1 for a font sized in points, so the form has to
    // size its fonts in pixels.
    int PixelSize;
    bool Bold;
    // For such a label the width in Place is a minimum rather than an exact value, since the
    // text's width depends on the fonts installed.
    bool AutoSized;  // a label whose width follows its caption
    // Tells whether the control is hidden by its own flag, not whether it fits into the compact
    // window: logMemo is true here although the log starts closed, while its two buttons are
    // false.
    bool VisibleAfterStart;
    bool Enabled;
};

// NextLeftEdge also searches this table for neighbours, so a control left out of it is neither
// checked nor seen as an obstacle to a growing label. The order of the rows doesn't matter.
const ControlCase kControls[] = {
    {"Label1", "QLabel", {8, 8, 130, 19}, "Серийный номер:", 16, false, true, true, true},
    {"lblSerial", "QLabel", {146, 11, 36, 16}, "------", 13, true, true, true, true},
    {"Label3", "QLabel", {320, 8, 134, 19}, "Версия прошивки:", 16, false, true, true, true},
    {"lblDevVer", "QLabel", {464, 11, 36, 16}, "------", 13, true, true, true, true},
    {"edFWFile", "QComboBox", {92, 36, 334, 21}, "", 11, false, false, true, true},
    {"btnFwOpen", "QPushButton", {431, 34, 25, 25}, "...", 11, false, false, true, true},
    {"btnLoad", "QPushButton", {465, 34, 81, 25}, "Прошить", 11, false, false, true, false},
    {"Label5", "QLabel", {8, 63, 119, 19}, "Дата прошивки:", 16, false, true, true, true},
    {"lblFirmwDate", "QLabel", {146, 66, 134, 16}, "------", 13, true, true, true, true},
    {"Label2", "QLabel", {320, 63, 134, 19}, "Версия прошивки:", 16, false, true, true, true},
    {"lblFileVer", "QLabel", {464, 66, 82, 16}, "------", 13, true, true, true, true},
    {"ProgressBar", "QProgressBar", {8, 92, 538, 17}, "", 11, false, false, true, true},
    {"lblMessage", "QLabel", {8, 112, 536, 19}, "", 16, true, false, false, true},
    {"btnHideLog",
     "QPushButton",
     {8, 135, 117, 21},
     "Показать журнал",
     11,
     false,
     false,
     true,
     true},
    {"Label4", "QLabel", {387, 138, 99, 13}, "Версия загрузчика:", 11, false, true, true, true},
    {"lblLoaderVer", "QLabel", {494, 138, 24, 13}, "------", 11, false, true, true, true},
    // The log and its buttons as placed for the design height 465; checked with the panel open.
    {"logMemo", "QPlainTextEdit", {8, 162, 538, 267}, "", 11, false, false, true, true},
    {"btnClearLog", "QPushButton", {10, 437, 117, 20}, "Очистить", 11, false, false, false, true},
    {"btnSaveLog",
     "QPushButton",
     {142, 437, 117, 20},
     "Сохранить в файл",
     11,
     false,
     false,
     false,
     true},
};

// Tries the kinds of control that carry text. Others, such as the progress bar, give an empty
// string, so their rows must have an empty caption.
QString CaptionOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        return button->text();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentText();
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
        return memo->toPlainText();
    }
    return QString();
}

// Controls on the same row to the right, whose left edge an auto-sized label must not reach.
int NextLeftEdge(const ControlCase& control) {
    // The window's right edge bounds a label with nothing to its right.
    int edge = kClientWidth;
    for (const ControlCase& other : kControls) {
        // Two controls share a row when their vertical ranges overlap, even if their tops differ.
        // Label1 covers 8 to 26, so lblSerial at top 11 is on its row and btnFwOpen at top 34 is
        // not. The nearest left edge right of Label1 is then 146, which lets the label grow from
        // 130 to 138 pixels.
        const bool sameRow = other.Place.top() < control.Place.bottom() &&
                             control.Place.top() < other.Place.bottom();
        if (sameRow && other.Place.left() > control.Place.left()) {
            edge = std::min(edge, other.Place.left());
        }
    }
    return edge;
}

TEST(WindowLayout, EveryControlHasItsNamePlaceCaptionFontAndState) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    // The design height puts the anchored log controls where the layout draws them.
    form.btnHideLogClick();
    // Must follow the click: after start the minimum and maximum heights are equal, and Qt would
    // clamp an earlier resize to the compact height.
    form.resize(kClientWidth, kDesignClientHeight);
    for (const ControlCase& control : kControls) {
        SCOPED_TRACE(control.Name);
        auto* widget = fixture.Child<QWidget>(control.Name);
        // Ends the test at the first missing control, because the checks below dereference the
        // pointer.
        ASSERT_NE(widget, nullptr);
        // Compares the exact class, so a subclass with its own meta-object fails even though it
        // could be used in the same way.
        EXPECT_STREQ(widget->metaObject()->className(), control.Kind);
        EXPECT_EQ(widget->x(), control.Place.x());
        EXPECT_EQ(widget->y(), control.Place.y());
        EXPECT_EQ(widget->height(), control.Place.height());
        if (control.AutoSized) {
            EXPECT_GE(widget->width(), control.Place.width());
            EXPECT_GE(widget->width(), widget->sizeHint().width()) << "caption cut off";
            // Touching is allowed: x plus width is the first pixel past the label, which may equal
            // the neighbour's left edge.
            EXPECT_LE(widget->x() + widget->width(), NextLeftEdge(control)) << "overlaps";
        } else {
            EXPECT_EQ(widget->width(), control.Place.width());
        }
        const QString expectedCaption = QString::fromUtf8(control.Caption);
        // The click above has already changed this button's caption. The table holds the one shown
        // while the log is closed, which the next test checks.
        if (std::string_view(control.Name) != "btnHideLog") {
            EXPECT_EQ(CaptionOf(widget), expectedCaption);
        }
        EXPECT_EQ(widget->font().pixelSize(), control.PixelSize);
        EXPECT_EQ(widget->font().bold(), control.Bold);
        // This is the family the form asked for, not the one the system substituted, so the check
        // holds on machines without Tahoma. value(0) gives an empty string if no family was set.
        EXPECT_EQ(widget->font().families().value(0), QStringLiteral("Tahoma"));
        EXPECT_EQ(widget->isEnabled(), control.Enabled);
    }
}

TEST(WindowLayout, AfterStartTheWindowIsCompactWithItsCaptionsAndHiddenParts) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Korvalin"));
    EXPECT_EQ(form.width(), kClientWidth);
    EXPECT_EQ(form.minimumWidth(), kClientWidth);
    EXPECT_EQ(form.maximumWidth(), kClientWidth);
    EXPECT_EQ(form.OuterHeight(), 195);
    // Qt's height limits leave out the frame, so it is added before comparing with the outer
    // height. Equal limits keep the user from stretching the compact window.
    EXPECT_EQ(form.minimumHeight() + kFrameHeight, 195);
    EXPECT_EQ(form.maximumHeight() + kFrameHeight, 195);
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(form.Model().State().LogVisible);
    for (const ControlCase& control : kControls) {
        SCOPED_TRACE(control.Name);
        // isVisibleTo goes by the hide flags between the control and the form, so the answer
        // doesn't depend on the form itself being on screen.
        EXPECT_EQ(fixture.Child<QWidget>(control.Name)->isVisibleTo(&form),
                  control.VisibleAfterStart);
        if (std::string_view(control.Name) == "btnHideLog") {
            EXPECT_EQ(CaptionOf(fixture.Child<QWidget>(control.Name)),
                      QString::fromUtf8(control.Caption));
        }
    }
    EXPECT_EQ(form.btnFwOpen->toolTip(), QStringLiteral("Открыть файл прошивки"));
    EXPECT_EQ(form.ProgressBar->value(), 0);
    EXPECT_EQ(form.edFWFile->count(), 0);
    EXPECT_TRUE(form.edFWFile->isEditable());
    // Qt gives an editable combo box a completer by default. The form has to remove it after
    // making the box editable, or typed paths would be completed.
    EXPECT_EQ(form.edFWFile->completer(), nullptr);
    // With NoInsert, pressing Enter doesn't add the typed text to the list.
    EXPECT_EQ(form.edFWFile->insertPolicy(), QComboBox::NoInsert);
    EXPECT_GE(form.edFWFile->view()->minimumWidth(), 500);
    EXPECT_EQ(form.lblMessage->palette().color(QPalette::WindowText), QColor(128, 0, 0));
}

TEST(WindowLayout, StateFieldsStartWithTheirInitialValues) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    EXPECT_FALSE(form.Model().DeviceHandle().IsOpen());
    EXPECT_EQ(form.Model().DeviceDescription, "Velmorant");
    EXPECT_EQ(form.Model().Identity.DeviceVersion.Number, 0);
    EXPECT_TRUE(form.Model().Identity.LoaderVersion.Family.empty());
    EXPECT_TRUE(form.Model().Image.ImageVersion.Family.empty());
    EXPECT_TRUE(form.Model().Image.ImageDate.empty());
    EXPECT_TRUE(form.Model().Image.ImageData.empty());
    EXPECT_FALSE(form.Model().HasEmbeddedImage);
    // Each of these is off when the program is started without arguments.
    EXPECT_FALSE(form.Model().NoMessages || form.Model().AutoWrite || form.Model().ExternFirmware ||
                 form.Model().DontCheckVersion || form.Model().Simulate);
    EXPECT_EQ(form.Model().SavedTop, 0);
    EXPECT_EQ(form.Model().SavedLeft, 0);
    EXPECT_EQ(form.Model().AppDirectory, fixture.Dir.Path());
    EXPECT_EQ(form.Model().SettingsPath(), fixture.Dir.File("Korvalin.ini"));
    // The global pointer has to refer to the form just started, not to one from an earlier test.
    EXPECT_EQ(MainForm, &form);
}

TEST(WindowLayout, FocusMovesInTheLayoutsTabOrder) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    const std::vector<QWidget*> expected = {form.btnFwOpen, form.btnLoad,     form.btnHideLog,
                                            form.logMemo,   form.btnClearLog, form.btnSaveLog,
                                            form.edFWFile};
    std::vector<QWidget*> seen;
    QWidget* widget = form.btnFwOpen;
    // The focus chain is a ring that also runs through labels and inner child widgets, so only the
    // expected controls are recorded, each once. The walk stops when it is back at its start or
    // has found all of them. A control missing from the chain therefore gives a shorter list and a
    // failed comparison, not an endless loop.
    do {
        if (std::find(expected.begin(), expected.end(), widget) != expected.end() &&
            std::find(seen.begin(), seen.end(), widget) == seen.end()) {
            seen.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget != form.btnFwOpen && seen.size() < expected.size());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(form.ProgressBar->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form.Label1->focusPolicy(), Qt::NoFocus);
}

TEST(WindowLayout, DialogsCarryTheirFilters) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    // Has to come before the first OpenDialog() call, which creates the dialog.
    EXPECT_EQ(fixture.Child<QFileDialog>("OpenDialog"), nullptr) << "made at first use only";
    EXPECT_EQ(form.OpenDialog().nameFilters(),
              QStringList({"Encode Raw binary (*.eraw)", "Raw binary (*.raw)", "Any files (*)"}));
    EXPECT_EQ(form.OpenDialog().selectedNameFilter(), QStringLiteral("Encode Raw binary (*.eraw)"));
    EXPECT_EQ(form.OpenDialog().acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(form.OpenDialog().fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(form.SaveDialog().nameFilters(),
              QStringList({QStringLiteral("Текстовые файлы (*.txt)")}));
    EXPECT_EQ(form.SaveDialog().acceptMode(), QFileDialog::AcceptSave);
    // Added to a typed file name that has no extension.
    EXPECT_EQ(form.SaveDialog().defaultSuffix(), QStringLiteral("txt"));
    EXPECT_FALSE(form.SaveDialog().testOption(QFileDialog::DontConfirmOverwrite));
}

TEST(WindowLayout, DeviceSearchTimerIsArmedOnceFor500Ms) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    EXPECT_TRUE(form.FindDevTimer->isActive());
    EXPECT_EQ(form.FindDevTimer->interval(), 500);
    EXPECT_TRUE(form.FindDevTimer->isSingleShot());
    // Runs the search at once instead of waiting out the interval. The timer must be stopped
    // afterwards, so that the search isn't repeated.
    SearchByTimer(form);
    EXPECT_FALSE(form.FindDevTimer->isActive());
}

TEST(WindowLayout, KeysStillReachTheFocusedControl) {
    FormFixture fixture;
    TMainForm& form = fixture.Start();
    form.activateWindow();
    form.logMemo->setFocus();
    QTest::keyClicks(form.logMemo, QStringLiteral("ok 1"));
    // The exact match also requires the log box to be empty when typing begins.
    EXPECT_EQ(form.logMemo->toPlainText(), QStringLiteral("ok 1"));
}

}  // namespace
}  // namespace korvalin::test
