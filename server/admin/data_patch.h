#pragma once
// The one-time corrections that carry a shop's data from older releases to
// what this release expects. Each correction is a numbered step; the
// database keeps the number of the last step that ran (AboutConfig.version,
// the data patch level), and every start runs the steps above it, in
// ascending order, inside the start's transaction: nothing is committed
// between two steps, so a step that fails takes the whole start back and
// the next start runs it again. A new database holds level 0 and runs every
// step once (its first records come from them: the label and price-code
// setups, the options, the sales categories, the floor plan...).
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// The highest level of this build.
inline constexpr std::int16_t highestDataPatchLevel = 196;

// What the steps need besides the database.
struct DataPatchSettings {
  std::string workingFolder;  // the product photos live in its "photo"
  std::string presetProfile;  // the installation's profile name; empty for none
  // Called with each level before its change runs (tests make a step fail
  // with it).
  std::function<void(int level)> beforeStep;
};

struct DataPatchStep {
  std::int16_t level;
  void (*change)(const DataPatchSettings& settings);
};

// The steps of this build in ascending order, levels 2 to 143 and 144 to
// 196.
std::span<const DataPatchStep> earlyDataPatchSteps();
std::span<const DataPatchStep> laterDataPatchSteps();

// Runs the steps above the stored level in the calling thread's
// transaction (not committed). For each level: the level is stored first,
// then its change runs. Answers the number of steps run; -1 when the
// database has no AboutConfig record (nothing runs).
int runDataPatches(const DataPatchSettings& settings);

// The stored level; -1 without an AboutConfig record.
int dataPatchLevel();
