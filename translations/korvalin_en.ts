<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>CoreText</name>
    <message>
        <source>Прошивка завершена успешно</source>
        <translation>Writing finished successfully</translation>
    </message>
    <message>
        <source>Прибор заблокирован</source>
        <translation>The device is locked</translation>
    </message>
    <message>
        <source>Ошибка при прошивке</source>
        <translation>Writing failed</translation>
    </message>
    <message>
        <source>Ошибка %1 при прошивке</source>
        <translation>Writing failed with error %1</translation>
    </message>
    <message>
        <source>Не найдено поддерживаемых устройств</source>
        <translation>No supported device found</translation>
    </message>
    <message>
        <source>Прошивка больше памяти прибора</source>
        <translation>The image is larger than the device&apos;s memory</translation>
    </message>
    <message>
        <source>Идёт прошивка. Окно закроется после её окончания.</source>
        <translation>Writing in progress. The window will close when it ends.</translation>
    </message>
    <message>
        <source>Образ записан не полностью: защищённые сектора %1 не записаны</source>
        <translation>Image not written in full: protected sectors %1 were not written</translation>
    </message>
    <message>
        <source>Прибор не совместим с данной версией прошивки</source>
        <translation>The device is not compatible with this image version</translation>
    </message>
    <message>
        <source>Не корректный файл прошивки</source>
        <translation>Invalid image file</translation>
    </message>
    <message>
        <source>Прошивка и прибор не совместимы</source>
        <translation>The image and the device are not compatible</translation>
    </message>
    <message>
        <source>Карта секторов %1: по коду процессора %2</source>
        <translation>Sector map %1: by part ID %2</translation>
    </message>
    <message>
        <source>Карта секторов %1: по суффиксу загрузчика &quot;%2&quot;, код процессора не получен</source>
        <translation>Sector map %1: by boot loader suffix &quot;%2&quot;, no part ID received</translation>
    </message>
    <message>
        <source>Карта секторов %1: по суффиксу загрузчика &quot;%2&quot;, код процессора %3 неизвестен</source>
        <translation>Sector map %1: by boot loader suffix &quot;%2&quot;, part ID %3 unknown</translation>
    </message>
    <message>
        <source>Начало прошивки.</source>
        <translation>Writing started.</translation>
    </message>
    <message>
        <source>Исключение при прошивке: %1</source>
        <translation>Exception while writing: %1</translation>
    </message>
    <message>
        <source>Исключение при прошивке: неизвестная ошибка</source>
        <translation>Exception while writing: unknown error</translation>
    </message>
    <message>
        <source>Прошивка завершена.</source>
        <translation>Writing ended.</translation>
    </message>
    <message>
        <source>Cектор %1 только для чтения. Пропускаем.</source>
        <translation>Sector %1 is read-only. Skipped.</translation>
    </message>
    <message>
        <source>Перепрошивка сектора %1:</source>
        <translation>Rewriting sector %1:</translation>
    </message>
    <message>
        <source>Сектор %1 пустой. Пропускаем.</source>
        <translation>Sector %1 is empty. Skipped.</translation>
    </message>
    <message>
        <source>Стираем сектор %1...</source>
        <translation>Erasing sector %1...</translation>
    </message>
    <message>
        <source>Сектор защищен от стирания</source>
        <translation>The sector is protected against erasing</translation>
    </message>
    <message>
        <source>Стирание сектора %1: OK</source>
        <translation>Erasing sector %1: OK</translation>
    </message>
    <message>
        <source>Стирание сектора %1: Ошибка!</source>
        <translation>Erasing sector %1: Error!</translation>
    </message>
    <message>
        <source>Запись сектора %1:</source>
        <translation>Writing sector %1:</translation>
    </message>
    <message>
        <source>  Часть %1 из %2</source>
        <translation>  Block %1 of %2</translation>
    </message>
    <message>
        <source>Сектор защищен от записи</source>
        <translation>The sector is protected against writing</translation>
    </message>
    <message>
        <source>Сектор %1 записан</source>
        <translation>Sector %1 written</translation>
    </message>
    <message>
        <source>Ошибка при записи сектора %1 (%2, %3, %4, %5, %6)</source>
        <translation>Error writing sector %1 (%2, %3, %4, %5, %6)</translation>
    </message>
    <message>
        <source>Сектор %1 содержит только FF. Только стираем.</source>
        <translation>Sector %1 holds only FF. Erasing only.</translation>
    </message>
    <message>
        <source>карта секторов не выбрана</source>
        <translation>no sector map chosen</translation>
    </message>
    <message>
        <source>нет сектора %1 в карте</source>
        <translation>no sector %1 in the map</translation>
    </message>
    <message>
        <source>сектор %1 вне области прошивки</source>
        <translation>sector %1 is outside the image</translation>
    </message>
    <message>
        <source>Деление на ноль</source>
        <translation>Division by zero</translation>
    </message>
    <message>
        <source>Прибор не ответил на запрос версии прошивки.</source>
        <translation>The device did not answer the firmware version query.</translation>
    </message>
    <message>
        <source>Отправляем команду запуска загрузчика.</source>
        <translation>Sending the command to start the boot loader.</translation>
    </message>
    <message>
        <source>Прибор не отвечает.</source>
        <translation>The device does not answer.</translation>
    </message>
    <message>
        <source>Загрузчик запущен. Перегрузите прибор.</source>
        <translation>Boot loader started. Restart the device.</translation>
    </message>
    <message>
        <source>Отключите прибор и подключите заново.</source>
        <translation>Unplug the device and plug it in again.</translation>
    </message>
    <message>
        <source>Ошибка запуска загрузчика</source>
        <translation>The boot loader failed to start</translation>
    </message>
    <message>
        <source>Неизвестный ответ прибора: %1</source>
        <translation>Unknown answer from the device: %1</translation>
    </message>
    <message>
        <source>Устройство отключено</source>
        <translation>Device unplugged</translation>
    </message>
    <message>
        <source>Не удалось открыть устройство: %1</source>
        <translation>Cannot open the device: %1</translation>
    </message>
    <message>
        <source>История прошивок не записывается: %1</source>
        <translation>Writing history is not recorded: %1</translation>
    </message>
    <message>
        <source>История прошивок: файл повреждён, перенесён в %1, начат новый</source>
        <translation>Writing history: the file was damaged, moved to %1, a new one started</translation>
    </message>
    <message>
        <source>KORVALIN_LANG=%1 не поддерживается (ru или en): язык выбран по локали</source>
        <translation>KORVALIN_LANG=%1 is not supported (ru or en): the language follows the locale</translation>
    </message>
    <message>
        <source>Нет дисплея: задайте DISPLAY или используйте QT_QPA_PLATFORM</source>
        <translation>no display: set DISPLAY, or use QT_QPA_PLATFORM</translation>
    </message>
</context>
<context>
    <name>korvalin::TMainForm</name>
    <message>
        <source>Серийный номер:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <source>Версия прошивки:</source>
        <translation>Firmware version:</translation>
    </message>
    <message>
        <source>Открыть файл прошивки</source>
        <translation>Open an image file</translation>
    </message>
    <message>
        <source>Прошить</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Дата прошивки:</source>
        <translation>Image date:</translation>
    </message>
    <message>
        <source>Версия прошивки:</source>
        <comment>image file</comment>
        <translation>Image version:</translation>
    </message>
    <message>
        <source>Скрыть журнал</source>
        <translation>Hide log</translation>
    </message>
    <message>
        <source>Версия загрузчика:</source>
        <translation>Loader version:</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Сохранить в файл</source>
        <translation>Save to file</translation>
    </message>
    <message>
        <source>Encode Raw binary (*.eraw)</source>
        <translation>Encode Raw binary (*.eraw)</translation>
    </message>
    <message>
        <source>Raw binary (*.raw)</source>
        <translation>Raw binary (*.raw)</translation>
    </message>
    <message>
        <source>Any files (*)</source>
        <translation>Any files (*)</translation>
    </message>
    <message>
        <source>Текстовые файлы (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>Файл прошивки не найден: %1</source>
        <translation>Image file not found: %1</translation>
    </message>
    <message>
        <source>Подключено новое устройство</source>
        <translation>New device connected</translation>
    </message>
    <message>
        <source>Серийный номер %1</source>
        <translation>Serial number %1</translation>
    </message>
    <message>
        <source>Версия прошивки %1</source>
        <translation>Firmware version %1</translation>
    </message>
    <message>
        <source>Версия загрузчика %1</source>
        <translation>Boot loader version %1</translation>
    </message>
    <message>
        <source>Устройство не найдено</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <source>Показать журнал</source>
        <translation>Show log</translation>
    </message>
    <message>
        <source>Сервисный тест недоступен во время прошивки</source>
        <translation>The service test is not available while writing</translation>
    </message>
    <message>
        <source>История прошивок: %1</source>
        <translation>Writing history: %1</translation>
    </message>
    <message>
        <source>окно программы закрыто</source>
        <translation>the program window was closed</translation>
    </message>
</context>
</TS>
