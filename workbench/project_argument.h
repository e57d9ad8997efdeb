// The project named on the command line, opened as File > Open would once the main loop runs.
// The handler is registered by the project commands; until then the name is only reported.
#pragma once

#include <functional>
#include <string>

namespace torval {

using ProjectArgumentHandler = std::function<void(const std::string& path)>;
void SetProjectArgumentHandler(ProjectArgumentHandler handler);
void OpenProjectArgument(const std::string& path);

}  // namespace torval
