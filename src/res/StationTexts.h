/*
 * Returns the ward station's wording from small inline functions that hold no state, so they may
 * be called in any order. Many texts are templates: a mark such as %1 stays in the returned string
 * until QString::arg replaces it, and an unfilled mark would be shown as it stands. Short pieces
 * are worded to go into longer ones, as a duration from Minutes goes before 前 or 間. An edit must
 * keep the number and meaning of the marks, though their order in the sentence may change.
 */
#pragma once
// Every text the ward station shows, exactly as shown: the station's own
// table, beside the bedside's (Texts.h), whose texts it shares where a tile
// shows what the bedside shows (mode, phase, alarm side, board connection).
#include <QString>

namespace nimbrel::station_text {

inline QString WindowTitle() { return QStringLiteral("nimbrel ナースステーション — %1"); }
// The bedside's table has Waiting and Monitoring but no status word for the calibrating phase, so
// the station has its own.
inline QString Calibrating() { return QStringLiteral("キャリブレーション中"); }
inline QString NoStateYet() { return QStringLiteral("状態を待っています"); }
inline QString BoardConnected() { return QStringLiteral("ボード接続"); }
inline QString BoardDisconnected() { return QStringLiteral("ボード未接続"); }

// A tile's alarm line, by priority
inline QString DropsStopped() { return QStringLiteral("滴下が止まっています"); }
// Says that the level was passed but not which way, so it suits both Direction::Above and
// Direction::Below.
inline QString SurfacePastLevel() { return QStringLiteral("液面がレベルを越えました"); }
inline QString Lost() { return QStringLiteral("通信断"); }
// Takes a worded duration, not a bare number: 45秒 from Seconds gives 通信断 45秒前. Closed is built the
// same way.
inline QString LostAgo() { return QStringLiteral("通信断 %1前"); }
inline QString Closed() { return QStringLiteral("終了 %1前"); }
inline QString Unknown() { return QStringLiteral("状態不明"); }
inline QString SilentBedside() { return QStringLiteral("ベッド側の音が出ません"); }
inline QString BagLow() { return QStringLiteral("輸液残りわずか"); }
inline QString FreeFlow() { return QStringLiteral("フリーフロー — 指示より速く落ちています"); }
// Names no side, so it also fits a drip that is too slow; FreeFlow says outright that the drops
// fall faster than ordered.
inline QString RateDeviation() { return QStringLiteral("流量が指示から外れています"); }
inline QString VolumeReached() { return QStringLiteral("予定量を投与しました"); }
inline QString Paused() { return QStringLiteral("消音中 %1"); }
// The two minutes are written out here and again in MenuPause, so a change of the pause length has
// to touch both.
inline QString PauseButton() { return QStringLiteral("消音 2分"); }

// A tile's figures
inline QString FlowRate() { return QStringLiteral("%1 ml/h"); }
// One unit serves both figures, so the ordered and the measured rate must both come in ml/h, as in
// 指示 100 / 実測 92 ml/h.
inline QString OrderAndRate() { return QStringLiteral("指示 %1 / 実測 %2 ml/h"); }
inline QString Infused() { return QStringLiteral("投与 %1 ml"); }
inline QString BagLeft() { return QStringLiteral("残 %1 ml"); }
inline QString MissedAlarms() { return QStringLiteral("見逃した警報 %1件"); }
inline QString EmptyIn() { return QStringLiteral("あと %1"); }
// The durations say nothing of past or remaining time; the text around them adds it, as 前 in
// LostAgo or あと in EmptyIn.
inline QString Seconds() { return QStringLiteral("%1秒"); }
inline QString Minutes() { return QStringLiteral("%1分"); }
// Takes whole hours and the minutes left over, not the total: 95 minutes go in as 1 and 35 and
// give 1時間35分.
inline QString HoursMinutes() { return QStringLiteral("%1時間%2分"); }

// The banner and the status line
inline QString LinkLost()
{
    return QStringLiteral("ブローカーとの通信が切れています — 各ベッドの状態は最新ではありません");
}
// Goes further than LinkLost: there the beds' states are only not the latest, here they are called
// unknown.
inline QString BridgeDown() { return QStringLiteral("病棟のブリッジが切れています (%1) — 各ベッドの状態は不明です"); }
inline QString HistoryFault() { return QStringLiteral("履歴を保存できません — %1"); }
// The ward's page for the nurses' phones could not be served; the reason follows, for the IT staff.
inline QString WebNotServed() { return QStringLiteral("スマートフォン向けの病棟画面を提供できません — %1"); }
inline QString NotYetConnected() { return QStringLiteral("ブローカーに接続しています…"); }
// Why the link is down, after the banner's line: what the station's IT staff
// would look at first.
inline QString LinkWhy() { return QStringLiteral("%1 — 理由: %2"); }
// The Why texts fit the second mark of LinkWhy, which already brings 理由: before them, so they
// carry neither that word nor a closing 。.
inline QString WhyNameNotFound() { return QStringLiteral("ブローカーの名前が見つかりません"); }
// Here the DNS server was out of reach, so the name itself may be right; WhyNameNotFound points at
// the name.
inline QString WhyNameLookupFailed() { return QStringLiteral("名前を引けません（DNS に届きません）"); }
inline QString WhyRefused() { return QStringLiteral("ブローカーが接続を受け付けません（ポートが閉じています）"); }
inline QString WhyUnreachable() { return QStringLiteral("ブローカーのネットワークに届きません"); }
inline QString WhyNoAnswer() { return QStringLiteral("ブローカーが応答しません"); }
// For a link that had worked and then went quiet, while WhyNoAnswer is for a broker that did not
// answer.
inline QString WhyKeepaliveLost() { return QStringLiteral("ブローカーの応答が途絶えました"); }
inline QString WhyClosedByBroker() { return QStringLiteral("ブローカーが接続を切りました"); }
inline QString WhyCertificateNotTrusted()
{
    // ca is the literal key of the settings, so it stays untranslated for the staff to find.
    return QStringLiteral("ブローカーの証明書を信頼できません（ca の設定を確認してください）");
}
inline QString WhyTlsFailed() { return QStringLiteral("TLS の接続に失敗しました"); }
inline QString WhyLoginRefused() { return QStringLiteral("ユーザー名かパスワードが違います"); }
inline QString WhyNotAuthorised() { return QStringLiteral("このステーションは接続を許可されていません"); }
inline QString WhyBrokerRefused() { return QStringLiteral("ブローカーが接続を断りました"); }
inline QString StatusLine() { return QStringLiteral("ベッド %1 床　不正なメッセージ %2 件"); }

// The menu of a tile, the bag dialog
inline QString MenuPause() { return QStringLiteral("このベッドの音を2分間消音"); }
inline QString MenuBag() { return QStringLiteral("輸液バッグの容量を入力…"); }
inline QString MenuTrend() { return QStringLiteral("トレンドを表示"); }
inline QString MenuLog() { return QStringLiteral("記録"); }
inline QString BagTitle() { return QStringLiteral("輸液バッグ — %1"); }
// Zero is a valid answer that takes the bag away, so the input has to admit it beside a volume in
// ml.
inline QString BagPrompt() { return QStringLiteral("掛けたバッグの容量 (ml、0で解除):"); }
inline QString BagOk() { return QStringLiteral("OK"); }
inline QString BagCancel() { return QStringLiteral("キャンセル"); }
inline QString MenuOrder() { return QStringLiteral("点滴オーダーを入力…"); }
inline QString OrderTitle() { return QStringLiteral("点滴オーダー — %1"); }
inline QString OrderRate() { return QStringLiteral("指示流量:"); }
inline QString OrderVolume() { return QStringLiteral("予定量:"); }
inline QString OrderNoVolume() { return QStringLiteral("指定なし"); }
inline QString OrderEnd() { return QStringLiteral("オーダーを終了する"); }

// The trend window
inline QString TrendTitle() { return QStringLiteral("トレンド — %1 (直近1時間)"); }
inline QString TrendValue() { return QStringLiteral("測定値"); }
inline QString TrendLevel() { return QStringLiteral("アラームレベル"); }
inline QString TrendAlarm() { return QStringLiteral("警報"); }
// Drops per minute, not the ml/h of the tiles; converting one to the other needs the drip set's
// drops per ml.
inline QString TrendFlow() { return QStringLiteral("滴下数/分"); }
inline QString TrendTime() { return QStringLiteral("時刻"); }

// The log view
inline QString LogTitle() { return QStringLiteral("記録"); }
inline QString LogAllBeds() { return QStringLiteral("全ベッド"); }
inline QString LogBed() { return QStringLiteral("ベッド"); }
// から and まで follow the time they belong to in Japanese, so these labels read naturally after their
// fields, not before.
inline QString LogFrom() { return QStringLiteral("から"); }
inline QString LogTo() { return QStringLiteral("まで"); }
inline QString LogShow() { return QStringLiteral("表示"); }
inline QString LogExport() { return QStringLiteral("CSVに書き出す…"); }
// Four column names in one string: time, bed, kind, detail. The ASCII commas separate them, so a
// name containing a comma would count as two columns.
inline QString LogColumns() { return QStringLiteral("時刻,ベッド,種類,内容"); }
// A path may itself contain %2; filling both marks in one arg call keeps the reason from landing
// inside the path.
inline QString LogExportFailed() { return QStringLiteral("%1 に書き出せませんでした (%2)"); }
inline QString LogStation() { return QStringLiteral("ステーション"); }

// The log's kinds of record, in words
inline QString KindAlarm() { return QStringLiteral("警報"); }
inline QString KindAlarmEnd() { return QStringLiteral("警報終了"); }
// Same words as Lost, but held apart, so that the log can be reworded without changing the tile.
inline QString KindLost() { return QStringLiteral("通信断"); }
inline QString KindFound() { return QStringLiteral("通信回復"); }
// A bedside that ended, as against KindLost; the protocol draws the same line with its reasons
// shutdown and lost.
inline QString KindClosed() { return QStringLiteral("ベッド側の終了"); }
inline QString KindRetired() { return QStringLiteral("使用終了"); }
inline QString KindSilentBedside() { return QStringLiteral("ベッド側の音が出ません"); }
inline QString KindSilentBedsideEnd() { return QStringLiteral("ベッド側の音が戻りました"); }
inline QString KindBagLow() { return QStringLiteral("輸液残りわずか"); }
inline QString KindBagLowEnd() { return QStringLiteral("輸液残りわずか 終了"); }
inline QString KindLinkLost() { return QStringLiteral("ブローカーとの通信断"); }
inline QString KindLinkBack() { return QStringLiteral("ブローカーとの通信回復"); }
inline QString KindBridgeDown() { return QStringLiteral("病棟ブリッジ断"); }
inline QString KindBridgeUp() { return QStringLiteral("病棟ブリッジ回復"); }
inline QString KindPause() { return QStringLiteral("消音"); }
inline QString KindPauseEnd() { return QStringLiteral("消音終了"); }
inline QString KindBagSet() { return QStringLiteral("輸液バッグの容量"); }
inline QString KindEvent() { return QStringLiteral("ベッドの記録"); }
inline QString KindEventLate() { return QStringLiteral("ベッドの記録 (遅れて届いた)"); }
// For records that did not arrive, whereas KindRefused is for messages that arrived but could not
// be read.
inline QString KindEventsMissed() { return QStringLiteral("届かなかった記録"); }
inline QString KindMissedAlarm() { return QStringLiteral("見逃した警報"); }
inline QString KindRefused() { return QStringLiteral("読めないメッセージ"); }
inline QString KindForgotten() { return QStringLiteral("ベッドを一覧から外した"); }
inline QString KindOrder() { return QStringLiteral("点滴オーダー"); }
inline QString KindOrderEnd() { return QStringLiteral("点滴オーダー終了"); }
inline QString KindRateDeviation() { return QStringLiteral("流量が指示から外れています"); }
inline QString KindRateDeviationEnd() { return QStringLiteral("流量が指示に戻りました"); }
inline QString KindFreeFlow() { return QStringLiteral("フリーフロー"); }
inline QString KindFreeFlowEnd() { return QStringLiteral("フリーフロー 終了"); }
inline QString KindVolumeReached() { return QStringLiteral("予定量に到達"); }
inline QString KindVolumeReachedEnd() { return QStringLiteral("予定量に到達 終了"); }

// The log's details, in words
inline QString DetailWill() { return QStringLiteral("ベッドとの接続が切れました"); }
// No state arrives, which is not the same as DetailWill, where the connection itself was cut.
inline QString DetailSilence() { return QStringLiteral("ベッドから状態が届きません"); }
inline QString DetailAlarmsEnded() { return QStringLiteral("警報が終わりました"); }
inline QString DetailNewAlarm() { return QStringLiteral("新しい警報"); }
inline QString DetailTimeUp() { return QStringLiteral("時間切れ"); }
inline QString DetailNotReached() { return QStringLiteral("接続できません"); }
// Adds 間 to a worded duration, so 2分 becomes 2分間; a bare 2 would lose its unit.
inline QString DetailPause() { return QStringLiteral("%1間"); }
inline QString DetailNewOrder() { return QStringLiteral("新しいオーダー"); }
inline QString DetailByHand() { return QStringLiteral("手動で終了"); }
inline QString DetailNewBag() { return QStringLiteral("新しいバッグ"); }
// An order: its rate, the volume to be infused when given, how far and how long the drip may stray.
inline QString DetailOrder() { return QStringLiteral("指示 %1 ml/h%2　許容 ±%3 % %4分"); }
inline QString DetailOrderVolume() { return QStringLiteral("　予定量 %1 ml"); }
inline QString DetailRateOrdered() { return QStringLiteral("%1 滴/分　%2"); }
inline QString DetailGiven() { return QStringLiteral("投与 %1 ml"); }
inline QString DetailValueLevel() { return QStringLiteral("%1　値 %2 / レベル %3"); }
// The Event texts match the nine kinds of event::kShapes one to one; a kind added there needs its
// words here.
inline QString EventAlarmRaised() { return QStringLiteral("警報発生"); }
inline QString EventAlarmCleared() { return QStringLiteral("警報解除"); }
inline QString EventMonitoringStarted() { return QStringLiteral("モニター開始"); }
inline QString EventMonitoringStopped() { return QStringLiteral("モニター終了"); }
inline QString EventCalibrated() { return QStringLiteral("キャリブレーション完了"); }
inline QString EventBoardAttached() { return QStringLiteral("ボード接続"); }
inline QString EventBoardDetached() { return QStringLiteral("ボード切断"); }
inline QString EventSettingsChanged() { return QStringLiteral("設定変更"); }
inline QString EventSettingsSaved() { return QStringLiteral("設定保存"); }

// On stderr (the words of the environment are English)
inline QString ConfigUnusable() { return QStringLiteral("nimbrel-station: %1"); }
inline QString HistoryUnusable() { return QStringLiteral("nimbrel-station: the history cannot be kept in %1: %2"); }
inline QString HistoryFaultLine() { return QStringLiteral("nimbrel-station: the history is not being kept: %1"); }
// The counterpart of HistoryFaultLine; it has no mark, as there is no reason left to give.
inline QString HistoryBackLine() { return QStringLiteral("nimbrel-station: the history is kept again"); }
inline QString HistoryInUse()
{
    // The two literals join into one, and the blank after "of" keeps the words apart.
    return QStringLiteral("nimbrel-station: another station keeps its history in %1; each station needs a history of "
                          "its own (XDG_DATA_HOME)");
}
inline QString SoundUnusable()
{
    return QStringLiteral("nimbrel-station: %1 cannot be played; the station's alarms are not heard");
}

} // namespace nimbrel::station_text
