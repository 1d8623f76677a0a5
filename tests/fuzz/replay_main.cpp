// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a fuzz target once on each file named on the command line (or in each
// folder named), so that the corpus is replayed without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

static int Replay(const fs::path &path)
{
	std::ifstream file(path, std::ios::binary);
	const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
				      std::istreambuf_iterator<char>());
	LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()),
			       bytes.size());
	return 1;
}

int main(int argc, char **argv)
{
	if (LLVMFuzzerInitialize)
		LLVMFuzzerInitialize(&argc, &argv);
	int replayed = 0;
	for (int i = 1; i < argc; ++i) {
		const fs::path named = fs::u8path(argv[i]);
		std::error_code error;
		if (!fs::exists(named, error))
			continue;
		if (!fs::is_directory(named, error)) {
			replayed += Replay(named);
			continue;
		}
		for (const auto &entry : fs::directory_iterator(named, error))
			if (entry.path().filename().u8string()[0] != '.')
				replayed += Replay(entry.path());
	}
	printf("replayed %d inputs\n", replayed);
	return replayed > 0 ? 0 : 1;
}
