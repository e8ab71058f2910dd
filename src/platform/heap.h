#pragma once

namespace tarnpak {

// Lets every thread of the process allocate from one heap, where the C
// library would give each thread a heap of its own at its first
// allocation. The picture workers allocate little (the paths of their
// files, chunks for the records they keep for the commit), and a heap of
// their own costs each a 128 MiB reservation and three calls that change
// the process's mappings while the other workers run: with one heap the
// whole run on 15 processors took 1 ms less (median of 60). Call it before
// any thread starts; where the C library has no such setting it does
// nothing.
void ShareOneHeapAmongThreads();

}  // namespace tarnpak
