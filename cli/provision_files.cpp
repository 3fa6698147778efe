#include "cli/provision_files.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <cstdio>

#include "cli/command_line.h"

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace morvane {
namespace {

// A record grows by some 200 bytes a radio; anything near this is no record.
constexpr qint64 kMaxRecordBytes = 64 * 1024 * 1024;

// What a Chinese Excel saves CSV in by default. The codec is made only for
// a file that is not UTF-8: making it loads ICU's tables, which costs more
// than the rest of a run. Without the codec (a Qt built without ICU) such a
// file is refused, and the front end says why.
std::optional<std::string> DecodeGb18030(std::string_view bytes) {
  QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
  if (!decoder.isValid()) return std::nullopt;
  const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError()) return std::nullopt;
  return text.toStdString();
}

std::optional<std::vector<std::pair<std::string, ProfileValue>>> ParseJsonObject(std::string_view line) {
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(line.data(), static_cast<qsizetype>(line.size())));
  if (!document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  std::vector<std::pair<std::string, ProfileValue>> members;
  for (auto it = object.begin(); it != object.end(); ++it) {
    members.emplace_back(it.key().toStdString(), ToProfileValue(*it));
  }
  return members;
}

bool SyncToDisk(int handle) {
#ifdef Q_OS_WIN
  return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(handle))) != 0;
#else
  return ::fsync(handle) == 0;
#endif
}

// A file just created is only found after a crash once its folder's entry is
// on the disk too.
void SyncFolder(const QString& path) {
#ifdef Q_OS_UNIX
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const int handle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
  if (handle < 0) return;
  ::fsync(handle);
  ::close(handle);
#else
  (void)path;
#endif
}

// Opened so that QFile::handle() is a descriptor the system can sync: on
// Windows a file QFile opens by name has none, one it is handed has.
bool OpenForAppending(QFile& file) {
#ifdef Q_OS_WIN
  FILE* stream = _wfopen(reinterpret_cast<const wchar_t*>(file.fileName().utf16()), L"ab");
  return stream != nullptr && file.open(stream, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle);
#else
  return file.open(QIODevice::WriteOnly | QIODevice::Append);
#endif
}

QString LockHolder(const QLockFile& lock) {
  qint64 pid = 0;
  QString host;
  QString application;
  if (!lock.getLockInfo(&pid, &host, &application)) return QStringLiteral("another station");
  return QStringLiteral("another station (%1, process %2 on %3)").arg(application).arg(pid).arg(host);
}

}  // namespace

std::variant<PlanReading, QString> LoadPlan(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read it (%1)").arg(file.errorString());
  const QByteArray bytes = file.read(static_cast<qint64>(kMaxPlanBytes) + 1);
  if (file.error() != QFileDevice::NoError) return QStringLiteral("cannot read it (%1)").arg(file.errorString());
  return ReadPlan(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), DecodeGb18030,
                  ParseJsonObject);
}

RecordFile::RecordFile(const QString& path, std::unique_ptr<QLockFile> lock) : lock_(std::move(lock)), file_(path) {}

std::variant<std::unique_ptr<RecordFile>, QString> RecordFile::Open(const QString& path, const Plan& plan) {
  auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
  // Stale only when its process is gone: a station may hold it for hours.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    if (lock->error() == QLockFile::LockFailedError) {
      return QStringLiteral("in use by %1; two stations never append to one record: give this one a record of "
                            "its own, or wait until the other has ended").arg(LockHolder(*lock));
    }
    return QStringLiteral("cannot create its lock file %1.lock; check the folder's permissions").arg(path);
  }
  std::unique_ptr<RecordFile> record(new RecordFile(path, std::move(lock)));
  QFile& file = record->file_;
  const bool existed = file.exists();
  QByteArray held;
  if (existed) {
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read it (%1)").arg(file.errorString());
    if (file.size() > kMaxRecordBytes) {
      return QStringLiteral("larger than %1 MiB, not a record this tool wrote").arg(kMaxRecordBytes >> 20);
    }
    held = file.readAll();
    if (file.error() != QFileDevice::NoError) return QStringLiteral("cannot read it (%1)").arg(file.errorString());
    file.close();
  }
  auto state = ReadRecord(std::string_view(held.constData(), static_cast<std::size_t>(held.size())), plan);
  if (const auto* why = std::get_if<std::string>(&state)) {
    return QString::fromStdString(*why) + QStringLiteral("; it is left as it is: give another --record");
  }
  record->state_ = std::get<RecordState>(std::move(state));
  record->repair_ = record->state_.repair;
  if (!OpenForAppending(file)) return QStringLiteral("cannot append to it (%1)").arg(file.errorString());
  if (record->state_.needsHeader) {
    const QByteArrayView mark(kRecordBom.data(), static_cast<qsizetype>(kRecordBom.size()));
    const std::string bom = held.startsWith(mark) ? std::string() : std::string(kRecordBom);
    if (auto why = record->WriteSynced(bom + RecordHeaderLine(plan))) return *why;
  }
  if (!existed) SyncFolder(path);
  RecordFile* writing = record.get();
  writing->writer_ = std::thread([writing] { writing->WriteQueued(); });
  return record;
}

RecordFile::~RecordFile() {
  if (!writer_.joinable()) return;
  {
    const std::lock_guard guard(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

std::uint64_t RecordFile::Append(std::string line, Written written) {
  std::uint64_t ticket = 0;
  {
    const std::lock_guard guard(mutex_);
    queued_.emplace_back(std::move(line), std::move(written));
    ticket = ++tickets_;
  }
  changed_.notify_all();
  return ticket;
}

void RecordFile::Wait(std::uint64_t ticket) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return handled_ >= ticket; });
}

void RecordFile::WriteQueued() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return ending_ || !queued_.empty(); });
    if (queued_.empty()) return;
    auto batch = std::move(queued_);
    queued_.clear();
    lock.unlock();
    std::string bytes = repair_;
    for (const auto& [line, written] : batch) bytes += line;
    const auto why = WriteSynced(bytes);
    if (!why) repair_.clear();
    for (const auto& [line, written] : batch) written(why);
    lock.lock();
    handled_ += batch.size();
    changed_.notify_all();
  }
}

std::optional<QString> RecordFile::WriteSynced(const std::string& bytes) {
  // One write of the whole lines: nothing interleaves with them, and a crash
  // leaves at most a torn last line, which the next run ends and ignores.
  const qint64 written = file_.write(bytes.data(), static_cast<qint64>(bytes.size()));
  if (written != static_cast<qint64>(bytes.size()) || !file_.flush() || !SyncToDisk(file_.handle())) {
    return QStringLiteral("cannot write to %1 (%2)").arg(file_.fileName(), file_.errorString());
  }
  return std::nullopt;
}

}  // namespace morvane
