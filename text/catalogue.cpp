// The Russian source texts of the core's operator texts, in the order of TextId. lupdate collects
// them into translations/*.ts through the QT_TRANSLATE_NOOP marks; translators work there.
#include "text/catalogue.h"

#include <array>

// lupdate looks for this mark by name; without Qt it is only the text itself.
#define QT_TRANSLATE_NOOP(context, text) text

namespace korvalin {
namespace {

// Pairs message ids with their Russian source texts and hands a text out by its id. The ids serve
// as table indices: SourceText reads the entry at the id's numeric value and does not search. That
// works only while the table runs in the order of the enum, which InIdOrder and two static_asserts
// prove during compilation, so a misplaced entry stops the build instead of showing an operator
// the wrong message. The table is constant, so lookups need no setup call and no lock between
// threads.
struct Entry {
    // SourceText does not read this field: at run time the position alone selects the text. The Id
    // is here for InIdOrder, which compares it with the position, and for whoever edits the list.
    // The first four entries, WriteSucceeded, DeviceLocked, WriteFailed and WriteFailedStatus,
    // have the values 0, 1, 2 and 3, the same as their indices.
    TextId Id;
    // Points at a string literal, which lives as long as the program, so nobody frees it and views
    // of it stay valid. The macro drops its context argument: QT_TRANSLATE_NOOP("CoreText",
    // "прошит") leaves just "прошит" here, and "CoreText" is seen by lupdate alone. It must not be
    // null, because SourceText builds a std::string_view from the bare pointer, which reads up to
    // the terminating zero.
    const char* Source;
};

// The size is deduced from the initialisers, so a forgotten line makes the array shorter rather
// than leaving an empty slot, and the size check below can notice it. A new message goes at the
// position its enumerator has in TextId. Long texts are split into adjacent literals, which the
// compiler joins with nothing between them: the space at the end of "код процессора не " is what
// keeps it apart from "получен". Placeholders are numbered, so a translation may change their
// order and a text may repeat one, as BridgeLibraryNotLoaded does with %1.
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
    Entry{TextId::SectorRewriteAfterLostReply,
          QT_TRANSLATE_NOOP("CoreText",
                            "Ответ на блок %1 сектора %2 не получен, а блок уже записан: сектор "
                            "стирается и записывается заново")},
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
    Entry{TextId::LoaderRepliesGarbled,
          QT_TRANSLATE_NOOP("CoreText",
                            "Ответы загрузчика искажены: прибор не опознан, карта секторов не "
                            "выбрана. Переподключите прибор.")},
    Entry{TextId::DeviceGone, QT_TRANSLATE_NOOP("CoreText", "Устройство отключено")},
    Entry{TextId::OpenFailed, QT_TRANSLATE_NOOP("CoreText", "Не удалось открыть устройство: %1")},
    Entry{
        TextId::BridgeLibraryNotLoaded,
        QT_TRANSLATE_NOOP("CoreText",
                          "Не удалось загрузить библиотеку моста %1 (%2): установите драйвер D2XX "
                          "моста или положите %1 рядом с программой")},
    Entry{TextId::BridgeLibraryCallMissing,
          QT_TRANSLATE_NOOP("CoreText",
                            "В библиотеке моста %1 нет функции %2: установите новый драйвер D2XX")},
    Entry{TextId::HistoryOff,
          QT_TRANSLATE_NOOP("CoreText", "История прошивок не записывается: %1")},
    Entry{TextId::HistoryRestarted,
          QT_TRANSLATE_NOOP("CoreText",
                            "История прошивок: файл повреждён, перенесён в %1, начат новый")},
    Entry{TextId::CentralPasswordRefused,
          QT_TRANSLATE_NOOP("CoreText",
                            "Центральная база: пароль в строке подключения не принимается — "
                            "храните его в ~/.pgpass или в файле служб (pg_service.conf)")},
    Entry{TextId::CentralBadConnection,
          QT_TRANSLATE_NOOP("CoreText",
                            "Центральная база: строка подключения не разобрана — укажите "
                            "строку подключения libpq или service=имя")},
    Entry{TextId::CentralUnreachable,
          QT_TRANSLATE_NOOP("CoreText", "Центральная база недоступна, записи ждут на станции: %1")},
    Entry{TextId::CentralTableMissing,
          QT_TRANSLATE_NOOP("CoreText",
                            "В центральной базе нет таблицы прошивок, записи ждут на станции: "
                            "выполните korvalin-cli history init-central")},
    Entry{TextId::CentralRefused,
          QT_TRANSLATE_NOOP("CoreText", "Центральная база отказала, записи ждут на станции: %1")},
    Entry{TextId::CentralBack,
          QT_TRANSLATE_NOOP("CoreText", "Центральная база снова доступна, отправлено записей: %1")},
    Entry{TextId::CentralNotConfigured,
          QT_TRANSLATE_NOOP("CoreText",
                            "центральная база не задана: укажите KORVALIN_CENTRAL или central = "
                            "в файле настроек")},
    Entry{TextId::CentralNewerSchema,
          QT_TRANSLATE_NOOP("CoreText",
                            "таблицы центральной базы сделаны новой программой (версия схемы %1)")},
    Entry{TextId::CliSyncDone,
          QT_TRANSLATE_NOOP("CoreText", "отправлено записей: %1, ждут отправки: %2")},
    Entry{TextId::CliInitCentralDone,
          QT_TRANSLATE_NOOP("CoreText", "центральная база готова, версия схемы %1")},
    Entry{TextId::CliHelpCentral,
          QT_TRANSLATE_NOOP("CoreText", "читать центральную базу всех станций")},
    Entry{TextId::CliHelpStation,
          QT_TRANSLATE_NOOP("CoreText", "только прошивки этой станции (с --central)")},
    Entry{TextId::CliHelpSlot,
          QT_TRANSLATE_NOOP("CoreText", "только прошивки этого гнезда (с --central)")},
    Entry{TextId::CliHelpSync,
          QT_TRANSLATE_NOOP("CoreText", "отправить ждущие записи в центральную базу сейчас")},
    Entry{
        TextId::CliHelpInitCentral,
        QT_TRANSLATE_NOOP("CoreText", "создать или обновить таблицу прошивок в центральной базе")},
    Entry{TextId::CliHelpOperator,
          QT_TRANSLATE_NOOP("CoreText", "оператор станции, записывается в историю")},
    Entry{TextId::CliHelpLot, QT_TRANSLATE_NOOP("CoreText", "партия, записывается в историю")},
    Entry{TextId::UnknownLanguage,
          QT_TRANSLATE_NOOP(
              "CoreText", "KORVALIN_LANG=%1 не поддерживается (ru или en): язык выбран по локали")},
    Entry{TextId::NoDisplay,
          QT_TRANSLATE_NOOP("CoreText",
                            "Нет дисплея: задайте DISPLAY или используйте QT_QPA_PLATFORM")},
    Entry{TextId::CliIdentified,
          QT_TRANSLATE_NOOP("CoreText", "%1  прошивка %2  загрузчик %3  процессор %4  карта %5")},
    Entry{TextId::CliLoaderStarted,
          QT_TRANSLATE_NOOP("CoreText", "%1: загрузчик запущен, подключите прибор заново")},
    Entry{TextId::CliRefused, QT_TRANSLATE_NOOP("CoreText", "%1: отклонён: %2")},
    Entry{
        TextId::CliInterrupted,
        QT_TRANSLATE_NOOP(
            "CoreText",
            "прервано: начатые прошивки завершатся; прервите ещё раз, чтобы остановить их сразу")},
    Entry{TextId::CliInterruptedAgain,
          QT_TRANSLATE_NOOP("CoreText", "прервано повторно: начатые прошивки останавливаются")},
    Entry{TextId::CliWarning, QT_TRANSLATE_NOOP("CoreText", "предупреждение: %1")},
    Entry{TextId::CliNoDeviceListed, QT_TRANSLATE_NOOP("CoreText", "нет приборов")},
    Entry{TextId::CliSummary, QT_TRANSLATE_NOOP("CoreText", "итог: %1")},
    Entry{TextId::CliCountWritten, QT_TRANSLATE_NOOP("CoreText", "прошито %1")},
    Entry{TextId::CliCountIdentified, QT_TRANSLATE_NOOP("CoreText", "опознано %1")},
    Entry{TextId::CliCountFailed, QT_TRANSLATE_NOOP("CoreText", "с ошибкой %1")},
    Entry{TextId::CliCountRefused, QT_TRANSLATE_NOOP("CoreText", "отклонено %1")},
    Entry{TextId::CliResultWritten, QT_TRANSLATE_NOOP("CoreText", "прошит")},
    Entry{TextId::CliResultIdentified, QT_TRANSLATE_NOOP("CoreText", "опознан")},
    Entry{TextId::CliResultFailed, QT_TRANSLATE_NOOP("CoreText", "ошибка")},
    Entry{TextId::CliResultRefused, QT_TRANSLATE_NOOP("CoreText", "отклонён")},
    Entry{TextId::CliNoSuchSerial,
          QT_TRANSLATE_NOOP("CoreText", "прибор с серийным номером %1 не подключён")},
    Entry{TextId::CliNoDeviceAttached,
          QT_TRANSLATE_NOOP("CoreText", "не подключено ни одного прибора Velmorant")},
    Entry{
        TextId::CliSeveralDevices,
        QT_TRANSLATE_NOOP(
            "CoreText",
            "подключено несколько приборов (%1): укажите один через --serial или все через --all")},
    Entry{TextId::CliSerialNotNumber,
          QT_TRANSLATE_NOOP("CoreText", "серийный номер %1 не начинается с цифры")},
    Entry{TextId::CliNoFirmwareVersion,
          QT_TRANSLATE_NOOP("CoreText", "прибор не сообщил версию прошивки")},
    Entry{TextId::CliPlugNotHeard,
          QT_TRANSLATE_NOOP("CoreText", "подключение приборов не отслеживается: %1")},
    Entry{TextId::CliDuplicateSerial,
          QT_TRANSLATE_NOOP("CoreText", "ещё один прибор с серийным номером %1 пропущен")},
    Entry{TextId::CliInterruptedBeforeJob,
          QT_TRANSLATE_NOOP("CoreText", "прервано до начала прошивки")},
    Entry{TextId::JobStopped, QT_TRANSLATE_NOOP("CoreText", "прошивка остановлена оператором")},
    Entry{TextId::JobLinesDropped, QT_TRANSLATE_NOOP("CoreText", "строк журнала пропущено: %1")},
    Entry{TextId::CliHistoryNotBuilt,
          QT_TRANSLATE_NOOP("CoreText", "история прошивок не входит в эту сборку")},
    Entry{TextId::CliHistoryUnreadable,
          QT_TRANSLATE_NOOP("CoreText", "история прошивок не читается: %1")},
    Entry{TextId::CliColumnStarted, QT_TRANSLATE_NOOP("CoreText", "начало")},
    Entry{TextId::CliColumnStation, QT_TRANSLATE_NOOP("CoreText", "станция")},
    Entry{TextId::CliColumnSource, QT_TRANSLATE_NOOP("CoreText", "источник")},
    Entry{TextId::CliColumnSerial, QT_TRANSLATE_NOOP("CoreText", "серийный номер")},
    Entry{TextId::CliColumnSlot, QT_TRANSLATE_NOOP("CoreText", "гнездо")},
    Entry{TextId::CliColumnImage, QT_TRANSLATE_NOOP("CoreText", "прошивка")},
    Entry{TextId::CliColumnResult, QT_TRANSLATE_NOOP("CoreText", "результат")},
    Entry{TextId::CliColumnBlocks, QT_TRANSLATE_NOOP("CoreText", "блоков")},
    Entry{TextId::CliColumnSeconds, QT_TRANSLATE_NOOP("CoreText", "секунд")},
    Entry{TextId::CliColumnMessage, QT_TRANSLATE_NOOP("CoreText", "сообщение")},
    Entry{TextId::CliImageTooShort,
          QT_TRANSLATE_NOOP("CoreText", "данных меньше 8-байтного заголовка")},
    Entry{TextId::CliImageLengthMismatch,
          QT_TRANSLATE_NOOP("CoreText", "поле длины не совпадает с размером данных")},
    Entry{
        TextId::CliImageChecksumMismatch,
        QT_TRANSLATE_NOOP("CoreText", "записанная контрольная сумма не совпадает с суммой байтов")},
    Entry{TextId::CliImageHeaderPastEnd,
          QT_TRANSLATE_NOOP("CoreText", "текст версии или даты выходит за конец данных")},
    Entry{TextId::CliImageBadLabel,
          QT_TRANSLATE_NOOP("CoreText", "текст версии не имеет вида СЕМЕЙСТВО-СТАРШАЯ.МЛАДШАЯ")},
    Entry{TextId::CliAbout,
          QT_TRANSLATE_NOOP("CoreText", "Записывает прошивку в приборы Velmorant без окна.")},
    Entry{TextId::CliHelpList,
          QT_TRANSLATE_NOOP("CoreText", "список подключённых приборов Velmorant с USB-мостом")},
    Entry{TextId::CliHelpIdentify,
          QT_TRANSLATE_NOOP("CoreText", "узнать у загрузчика прибора, что в приборе записано")},
    Entry{TextId::CliHelpWrite, QT_TRANSLATE_NOOP("CoreText", "записать прошивку в прибор")},
    Entry{TextId::CliHelpImage,
          QT_TRANSLATE_NOOP("CoreText",
                            "файл прошивки (.eraw); без него — образ, привязанный к программе")},
    Entry{
        TextId::CliHelpSerial,
        QT_TRANSLATE_NOOP(
            "CoreText",
            "прибор с этим серийным номером (как его показывает окно или как его называет мост)")},
    Entry{TextId::CliHelpAll, QT_TRANSLATE_NOOP("CoreText", "все подключённые подходящие приборы")},
    Entry{TextId::CliHelpJson,
          QT_TRANSLATE_NOOP("CoreText", "печатать в stdout строки JSON, по объекту на событие")},
    Entry{TextId::CliHelpSimulate,
          QT_TRANSLATE_NOOP(
              "CoreText", "работать с имитацией стенда (её описывает KORVALIN_SIM) вместо моста")},
    Entry{TextId::CliHelpWait,
          QT_TRANSLATE_NOOP("CoreText",
                            "режим станции: не завершаться и прошивать каждый прибор при его "
                            "подключении; завершается по SIGINT или SIGTERM")},
    Entry{
        TextId::CliHelpDontCheckVersion,
        QT_TRANSLATE_NOOP("CoreText", "не проверять соответствие поколений загрузчика и прошивки")},
    Entry{TextId::CliHelpHistory,
          QT_TRANSLATE_NOOP("CoreText",
                            "список записанных прошивок, новые первыми (история прошивок)")},
    Entry{TextId::CliHelpSince, QT_TRANSLATE_NOOP("CoreText", "прошивки, начатые не раньше DATE")},
    Entry{TextId::CliHelpUntil,
          QT_TRANSLATE_NOOP("CoreText",
                            "прошивки, начатые раньше DATE; дата без времени включает весь день")},
    Entry{TextId::CliHelpResult, QT_TRANSLATE_NOOP("CoreText", "прошивки с таким итогом: %1")},
    Entry{TextId::CliHelpLimit, QT_TRANSLATE_NOOP("CoreText", "не больше N строк, самые новые")},
    Entry{TextId::CliHelpHistoryJson,
          QT_TRANSLATE_NOOP("CoreText", "печатать строки JSON, по объекту на прошивку")},
    Entry{TextId::CliHelpCsv,
          QT_TRANSLATE_NOOP("CoreText", "печатать CSV со строкой заголовков (RFC 4180)")},
    Entry{TextId::CliNotADate,
          QT_TRANSLATE_NOOP(
              "CoreText",
              "'%1' — не дата: укажите YYYY-MM-DD или время UTC YYYY-MM-DDTHH:MM:SS[.mmm]Z")},
    Entry{TextId::CliNotAResult,
          QT_TRANSLATE_NOOP("CoreText", "'%1' — не итог: укажите одно из %2")},
    Entry{TextId::CliNotACount,
          QT_TRANSLATE_NOOP("CoreText", "'%1' — не целое положительное число")},
    Entry{TextId::BoundImageIgnored,
          QT_TRANSLATE_NOOP("CoreText",
                            "Образ прошивки, привязанный к программе, не используется: %1")},
    Entry{TextId::CliNoImage,
          QT_TRANSLATE_NOOP("CoreText",
                            "Не указан файл прошивки, а в программе нет привязанного образа")},
    Entry{TextId::CliEmptySerial,
          QT_TRANSLATE_NOOP("CoreText", "пустой серийный номер не называет ни одного прибора")},
    Entry{TextId::CliOptionAsValue, QT_TRANSLATE_NOOP("CoreText", "нужно значение, а '%1' — ключ")},
    Entry{TextId::CliOutputFailed,
          QT_TRANSLATE_NOOP("CoreText",
                            "стандартный вывод не записан (он закрыт или переполнен); начатые "
                            "прошивки доведены до конца и записаны в историю прошивок")},
    Entry{TextId::HistoryIsFolder,
          QT_TRANSLATE_NOOP("CoreText", "%1 — папка, а не файл истории прошивок")},
    Entry{
        TextId::HistoryIsFifo,
        QT_TRANSLATE_NOOP("CoreText", "%1 — именованный канал (FIFO), а не файл истории прошивок")},
    Entry{TextId::HistoryIsSpecialFile,
          QT_TRANSLATE_NOOP("CoreText", "%1 — устройство или сокет, а не файл истории прошивок")},
    Entry{TextId::HistoryForeignApplication,
          QT_TRANSLATE_NOOP("CoreText",
                            "%1 — база данных другой программы (application_id %2), она не "
                            "изменена")},
    Entry{TextId::HistoryForeignTables,
          QT_TRANSLATE_NOOP("CoreText",
                            "%1 — база данных другой программы (в ней нет таблицы jobs), она не "
                            "изменена")},
    Entry{TextId::HistoryForeignJobs,
          QT_TRANSLATE_NOOP("CoreText",
                            "%1 — база данных другой программы (в её таблице jobs нет столбца "
                            "%2), она не изменена")},
    Entry{TextId::BridgeInUse,
          QT_TRANSLATE_NOOP("CoreText",
                            "%1 занят: его уже открыла другая программа; закройте её или "
                            "дождитесь её конца")},
    Entry{TextId::D2xxDeviceNotOpened,
          QT_TRANSLATE_NOOP("CoreText",
                            "FT_Open: прибор не открыт (FT_DEVICE_NOT_OPENED); скорее всего, его "
                            "уже открыла другая программа")},
    Entry{TextId::D2xxNoSuchDevice,
          QT_TRANSLATE_NOOP("CoreText", "FT_Open: прибор не найден (отключён?)")},
    Entry{TextId::D2xxOpenFailed, QT_TRANSLATE_NOOP("CoreText", "FT_Open завершился с кодом %1")},
    Entry{TextId::D2xxSetTimeoutsFailed,
          QT_TRANSLATE_NOOP("CoreText", "FT_SetTimeouts завершился с кодом %1")},
};

// Compares the Id of each entry with its index and stops at the first that differs. If
// DeviceLocked and WriteFailed changed places, index 1 would hold the value 2 and the answer would
// be false. An entry listed twice fails too, since one Id cannot equal two indices. An entry left
// out of the middle moves its successors one place down, and the first of them fails. Leaving out
// the last one, D2xxSetTimeoutsFailed, disturbs no index, so that case falls to the size check.
// Only Ids are compared: keeping the right text beside its Id is up to the editor.
constexpr bool InIdOrder() {
    // Bounded by the table's own size and not by kTextCount, so the loop stays inside the array
    // even when the two differ. Reading past the end would itself be an error during constant
    // evaluation and would bury the plain message of the size assertion.
    for (size_t i = 0; i < kEntries.size(); ++i) {
        // This is the same conversion that SourceText uses for its lookup, so what is proved here
        // is exactly the index used later. It compares values, not just the sequence of names: if
        // an enumerator were given an explicit value that left a gap, say 10 for the entry at
        // index 9, the check would fail although the names still follow each other correctly.
        if (static_cast<size_t>(kEntries[i].Id) != i) {
            return false;
        }
    }
    // Getting here means that the Ids are 0, 1, 2 and so on up to size() - 1, with no gap and no
    // repeat. It says nothing about enumerators that come after the last entry of the table; the
    // comparison with kTextCount has to cover those.
    return true;
}
// Works together with the order check, as neither is enough alone. Two swapped entries leave the
// count right and the order wrong; a missing last entry leaves the order right and the count
// wrong. When both hold, each value from 0 to kTextCount - 1 is a valid index with an entry of its
// own. For this to catch a new enumerator that has no text yet, kTextCount has to grow along with
// TextId.
static_assert(kEntries.size() == kTextCount, "every TextId has one catalogue entry");
// The compiler evaluates this, so it costs nothing at run time; it is also why kEntries and
// InIdOrder are both constexpr and are defined above this line. The message does not name the
// misplaced entry: compare the list with the enum from the top, and the first pair that differs is
// the place to look. Moving an enumerator in TextId means moving its entry in the same change, or
// the build stops here.
static_assert(InIdOrder(), "catalogue entries are in the order of TextId");

}  // namespace

// Gives the Russian text exactly as the table has it, neither translated nor filled in:
// JobLinesDropped comes back as "строк журнала пропущено: %1" whatever the count, and
// SectorWritePart keeps its two leading spaces. The view refers to static storage, so a caller may
// keep it, and copying it copies no characters. Its size() counts bytes, not letters: in UTF-8
// "гнездо" has 6 letters and a size of 12, which matters to code that pads or cuts a text by its
// length.
std::string_view SourceText(TextId id) {
    // The id becomes the index directly, so DeviceLocked, with the value 1, reads the second
    // entry, "Прибор заблокирован". Unlike operator[], at() checks the range: a value outside the
    // table, such as one cast from a wrong number, throws std::out_of_range instead of reading
    // beyond the array. A negative value turns into a very large size_t and is refused by the same
    // test. The returned view is made from the pointer by counting up to the terminating zero, so
    // the cost depends on the length of the text, not on the number of entries.
    return kEntries.at(static_cast<size_t>(id)).Source;
}

}  // namespace korvalin
