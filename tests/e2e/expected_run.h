#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "e2e/script_model.h"

namespace tarnpak::e2e {

// The string pool and its banks as a run over these scripts must lay them
// out: distinct strings after phrase replacement in order of first
// occurrence, back to back, a bank closed once its offset passes 0x8000.
struct ExpectedPool {
  std::vector<std::string> strings;  // slot order
  std::unordered_map<std::string, uint32_t> slots;
  std::vector<uint32_t> refs;         // StringRef of each slot, bit 23 clear
  std::vector<uint8_t> blob;          // the StringBlob, pad bytes 0
  std::vector<bool> pad;              // per blob byte: a pad byte, whose value is free
  std::vector<uint32_t> bank_starts;  // one per bank, then the blob's even length
  uint32_t total = 0;                 // the summary's total
  uint32_t last_bank = 0;             // the summary's bank

  size_t BankCount() const { return bank_starts.size() - 1; }
};

// A data tree and everything a run of the converter over it must produce,
// worked out from the tree alone.
struct ExpectedRun {
  std::string root;                       // the argument given to the converter
  std::vector<std::string> script_names;  // the scripts both phases convert
  std::vector<std::vector<uint8_t>> script_bytes;
  std::vector<SourceScript> scripts;
  std::vector<std::string> script_problems;  // scripts that do not walk cleanly
  ExpectedPool pool;
  size_t pictures = 0;  // pictures converted: those before the first missing file
  std::vector<std::string> picture_names;
  std::string console;  // standard output, byte for byte
  bool picture_walk_stopped = false;
  std::string errors;  // standard error: our lines on missing files and unknown names, then the summary
};

ExpectedRun PredictRun(const std::string& root);

// Catalogue numbers as the rewrite must write them, found with our own
// case-folding search; 0 when the name is not in the range.
int ExpectScript(const std::string& name);
int ExpectImage(const std::string& name);
int ExpectMaskImage(const std::string& name);
int ExpectSGroupImage(const std::string& name);

std::vector<uint8_t> ReadFileBytes(const std::string& path, bool* found = nullptr);

}  // namespace tarnpak::e2e
