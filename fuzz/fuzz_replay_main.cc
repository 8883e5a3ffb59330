// Feeds every file of the folders (or the files) named on the command line
// to the fuzz target, in name order, as the tests replay the seed inputs and
// the inputs that once found a fault. A folder that does not exist holds no
// inputs; at least one input must have been replayed in all.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> InputsUnder(const fs::path& place) {
  std::vector<fs::path> inputs;
  std::error_code error;
  if (fs::is_regular_file(place, error)) {
    inputs.push_back(place);
    return inputs;
  }
  if (!fs::is_directory(place, error)) return inputs;
  for (fs::directory_iterator it(place, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && it->path().filename().string()[0] != '.') {
      inputs.push_back(it->path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  // Inputs are given by absolute path; the target moves the current
  // directory into a drive of its own.
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    fs::path place = fs::absolute(argv[i], error);
    for (const fs::path& input : InputsUnder(place)) inputs.push_back(input);
  }
  for (const fs::path& input : inputs) {
    std::ifstream file(input, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
      std::fprintf(stderr, "cannot read %s\n", input.c_str());
      return 1;
    }
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", input.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
  return inputs.empty() ? 1 : 0;
}
