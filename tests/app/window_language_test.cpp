// The window in Russian and in English: its captions, the image labels before an image, a refusal;
// and the window's translation file, every message of which must be finished and found at run time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QXmlStreamReader>

#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

struct Caption {
    const char* Control;
    const char* Russian;
    const char* English;
};

const Caption kCaptions[] = {
    {"Label1", "Серийный номер:", "Serial number:"},
    {"Label3", "Версия прошивки:", "Firmware version:"},
    {"Label5", "Дата прошивки:", "Image date:"},
    {"Label2", "Версия прошивки:", "Image version:"},
    {"Label4", "Версия загрузчика:", "Loader version:"},
    {"btnLoad", "Прошить", "Write"},
    {"btnHideLog", "Показать журнал", "Show log"},  // the log starts hidden
    {"btnClearLog", "Очистить", "Clear"},
    {"btnSaveLog", "Сохранить в файл", "Save to file"},
    // Before an image is accepted its labels show dashes, as the device's do.
    {"lblFileVer", "------", "------"},
    {"lblFirmwDate", "------", "------"},
    {"lblSerial", "------", "------"},
};

QString CaptionOf(FormFixture& fixture, const char* control) {
    if (auto* label = fixture.Child<QLabel>(control)) {
        return label->text();
    }
    if (auto* button = fixture.Child<QPushButton>(control)) {
        return button->text();
    }
    ADD_FAILURE() << "no control " << control;
    return {};
}

TEST(WindowLanguage, CaptionsInEachLanguage) {
    for (const Language language : {Language::Russian, Language::English}) {
        SCOPED_TRACE(language == Language::English ? "English" : "Russian");
        const WindowLanguageScope scope(language);
        FormFixture fixture;
        fixture.Start();
        for (const Caption& c : kCaptions) {
            SCOPED_TRACE(c.Control);
            const char* expected = language == Language::English ? c.English : c.Russian;
            EXPECT_EQ(CaptionOf(fixture, c.Control), QString::fromUtf8(expected));
        }
        fixture.Click("btnHideLog");
        EXPECT_EQ(CaptionOf(fixture, "btnHideLog"), language == Language::English
                                                        ? QStringLiteral("Hide log")
                                                        : QStringLiteral("Скрыть журнал"));
    }
}

TEST(WindowLanguage, ARefusalInEachLanguage) {
    const struct {
        Language Chosen;
        const char* Message;
    } cases[] = {
        {Language::Russian, "Не корректный файл прошивки"},
        {Language::English, "Invalid image file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        const WindowLanguageScope scope(c.Chosen);
        FormFixture fixture;
        fixture.Start();
        fixture.Dialogs.FileAnswers.push_back(
            QString::fromStdString(fixture.Dir.File("none.eraw")));
        fixture.Click("btnFwOpen");
        ASSERT_EQ(fixture.Dialogs.Messages.size(), 1U);
        EXPECT_EQ(fixture.Dialogs.Messages[0].Text, QString::fromUtf8(c.Message));
        EXPECT_EQ(CaptionOf(fixture, "lblFileVer"), QStringLiteral("------"));
    }
}

struct TsMessage {
    QString Context;
    QString Source;
    QString Comment;
    QString Translation;
    QString TranslationType;  // "unfinished", "vanished", "obsolete" or empty when finished
};

std::vector<TsMessage> ReadTs(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    std::vector<TsMessage> messages;
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            TsMessage message{context, {}, {}, {}, {}};
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("source")) {
                    message.Source = xml.readElementText();
                } else if (xml.name() == QLatin1String("comment")) {
                    message.Comment = xml.readElementText();
                } else if (xml.name() == QLatin1String("translation")) {
                    message.TranslationType = xml.attributes().value("type").toString();
                    message.Translation = xml.readElementText();
                } else {
                    xml.skipCurrentElement();
                }
            }
            messages.push_back(message);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

// Every message of the translation file is finished and non-empty, and with the English
// translation installed the window finds it under its context: a text left untranslated, or a
// context that does not match the class the window's tr() runs in, fails here.
// Qt's own buttons speak the window's language: the file dialog's (Qt's Russian box button "OK"
// is written in Latin letters, so the dialog's words are the ones that show it).
TEST(WindowLanguage, QtsOwnButtonsInTheWindowsLanguage) {
    const struct {
        Language Chosen;
        const char* Open;
        const char* Cancel;
    } cases[] = {
        {Language::Russian, "Открыть", "Отмена"},
        {Language::English, "Open", "Cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Open);
        const WindowLanguageScope scope(c.Chosen);
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text().remove(QChar('&')),
                  QString::fromUtf8(c.Open));
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove(QChar('&')),
                  QString::fromUtf8(c.Cancel));
    }
}

TEST(WindowLanguage, EveryMessageOfTheTranslationFileIsFinishedAndFound) {
    const std::vector<TsMessage> messages = ReadTs(QStringLiteral(KORVALIN_EN_TS));
    ASSERT_GT(messages.size(), 60U);
    const WindowLanguageScope english(Language::English);
    for (const TsMessage& m : messages) {
        SCOPED_TRACE((m.Context + QStringLiteral(": ") + m.Source).toStdString());
        EXPECT_TRUE(m.TranslationType.isEmpty()) << m.TranslationType.toStdString();
        EXPECT_FALSE(m.Translation.isEmpty());
        const QByteArray context = m.Context.toUtf8();
        const QByteArray source = m.Source.toUtf8();
        const QByteArray comment = m.Comment.toUtf8();
        EXPECT_EQ(QCoreApplication::translate(context.constData(), source.constData(),
                                              m.Comment.isEmpty() ? nullptr : comment.constData()),
                  m.Translation);
    }
}

}  // namespace
}  // namespace korvalin::test
