// SPDX-License-Identifier: GPL-2.0-or-later
#include "hidden_package.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

namespace {
const std::string kHiddenRoot = "/usr/";

bool MakeParents(const std::string &path)
{
	for (size_t slash = path.find('/', 1); slash != std::string::npos;
	     slash = path.find('/', slash + 1)) {
		if (mkdir(path.substr(0, slash).c_str(), 0755) != 0 &&
		    errno != EEXIST)
			return false;
	}
	return true;
}

std::string Describe(const char *what, int error)
{
	return std::string(what) + ": " + std::strerror(error);
}
} // namespace

std::vector<std::string> FilesOfPackage(const std::string &package,
					std::string *error)
{
	std::vector<std::string> files;
	const std::string command = "dpkg-query -L '" + package + "' 2>/dev/null";
	FILE *list = popen(command.c_str(), "r");
	if (!list) {
		*error = Describe("popen dpkg-query", errno);
		return files;
	}
	char line[4096];
	while (fgets(line, sizeof(line), list)) {
		std::string path(line);
		if (!path.empty() && path.back() == '\n')
			path.pop_back();
		struct stat info;
		// Symbolic links count as files: the -dev package's are the
		// unversioned library names that this is all about.
		if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
			files.push_back(path);
	}
	const int status = pclose(list);
	// dpkg-query says 1 for a package that is not installed; 127 means
	// there is no dpkg-query at all.
	if (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) > 1))
		*error = "dpkg-query cannot list " + package;
	return files;
}

HideResult HideFiles(const std::vector<std::string> &files,
		     const std::string &layerFolder, std::string *reason)
{
	// A whiteout is a 0:0 character device; overlayfs hides the lower
	// file of the same name behind it.
	for (const std::string &file : files) {
		if (file.compare(0, kHiddenRoot.size(), kHiddenRoot) != 0) {
			*reason = "not under " + kHiddenRoot + ": " + file;
			return HideResult::Failed;
		}
		const std::string whiteout =
			layerFolder + "/" + file.substr(kHiddenRoot.size());
		if (!MakeParents(whiteout) ||
		    mknod(whiteout.c_str(), S_IFCHR | 0600, makedev(0, 0)) != 0) {
			const int error = errno;
			*reason = Describe(("whiteout " + whiteout).c_str(), error);
			return error == EPERM ? HideResult::Unsupported
					      : HideResult::Failed;
		}
	}
	if (unshare(CLONE_NEWNS) != 0) {
		const int error = errno;
		*reason = Describe("unshare(CLONE_NEWNS)", error);
		return error == EPERM ? HideResult::Unsupported
				      : HideResult::Failed;
	}
	// Our mounts must not reach the namespace we came from.
	if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
		*reason = Describe("making / private", errno);
		return HideResult::Failed;
	}
	const std::string options = "lowerdir=" + layerFolder + ":/usr";
	if (mount("overlay", "/usr", "overlay", MS_RDONLY, options.c_str()) != 0) {
		const int error = errno;
		*reason = Describe("overlay mount on /usr", error);
		return error == ENODEV || error == EPERM ? HideResult::Unsupported
							 : HideResult::Failed;
	}
	return HideResult::Hidden;
}
