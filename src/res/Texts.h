/*
 * Supplies the bedside program's wording, along with configuration errors for the station and the
 * gateway, from inline functions without shared state. Fixed texts can be shown as they are;
 * templates carry marks such as %1 that QString::arg has to fill first. Several texts are clauses
 * worded to sit inside a longer line, so the inner one is filled before it goes into the outer
 * one. Some ranges and limits are written out in the words and must be changed together with the
 * values they repeat, such as those of kIntegerFields.
 */
#pragma once
// Every text the operator sees, exactly as shown. The Japanese texts are the
// program's own; the English ones are the framework texts it shows the same way.
#include <QString>

namespace nimbrel::text {

// Application and window
inline QString AppTitle() { return QStringLiteral("nimbrel"); }
inline QString WindowTitle() { return QStringLiteral("Nimbrel"); }
inline QString Untitled() { return QStringLiteral("Untitled"); }
inline QString AlreadyRunning() { return QStringLiteral("二重起動です"); }
inline QString FailedToCreateDocument() { return QStringLiteral("Failed to create empty document."); }
inline QString SaveFailed() { return QStringLiteral("設定を保存できませんでした"); }
// The file name is part of the text, so renaming the sound file means a change here. The second
// sentence gives the consequence: the warning will not be heard.
inline QString AlarmSoundUnavailable() { return QStringLiteral("alarm.wav を再生できません。警告音は鳴りません。"); }
// The blanks belong to the separator: Untitled, this and WindowTitle join as "Untitled - Nimbrel".
inline QString CaptionSeparator() { return QStringLiteral(" - "); }

// The command line (printed; the words of a terminal are English)
inline QString CommandLineDescription()
{
    return QStringLiteral("Bedside monitor for a gravity IV drip, watching a sensor on an InterfaceKit board.");
}
inline QString CommandLineFile()
{
    return QStringLiteral("A file to open as the document (the monitor reads nothing from it).");
}
// The mark takes a cause such as the two texts below, giving "nimbrel: one file at most (nimbrel
// --help lists the options)".
inline QString CommandLineRefused() { return QStringLiteral("nimbrel: %1 (nimbrel --help lists the options)"); }
inline QString CommandLineOneFile() { return QStringLiteral("one file at most"); }
inline QString CommandLineEmptyFile() { return QStringLiteral("the file name is empty"); }

// The single-instance guard, when it cannot be had (printed on stderr; the start goes on)
inline QString GuardUnavailable()
{
    // The lock's place goes first and the reason second. The Guard texts below fit as reasons;
    // GuardCannotOpen and GuardCannotLock have a mark of their own to fill beforehand.
    return QStringLiteral("nimbrel: no single-instance guard at %1 (%2); starting without it");
}
inline QString GuardCannotOpen() { return QStringLiteral("the lock file cannot be opened: %1"); }
inline QString GuardNotAFile() { return QStringLiteral("the lock file is not a regular file"); }
// One text covers two conditions, a foreign owner and write permission for others, so the reader
// has to check both.
inline QString GuardNotOurs()
{
    return QStringLiteral("the lock file belongs to another user or others may write to it");
}
inline QString GuardCannotLock() { return QStringLiteral("the lock file cannot be locked: %1"); }

// Buttons of the panel
inline QString CalibrateCaption() { return QStringLiteral("キャリブレーション"); }
inline QString MonitorCaption() { return QStringLiteral("モニター"); }
inline QString StopCaption() { return QStringLiteral("停止"); }

// Status lines
inline QString Warning() { return QStringLiteral("警告"); }
inline QString NotCalibrated() { return QStringLiteral("キャリブレーションされていません"); }
inline QString Waiting() { return QStringLiteral("待機中"); }
// 中 marks a state in progress; MonitorCaption, without it, names what the button does.
inline QString Monitoring() { return QStringLiteral("モニター中"); }
inline QString ReferenceMeasured() { return QStringLiteral("基準値（滴下中）の値を測定しました"); }
inline QString EmptyMeasured() { return QStringLiteral("空の状態を測定しました"); }
inline QString MeasureDripping() { return QStringLiteral("滴下状態で測定してください"); }
inline QString AlarmValueCalculated() { return QStringLiteral("警報値を計算しました"); }
// First half of a sentence that DripReferenceWindow2 finishes. It breaks off at the particle を, so
// the two have to appear together and in this order. The 15 seconds must agree with the real
// measuring time.
inline QString DripReferenceWindow1() { return QStringLiteral("15秒間の測定値のゆれの最大値を"); }
inline QString DripReferenceWindow2() { return QStringLiteral("滴下時の基準値とします"); }
// Split over two lines like the pair above, but this method uses both the largest and the smallest
// swing, the reference method only the largest.
inline QString DripMeasuredWindow1() { return QStringLiteral("15秒間の測定値のゆれの最大、最小値を"); }
inline QString DripMeasuredWindow2() { return QStringLiteral("もとにアラームレベルを設定します。"); }
inline QString AlarmLevelSet() { return QStringLiteral("アラームレベルを設定しました"); }
// A prefix without a mark: the figure is appended, and the trailing blank keeps it off the colon,
// as in "滴下速度(ml/h) : 90".
inline QString DripRatePrefix() { return QStringLiteral("滴下速度(ml/h) : "); }

// The panel's table: labels
inline QString LabelMode() { return QStringLiteral("監視モード"); }
inline QString LabelPort() { return QStringLiteral("ポート"); }
inline QString LabelConnection() { return QStringLiteral("接続"); }
inline QString LabelValue() { return QStringLiteral("測定値"); }
inline QString LabelAlarmLevel() { return QStringLiteral("アラームレベル"); }
inline QString LabelDelay() { return QStringLiteral("警告までの時間(s)"); }
inline QString LabelCalibration() { return QStringLiteral("calibration"); }
inline QString LabelState() { return QStringLiteral("状態"); }

// The panel's table: values
inline QString ModeSurface() { return QStringLiteral("水面"); }
inline QString ModeDrip() { return QStringLiteral("滴下"); }
inline QString Connected() { return QStringLiteral("connect"); }
inline QString Disconnected() { return QStringLiteral("disconnect"); }
// Worded to follow the level: 500 with 以上 reads as 500 or more, with 以下 as 500 or less.
inline QString Above() { return QStringLiteral("以上"); }
inline QString Below() { return QStringLiteral("以下"); }
// The three methods have these texts for the panel and the Radio texts for the dialog, so a
// reworded method needs a change in both sets.
inline QString CalibManual() { return QStringLiteral("手入力（固定）"); }
inline QString CalibReference() { return QStringLiteral("基準値を測定"); }
inline QString CalibMeasured() { return QStringLiteral("基準値、警告値を実測"); }

// The settings dialog
inline QString SettingsDialogTitle() { return QStringLiteral("設定"); }
inline QString SetButton() { return QStringLiteral("設定"); }
inline QString CancelButton() { return QStringLiteral("キャンセル"); }
inline QString DialogModeLabel() { return QStringLiteral("監視モード"); }
inline QString DialogCalibMethodLabel() { return QStringLiteral("キャリブレーション方法"); }
inline QString RadioManual() { return QStringLiteral("手入力"); }
inline QString RadioReference() { return QStringLiteral("基準値より"); }
// 中間値 is the midpoint of the two measurements: 700 while dripping and 300 when empty put the alarm
// at 500.
inline QString RadioMeasured() { return QStringLiteral("滴下時と空の値を実測(中間値で警告）"); }
// Reads on from the number before it: 500 and this text mean a warning at 500. The range repeats
// the bounds of manual_level in kIntegerFields.
inline QString ManualLevelLabel() { return QStringLiteral("で警告(0-1000)"); }
// A change in the value, not a level, although its range is also 0 to 1000.
inline QString DeltaLabel() { return QStringLiteral("値が変化したら(0-1000)"); }
// The leading 0 and 1 match the places of Above and Below in the Direction enum, so the two items
// have to keep this order.
inline QString DirectionAboveItem() { return QStringLiteral("0.測定値がアラームレベルを超えたら警告"); }
inline QString DirectionBelowItem() { return QStringLiteral("1.測定値がアラームレベルを下回ったら警告"); }
inline QString DelayLabel() { return QStringLiteral("警告までの時間"); }
// Both bounds are allowed values and repeat those of delay_s in kIntegerFields.
inline QString DelayUnitLabel() { return QStringLiteral("秒(0-300)"); }
inline QString PortLabel() { return QStringLiteral("監視ポート(0-7)"); }
inline QString LedCheckLabel() { return QStringLiteral("LED点灯(digital output 0)"); }
inline QString DropsLabel() { return QStringLiteral("点滴キットの流量設定"); }
// Follows the number: 20 with this text means that 20 drops make 1 ml. At that setting 30 drops a
// minute are 30 x 60 / 20 = 90 ml/h.
inline QString DropsUnitLabel() { return QStringLiteral("滴で1ml"); }

// Framework texts: file dialogs and validation
inline QString OpenTitle() { return QStringLiteral("Open"); }
inline QString SaveAsTitle() { return QStringLiteral("Save As"); }
// Qt reads a filter's patterns from the parentheses, so that part is syntax; only the words before
// it are free to change.
inline QString AllFilesFilter() { return QStringLiteral("All Files (*.*)"); }
inline QString EnterInteger() { return QStringLiteral("Please enter an integer."); }
// The lower bound comes first: 0 and 300 give "between 0 and 300".
inline QString EnterIntegerBetween() { return QStringLiteral("Please enter an integer between %1 and %2."); }

// The board's back end, chosen at start (the words of the environment are English)
inline QString UnknownBoardChoice()
{
    // The four names have to match the choices accepted at start. The quotes make an empty or
    // blank setting visible.
    return QStringLiteral("NIMBREL_BOARD=\"%1\" is not a board: use phidget22, phidget21, sim or none");
}
inline QString UnknownSimAttached()
{
    return QStringLiteral("NIMBREL_SIM_ATTACHED=\"%1\": use 1 (attached) or 0 (detached)");
}
inline QString BoardLibraryNotUsed()
{
    return QStringLiteral("nimbrel: the board library is not used (%1); running with no board");
}
// Fits the parentheses of BoardLibraryNotUsed and BoardLibraryFallback, as does BoardLibraryLacks;
// fill its own two marks first.
inline QString BoardLibraryNotFound() { return QStringLiteral("%1 not found: %2"); }
inline QString BoardLibraryLacks() { return QStringLiteral("%1 lacks %2"); }
// The third mark takes one of the SearchEntry clauses below, which begin with a verb to follow
// "which": the entry lib gives "holds the entry "lib", which is relative".
inline QString BoardLibraryRefused()
{
    return QStringLiteral("%1 is not looked for: LD_LIBRARY_PATH holds the entry \"%2\", which %3; only absolute "
                          "folders outside the working directory are trusted");
}
// A leading, trailing or doubled colon in LD_LIBRARY_PATH makes an empty entry, which the dynamic
// loader takes as the current directory.
inline QString SearchEntryEmpty() { return QStringLiteral("is empty and means the working directory"); }
// A token such as $ORIGIN is replaced by the loader, so the folder really searched is not the one
// written.
inline QString SearchEntryToken() { return QStringLiteral("holds a token the loader expands"); }
inline QString SearchEntryRelative() { return QStringLiteral("is relative"); }
// Covers absolute entries too, which SearchEntryRelative does not: /srv/app/lib when the program
// runs in /srv/app.
inline QString SearchEntryInWorkDir() { return QStringLiteral("is the working directory or inside it"); }
inline QString BoardLibraryInUse() { return QStringLiteral("nimbrel: board library %1 (%2)"); }
inline QString BoardLibraryFallback()
{
    return QStringLiteral("nimbrel: phidget22 is not used (%1); trying phidget21");
}
// The mark takes the channels that are absent, in the words of the two texts below, as in
// "attached without input 3".
inline QString Phidget22PartlyAttached()
{
    return QStringLiteral(
        "nimbrel: phidget22: the board attached without %1 (held by another program, or not on the device)");
}
inline QString Phidget22Input() { return QStringLiteral("input %1"); }
inline QString Phidget22Output() { return QStringLiteral("output 0"); }
inline QString BadBoardSerial()
{
    return QStringLiteral("NIMBREL_BOARD_SERIAL=\"%1\" is not a serial number: use the board's number, 1 or more");
}
inline QString BadHubPort()
{
    return QStringLiteral("NIMBREL_PHIDGET22_HUB_PORT=\"%1\" is not a hub port: use 0 to 7");
}
inline QString BadChangeTrigger()
{
    return QStringLiteral("NIMBREL_PHIDGET22_CHANGE_TRIGGER=\"%1\" is not a change trigger: use 0 to 1000");
}
// Refuses a combination, not a number: the port may be in range and still mean nothing to another
// back end.
inline QString HubPortWithoutPhidget22()
{
    return QStringLiteral("NIMBREL_PHIDGET22_HUB_PORT is set, but a VINT hub is read only through phidget22");
}
inline QString TraceUnreadable() { return QStringLiteral("%1: the board trace cannot be read"); }
// Place, line and reason, as in "trace.txt:12: MS goes back from 2000".
inline QString TraceLineError() { return QStringLiteral("%1:%2: %3"); }
// Shows the three forms of a line and sets the letters the errors below use: "1500 sensor 0 620"
// is a reading of 620 on input 0 at 1500 ms.
inline QString TraceExpected() { return QStringLiteral("expected \"MS sensor I V\", \"MS attach\" or \"MS detach\""); }
inline QString TraceBadTime() { return QStringLiteral("MS must be a whole number of milliseconds, 0 or more"); }
// The mark is the earlier line's time: 1500 after 2000 gives "MS goes back from 2000".
inline QString TraceTimeGoesBack() { return QStringLiteral("MS goes back from %1"); }
inline QString TraceBadInput() { return QStringLiteral("I must be an input from 0 to 7"); }
inline QString TraceBadValue() { return QStringLiteral("V must be a value from 0 to 1000"); }
inline QString TraceLineTooLong() { return QStringLiteral("a line may hold at most %1 bytes"); }
inline QString TraceNotAFile() { return QStringLiteral("%1: the board trace is not a regular file"); }
inline QString TraceTooLarge() { return QStringLiteral("%1: the board trace is larger than %2 bytes"); }
inline QString TraceStopped() { return QStringLiteral("nimbrel: %1; the board's replay stops here"); }

// The virtual board window
inline QString VirtualBoardTitle() { return QStringLiteral("仮想ボード"); }
// The line break parts two statements: this is a simulation, and no real board or sensor is
// connected. Both keep its figures from being taken for a patient's.
inline QString VirtualBoardNotice()
{
    return QStringLiteral("模擬ボードです（シミュレーション）。\n実際のボードやセンサーにはつながっていません。");
}
inline QString VirtualBoardInput() { return QStringLiteral("入力 %1"); }
inline QString VirtualBoardAttached() { return QStringLiteral("接続 (attach)"); }
inline QString VirtualBoardLed() { return QStringLiteral("LED (出力 0)"); }
inline QString VirtualBoardReading() { return QStringLiteral("読み %1"); }
inline QString GeneratorGroup() { return QStringLiteral("信号発生"); }
inline QString GeneratorInput() { return QStringLiteral("対象の入力"); }
inline QString GeneratorOff() { return QStringLiteral("なし"); }
inline QString GeneratorDrops() { return QStringLiteral("滴下"); }
inline QString GeneratorSurface() { return QStringLiteral("水面低下"); }
inline QString GeneratorDropsPerMinute() { return QStringLiteral("滴下数/分"); }
inline QString GeneratorDropDepth() { return QStringLiteral("滴の深さ"); }
// In milliseconds, while the rate is per minute and the time to empty in seconds. At 60 drops a
// minute a drop has 1000 ms, so a greater width would reach into the next.
inline QString GeneratorDropWidth() { return QStringLiteral("滴の幅 (ms)"); }
inline QString GeneratorEmptyAfter() { return QStringLiteral("空になるまで (秒)"); }
inline QString GeneratorEmptyValue() { return QStringLiteral("空の値"); }
inline QString GeneratorRestart() { return QStringLiteral("最初から"); }

// Menus of the main window
inline QString MenuFile() { return QStringLiteral("ファイル(&F)"); }
// Qt takes the letter after & as the Alt key, here Alt+S. Letters on the menu bar should differ,
// as F, S and H do.
inline QString MenuSettings() { return QStringLiteral("設定(&S)"); }
inline QString MenuSaveSettings() { return QStringLiteral("設定の保存"); }
inline QString MenuExit() { return QStringLiteral("アプリケーションの終了(&X)"); }
inline QString MenuHelp() { return QStringLiteral("ヘルプ(&H)"); }
inline QString MenuAbout() { return QStringLiteral("バージョン情報 nimbrel(&A)..."); }

// The version box
inline QString AboutCaption() { return QStringLiteral("バージョン情報 nimbrel"); }
// The version is plain text here and has to be raised by hand.
inline QString AboutVersion() { return QStringLiteral("nimbrel Version 1.0"); }
inline QString AboutSecondLine() { return QStringLiteral("点滴の滴下と水面のモニター"); }
inline QString OkButton() { return QStringLiteral("OK"); }

// The document commands: file errors, and the settings file kept out of them
inline QString DocumentOpenFailed() { return QStringLiteral("Cannot open %1 (%2)."); }
inline QString DocumentSaveFailed() { return QStringLiteral("Cannot save %1 (%2)."); }
// Keeps the settings from being overwritten by a document saved under the same name.
inline QString SettingsFileNotADocument()
{
    return QStringLiteral("%1 は設定ファイルです。文書のファイルにはできません。");
}

// The ward link (printed on stderr; the bedside runs on whatever happens to the link)
inline QString WardConfigRefused() { return QStringLiteral("nimbrel: ward link off: %1: %2"); }
inline QString StationConfigRefused() { return QStringLiteral("nimbrel-station: %1: %2"); }
inline QString GatewayConfigRefused() { return QStringLiteral("nimbrel-gateway: %1: %2"); }
inline QString WardConfigBinary() { return QStringLiteral("the file is not text"); }
// The limit is written out, unlike in TraceTooLarge, which takes it through a mark, so a new limit
// needs new words.
inline QString WardConfigTooLarge() { return QStringLiteral("the file is larger than 64 KiB"); }
// A dot is allowed in a group name, though IsValidName refuses it in the names of wards and beds.
inline QString WardConfigBadGroup()
{
    return QStringLiteral("a group line is \"[name]\", the name of letters, digits, '-', '_' or '.'");
}
inline QString WardConfigNotKeyValue()
{
    return QStringLiteral("not a \"key = value\" line, a \"[group]\", a comment or a blank line");
}
inline QString WardConfigKeyOutsideGroup() { return QStringLiteral("\"%1\" comes before any [group]"); }
// The second mark is the line of the first occurrence, so the reader can compare the two.
inline QString WardConfigKeyTwice() { return QStringLiteral("\"%1\" was already given on line %2"); }
inline QString WardConfigNoGroup() { return QStringLiteral("the file has no [%1] group"); }
inline QString WardConfigUnknownKey() { return QStringLiteral("\"%1\" is not a key of [%2]"); }
inline QString WardConfigMissing() { return QStringLiteral("\"%1\" is missing from [%2]"); }
// An IPv6 address has colons of its own; the brackets show where it ends and the port begins.
inline QString WardConfigBadBroker()
{
    return QStringLiteral("broker: host names or addresses without blanks, separated by commas, each with an optional "
                          ":port ([IPv6]:port)");
}
// States the rule of IsValidName, whose limit of 64 is kMaxNameLength; the check and these words
// must change together.
inline QString WardConfigBadName()
{
    return QStringLiteral("%1 = \"%2\": a name is 1 to 64 letters, digits, '-' or '_'");
}
inline QString WardConfigBadPort() { return QStringLiteral("port: a number from 1 to 65535"); }
inline QString WardConfigCertWithoutKey() { return QStringLiteral("cert and key go together: give both or neither"); }
inline QString WardConfigCertWithoutCa()
{
    return QStringLiteral("a client certificate needs ca, the authority that signed the broker's");
}
inline QString WardConfigFileUnreadable() { return QStringLiteral("%1: %2 cannot be read"); }
inline QString WardConfigPasswordWithoutUser() { return QStringLiteral("a password needs a username"); }
// The first mark takes a clause, which WardFileNotPrivate supplies: "it holds a password and other
// users may read it (mode 644)". The second is the path, ready for the chmod command.
inline QString WardConfigPasswordNotPrivate()
{
    return QStringLiteral("it holds a password and %1; make it readable by its owner alone (chmod 600 %2)");
}
inline QString WardKeyNotPrivate()
{
    return QStringLiteral("the key file %1 is refused: %2; make it readable by its owner alone (chmod 600)");
}
// Opening a FIFO can wait forever for a writer and a device may have no end, so either could hang
// a program that only wants its settings.
inline QString ConfigFileNotRegular()
{
    return QStringLiteral("it is not a regular file (a FIFO, a device or a folder is never read)");
}
inline QString WardFileMissing() { return QStringLiteral("it does not exist"); }
inline QString WardFileNotPrivate() { return QStringLiteral("other users may read it (mode %1)"); }
inline QString WardClientUnusable()
{
    return QStringLiteral("nimbrel: ward link off: the MQTT client cannot be made (%1)");
}
inline QString WardTlsUnusable() { return QStringLiteral("nimbrel: ward link off: TLS cannot be set up with %1 (%2)"); }
inline QString WardConnected() { return QStringLiteral("nimbrel: ward link: connected to %1"); }
// For a broker that could not be reached; WardRefused is for one that answered with a refusal,
// WardLost for a link that had been up.
inline QString WardNotReached() { return QStringLiteral("nimbrel: ward link: broker %1 not reached (%2); retrying"); }
inline QString WardRefused()
{
    return QStringLiteral("nimbrel: ward link: broker %1 refused the connection (%2); retrying");
}
inline QString WardLost() { return QStringLiteral("nimbrel: ward link: connection to %1 lost (%2); retrying"); }
// For a refusal that waiting does not cure, such as a wrong password. The third mark is the pause
// between attempts in seconds.
inline QString WardRefusedLasting()
{
    return QStringLiteral("nimbrel: ward link: broker %1: %2; trying again will not mend this, retrying every %3 s");
}
inline QString WardCloseLeftBehind()
{
    return QStringLiteral("nimbrel: ward link: closed while the link to %1 was still being made; left behind");
}
// The Link texts are reasons in lower case without a full stop, to sit in parentheses: "not
// reached (name not found); retrying".
inline QString LinkNameNotFound() { return QStringLiteral("name not found"); }
inline QString LinkNameLookupFailed() { return QStringLiteral("name look-up failed: %1"); }
inline QString LinkRefused() { return QStringLiteral("connection refused: nothing listens there"); }
inline QString LinkUnreachable() { return QStringLiteral("network unreachable"); }
inline QString LinkNoAnswer() { return QStringLiteral("timeout: no answer to the connection"); }
// The connection was made but the handshake stalled; LinkNoAnswer is the stage before,
// LinkKeepaliveLost a link already running.
inline QString LinkTlsNoAnswer() { return QStringLiteral("timeout: no answer to the TLS handshake"); }
inline QString LinkKeepaliveLost() { return QStringLiteral("timeout: the broker stopped answering (keepalive)"); }
inline QString LinkClosed() { return QStringLiteral("closed by the broker"); }
// Two causes share this text, a signature by another authority and a certificate made for another
// address, so both need checking.
inline QString LinkCertificateNotTrusted()
{
    return QStringLiteral(
        "certificate not trusted: the broker's certificate is not signed by the ca given, or not made for its address");
}
inline QString LinkTlsFailed() { return QStringLiteral("TLS failed: %1"); }
inline QString LinkLoginRefused() { return QStringLiteral("not authorised: user name or password refused"); }
inline QString LinkNotAuthorised() { return QStringLiteral("not authorised"); }
// Nothing but a mark: the reason passed in is the whole text.
inline QString LinkBrokerRefused() { return QStringLiteral("%1"); }
inline QString LinkNotMqtt() { return QStringLiteral("the other end does not speak MQTT"); }
// The oldest go first, so the newest messages are the ones still kept when the broker returns. The
// mark is the number held; kQueueCapacity would give 4096.
inline QString WardQueueFull()
{
    return QStringLiteral(
        "nimbrel: ward link: %1 messages kept while the broker is away; the oldest are dropped from now on");
}

} // namespace nimbrel::text
