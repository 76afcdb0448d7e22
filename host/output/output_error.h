// Failures of anything the host writes: files, folders, the encoder.
#ifndef MORVANE_HOST_OUTPUT_OUTPUT_ERROR_H
#define MORVANE_HOST_OUTPUT_OUTPUT_ERROR_H

#include <filesystem>
#include <stdexcept>
#include <string>

namespace morvane::host {

// what() is the cause alone; file() is what the message names first
// ("morvane: FILE: cause").
class OutputError : public std::runtime_error {
  public:
    OutputError(std::filesystem::path file, const std::string& cause)
        : std::runtime_error(cause), file_(std::move(file)) {}
    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_OUTPUT_ERROR_H
