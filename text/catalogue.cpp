// The Russian source texts of the core's operator texts, in the order of TextId. lupdate collects
// them into translations/*.ts through the QT_TRANSLATE_NOOP marks; translators work there.
#include "text/catalogue.h"

#include <array>

// lupdate looks for this mark by name; without Qt it is only the text itself.
#define QT_TRANSLATE_NOOP(context, text) text

namespace korvalin {
namespace {

struct Entry {
    TextId Id;
    const char* Source;
};

constexpr std::array kEntries = {
    Entry{TextId::WriteSucceeded, QT_TRANSLATE_NOOP("CoreText", "Прошивка завершена успешно")},
    Entry{TextId::DeviceLocked, QT_TRANSLATE_NOOP("CoreText", "Прибор заблокирован")},
    Entry{TextId::WriteFailed, QT_TRANSLATE_NOOP("CoreText", "Ошибка при прошивке")},
    Entry{TextId::WriteFailedStatus, QT_TRANSLATE_NOOP("CoreText", "Ошибка %1 при прошивке")},
    Entry{TextId::NoDevice, QT_TRANSLATE_NOOP("CoreText", "Не найдено поддерживаемых устройств")},
    Entry{TextId::ImageTooLarge, QT_TRANSLATE_NOOP("CoreText", "Прошивка больше памяти прибора")},
    Entry{TextId::CloseWhileWriting,
          QT_TRANSLATE_NOOP("CoreText", "Идёт прошивка. Окно закроется после её окончания.")},
    Entry{TextId::ProtectedSectorsNotWritten,
          QT_TRANSLATE_NOOP("CoreText",
                            "Образ записан не полностью: защищённые сектора %1 не записаны")},
    Entry{TextId::VersionIncompatible,
          QT_TRANSLATE_NOOP("CoreText", "Прибор не совместим с данной версией прошивки")},
    Entry{TextId::BadImageFile, QT_TRANSLATE_NOOP("CoreText", "Не корректный файл прошивки")},
    Entry{TextId::FamilyIncompatible,
          QT_TRANSLATE_NOOP("CoreText", "Прошивка и прибор не совместимы")},
    Entry{TextId::MapByPartId,
          QT_TRANSLATE_NOOP("CoreText", "Карта секторов %1: по коду процессора %2")},
    Entry{TextId::MapBySuffixNoPart,
          QT_TRANSLATE_NOOP("CoreText",
                            "Карта секторов %1: по суффиксу загрузчика \"%2\", код процессора не "
                            "получен")},
    Entry{TextId::MapBySuffixUnknownPart,
          QT_TRANSLATE_NOOP("CoreText",
                            "Карта секторов %1: по суффиксу загрузчика \"%2\", код процессора %3 "
                            "неизвестен")},
    Entry{TextId::JobStarted, QT_TRANSLATE_NOOP("CoreText", "Начало прошивки.")},
    Entry{TextId::JobException, QT_TRANSLATE_NOOP("CoreText", "Исключение при прошивке: %1")},
    Entry{TextId::JobUnknownException,
          QT_TRANSLATE_NOOP("CoreText", "Исключение при прошивке: неизвестная ошибка")},
    Entry{TextId::JobFinished, QT_TRANSLATE_NOOP("CoreText", "Прошивка завершена.")},
    // The first letter is a Latin C, as the operators have always seen it.
    Entry{TextId::SectorReadOnly,
          QT_TRANSLATE_NOOP("CoreText", "Cектор %1 только для чтения. Пропускаем.")},
    Entry{TextId::SectorRewrite, QT_TRANSLATE_NOOP("CoreText", "Перепрошивка сектора %1:")},
    Entry{TextId::SectorEmpty, QT_TRANSLATE_NOOP("CoreText", "Сектор %1 пустой. Пропускаем.")},
    Entry{TextId::SectorErasing, QT_TRANSLATE_NOOP("CoreText", "Стираем сектор %1...")},
    Entry{TextId::SectorEraseProtected,
          QT_TRANSLATE_NOOP("CoreText", "Сектор защищен от стирания")},
    Entry{TextId::SectorEraseOk, QT_TRANSLATE_NOOP("CoreText", "Стирание сектора %1: OK")},
    Entry{TextId::SectorEraseFailed, QT_TRANSLATE_NOOP("CoreText", "Стирание сектора %1: Ошибка!")},
    Entry{TextId::SectorWriting, QT_TRANSLATE_NOOP("CoreText", "Запись сектора %1:")},
    Entry{TextId::SectorWritePart, QT_TRANSLATE_NOOP("CoreText", "  Часть %1 из %2")},
    Entry{TextId::SectorWriteProtected, QT_TRANSLATE_NOOP("CoreText", "Сектор защищен от записи")},
    Entry{TextId::SectorWritten, QT_TRANSLATE_NOOP("CoreText", "Сектор %1 записан")},
    Entry{TextId::SectorWriteError,
          QT_TRANSLATE_NOOP("CoreText", "Ошибка при записи сектора %1 (%2, %3, %4, %5, %6)")},
    Entry{TextId::SectorOnlyErase,
          QT_TRANSLATE_NOOP("CoreText", "Сектор %1 содержит только FF. Только стираем.")},
    Entry{TextId::NoSectorMap, QT_TRANSLATE_NOOP("CoreText", "карта секторов не выбрана")},
    Entry{TextId::NoSuchSector, QT_TRANSLATE_NOOP("CoreText", "нет сектора %1 в карте")},
    Entry{TextId::SectorOutsideImage,
          QT_TRANSLATE_NOOP("CoreText", "сектор %1 вне области прошивки")},
    Entry{TextId::DivisionByZero, QT_TRANSLATE_NOOP("CoreText", "Деление на ноль")},
    Entry{TextId::NoVersionReply,
          QT_TRANSLATE_NOOP("CoreText", "Прибор не ответил на запрос версии прошивки.")},
    Entry{TextId::SendingLoaderStart,
          QT_TRANSLATE_NOOP("CoreText", "Отправляем команду запуска загрузчика.")},
    Entry{TextId::NoAnswer, QT_TRANSLATE_NOOP("CoreText", "Прибор не отвечает.")},
    Entry{TextId::LoaderStarted,
          QT_TRANSLATE_NOOP("CoreText", "Загрузчик запущен. Перегрузите прибор.")},
    Entry{TextId::Reconnect,
          QT_TRANSLATE_NOOP("CoreText", "Отключите прибор и подключите заново.")},
    Entry{TextId::LoaderStartFailed, QT_TRANSLATE_NOOP("CoreText", "Ошибка запуска загрузчика")},
    Entry{TextId::UnknownAnswer, QT_TRANSLATE_NOOP("CoreText", "Неизвестный ответ прибора: %1")},
    Entry{TextId::DeviceGone, QT_TRANSLATE_NOOP("CoreText", "Устройство отключено")},
    Entry{TextId::OpenFailed, QT_TRANSLATE_NOOP("CoreText", "Не удалось открыть устройство: %1")},
    Entry{TextId::HistoryOff,
          QT_TRANSLATE_NOOP("CoreText", "История прошивок не записывается: %1")},
    Entry{TextId::HistoryRestarted,
          QT_TRANSLATE_NOOP("CoreText",
                            "История прошивок: файл повреждён, перенесён в %1, начат новый")},
    Entry{TextId::UnknownLanguage,
          QT_TRANSLATE_NOOP(
              "CoreText", "KORVALIN_LANG=%1 не поддерживается (ru или en): язык выбран по локали")},
    Entry{TextId::NoDisplay,
          QT_TRANSLATE_NOOP("CoreText",
                            "Нет дисплея: задайте DISPLAY или используйте QT_QPA_PLATFORM")},
};

constexpr bool InIdOrder() {
    for (size_t i = 0; i < kEntries.size(); ++i) {
        if (static_cast<size_t>(kEntries[i].Id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(kEntries.size() == kTextCount, "every TextId has one catalogue entry");
static_assert(InIdOrder(), "catalogue entries are in the order of TextId");

}  // namespace

std::string_view SourceText(TextId id) {
    return kEntries.at(static_cast<size_t>(id)).Source;
}

}  // namespace korvalin
