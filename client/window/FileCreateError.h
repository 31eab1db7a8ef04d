// A file the window was to write could not be created (a picture saved from
// the viewer, its wallpaper copy). what() is the text for the log; the
// error box names the file in the interface's language.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

class FileCreateError : public std::runtime_error {
public:
    explicit FileCreateError(const std::string& file)
        : std::runtime_error("Cannot create file \"" + file + "\""),
          file_(std::make_shared<const std::string>(file))
    {
    }
    const std::string& File() const noexcept { return *file_; }

private:
    std::shared_ptr<const std::string> file_; // shared: copying an exception does not throw
};
