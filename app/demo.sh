#!/usr/bin/env bash
# Shows the program against the simulated radio.
# Usage: app/demo.sh <build-dir>
#
# The radio listens at 9600 baud, odd parity, so the read the program sends at
# start-up (4800,N,8,1) goes unanswered; the detection run then finds it.
# Without a display the command-line front end walks through the same work
# (detect, read, write, read back, with the frame trace), and the window does
# it on the offscreen platform and is saved as a picture in the build folder.
set -euo pipefail
build=$(cd "${1:?usage: app/demo.sh <build-dir>}" && pwd)
program=$build/app/morvane-radio
cli=$build/cli/morvane-radio-cli
sim=$build/sim/morvane-radio-sim
for file in "$program" "$cli" "$sim"; do
  if [ ! -x "$file" ]; then
    echo "demo: $file not found; build first (./run demo does)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-demo.XXXXXX")
sim_pid=
program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

port=$work/radio
log=$work/radio.log
"$sim" --rate 9600 --parity O --channel 4800 --tx 433500 --rx 434000 \
       --link "$port" --ignore-stdin >"$work/radio.out" 2>"$log" &
sim_pid=$!
for _ in $(seq 100); do
  [ -e "$port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "demo: the simulated radio did not start:" >&2; cat "$log" >&2; exit 1; }
  sleep 0.05
done
[ -e "$port" ] || { echo "demo: the simulated radio did not open its port" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  helper=$build/bench/startup/morvane-screenshot
  picture=$build/demo-window.png
  trace=$work/trace.txt
  cat <<TEXT
No desktop here (DISPLAY and WAYLAND_DISPLAY are empty), so the window cannot
be shown. The command-line front end does the same work instead, against a
simulated radio at 9600 baud, odd parity; then the window detects and reads
the radio on the offscreen platform and is saved as a picture.
To see the window itself, run ./run demo from a desktop session.

这里没有图形桌面（DISPLAY 和 WAYLAND_DISPLAY 均为空），无法显示窗口。改为用命令行
程序对一台 9600 波特、奇校验的模拟电台完成相同的工作；然后窗口在后台检测并读取电台，
保存为图片。要看到程序窗口，请在桌面会话中运行 ./run demo。
TEXT
  step() {
    printf '\n$ morvane-radio-cli %s --port radio\n' "$*"
    "$cli" "$@" --port "$port" --trace "$trace" 2>&1 | sed "s|$port|radio|"
  }
  step detect
  step read --settings 9600,O
  step write --tx 435125 --rx 436250 --rate 4800 --air 2400 --parity none
  step read
  printf '\nThe frame trace of these runs (ms, port, direction, line settings, bytes):\n\n'
  sed "s|$port|radio|" "$trace"
  printf '\nThe window, on the offscreen platform:\n'
  # Without the offscreen platform's own chatter.
  QT_QPA_PLATFORM=offscreen "$helper" "$picture" 2>&1 | sed -e '/propagateSizeHints/d' -e '/XDG_RUNTIME_DIR/d'
  echo
  echo "The window after the read / 读取后的窗口: $picture"
  exit 0
fi

cat <<TEXT
A simulated radio is listening on $port (COM1) at 9600 baud, odd parity
(transmit 433500 kHz, receive 434000 kHz, channel rate 4800). Its log: $log

  1. The program's start-up read goes out at 4800,N,8,1 and is not answered:
     the lamp stays red and the display group stays empty.
  2. Press "检测设备" (detect device): the lamp blinks red and amber while the
     line settings are tried, turns green when the radio answers, and
     "检测到设备。" appears. Press OK.
  3. Press "读取参数" (read parameters): "读取完毕！", then the display group
     shows 9600 / 4800 / 奇 / 433500 / 434000.
  4. Change the values on the left and press "写入参数" (write) -> "写入成功！";
     "激    活" (activate) -> "激活成功！". After writing a new interface rate
     or parity the program moves to it once OK is pressed: read it back.
Close the window to end the demo; the simulated radio stops with it.

模拟电台已在 $port（COM1）上以 9600 波特、奇校验等待（发射 433500 KHz，
接收 434000 KHz，信道速率 4800）。电台日志：$log

  1. 程序启动时以 4800,N,8,1 发出的读取命令不会得到应答：信号灯保持红色，
     “当前参数”为空。
  2. 按“检测设备”：尝试各种串口设置时信号灯红黄闪烁，电台应答后变绿，
     并提示“检测到设备。”，按“确定”。
  3. 按“读取参数”：提示“读取完毕！”，“当前参数”显示 9600 / 4800 / 奇 /
     433500 / 434000。
  4. 修改左侧参数后按“写入参数”，提示“写入成功！”；按“激    活”，提示
     “激活成功！”。改了接口速率或校验格式后，按“确定”即改用新设置，可直接读回。
关闭窗口即结束演示，模拟电台随之停止。
TEXT

MORVANE_COM1=$port "$program" &
program_pid=$!
wait "$program_pid" || true
program_pid=
