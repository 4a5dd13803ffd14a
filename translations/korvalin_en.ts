<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>CoreText</name>
    <message>
        <source>Серийный номер:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <source>Версия прошивки:</source>
        <translation>Firmware version:</translation>
    </message>
    <message>
        <source>Дата прошивки:</source>
        <translation>Image date:</translation>
    </message>
    <message>
        <source>Версия загрузчика:</source>
        <translation>Loader version:</translation>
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
        <source>Скрыть журнал</source>
        <translation>Hide log</translation>
    </message>
    <message>
        <source>Показать журнал</source>
        <translation>Show log</translation>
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
        <source>Все файлы (*.*)</source>
        <translation>Any files (*.*)</translation>
    </message>
    <message>
        <source>Текстовые файлы (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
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
    <message>
        <source>%1  прошивка %2  загрузчик %3  процессор %4  карта %5</source>
        <translation>%1  firmware %2  loader %3  part %4  map %5</translation>
    </message>
    <message>
        <source>%1: загрузчик запущен, подключите прибор заново</source>
        <translation>%1: boot loader started; reconnect the device</translation>
    </message>
    <message>
        <source>%1: отклонён: %2</source>
        <translation>%1: refused: %2</translation>
    </message>
    <message>
        <source>прервано: начатые прошивки завершатся; прервите ещё раз, чтобы остановить их сразу</source>
        <translation>interrupted: the running jobs finish first; interrupt again to end them now</translation>
    </message>
    <message>
        <source>прервано повторно: начатые прошивки останавливаются</source>
        <translation>interrupted again: ending the running jobs</translation>
    </message>
    <message>
        <source>предупреждение: %1</source>
        <translation>warning: %1</translation>
    </message>
    <message>
        <source>нет приборов</source>
        <translation>no device</translation>
    </message>
    <message>
        <source>итог: %1</source>
        <translation>summary: %1</translation>
    </message>
    <message>
        <source>прошито %1</source>
        <translation>%1 written</translation>
    </message>
    <message>
        <source>опознано %1</source>
        <translation>%1 identified</translation>
    </message>
    <message>
        <source>с ошибкой %1</source>
        <translation>%1 failed</translation>
    </message>
    <message>
        <source>отклонено %1</source>
        <translation>%1 refused</translation>
    </message>
    <message>
        <source>прошит</source>
        <translation>written</translation>
    </message>
    <message>
        <source>опознан</source>
        <translation>identified</translation>
    </message>
    <message>
        <source>ошибка</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>отклонён</source>
        <translation>refused</translation>
    </message>
    <message>
        <source>прибор с серийным номером %1 не подключён</source>
        <translation>no device with serial %1 is attached</translation>
    </message>
    <message>
        <source>не подключено ни одного прибора Velmorant</source>
        <translation>no Velmorant device is attached</translation>
    </message>
    <message>
        <source>подключено несколько приборов (%1): укажите один через --serial или все через --all</source>
        <translation>several devices are attached (%1): name one with --serial or take all with --all</translation>
    </message>
    <message>
        <source>подключено несколько приборов (%1): подключите один</source>
        <translation>several devices are attached (%1): attach only one</translation>
    </message>
    <message>
        <source>серийный номер %1 не начинается с цифры</source>
        <translation>the serial number %1 does not begin with a number</translation>
    </message>
    <message>
        <source>прибор не сообщил версию прошивки</source>
        <translation>the device did not report its firmware version</translation>
    </message>
    <message>
        <source>подключение приборов не отслеживается: %1</source>
        <translation>plugged devices cannot be heard: %1</translation>
    </message>
    <message>
        <source>ещё один прибор с серийным номером %1 пропущен</source>
        <translation>a second device lists serial %1; it is left alone</translation>
    </message>
    <message>
        <source>прервано до начала прошивки</source>
        <translation>interrupted before the job started</translation>
    </message>
    <message>
        <source>прошивка остановлена оператором</source>
        <translation>the job was stopped by the operator</translation>
    </message>
    <message>
        <source>строк журнала пропущено: %1</source>
        <translation>log lines dropped: %1</translation>
    </message>
    <message>
        <source>история прошивок не входит в эту сборку</source>
        <translation>history is not part of this build</translation>
    </message>
    <message>
        <source>история прошивок не читается: %1</source>
        <translation>history cannot be read: %1</translation>
    </message>
    <message>
        <source>начало</source>
        <translation>started_at</translation>
    </message>
    <message>
        <source>станция</source>
        <translation>station</translation>
    </message>
    <message>
        <source>источник</source>
        <translation>source</translation>
    </message>
    <message>
        <source>серийный номер</source>
        <translation>serial</translation>
    </message>
    <message>
        <source>гнездо</source>
        <translation>slot</translation>
    </message>
    <message>
        <source>прошивка</source>
        <translation>image</translation>
    </message>
    <message>
        <source>результат</source>
        <translation>result</translation>
    </message>
    <message>
        <source>блоков</source>
        <translation>blocks</translation>
    </message>
    <message>
        <source>секунд</source>
        <translation>seconds</translation>
    </message>
    <message>
        <source>сообщение</source>
        <translation>message</translation>
    </message>
    <message>
        <source>Записывает прошивку в приборы Velmorant без окна.</source>
        <translation>Writes firmware images into Velmorant devices without a window.</translation>
    </message>
    <message>
        <source>список подключённых приборов Velmorant с USB-мостом</source>
        <translation>list the attached Velmorant bridge devices</translation>
    </message>
    <message>
        <source>узнать у загрузчика прибора, что в приборе записано</source>
        <translation>ask the device&apos;s boot loader what the device holds</translation>
    </message>
    <message>
        <source>записать прошивку в прибор</source>
        <translation>write an image into the device</translation>
    </message>
    <message>
        <source>прибор с этим серийным номером (как его показывает окно или как его называет мост)</source>
        <translation>the device with this serial number (as the window shows it, or as the bridge lists it)</translation>
    </message>
    <message>
        <source>все подключённые подходящие приборы</source>
        <translation>every attached matching device</translation>
    </message>
    <message>
        <source>печатать в stdout строки JSON, по объекту на событие</source>
        <translation>print JSON lines on stdout, one object per event</translation>
    </message>
    <message>
        <source>работать с имитацией стенда (её описывает KORVALIN_SIM) вместо моста</source>
        <translation>use the simulated bench (described by KORVALIN_SIM) instead of the bridge</translation>
    </message>
    <message>
        <source>режим станции: не завершаться и прошивать каждый прибор при его подключении; завершается по SIGINT или SIGTERM</source>
        <translation>station mode: keep running and write each device when it is plugged in; SIGINT or SIGTERM ends it</translation>
    </message>
    <message>
        <source>не проверять соответствие поколений загрузчика и прошивки</source>
        <translation>skip the rule between the boot loader&apos;s and the image&apos;s generation</translation>
    </message>
    <message>
        <source>список записанных прошивок, новые первыми (история прошивок)</source>
        <translation>list the recorded jobs, newest first (the job history)</translation>
    </message>
    <message>
        <source>прошивки, начатые не раньше DATE</source>
        <translation>jobs started on or after DATE</translation>
    </message>
    <message>
        <source>прошивки, начатые раньше DATE; дата без времени включает весь день</source>
        <translation>jobs started before DATE; a date alone includes that day</translation>
    </message>
    <message>
        <source>прошивки с таким итогом: %1</source>
        <translation>jobs that ended so: %1</translation>
    </message>
    <message>
        <source>не больше N строк, самые новые</source>
        <translation>at most N rows, the newest</translation>
    </message>
    <message>
        <source>печатать строки JSON, по объекту на прошивку</source>
        <translation>print JSON lines, one object per job</translation>
    </message>
    <message>
        <source>печатать CSV со строкой заголовков (RFC 4180)</source>
        <translation>print CSV with a header row (RFC 4180)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; — не дата: укажите YYYY-MM-DD или время UTC YYYY-MM-DDTHH:MM:SS[.mmm]Z</source>
        <translation>&apos;%1&apos; is not a date: give YYYY-MM-DD or a UTC time YYYY-MM-DDTHH:MM:SS[.mmm]Z</translation>
    </message>
    <message>
        <source>&apos;%1&apos; — не итог: укажите одно из %2</source>
        <translation>&apos;%1&apos; is not a result: give one of %2</translation>
    </message>
    <message>
        <source>&apos;%1&apos; — не целое положительное число</source>
        <translation>&apos;%1&apos; is not a positive whole number</translation>
    </message>
    <message>
        <source>данных меньше 8-байтного заголовка</source>
        <translation>the data is shorter than the 8-byte fixed header</translation>
    </message>
    <message>
        <source>поле длины не совпадает с размером данных</source>
        <translation>the length field differs from the size of the data</translation>
    </message>
    <message>
        <source>записанная контрольная сумма не совпадает с суммой байтов</source>
        <translation>the stored checksum differs from the checksum of the covered bytes</translation>
    </message>
    <message>
        <source>текст версии или даты выходит за конец данных</source>
        <translation>the version or date text reaches past the end of the data</translation>
    </message>
    <message>
        <source>текст версии не имеет вида СЕМЕЙСТВО-СТАРШАЯ.МЛАДШАЯ</source>
        <translation>the version text is not a label of the form FAMILY-MAJOR.MINOR</translation>
    </message>
    <message>
        <source>Не удалось загрузить библиотеку моста %1 (%2): установите драйвер D2XX моста или положите %1 рядом с программой</source>
        <translation>cannot load the bridge vendor&apos;s library %1 (%2); install the bridge&apos;s D2XX driver, or put %1 beside the program</translation>
    </message>
    <message>
        <source>В библиотеке моста %1 нет функции %2: установите новый драйвер D2XX</source>
        <translation>the bridge vendor&apos;s library %1 has no %2; install the bridge&apos;s current D2XX driver</translation>
    </message>
    <message>
        <source>Образ прошивки, привязанный к программе, не используется: %1</source>
        <translation>The firmware image bound into the program is not used: %1</translation>
    </message>
    <message>
        <source>Не указан файл прошивки, а в программе нет привязанного образа</source>
        <translation>No image file named, and the program carries no bound image</translation>
    </message>
    <message>
        <source>файл прошивки (.eraw); без него — образ, привязанный к программе</source>
        <translation>the image file (.eraw); without it, the image bound into the program</translation>
    </message>
    <message>
        <source>Ответ на блок %1 сектора %2 не получен, а блок уже записан: сектор стирается и записывается заново</source>
        <translation>The reply to block %1 of sector %2 was lost and the block is written already: the sector is erased and written again</translation>
    </message>
    <message>
        <source>Ответы загрузчика искажены: прибор не опознан, карта секторов не выбрана. Переподключите прибор.</source>
        <translation>The boot loader&apos;s replies are garbled: the device is not identified and no sector map is chosen. Reconnect the device.</translation>
    </message>
    <message>
        <source>нужно значение, а &apos;%1&apos; — ключ</source>
        <translation>a value is needed, but &apos;%1&apos; is an option</translation>
    </message>
    <message>
        <source>стандартный вывод не записан (он закрыт или переполнен); начатые прошивки доведены до конца и записаны в историю прошивок</source>
        <translation>standard output could not be written (it is closed or full); the jobs begun ran to their end and are in the flash history</translation>
    </message>
    <message>
        <source>%1 — папка, а не файл истории прошивок</source>
        <translation>%1 is a folder, not a flash history file</translation>
    </message>
    <message>
        <source>%1 — именованный канал (FIFO), а не файл истории прошивок</source>
        <translation>%1 is a named pipe (FIFO), not a flash history file</translation>
    </message>
    <message>
        <source>%1 — устройство или сокет, а не файл истории прошивок</source>
        <translation>%1 is a device or a socket, not a flash history file</translation>
    </message>
    <message>
        <source>%1 — база данных другой программы (application_id %2), она не изменена</source>
        <translation>%1 is another program&apos;s database (application_id %2); it was left unchanged</translation>
    </message>
    <message>
        <source>%1 — база данных другой программы (в ней нет таблицы jobs), она не изменена</source>
        <translation>%1 is another program&apos;s database (it has no jobs table); it was left unchanged</translation>
    </message>
    <message>
        <source>%1 — база данных другой программы (в её таблице jobs нет столбца %2), она не изменена</source>
        <translation>%1 is another program&apos;s database (its jobs table has no column %2); it was left unchanged</translation>
    </message>
    <message>
        <source>%1 занят: его уже открыла другая программа; закройте её или дождитесь её конца</source>
        <translation>%1 is busy: another program has it open; close that program or wait for it to end</translation>
    </message>
    <message>
        <source>FT_Open: прибор не открыт (FT_DEVICE_NOT_OPENED); скорее всего, его уже открыла другая программа</source>
        <translation>FT_Open: the device was not opened (FT_DEVICE_NOT_OPENED); most likely another program has it open</translation>
    </message>
    <message>
        <source>Центральная база: пароль в строке подключения не принимается — храните его в ~/.pgpass или в файле служб (pg_service.conf)</source>
        <translation>Central database: a password in the connection string is not accepted — keep it in ~/.pgpass or in the service file (pg_service.conf)</translation>
    </message>
    <message>
        <source>Центральная база: строка подключения не разобрана — укажите строку подключения libpq или service=имя</source>
        <translation>Central database: the connection string cannot be parsed — give a libpq connection string or service=name</translation>
    </message>
    <message>
        <source>Центральная база недоступна, записи ждут на станции: %1</source>
        <translation>Central database unreachable, rows wait on the station: %1</translation>
    </message>
    <message>
        <source>В центральной базе нет таблицы прошивок, записи ждут на станции: выполните korvalin-cli history init-central</source>
        <translation>The central database has no jobs table, rows wait on the station: run korvalin-cli history init-central</translation>
    </message>
    <message>
        <source>Центральная база отказала, записи ждут на станции: %1</source>
        <translation>The central database refused, rows wait on the station: %1</translation>
    </message>
    <message>
        <source>Центральная база снова доступна, отправлено записей: %1</source>
        <translation>Central database reachable again, rows sent: %1</translation>
    </message>
    <message>
        <source>центральная база не задана: укажите KORVALIN_CENTRAL или central = в файле настроек</source>
        <translation>no central database configured: set KORVALIN_CENTRAL or central = in the settings file</translation>
    </message>
    <message>
        <source>Таблицы центральной базы сделаны новой программой (версия схемы %1), записи ждут на станции: обновите Korvalin на этой станции</source>
        <translation>The central database&apos;s tables were made by a newer program (schema version %1), rows wait on the station: update Korvalin on this station</translation>
    </message>
    <message>
        <source>Центральная база недоступна: %1</source>
        <translation>Central database unreachable: %1</translation>
    </message>
    <message>
        <source>В центральной базе нет таблицы прошивок: выполните korvalin-cli history init-central</source>
        <translation>The central database has no jobs table: run korvalin-cli history init-central</translation>
    </message>
    <message>
        <source>Центральная база отказала: %1</source>
        <translation>The central database refused: %1</translation>
    </message>
    <message>
        <source>Таблицы центральной базы сделаны новой программой (версия схемы %1): обновите Korvalin на этой станции</source>
        <translation>The central database&apos;s tables were made by a newer program (schema version %1): update Korvalin on this station</translation>
    </message>
    <message>
        <source>Таблица korvalin_jobs в центральной базе не сделана Korvalin (в базе нет таблицы korvalin_schema), записи ждут на станции: укажите другую базу или переименуйте эту таблицу и выполните korvalin-cli history init-central</source>
        <translation>The table korvalin_jobs in the central database was not made by Korvalin (the database has no korvalin_schema table), rows wait on the station: name another database, or rename that table and run korvalin-cli history init-central</translation>
    </message>
    <message>
        <source>Таблица korvalin_jobs в центральной базе не сделана Korvalin (в базе нет таблицы korvalin_schema): укажите другую базу или переименуйте эту таблицу и выполните korvalin-cli history init-central</source>
        <translation>The table korvalin_jobs in the central database was not made by Korvalin (the database has no korvalin_schema table): name another database, or rename that table and run korvalin-cli history init-central</translation>
    </message>
    <message>
        <source>Центральная база занята, записи ждут на станции: %1</source>
        <translation>The central database is busy, rows wait on the station: %1</translation>
    </message>
    <message>
        <source>Центральная база занята: %1</source>
        <translation>The central database is busy: %1</translation>
    </message>
    <message>
        <source>таблицы Korvalin держит другое соединение, ожидание прервано через %1 с</source>
        <translation>another connection holds Korvalin&apos;s tables; the wait was given up after %1 s</translation>
    </message>
    <message>
        <source>запрос не выполнен за %1 с</source>
        <translation>the statement did not finish within %1 s</translation>
    </message>
    <message>
        <source>программа завершается и не ждёт дольше %1 с</source>
        <translation>the program is ending and waits no longer than %1 s</translation>
    </message>
    <message>
        <source>Центральная база не приняла запись %1 (серийный номер %2), она отложена на станции: %3</source>
        <translation>The central database did not accept row %1 (serial %2); it is set aside on the station: %3</translation>
    </message>
    <message>
        <source>Запись %1 уже была в центральной базе, но там она другая: база хранит первую копию</source>
        <translation>Row %1 was in the central database already, but differs there: the database keeps the first copy</translation>
    </message>
    <message>
        <source>из них новых: %1, уже были в центральной базе: %2, из них отличаются: %3</source>
        <translation>new of them: %1, held by the central database already: %2, of those differing: %3</translation>
    </message>
    <message>
        <source>отложено записей, которые центральная база не принимает: %1</source>
        <translation>rows set aside, which the central database does not accept: %1</translation>
    </message>
    <message>
        <source>отправлено записей: %1, ждут отправки: %2</source>
        <translation>rows sent: %1, rows waiting: %2</translation>
    </message>
    <message>
        <source>центральная база готова, версия схемы %1</source>
        <translation>central database ready, schema version %1</translation>
    </message>
    <message>
        <source>читать центральную базу всех станций</source>
        <translation>read the central database of all stations</translation>
    </message>
    <message>
        <source>только прошивки этой станции (с --central)</source>
        <translation>only this station&apos;s jobs (with --central)</translation>
    </message>
    <message>
        <source>только прошивки этого гнезда: путь порта или имя из файла станции</source>
        <translation>only this slot&apos;s jobs: its port path or its name in the station file</translation>
    </message>
    <message>
        <source>отправить ждущие записи в центральную базу сейчас</source>
        <translation>send the waiting rows to the central database now</translation>
    </message>
    <message>
        <source>создать или обновить таблицу прошивок в центральной базе</source>
        <translation>create or update the jobs table in the central database</translation>
    </message>
    <message>
        <source>оператор станции, записывается в историю</source>
        <translation>the station&apos;s operator, recorded in the history</translation>
    </message>
    <message>
        <source>партия, записывается в историю</source>
        <translation>the production lot, recorded in the history</translation>
    </message>
    <message>
        <source>FT_Open: прибор не найден (отключён?)</source>
        <translation>FT_Open: no such device (unplugged?)</translation>
    </message>
    <message>
        <source>FT_Open завершился с кодом %1</source>
        <translation>FT_Open failed with status %1</translation>
    </message>
    <message>
        <source>FT_SetTimeouts завершился с кодом %1</source>
        <translation>FT_SetTimeouts failed with status %1</translation>
    </message>
    <message>
        <source>Нет прибора</source>
        <translation>No device</translation>
    </message>
    <message>
        <source>Подключён</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Опознание</source>
        <translation>Identifying</translation>
    </message>
    <message>
        <source>Готов к прошивке</source>
        <translation>Ready to write</translation>
    </message>
    <message>
        <source>Прошивка %1 %</source>
        <translation>Writing %1 %</translation>
    </message>
    <message>
        <source>Прошит</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>Защищённые сектора не записаны</source>
        <translation>Protected sectors not written</translation>
    </message>
    <message>
        <source>Переподключите прибор</source>
        <translation>Reconnect the device</translation>
    </message>
    <message>
        <source>Отказ</source>
        <translation>Refused</translation>
    </message>
    <message>
        <source>Остановлено</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Не записаны защищённые сектора %1</source>
        <translation>Protected sectors %1 were not written</translation>
    </message>
    <message>
        <source>Загрузчик запущен: отключите и снова подключите прибор</source>
        <translation>The boot loader was started: unplug the device and plug it in again</translation>
    </message>
    <message>
        <source>Предыдущий %1: %2</source>
        <translation>Previous %1: %2</translation>
    </message>
    <message>
        <source>Файл станции %1 не прочитан: %2</source>
        <translation>The station file %1 was not read: %2</translation>
    </message>
    <message>
        <source>Файл станции %1, строка %2: ожидается [раздел] или ключ = значение</source>
        <translation>The station file %1, line %2: expected [section] or key = value</translation>
    </message>
    <message>
        <source>Файл станции %1: неизвестный ключ %2 в разделе [%3]</source>
        <translation>The station file %1: unknown key %2 in section [%3]</translation>
    </message>
    <message>
        <source>Файл станции %1: неизвестный раздел [%2]</source>
        <translation>The station file %1: unknown section [%2]</translation>
    </message>
    <message>
        <source>Файл станции %1: ключ %2 в разделе [%3] задан дважды</source>
        <translation>The station file %1: key %2 in section [%3] is given twice</translation>
    </message>
    <message>
        <source>Файл станции %1: имя места %2 дано двум портам</source>
        <translation>The station file %1: the slot name %2 is given to two ports</translation>
    </message>
    <message>
        <source>Файл станции %1: у порта %2 пустое имя</source>
        <translation>The station file %1: port %2 has an empty name</translation>
    </message>
    <message>
        <source>Файл станции %1, ключ central: %2</source>
        <translation>The station file %1, key central: %2</translation>
    </message>
    <message>
        <source>Korvalin — станция %1</source>
        <translation>Korvalin — station %1</translation>
    </message>
    <message>
        <source>Выбрать образ…</source>
        <translation>Choose image…</translation>
    </message>
    <message>
        <source>Образ не выбран: выберите файл .eraw или перетащите его в окно</source>
        <translation>No image chosen: choose an .eraw file or drop it on the window</translation>
    </message>
    <message>
        <source>Образ: %1 — %2, дата %3, SHA-256 %4</source>
        <translation>Image: %1 — %2, date %3, SHA-256 %4</translation>
    </message>
    <message>
        <source>Образ %1 не принят: %2</source>
        <translation>The image %1 was refused: %2</translation>
    </message>
    <message>
        <source>Прошивать подключаемые</source>
        <translation>Write on plug-in</translation>
    </message>
    <message>
        <source>Не прошивать подключаемые</source>
        <translation>Stop writing on plug-in</translation>
    </message>
    <message>
        <source>Прошить все подключённые</source>
        <translation>Write all present</translation>
    </message>
    <message>
        <source>Прошить снова</source>
        <translation>Write again</translation>
    </message>
    <message>
        <source>Прошито: %1   Ошибок: %2   Заданий: %3   С первого раза: %4   Выход: %5   Приборов в час: %6</source>
        <translation>Written: %1   Failed: %2   Jobs: %3   First pass: %4   Yield: %5   Devices per hour: %6</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Прибор %1, прошивка %2, загрузчик %3, карта %4</source>
        <translation>Device %1, firmware %2, boot loader %3, map %4</translation>
    </message>
    <message>
        <source>Образ %1, %2 с</source>
        <translation>Image %1, %2 s</translation>
    </message>
    <message>
        <source>Место %1: %2</source>
        <translation>Slot %1: %2</translation>
    </message>
    <message>
        <source>Журнал места %1</source>
        <translation>Log of slot %1</translation>
    </message>
    <message>
        <source>Прошивать сразу: приборы, найденные при запуске, и каждый подключённый</source>
        <translation>Write at once: the devices found at start and each one plugged in</translation>
    </message>
    <message>
        <source>Файл образа .eraw</source>
        <translation>The .eraw image file</translation>
    </message>
    <message>
        <source>Идёт прошивка: образ можно сменить после её окончания</source>
        <translation>Writing in progress: the image can be changed when it ends</translation>
    </message>
    <message>
        <source>файл станции вместо KORVALIN_STATION_FILE и обычных мест</source>
        <translation>the station file, in place of KORVALIN_STATION_FILE and the usual places</translation>
    </message>
    <message>
        <source>файл станции (korvalin-station.ini): имя станции, оператор, партия и центральная база для истории</source>
        <translation>the station file (korvalin-station.ini): the station&apos;s name, operator, lot and central database for the history</translation>
    </message>
    <message>
        <source>пустое значение ничего не выбирает</source>
        <translation>an empty value selects nothing</translation>
    </message>
    <message>
        <source>&apos;%1&apos; — неизвестная команда; известны: %2</source>
        <translation>&apos;%1&apos; is not a known command; the known ones are: %2</translation>
    </message>
    <message>
        <source>Загрузчик не ответил: прибор не опознан, карта секторов не выбрана. Отключите прибор и подключите заново.</source>
        <translation>The boot loader did not answer: the device is not identified and no sector map is chosen. Unplug the device and plug it in again.</translation>
    </message>
    <message>
        <source>Прибор прошит не полностью — прошейте его снова</source>
        <translation>Device not completely written — write it again</translation>
    </message>
    <message>
        <source>Прошивать нечего: образ не выбран — выберите образ</source>
        <translation>Nothing to write: no image chosen — choose an image</translation>
    </message>
    <message>
        <source>ни одна прошивка ещё не записана в %1</source>
        <translation>no job has been recorded yet at %1</translation>
    </message>
    <message>
        <source>прошивка прервана: программа завершается</source>
        <translation>writing interrupted: the program is ending</translation>
    </message>
    <message>
        <source>образ привязан более новой программой, её формат привязки не знаком</source>
        <translation>the bound image&apos;s trailer has a format version this program does not know</translation>
    </message>
    <message>
        <source>привязка образа указывает на байты, которых нет (файл программы обрезан или изменён)</source>
        <translation>the bound image&apos;s trailer names bytes that are not there (a truncated or altered program)</translation>
    </message>
    <message>
        <source>SHA-256 привязанного образа не совпадает с записанной при привязке (файл программы повреждён)</source>
        <translation>the bound image&apos;s SHA-256 differs from the one in its trailer (a damaged program)</translation>
    </message>
    <message>
        <source>ВЗВЕДЕНО: подключаемые приборы прошиваются</source>
        <translation>ARMED: devices plugged in are written</translation>
    </message>
    <message>
        <source>Не взведено</source>
        <translation>Not armed</translation>
    </message>
    <message>
        <source>korvalin-station не запущен</source>
        <translation>korvalin-station did not start</translation>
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
        <source>История прошивок: %1</source>
        <translation>Writing history: %1</translation>
    </message>
    <message>
        <source>окно программы закрыто</source>
        <translation>the program window was closed</translation>
    </message>
    <message>
        <source>Сервисный тест недоступен во время прошивки</source>
        <translation>The service test is not available while writing</translation>
    </message>
    <message>
        <source>Файл прошивки не найден: %1</source>
        <translation>Image file not found: %1</translation>
    </message>
    <message>
        <source>Линия</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Линия сейчас</source>
        <translation>Line now</translation>
    </message>
    <message>
        <source>Выход годных</source>
        <translation>Yield</translation>
    </message>
    <message>
        <source>Прибор</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>на связи</source>
        <translation>online</translation>
    </message>
    <message>
        <source>нет связи с %1</source>
        <translation>offline since %1</translation>
    </message>
    <message>
        <source>ни разу не выходила на связь</source>
        <translation>never heard</translation>
    </message>
    <message>
        <source>Образ %1 (%2)</source>
        <translation>Image %1 (%2)</translation>
    </message>
    <message>
        <source>Образ не выбран</source>
        <translation>No image chosen</translation>
    </message>
    <message>
        <source>Оператор: %1</source>
        <translation>Operator: %1</translation>
    </message>
    <message>
        <source>Партия: %1</source>
        <translation>Lot: %1</translation>
    </message>
    <message>
        <source>Сегодня: прошито %1, ошибок %2, с первого раза %3, итоговый выход %4, приборов в час %5</source>
        <translation>Today: written %1, failed %2, first pass %3, final yield %4, devices per hour %5</translation>
    </message>
    <message>
        <source>сегодня</source>
        <translation>today</translation>
    </message>
    <message>
        <source>7 дней</source>
        <translation>7 days</translation>
    </message>
    <message>
        <source>с даты по дату</source>
        <translation>date range</translation>
    </message>
    <message>
        <source>с</source>
        <translation>from</translation>
    </message>
    <message>
        <source>по</source>
        <translation>to</translation>
    </message>
    <message>
        <source>Партия</source>
        <translation>Lot</translation>
    </message>
    <message>
        <source>Образ</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>Станция</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>Место</source>
        <translation>Slot</translation>
    </message>
    <message>
        <source>Показать</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>С первого раза</source>
        <translation>First-pass yield</translation>
    </message>
    <message>
        <source>Итоговый выход</source>
        <translation>Final yield</translation>
    </message>
    <message>
        <source>Серийных номеров</source>
        <translation>Serials</translation>
    </message>
    <message>
        <source>меньше 20 серийных номеров: оценка ненадёжна</source>
        <translation>fewer than 20 serials: uncertain</translation>
    </message>
    <message>
        <source>По станциям и местам</source>
        <translation>By station and slot</translation>
    </message>
    <message>
        <source>Выход по времени</source>
        <translation>Yield over time</translation>
    </message>
    <message>
        <source>Причины ошибок</source>
        <translation>Failures by reason</translation>
    </message>
    <message>
        <source>Приборов в час</source>
        <translation>Devices per hour</translation>
    </message>
    <message>
        <source>Причина</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>Ошибок</source>
        <translation>Failures</translation>
    </message>
    <message>
        <source>Накопленный %</source>
        <translation>Cumulative %</translation>
    </message>
    <message>
        <source>Не учтены: остановлено оператором %1, заданий эталонных приборов %2</source>
        <translation>Left out: stopped by the operator %1, jobs of reference units %2</translation>
    </message>
    <message>
        <source>Скачать CSV</source>
        <translation>Download CSV</translation>
    </message>
    <message>
        <source>Серийный номер</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Найти</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Сейчас в приборе: %1 (%2), прошит %3 на станции %4</source>
        <translation>It now holds %1 (%2), written %3 on %4</translation>
    </message>
    <message>
        <source>Последнее задание не завершено: в приборе часть образа — прошейте его снова</source>
        <translation>Its last job did not finish: it holds part of an image; write it again</translation>
    </message>
    <message>
        <source>Заданий этого прибора нет</source>
        <translation>No jobs of this device</translation>
    </message>
    <message>
        <source>Нет данных</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>Нет связи с korvalin-line: показаны прежние данные</source>
        <translation>No connection to korvalin-line: the figures shown may be old</translation>
    </message>
    <message>
        <source>Войти</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>Ключ доступа</source>
        <translation>Access token</translation>
    </message>
    <message>
        <source>Ключ не подходит</source>
        <translation>Wrong token</translation>
    </message>
    <message>
        <source>Начало</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>Конец</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>Результат</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Сообщение</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Оператор</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>Прошивка прибора</source>
        <translation>Device firmware</translation>
    </message>
    <message>
        <source>Блоков</source>
        <translation>Blocks</translation>
    </message>
    <message>
        <source>Секунд</source>
        <translation>Seconds</translation>
    </message>
    <message>
        <source>SHA-256</source>
        <translation>SHA-256</translation>
    </message>
    <message>
        <source>Час</source>
        <translation>Hour</translation>
    </message>
    <message>
        <source>Приборов</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>Период</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>все</source>
        <translation>all</translation>
    </message>
    <message>
        <source>Панель производственной линии: состояние станций и выход годных из центральной базы, в браузере</source>
        <translation>The production line&apos;s dashboard: the stations&apos; state and the yield from the central database, in a browser</translation>
    </message>
    <message>
        <source>адрес и порт (по умолчанию 127.0.0.1:8080); адрес, доступный с других машин, требует --token-file</source>
        <translation>address and port (default 127.0.0.1:8080); an address other machines reach needs --token-file</translation>
    </message>
    <message>
        <source>файл с ключом доступа (первая строка)</source>
        <translation>file holding the access token (its first line)</translation>
    </message>
    <message>
        <source>файл со списком ожидаемых станций, по одной в строке</source>
        <translation>file listing the expected stations, one a line</translation>
    </message>
    <message>
        <source>файл с серийными номерами эталонных приборов, по одному в строке: они не входят в выход годных</source>
        <translation>file listing the serials of reference units, one a line: they are in no yield</translation>
    </message>
    <message>
        <source>ещё одно имя, под которым браузеры обращаются к серверу (можно повторять)</source>
        <translation>another name browsers reach the server by (may be repeated)</translation>
    </message>
    <message>
        <source>папка страниц (по умолчанию рядом с программой)</source>
        <translation>folder of the pages (default: beside the program)</translation>
    </message>
    <message>
        <source>неверный адрес %1: нужен АДРЕС:ПОРТ, например 127.0.0.1:8080</source>
        <translation>bad address %1: ADDRESS:PORT is needed, e.g. 127.0.0.1:8080</translation>
    </message>
    <message>
        <source>адрес %1 доступен с других машин: укажите --token-file с ключом доступа</source>
        <translation>address %1 is reachable from other machines: give --token-file with an access token</translation>
    </message>
    <message>
        <source>файл ключа %1 не прочитан: %2</source>
        <translation>token file %1 not read: %2</translation>
    </message>
    <message>
        <source>ключ в файле %1 короче 16 символов</source>
        <translation>the token in %1 is shorter than 16 characters</translation>
    </message>
    <message>
        <source>файл %1 не прочитан: %2</source>
        <translation>file %1 not read: %2</translation>
    </message>
    <message>
        <source>роль этого подключения может изменять korvalin_jobs (%1): korvalin-line работает только с ролью, которая может лишь читать</source>
        <translation>this connection&apos;s role may change korvalin_jobs (%1): korvalin-line runs only with a role that may only read</translation>
    </message>
    <message>
        <source>не удалось слушать %1</source>
        <translation>cannot listen on %1</translation>
    </message>
    <message>
        <source>korvalin-line: страницы на http://%1/</source>
        <translation>korvalin-line: pages at http://%1/</translation>
    </message>
    <message>
        <source>нет файлов страниц в %1</source>
        <translation>no page files in %1</translation>
    </message>
    <message>
        <source>Журнал не сохранён: %1</source>
        <translation>The log was not saved: %1</translation>
    </message>
    <message>
        <source>Центральная база: не настроена</source>
        <translation>Central database: not configured</translation>
    </message>
    <message>
        <source>Центральная база: проверяется</source>
        <translation>Central database: being checked</translation>
    </message>
    <message>
        <source>Центральная база: доступна</source>
        <translation>Central database: reachable</translation>
    </message>
    <message>
        <source>Центральная база: доступна, записей к отправке: %1</source>
        <translation>Central database: reachable, rows to send: %1</translation>
    </message>
    <message>
        <source>Центральная база недоступна: записей ждут на станции: %1</source>
        <translation>Central database unreachable: rows waiting on the station: %1</translation>
    </message>
    <message>
        <source>центральная база: переход со схемы версии %1 на %2 (на большой таблице это занимает минуты)…</source>
        <translation>central database: moving from schema version %1 to %2 (on a large table this takes minutes)…</translation>
    </message>
    <message>
        <source>меньше 20 номеров</source>
        <translation>fewer than 20 serials</translation>
    </message>
    <message>
        <source>номер задания</source>
        <translation>job id</translation>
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
        <source>Показать журнал</source>
        <translation>Show log</translation>
    </message>
</context>
</TS>
