#include "platform/stop_signals.h"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace tarnpak {
namespace {

// Everything the handler touches lies in fixed storage: a handler may
// neither allocate nor take a lock that the interrupted code might hold.
constexpr int kRemovalSlots = 8;
constexpr size_t kRemovalPathBytes = 4096;

struct RemovalSlot {
  std::atomic<bool> used{false};
  char path[kRemovalPathBytes];
};

RemovalSlot g_removals[kRemovalSlots];
const char* g_program = "";
const char* g_kept = "";
const char* g_done = "";
std::atomic<bool> g_replaced{false};

// A hold and a stop exclude each other the way two threads enter a critical
// section without a lock (Dekker): each raises its own flag, then looks at
// the other's. A stop that sees a hold steps back and leaves its signal
// pending for the hold's end; a hold that sees a stop waits for it to step
// back or to end the process.
std::atomic<int> g_holds{0};
std::atomic<bool> g_stopping{false};
std::atomic<int> g_pending{0};

void WriteError(const char* text) {
#ifdef _WIN32
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
#else
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;  // a closed or broken standard error: nothing more to say
    text += n;
    left -= static_cast<size_t>(n);
  }
#endif
}

void RemoveRegisteredFiles() {
  for (RemovalSlot& slot : g_removals) {
    if (!slot.used.load()) continue;
#ifdef _WIN32
    DeleteFileA(slot.path);
#else
    ::unlink(slot.path);
#endif
    slot.used.store(false);
  }
}

// Enters the stop unless a hold is active; returns false when it stepped
// back (the signal is then left for the hold's end to act on).
bool EnterStop(int signal_number) {
  for (;;) {
    if (g_stopping.exchange(true)) return false;  // another thread is stopping already
    if (g_holds.load() == 0) return true;
    g_pending.store(signal_number);
    g_stopping.store(false);
    if (g_holds.load() > 0) return false;
    // The hold ended meanwhile, perhaps before our signal was there to see;
    // unless its end took the signal, try again.
    if (g_pending.exchange(0) == 0) return false;
  }
}

void ReportStop(const char* what) {
  WriteError(g_program);
  WriteError(": stopped by ");
  WriteError(what);
  WriteError("; ");
  WriteError(g_replaced.load() ? g_done : g_kept);
  WriteError("\n");
}

#ifdef _WIN32

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  // The handler runs on a thread of its own: waiting for a hold to end is
  // safe here, as the main thread finishes it without us.
  while (!EnterStop(interrupt ? 2 : 1)) Sleep(1);
  ReportStop(interrupt ? (event == CTRL_C_EVENT ? "Ctrl-C" : "Ctrl-Break") : "the console closing");
  RemoveRegisteredFiles();
  ExitProcess(interrupt ? 130 : 129);
}

#else

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE (standard output was closed)";
    default: return "a signal";
  }
}

[[noreturn]] void EndAsSignalled(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

void Stop(int signal_number) {
  ReportStop(SignalName(signal_number));
  RemoveRegisteredFiles();
  EndAsSignalled(signal_number);
}

void OnStopSignal(int signal_number) {
  if (EnterStop(signal_number)) Stop(signal_number);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kStopSignals) sigaddset(&set, s);
  return set;
}

static_assert(sizeof(sigset_t) <= sizeof(unsigned long long[16]), "the saved mask must hold a sigset_t");

#endif

}  // namespace

void StopCleanlyOnSignals(const char* program, const char* kept, const char* done) {
  g_program = program;
  g_kept = kept;
  g_done = done;
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  for (int s : kStopSignals) {
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    // nohup and a background job of a script ignore SIGHUP or SIGINT on
    // purpose; a closed output must end the run whatever the parent chose.
    if (old.sa_handler == SIG_IGN && s != SIGPIPE) continue;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
#endif
}

int AddRemovalOnStop(const char* path) {
  const size_t length = std::strlen(path);
  if (length >= kRemovalPathBytes) return -1;
  for (int i = 0; i < kRemovalSlots; ++i) {
    RemovalSlot& slot = g_removals[i];
    if (slot.used.load()) continue;
    std::memcpy(slot.path, path, length + 1);
    slot.used.store(true);
    return i;
  }
  return -1;
}

void DropRemovalOnStop(int slot) {
  if (slot >= 0 && slot < kRemovalSlots) g_removals[slot].used.store(false);
}

void MarkFilesReplaced() { g_replaced.store(true); }

StopSignalHold::StopSignalHold() {
  g_holds.fetch_add(1);
  // A stop already under way on another thread either steps back or ends
  // the process; wait for whichever it does.
  while (g_stopping.load()) {
#ifdef _WIN32
    Sleep(0);
#else
    sched_yield();
#endif
  }
}

StopSignalHold::~StopSignalHold() {
  if (g_holds.fetch_sub(1) == 1) {
    const int pending = g_pending.exchange(0);
#ifndef _WIN32
    if (pending != 0 && EnterStop(pending)) Stop(pending);
#else
    (void)pending;  // the console handler waits for the hold's end by itself
#endif
  }
  // blocked_ gives the thread its mask back, after a stop left pending has
  // been taken.
}

// On Windows a stop runs on a thread of its own, whatever the others do.
StopSignalsBlocked::StopSignalsBlocked() : saved_mask_{} {
#ifndef _WIN32
  const sigset_t stops = StopSignalSet();
  sigset_t saved;
  pthread_sigmask(SIG_BLOCK, &stops, &saved);
  std::memcpy(saved_mask_, &saved, sizeof saved);
#endif
}

StopSignalsBlocked::~StopSignalsBlocked() {
#ifndef _WIN32
  sigset_t saved;
  std::memcpy(&saved, saved_mask_, sizeof saved);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
#endif
}

}  // namespace tarnpak
