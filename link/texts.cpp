/*
 * Holds every user-facing text of the program and picks the language to show it in. Each key has a
 * row in a compile-time table with a stable name and one string per language; lookups index the
 * table by the key's number, which is valid because static checks confirm the rows follow key
 * order. Texts may carry {name} placeholders, which FillText replaces with caller-supplied values.
 * The language comes from locale environment variables for the desktop program, or from a page's
 * query string and the browser's language list for a web page. Both fall back to Chinese when
 * nothing decides.
 */
#include "link/texts.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace morvane {
namespace {

// One table row. `name` is the stable hyphenated name that TextName returns and TextKeyFromName
// searches for. `cells` holds one string per language, at the index given by casting a Language to
// its number.
struct Row {
  TextKey key;
  std::string_view name;
  std::array<std::string_view, kLanguageCount> cells;  // by Language
};

using K = TextKey;

// The contact lines of the About box are fictitious.
constexpr Row kTable[] = {
    {K::AppTitle, "app-title", {"Morvane电台参数设置程序", "Morvane Radio Setup"}},
    {K::WindowCaption, "window-caption", {"Morvane电台参数设置软件", "Morvane Radio Setup"}},
    {K::NewParametersGroup, "group-new-parameters", {"设置参数", "New parameters"}},
    {K::CurrentParametersGroup, "group-current-parameters", {"当前参数", "Current parameters"}},
    {K::PortLabel, "label-port", {"串行端口：", "Port:"}},
    {K::InterfaceRateLabel, "label-interface-rate", {"接口速率：", "Baud rate:"}},
    {K::ChannelRateLabel, "label-channel-rate", {"信道速率：", "Air rate:"}},
    {K::ParityLabel, "label-parity", {"校验格式：", "Parity:"}},
    {K::TransmitLabel, "label-tx", {"发射频点：", "TX freq.:"}},
    {K::ReceiveLabel, "label-rx", {"接收频点：", "RX freq.:"}},
    {K::KHzUnit, "unit-khz", {"KHz", "kHz"}},
    {K::DetectButton, "button-detect", {"检测设备", "Detect"}},
    {K::ReadButton, "button-read", {"读取参数", "Read"}},
    {K::WriteButton, "button-write", {"写入参数", "Write"}},
    {K::ActivateButton, "button-activate", {"激    活", "Activate"}},
    {K::HelpButton, "button-help", {"帮    助", "Help"}},
    {K::AboutButton, "button-about", {"关    于", "About"}},
    {K::ParityNone, "parity-none", {"无", "None"}},
    {K::ParityOdd, "parity-odd", {"奇", "Odd"}},
    {K::ParityEven, "parity-even", {"偶", "Even"}},
    {K::GreenLamp, "lamp-green", {"绿灯", "Green light"}},
    {K::AmberLamp, "lamp-amber", {"黄灯", "Amber light"}},
    {K::RedLamp, "lamp-red", {"红灯", "Red light"}},

    {K::DeviceFoundNotice, "notice-device-found", {"检测到设备。", "Radio detected."}},
    {K::NoDeviceNotice, "notice-no-device", {"检测不到设备！", "No radio detected."}},
    {K::ReadDoneNotice, "notice-read-done", {"读取完毕！", "Parameters read."}},
    {K::WriteDoneNotice, "notice-write-done", {"写入成功！", "Parameters written."}},
    {K::ActivateDoneNotice, "notice-activate-done", {"激活成功！", "Radio activated."}},
    {K::FailedNotice, "notice-failed", {"不成功!", "Failed."}},
    {K::HandshakeFailedNotice, "notice-handshake-failed", {"握手不成功!", "Handshake failed."}},
    {K::ReadFailedNotice, "notice-read-failed", {"读取不成功!", "Read failed."}},
    {K::WriteFailedNotice, "notice-write-failed", {"写入不成功!", "Write failed."}},
    {K::ActivateFailedNotice, "notice-activate-failed", {"激活不成功!", "Activation failed."}},
    {K::PortBusyNotice, "notice-port-busy", {"此串口已被占用，请换另一串口！", "This port is in use. Choose another port."}},
    {K::PortBusyAtStartUpNotice,
     "notice-port-busy-at-start-up",
     {"{port}已被占用，换其它端口号再试一次。", "{port} is in use. Choose another port and try again."}},
    {K::NetworkPortNotice,
     "notice-network-port",
     {"无法连接网络串口{port}：{reason}。", "Cannot reach the network port {port}: {reason}."}},
    {K::NetworkRefusedReason, "reason-network-refused", {"连接被拒绝，该地址没有服务在监听", "connection refused, nothing listens there"}},
    {K::NetworkUnresolvedReason, "reason-network-unresolved", {"主机名无法解析", "the host name does not resolve"}},
    {K::NetworkUnreachableReason,
     "reason-network-unreachable",
     {"网络不通或连接超时", "the network is unreachable or the connection timed out"}},
    {K::NetworkSilentReason, "reason-network-silent", {"服务器没有应答", "the server does not answer"}},
    {K::NetworkNoPortControlReason,
     "reason-network-no-port-control",
     {"服务器不支持RFC 2217串口控制", "the server does not offer RFC 2217 port control"}},
    {K::NetworkBadNameReason, "reason-network-bad-name", {"端口名称有误", "the port name is not valid"}},
    {K::NetworkRawTcpReason,
     "reason-network-raw-tcp",
     {"原始TCP端口不能更改串口参数，只能在命令行中配合--settings使用",
      "a raw TCP port cannot change its line settings; use it from the command line with --settings"}},
    {K::NetworkServerFailureReason,
     "reason-network-server-failure",
     {"服务器拒绝了该串口，答复“{said}”", "the server refused the port, answering \"{said}\""}},
    {K::FrequencyRangeNotice,
     "notice-frequency-range",
     {"频点的取值应在100000--999999之间！", "The frequency must be between 100000 and 999999 kHz."}},
    {K::HelpErrorNotice, "notice-help-error", {"调用浏览器错误！", "Could not open the help page."}},
    {K::ErrorTitle, "title-error", {"错误：", "Error"}},

    {K::WriteQuestionHead, "question-write-head", {"写入将改变以下参数：", "Writing will change:"}},
    {K::WriteQuestionLine, "question-write-line", {"{field} {from} → {to}", "{field} {from} → {to}"}},
    {K::WriteQuestionTail, "question-write-tail", {"确定要写入吗？", "Write these parameters?"}},
    {K::InterfaceRateField, "field-interface-rate", {"接口速率", "Baud rate"}},
    {K::ChannelRateField, "field-channel-rate", {"信道速率", "Air rate"}},
    {K::ParityField, "field-parity", {"校验格式", "Parity"}},
    {K::TransmitField, "field-tx", {"发射频点", "TX frequency"}},
    {K::ReceiveField, "field-rx", {"接收频点", "RX frequency"}},

    {K::ProfileUnreadableNotice, "notice-profile-unreadable", {"无法读取此文件！", "This file cannot be read."}},
    {K::ProfileTooLargeNotice,
     "notice-profile-too-large",
     {"此文件太大，不是配置文件！", "This file is too large to be a profile."}},
    {K::ProfileEmptyNotice, "notice-profile-empty", {"配置文件是空的！", "The profile is empty."}},
    {K::ProfileSeveralLinesNotice,
     "notice-profile-several-lines",
     {"配置文件只应有一台电台的一行参数，此文件有{lines}行！",
      "A profile holds one radio's line; this file has {lines} lines."}},
    {K::ProfileNotJsonNotice,
     "notice-profile-not-json",
     {"此文件不是配置文件：内容不是JSON对象！", "This file is not a profile: it holds no JSON object."}},
    {K::ProfileFailedReadNotice,
     "notice-profile-failed-read",
     {"此配置文件记下的是一次不成功的读取，没有电台参数！",
      "This profile records a failed read and holds no radio parameters."}},
    {K::ProfileMissingNotice, "notice-profile-missing", {"配置文件缺少{field}！", "The profile lacks {field}."}},
    {K::ProfileNotANumberNotice,
     "notice-profile-not-a-number",
     {"{field}应为以KHz为单位的数！", "{field} must be a number of kHz."}},
    {K::ProfileRangeNotice,
     "notice-profile-range",
     {"{field}的取值应在100000--999999之间！", "{field} must be between 100000 and 999999 kHz."}},
    {K::ProfileRateNotice,
     "notice-profile-rate",
     {"{field}应为{rates}！", "{field} must be {rates}."}},
    {K::ProfileParityNotice,
     "notice-profile-parity",
     {"{field}应为none（无）、odd（奇）或even（偶）！", "{field} must be none, odd or even."}},
    {K::ProfileEntryNotice,
     "notice-profile-entry",
     {"{field}为{value}KHz，频点输入框只能填六位整数，无法载入！",
      "{field} is {value} kHz, but the frequency entries take whole numbers of up to six digits. The profile "
      "cannot be loaded."}},
    {K::ProfileSeveralFilesNotice,
     "notice-profile-several-files",
     {"请一次只载入一个配置文件！", "Load one profile at a time."}},
    {K::ProfileFieldWithKey, "profile-field-with-key", {"“{field}”（{key}）", "“{field}” ({key})"}},
    {K::ProfileKeyOnly, "profile-key-only", {"“{key}”", "“{key}”"}},
    {K::ListSeparator, "list-separator", {"、", ", "}},
    {K::ListLastSeparator, "list-last-separator", {"或", " or "}},

    {K::AboutCaption, "about-caption", {"关于", "About"}},
    {K::AboutOk, "about-ok", {"确    定", "OK"}},
    {K::AboutOwnership,
     "about-ownership",
     {"版权所有 © 2006-2026 Morvane 无线通信有限公司", "© 2006-2026 Morvane Wireless Co., Ltd."}},
    {K::AboutAddress,
     "about-address",
     {"地址：示范市高新区创新大道 555 号  邮编：555000", "Address: 555 Innovation Ave., Shifan City 555000"}},
    {K::AboutTelephone, "about-telephone", {"电话：+86 555 0100 2000", "Telephone: +86 555 0100 2000"}},
    {K::AboutFax, "about-fax", {"传真：+86 555 0100 2001", "Fax: +86 555 0100 2001"}},
    {K::AboutMail, "about-mail", {"电子邮件：support@morvane.example.com", "E-mail: support@morvane.example.com"}},
    {K::AboutWeb, "about-web", {"网址：https://www.morvane.example.com", "Web: https://www.morvane.example.com"}},

    {K::PortEntry, "port-entry", {"串口{n}", "Port {n}"}},
    {K::AddPortEntry, "port-add", {"添加串口…", "Add port…"}},
    {K::SimulatedRadioEntry, "port-simulated-radio", {"模拟电台", "Simulated radio"}},
    {K::TracePortName, "trace-port", {"串口{n}", "Port{n}"}},
    {K::TraceSimulatedRadioName, "trace-simulated-radio", {"模拟电台", "SimulatedRadio"}},
    {K::FirstVisitBegin,
     "first-visit-begin",
     {"请在“串行端口：”中选择“添加串口…”，选中电台所接的串口适配器；没有电台时可选“模拟电台”试用。",
      "In “Port:”, choose “Add port…” and pick the serial adapter the radio is connected to. Without a radio, "
      "choose “Simulated radio” to try the tool."}},
    {K::FirstVisitBeginAndroid,
     "first-visit-begin-android",
     {"请在“串行端口：”中选择“添加串口…”，选中电台所接的串口适配器；没有电台时可选“模拟电台”试用。"
      "经 OTG 线连接的 USB 串口适配器需要 Chrome {chrome-android} 及以上版本，蓝牙串口适配器须先在手机的蓝牙设置中配对。",
      "In “Port:”, choose “Add port…” and pick the serial adapter the radio is connected to. Without a radio, "
      "choose “Simulated radio” to try the tool. A USB serial adapter on an OTG cable needs Chrome {chrome-android} "
      "or later; pair a Bluetooth serial adapter in the phone's Bluetooth settings first."}},
    {K::FirstVisitNoWebSerial,
     "first-visit-no-web-serial",
     {"此浏览器不能使用串口。{browsers}“模拟电台”仍可使用。",
      "This browser cannot use serial ports. {browsers} “Simulated radio” still works."}},
    {K::FirstVisitNotSecure,
     "first-visit-not-secure",
     {"串口只能在从 https:// 地址打开的网页里使用。{browsers}“模拟电台”仍可使用。",
      "Serial ports work only on a page opened from an https:// address. {browsers} “Simulated radio” still works."}},
    {K::FirstVisitBrowsers,
     "first-visit-browsers",
     {"连接电台请用 Chrome 或 Edge（{chrome} 及以上版本），或 Firefox（{firefox} 及以上版本）。",
      "To connect a radio, use Chrome or Edge (version {chrome} or later) or Firefox (version {firefox} or later)."}},
    {K::FirstVisitBrowsersAndroid,
     "first-visit-browsers-android",
     {"在 Android 上连接电台请用 Chrome（{chrome-android} 及以上版本）。",
      "On Android, use Chrome (version {chrome-android} or later) to connect a radio."}},
    {K::FirstVisitIos,
     "first-visit-ios",
     {"iPhone 和 iPad 上的浏览器目前都不能使用串口。“模拟电台”仍可使用。",
      "No browser on iPhone or iPad can use serial ports yet. “Simulated radio” still works."}},
    {K::BluetoothPortEntry, "port-entry-bluetooth", {"串口{n} (蓝牙)", "Port {n} (Bluetooth)"}},
    {K::BluetoothPortLine,
     "bluetooth-port-line",
     {"这是蓝牙串口适配器：波特率和校验由适配器自己的设置决定，“检测设备”改变不了它们。"
      "请先把适配器设为电台的波特率和校验（见“帮    助”）。",
      "This is a Bluetooth serial adapter: its own settings fix the baud rate and parity, and “Detect” cannot "
      "change them. Set the adapter to the radio's baud rate and parity first (see “Help”)."}},
    {K::FrameLogBluetoothLine,
     "frame-log-bluetooth",
     {"{port}是蓝牙串口适配器：波特率和校验由适配器决定，记录中的串口设置不一定生效。",
      "{port} is a Bluetooth serial adapter: the adapter fixes the baud rate and parity, so the line settings "
      "recorded may not be in effect."}},
    {K::SaveProfileButton, "button-save-profile", {"保存配置…", "Save profile…"}},
    {K::LoadProfileButton, "button-load-profile", {"载入配置…", "Load profile…"}},
    {K::FrameLogButton, "button-frame-log", {"帧记录", "Frame log"}},
    {K::DownloadButton, "button-download", {"下载", "Download"}},
    {K::ClearButton, "button-clear", {"清除", "Clear"}},
    {K::NoticeOkButton, "button-ok", {"确定", "OK"}},
    {K::NoticeCancelButton, "button-cancel", {"取消", "Cancel"}},
    {K::FrameLogTitleLine, "frame-log-title", {"Morvane电台参数设置软件 帧记录", "Morvane Radio Setup frame log"}},
    {K::FrameLogVersionLine,
     "frame-log-version",
     {"版本：{program}（网站构建 {site}）", "Version: {program} (site build {site})"}},
    {K::FrameLogBrowserLine, "frame-log-browser", {"浏览器：{browser}", "Browser: {browser}"}},
    {K::FrameLogLoadedLine,
     "frame-log-loaded",
     {"页面载入：{time}，时间为此后的毫秒数", "Page loaded: {time}; times are milliseconds since then"}},
    {K::FrameLogDownloadedLine, "frame-log-downloaded", {"下载：{time}", "Downloaded: {time}"}},
    {K::FrameLogFileName, "frame-log-file-name", {"帧记录-{time}.txt", "frame-log-{time}.txt"}},
    {K::ProvisionButton, "button-provision", {"批量配置", "Provision"}},
    {K::BenchBackButton, "bench-back", {"返回主窗口", "Back to the window"}},
    {K::BenchOpenPlanButton, "bench-open-plan", {"打开计划…", "Open plan…"}},
    {K::BenchAddSimulatedButton, "bench-add-simulated", {"添加模拟电台", "Add simulated radio"}},
    {K::BenchStartButton, "bench-start", {"开始", "Start"}},
    {K::BenchStopButton, "bench-stop", {"停止", "Stop"}},
    {K::BenchActivateOption, "bench-activate", {"写入后激活", "Activate after writing"}},
    {K::BenchDownloadRecordButton, "bench-download-record", {"下载记录", "Download record"}},
    {K::BenchNextRadioButton, "bench-next-radio", {"换一台", "Next radio"}},
    {K::BenchRemovePortButton, "bench-remove-port", {"移除", "Remove"}},
    {K::BenchPlanHeading, "bench-plan", {"计划", "Plan"}},
    {K::BenchPortsHeading, "bench-ports", {"串口", "Ports"}},
    {K::BenchRecordHeading, "bench-record", {"记录", "Record"}},
    {K::BenchNoPlan, "bench-no-plan", {"请打开计划文件（CSV 或 JSON Lines）。", "Open a plan file (CSV or JSON Lines)."}},
    {K::BenchPlanFile, "bench-plan-file", {"计划：{plan}，{rows} 台电台", "Plan: {plan}, {rows} radios"}},
    {K::BenchPlanErrors, "bench-plan-errors", {"计划有错误，在改正之前不会向任何电台发送内容。", "The plan has errors: nothing is sent to any radio until they are put right."}},
    {K::BenchNetworkCheck, "bench-network-check", {"网络检查：", "Network check:"}},
    {K::BenchTotal, "bench-total", {"已完成 {done} / {total}", "{done} of {total} done"}},
    {K::BenchAllDone, "bench-all-done", {"计划中的电台已全部完成。", "Every radio of the plan is done."}},
    {K::BenchOtherPlanRecord, "bench-other-plan-record", {"浏览器中保存的记录属于另一个计划（{plan}），没有混入：本计划使用自己的记录。", "The record kept in this browser belongs to another plan ({plan}); it is not mixed in: this plan gets a record of its own."}},
    {K::BenchRecordFileName, "bench-record-file-name", {"记录-{plan}.csv", "record-{plan}.csv"}},
    {K::BenchStorageFailed, "bench-storage-failed", {"记录无法保存在浏览器中，工作站已停止：{reason}", "The record could not be kept in the browser, so the station has stopped: {reason}"}},
    {K::BenchColumnRow, "bench-column-row", {"行", "Row"}},
    {K::BenchColumnColumn, "bench-column-column", {"列", "Column"}},
    {K::BenchColumnProblem, "bench-column-problem", {"问题", "Problem"}},
    {K::BenchColumnName, "bench-column-name", {"名称", "Name"}},
    {K::BenchColumnState, "bench-column-state", {"状态", "State"}},
    {K::BenchColumnPort, "bench-column-port", {"串口", "Port"}},
    {K::BenchColumnLabel, "bench-column-label", {"标签", "Label"}},
    {K::BenchColumnTime, "bench-column-time", {"时间", "Time"}},
    {K::BenchColumnResult, "bench-column-result", {"结果", "Result"}},
    {K::BenchKept, "bench-kept", {"不改", "kept"}},
    {K::BenchRowOpen, "bench-row-open", {"等待", "waiting"}},
    {K::BenchRowOnPort, "bench-row-on-port", {"在{port}", "on {port}"}},
    {K::BenchRowDone, "bench-row-done", {"完成", "done"}},
    {K::BenchRowSetAside, "bench-row-set-aside", {"上一台已搁置，等待", "waiting, last radio set aside"}},
    {K::BenchSimulatedPort, "bench-simulated-port", {"模拟电台{n}", "Simulated radio {n}"}},
    {K::BenchPortIdle, "bench-port-idle", {"未开始", "not started"}},
    {K::BenchPortWaiting, "bench-port-waiting", {"等待电台", "waiting for a radio"}},
    {K::BenchPortSearching, "bench-port-searching", {"正在搜索 {settings}", "searching {settings}"}},
    {K::BenchPortWriting, "bench-port-writing", {"正在写入“{name}”", "writing “{name}”"}},
    {K::BenchPortDone, "bench-port-done", {"完成：贴上标签“{name}”，然后取下电台", "done: label it “{name}”, then take it away"}},
    {K::BenchPortSetAside, "bench-port-set-aside", {"此电台未能写入“{name}”（{result}）：请将它搁置，然后取下", "this radio did not take “{name}” ({result}): set it aside, then take it away"}},
    {K::BenchPortNoRow, "bench-port-no-row", {"计划中已没有剩余的行：请取下电台", "no row of the plan is left: take the radio away"}},
    {K::BenchPortGone, "bench-port-gone", {"串口已拔出", "port pulled out"}},
    {K::BenchPortStopped, "bench-port-stopped", {"已停止", "stopped"}},
    {K::PlanTooLarge, "plan-too-large", {"文件太大，不是计划（最多 4 MiB）。", "The file is too large for a plan (at most 4 MiB)."}},
    {K::PlanEmpty, "plan-empty", {"文件是空的。", "The file is empty."}},
    {K::PlanBinary, "plan-binary", {"不是文本文件。", "Not a text file."}},
    {K::PlanUndecodable, "plan-undecodable", {"文件既不是 UTF-8 也不是 GB18030 编码，无法读取。", "The file is neither UTF-8 nor GB18030 and cannot be read."}},
    {K::PlanNoNameColumn, "plan-no-name-column", {"第一行没有“name”列：不是计划。", "The first row has no “name” column: not a plan."}},
    {K::PlanNoRows, "plan-no-rows", {"计划只有标题行，没有电台。", "The plan has a header and no radio."}},
    {K::PlanNearMissColumn, "plan-near-miss-column", {"列名“{column}”与“{value}”相近，像是写错了：写错的列会让数值写不进去。", "The column “{column}” is close to “{value}”: a misspelt column would leave a value unwritten."}},
    {K::PlanDuplicateColumn, "plan-duplicate-column", {"列名重复。", "The column is named twice."}},
    {K::PlanUnnamedColumn, "plan-unnamed-column", {"这一列没有列名却有内容。", "The column has values but no name."}},
    {K::PlanTooManyCells, "plan-too-many-cells", {"这一行的内容超出了最后一个有名称的列。", "The row has values beyond the last named column."}},
    {K::PlanEmptyName, "plan-empty-name", {"名称为空。", "The name is empty."}},
    {K::PlanDuplicateName, "plan-duplicate-name", {"名称“{value}”已用于前面的行。", "The name “{value}” is given to an earlier row too."}},
    {K::PlanBadName, "plan-bad-name", {"名称中有换行或控制字符。", "The name holds a line break or a control character."}},
    {K::PlanBadFrequency, "plan-bad-frequency", {"“{value}”不是以 kHz 为单位的频率（最细到 1 Hz）。", "“{value}” is not a frequency in kHz (to 1 Hz at the finest)."}},
    {K::PlanFrequencyRange, "plan-frequency-range", {"频率“{value}”超出 100000 到 999999 kHz。", "The frequency “{value}” is outside 100000 to 999999 kHz."}},
    {K::PlanBadRate, "plan-bad-rate", {"“{value}”不是电台的速率（1200、2400、4800 或 9600）。", "“{value}” is not one of the radio's rates (1200, 2400, 4800 or 9600)."}},
    {K::PlanBadParity, "plan-bad-parity", {"“{value}”不是校验方式（none、odd 或 even）。", "“{value}” is not a parity (none, odd or even)."}},
    {K::PlanNotJsonObject, "plan-not-json-object", {"这一行不是 JSON 对象。", "The line is not a JSON object."}},
    {K::PlanBadJsonValue, "plan-bad-json-value", {"“{column}”的值类型不对。", "The value of “{column}” is of the wrong kind."}},
    {K::PlanNoJsonParser, "plan-no-json-parser", {"这里不能读取 JSON Lines 计划。", "JSON Lines plans cannot be read here."}},
    {K::PlanRecordColumn, "plan-record-column", {"列名“{column}”是记录自己写的列，计划中不能用。", "The column “{column}” is one the record writes itself; a plan cannot use it."}},
    {K::BenchHearsNobody, "bench-hears-nobody", {"“{name}”（第 {row} 行）在 {khz} kHz 接收，计划中没有别的电台在这个频率发射：它听不到任何电台。", "“{name}” (row {row}) receives on {khz} kHz, on which no other radio of the plan transmits: it would hear nobody."}},
    {K::BenchChannelRates, "bench-channel-rates", {"“{name}”（第 {row} 行）和“{other}”（第 {other-row} 行）在 {khz} kHz 上相通，信道速率却不同：它们无法互相听懂。", "“{name}” (row {row}) and “{other}” (row {other-row}) share {khz} kHz with different channel rates: they cannot understand each other."}},
};

// With one row per key, and with the next check putting row i at key i, RowOf can index directly.
// A key added to the enum without a row, or a row placed out of order, stops the build.
static_assert(std::size(kTable) == kTextCount, "one row per key");

// Runs at compile time over every row. It returns false at the first row whose key number differs
// from its position.
constexpr bool RowsInKeyOrder() {
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    if (static_cast<std::size_t>(kTable[i].key) != i) return false;
  }
  return true;
}
static_assert(RowsInKeyOrder(), "rows in the order of their keys");

// Relies on the two checks above, so an in-range key lands on its own row. The modulo wraps any
// out-of-range number that is cast into a TextKey back into the table, so such a value still reads
// a row; for example, kTextCount + 1 reads row 1.
const Row& RowOf(TextKey key) { return kTable[static_cast<std::size_t>(key) % kTextCount]; }

// Lowers only ASCII A–Z in `text`, leaving the prefix as given, so callers pass lowercase
// prefixes. "EN-us" begins with "en"; "e" does not begin with "en" because it is shorter than the
// prefix.
bool BeginsWith(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

// "en..." or "zh..." where that decides; nullopt for any other language.
std::optional<Language> ColumnOf(std::string_view code) {
  // Only the first two letters count, so "en", "en-GB", "EN_us" and "english" all give English,
  // "zh_CN.UTF-8" gives Chinese, and "fr" or an empty code give nullopt.
  if (BeginsWith(code, "en")) return Language::English;
  if (BeginsWith(code, "zh")) return Language::Chinese;
  return std::nullopt;
}

// The first entry of a list of language codes that decides.
std::optional<Language> FirstWithColumn(std::string_view list, char separator) {
  // Entries are taken left to right; one that does not decide is skipped rather than ending the
  // search. With ':' the list "fr:de:zh_CN:en" gives Chinese, and an empty entry such as the
  // middle of "fr::en" is simply skipped.
  while (!list.empty()) {
    const auto end = list.find(separator);
    if (const auto language = ColumnOf(list.substr(0, end))) return *language;
    // When no separator is left, the whole rest is dropped and the loop ends. Otherwise the entry
    // and its separator are removed, so "a:" leaves an empty list rather than an empty entry.
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
  }
  return std::nullopt;
}

}  // namespace

// The language index is wrapped the same way as the key index, so a number cast into Language
// outside the enum still returns a cell of the row.
std::string_view Text(TextKey key, Language language) {
  return RowOf(key).cells[static_cast<std::size_t>(language) % kLanguageCount];
}

// Looks up the text in the chosen language and then fills its placeholders. For example,
// NetworkPortNotice with port and reason values gives "Cannot reach the network port …: …." in
// English.
std::string Text(TextKey key, Language language, std::initializer_list<TextValue> values) {
  return FillText(Text(key, language), values);
}

// Returns the row's stable name, which does not change with the language.
std::string_view TextName(TextKey key) { return RowOf(key).name; }

// A linear search over all rows, returning the key of the first row whose name matches exactly,
// with case counted. An unknown or empty name gives nullopt.
std::optional<TextKey> TextKeyFromName(std::string_view name) {
  for (const Row& row : kTable) {
    if (row.name == name) return row.key;
  }
  return std::nullopt;
}

// Joins the rate texts of kRates in table order. Every gap gets ListSeparator except the last,
// which gets ListLastSeparator. With three rates A, B and C, English gives "A, B or C". One rate
// gives just its text, and an empty kRates gives an empty string.
std::string RateList(Language language) {
  std::string list;
  for (std::size_t i = 0; i < kRates.size(); ++i) {
    // The separator goes before each rate but the first. The last separator is chosen when i is
    // the final index, so for four rates i = 3 takes " or " and i = 1 and 2 take ", ".
    if (i > 0) list += Text(i + 1 == kRates.size() ? TextKey::ListLastSeparator : TextKey::ListSeparator, language);
    list += kRates[i].text;
  }
  return list;
}

// Odd and Even have their own texts. None, and any number that is none of the listed cases,
// reaches the return after the switch and reads as ParityNone.
std::string_view ParityText(ParityCode code, Language language) {
  switch (code) {
    case ParityCode::Odd: return Text(TextKey::ParityOdd, language);
    case ParityCode::Even: return Text(TextKey::ParityEven, language);
    case ParityCode::None: break;
  }
  return Text(TextKey::ParityNone, language);
}

// Gives "en" for English and "zh" for every other value, matching the two prefixes ColumnOf
// recognises.
std::string_view LanguageCode(Language language) { return language == Language::English ? "en" : "zh"; }

// Wraps the initializer list as a span over the same elements so that both overloads share one
// implementation.
std::string FillText(std::string_view text, std::initializer_list<TextValue> values) {
  return FillText(text, std::span<const TextValue>(values.begin(), values.size()));
}

// Copies text up to each {…}, replaces the braces and name with the value of that name, and moves
// on past the closing brace. For example, "{field} must be {rates}." with field = "Parity" and
// rates = "1200 or 2400" gives "Parity must be 1200 or 2400.". Substituted values are never
// rescanned, so braces inside a value appear literally. The reserve is only a starting size; the
// string grows as values are appended.
std::string FillText(std::string_view text, std::span<const TextValue> values) {
  std::string filled;
  filled.reserve(text.size());
  while (!text.empty()) {
    const auto open = text.find('{');
    // With no '{' left, close is also set to npos, so the next step ends the loop. A '}' before
    // the next '{' is ordinary text.
    const auto close = open == std::string_view::npos ? open : text.find('}', open);
    // A '{' with no '}' after it stops substitution. The whole remainder, that brace included, is
    // appended unchanged after the loop.
    if (close == std::string_view::npos) break;
    filled += text.substr(0, open);
    // The name is everything between the braces. In "{a{b}" the name is "a{b", which matches no
    // value and so is kept as it stands.
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const TextValue* value = nullptr;
    for (const TextValue& each : values) {
      // The loop does not stop at the first match, so when a name is given twice the later value
      // is used.
      if (each.name == name) value = &each;
    }
    if (value != nullptr) {
      filled += value->value;
    } else {
      // An unmatched placeholder is kept literally with its braces, so "{port}" stays "{port}"
      // when no value named port is given.
      filled += text.substr(open, close - open + 1);
    }
    // Removes the copied text and the placeholder up to its '}', so the next search starts right
    // after it.
    text.remove_prefix(close + 1);
  }
  filled += text;
  return filled;
}

// LANGUAGE is checked first, as a colon-separated list whose first deciding entry wins. If it is
// absent or decides nothing, the first non-empty of LC_ALL, LC_MESSAGES and LANG decides alone: an
// "en" prefix gives English and anything else gives Chinese. For example, LANGUAGE="fr" with
// LANG="en_US.UTF-8" gives English, while LC_ALL="C" gives Chinese even when LANG is English.
// Taking `variable` as a parameter lets the lookup be replaced by a function other than the
// process environment.
Language LanguageFromEnvironment(const std::function<std::optional<std::string>(std::string_view name)>& variable) {
  if (const auto list = variable("LANGUAGE")) {
    if (const auto language = FirstWithColumn(*list, ':')) return *language;
  }
  for (const std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto locale = variable(name);
    // An empty value counts as unset, so LC_ALL="" passes the choice to LC_MESSAGES and then to
    // LANG.
    if (!locale || locale->empty()) continue;
    // Only the first set variable is looked at. Unlike LANGUAGE, any value that is not English
    // decides for Chinese instead of passing the choice on.
    return BeginsWith(*locale, "en") ? Language::English : Language::Chinese;
  }
  return Language::Chinese;
}

// Reads the real process environment with getenv. Each value is copied into a std::string before
// returning, and a null result, meaning unset, becomes nullopt.
Language LanguageFromEnvironment() {
  return LanguageFromEnvironment([](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

// The query is split at '&' into name=value pairs. The first pair named lang decides when its
// value begins with en or zh, so "?x=1&lang=EN&lang=zh" gives English. Values are compared as
// written, with no URL decoding.
Language LanguageForPage(std::string_view query, std::string_view browserLanguages) {
  if (query.starts_with('?')) query.remove_prefix(1);
  // The first "lang" counts, as URLSearchParams.get reads it.
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (pair.starts_with("lang=")) {
      if (const auto language = ColumnOf(pair.substr(5))) return *language;
      // An undecidable first lang value ends the search instead of trying a later lang pair, so
      // "?lang=fr&lang=en" falls back to the browser languages.
      break;
    }
    // Drops the pair and its '&'; after the last pair the whole rest is dropped, ending the loop.
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
  }
  // The browser list is comma-separated, and its first entry beginning en or zh decides. When it
  // has none, for example "fr,de", or is empty, the page uses Chinese.
  return FirstWithColumn(browserLanguages, ',').value_or(Language::Chinese);
}

}  // namespace morvane
