#pragma once

namespace tarnpak {

// How the process ends when it is told to stop: SIGINT, SIGTERM, SIGHUP and
// a closed standard output (SIGPIPE) on POSIX hosts; Ctrl-C, Ctrl-Break and
// the console closing on Windows. The handler writes one line to standard
// error, "PROGRAM: stopped by SIGINT; KEPT" (DONE once MarkFilesReplaced
// has been called), removes every file registered below, and ends the
// process as the signal would have (128 + N on POSIX; on Windows 130 for
// Ctrl-C and Ctrl-Break, 129 otherwise). A stop signal that the parent
// had set to be ignored stays ignored, except SIGPIPE. The texts must stay
// valid for the life of the process.
void StopCleanlyOnSignals(const char* program, const char* kept, const char* done);

// Files to remove when the process is stopped: a temporary file, a lock
// file. Returns the slot, or -1 when every slot is taken (then the file is
// only removed by the normal paths). Call only inside a StopSignalHold, so
// that a stop never meets a half-made entry or a file not yet registered.
int AddRemovalOnStop(const char* path);
void DropRemovalOnStop(int slot);

// From now on a stop reports that the new files are in place.
void MarkFilesReplaced();

// While one lives, the calling thread takes no stop signal, and a thread it
// starts meanwhile takes none in all its life (a thread starts with its
// parent's signal mask). Worker threads are started inside one: a stop then
// always runs on the main thread, which stands still while the stop reports,
// so nothing of the run is written beside the report or after it. A stop
// that arrives meanwhile waits for the end, like one during a hold.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked();
  ~StopSignalsBlocked();
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  unsigned long long saved_mask_[16];  // the thread's signal mask before (POSIX)
};

// While one lives, a stop waits: what happens inside (creating and
// registering a temporary file, the moves of a commit) is never cut in two.
// A stop that arrives meanwhile takes effect when the last hold ends.
class StopSignalHold {
 public:
  StopSignalHold();
  ~StopSignalHold();
  StopSignalHold(const StopSignalHold&) = delete;
  StopSignalHold& operator=(const StopSignalHold&) = delete;

 private:
  // The thread's own handler must not run inside the hold at all: it would
  // wait for a hold that cannot end.
  StopSignalsBlocked blocked_;
};

}  // namespace tarnpak
