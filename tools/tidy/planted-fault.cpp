// A fault the checks of .clang-tidy must find: a value used after it was
// moved from. run-tidy.sh fails when clang-tidy lets this file pass, so a
// broken configuration cannot turn the whole run into one that always passes.
#include <string>
#include <utility>
#include <vector>

std::size_t Planted(std::vector<std::string>& out)
{
    std::string name = "nimbrel";
    out.push_back(std::move(name));
    return name.size();
}
