// What the bench's script sees of the bench core (a module of its own,
// loaded when the bench view is first opened):
//
//   new BenchStation(bytes, decode, parseJson, language)  a plan file's bytes
//       read and checked (see bench_station.h): hasPlan(), errors(),
//       warnings(), rows(), recordStart(), resume(recordText) -> "" or why
//       not, rowDone(row), doneCount(), size(), allDone();
//       BenchStation.recordTable(recordText) -> the record's fields, a row
//       of them a line.
//   new BenchPort(station, host, link, portName, device, activate)  one
//       port's station cycle (see bench_port.h): start(), stop(),
//       setDevice(device), detectTick(), failureTick(), comm(),
//       portOpenFailed(number, detail), wake(), deferred(), stored(ok),
//       holding() -> the radio waiting to be taken away, as a key, or "";
//       startHolding(key): after a reload, that radio waited for first.
//   new SimulatedRadio(baud, parity)  a radio inside the page at its own
//       line settings (parity 0 none, 1 even, 2 odd): hear(bytes, options),
//       lineChanged(), listeningSettings().
//   planReadLimit: the bytes of a plan file worth reading.
//   errorPortInUse, errorPortNotOpen, errorInvalidSettings, errorIo,
//   commEventReceive, commEventDeviceLost, timerInterval: as the window's core.

#include <emscripten/bind.h>

#include "link/link_controller.h"
#include "link/serial_link.h"
#include "web/core/bench_port.h"
#include "web/core/binding_helpers.h"
#include "fleet/plan.h"
#include "web/core/bench_station.h"
#include "web/core/page_radio.h"

namespace morvane::web {
namespace {

using emscripten::val;

BenchStation* NewStation(const val& bytes, val decode, val parseJson, const std::string& language) {
  return new BenchStation(bytes, std::move(decode), std::move(parseJson), LanguageOf(language));
}

PageRadio* NewRadio(int baud, int parity) {
  const auto rate = RateCodeFromBaud(baud);
  return new PageRadio(rate.value_or(RateCode::R9600),
                       parity >= 0 && parity <= 2 ? static_cast<ParityCode>(parity) : ParityCode::None);
}

}  // namespace

EMSCRIPTEN_BINDINGS(morvane_bench) {
  emscripten::class_<BenchStation>("BenchStation")
      .constructor(&NewStation, emscripten::allow_raw_pointers())
      .function("hasPlan", &BenchStation::hasPlan)
      .function("errors", &BenchStation::errors)
      .function("warnings", &BenchStation::warnings)
      .function("rows", &BenchStation::rows)
      .function("recordStart", &BenchStation::recordStart)
      .function("resume", &BenchStation::resume)
      .function("rowDone", &BenchStation::rowDone)
      .function("doneCount", &BenchStation::doneCount)
      .function("size", &BenchStation::size)
      .function("allDone", &BenchStation::allDone)
      .class_function("recordTable", &BenchStation::RecordTable);

  emscripten::class_<BenchPort>("BenchPort")
      .constructor<BenchStation&, val, val, std::string, std::string, bool>()
      .function("start", &BenchPort::start)
      .function("stop", &BenchPort::stop)
      .function("setDevice", &BenchPort::setDevice)
      .function("detectTick", &BenchPort::detectTick)
      .function("failureTick", &BenchPort::failureTick)
      .function("comm", &BenchPort::comm)
      .function("portOpenFailed", &BenchPort::portOpenFailed)
      .function("wake", &BenchPort::wake)
      .function("deferred", &BenchPort::deferred)
      .function("stored", &BenchPort::stored)
      .function("holding", &BenchPort::holding)
      .function("startHolding", &BenchPort::startHolding);

  emscripten::class_<PageRadio>("SimulatedRadio")
      .constructor(&NewRadio, emscripten::allow_raw_pointers())
      .function("hear", &HearFromPage)
      .function("lineChanged", &PageRadio::LineChanged)
      .function("listeningSettings", &PageRadio::ListeningSettings);

  emscripten::constant("planReadLimit", static_cast<double>(kMaxPlanBytes + 1));
  BindLinkNumbers();
}

}  // namespace morvane::web
