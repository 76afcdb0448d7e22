// The options that several commands share (host/run/run_options.h), added
// to a command, and the checks of their values.
#ifndef MORVANE_HOST_CLI_COMMAND_OPTIONS_H
#define MORVANE_HOST_CLI_COMMAND_OPTIONS_H

#include <CLI/CLI.hpp>

#include <string>

#include "host/run/option_text.h"
#include "host/run/run_options.h"

namespace morvane::host {

void AddRunOptions(CLI::App& command, RunOptions& options);
// --module-time-limit and --module-memory-limit, which every command that
// loads a module takes.
void AddModuleLimits(CLI::App& command, RunOptions& options);
// The AUDIO positional, -o/--output (outputHelp says what it names), the
// run options and the output options.
void AddAudioRun(CLI::App& command, AudioRun& arguments, const std::string& outputHelp);
void AddVideoOptions(CLI::App& command, VideoOptions& options);
void AddOutputOptions(CLI::App& command, OutputOptions& options);

// An option check that accepts the numbers CheckNumber accepts (and hands
// CLI11 their plain value to convert) and fails with its message, e.g.
// "--fps: 'abc' is not a number".
CLI::Validator NumberIn(const NumberRange& range);
// The same for a rate of frames or calls, from 1 to kMaxFramesPerSecond.
CLI::Validator RateIn();

}  // namespace morvane::host

#endif  // MORVANE_HOST_CLI_COMMAND_OPTIONS_H
