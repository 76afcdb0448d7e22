// The validator's named checks, grouped by theme ("group.name"). Each runs
// in a child process of its own with a fresh Session; the assertions that
// every call gets (see session.h) apply in all of them, and each check adds
// the call pattern and comparisons that are its own.
#ifndef MORVANE_TOOLS_VALIDATOR_CHECKS_H
#define MORVANE_TOOLS_VALIDATOR_CHECKS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/validator/session.h"

namespace morvane::validator {

struct Check {
    std::string group;
    std::string name;
    std::string summary;
    std::function<void(Session&)> run;

    std::string FullName() const { return group + "." + name; }
};

// Every check, in the order the validator runs them.
std::vector<Check> AllChecks();

void AddLoadChecks(std::vector<Check>& checks);
void AddLifecycleChecks(std::vector<Check>& checks);
void AddSettingsChecks(std::vector<Check>& checks);
void AddRenderChecks(std::vector<Check>& checks);

// INI texts worth feeding to OpenSettings: well-formed, extreme values,
// odd encodings and line ends, garbage.
std::vector<std::string> SampleIniTexts(std::mt19937_64& rng);

// Runs script in a freshly forked process that loads the module anew and
// returns the digest it computes; nullopt (and a failure under tag) when
// that process fails.
std::optional<std::uint64_t> DigestInFreshProcess(
    Session& session, const std::string& tag, const std::function<std::uint64_t(Session&)>& script);

}  // namespace morvane::validator

#endif  // MORVANE_TOOLS_VALIDATOR_CHECKS_H
