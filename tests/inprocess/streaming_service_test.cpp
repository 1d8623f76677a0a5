// SPDX-License-Identifier: GPL-2.0-or-later
// The streaming service made from the shared profile, on the real engine with
// the test module's service types, in a configuration home of the test's own:
// the service each profile gives, and the one log line that says what became
// of a profile of any kind, which stays exactly as it was.
#include <fstream>
#include <gtest/gtest.h>
#include <obs.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <util/bmem.h>
#include <vector>

#include "engine_log.h"
#include "log_text.h"
#include "process_state.h"
#include "streaming_service.h"
#include "test_files.h"

namespace {

const char *const kLinePrefix = "lumaro: streaming service profile ";

// The engine keeps some allocations of its own from the first service and
// hotkey on: made before any test counts allocations.
void WarmUpServicesOnce()
{
	static bool warm = false;
	if (warm)
		return;
	warm = true;
	obs_data_t *hotkeys = obs_data_create_from_json(
		R"({"lumaro_test_hotkey": [{"key": "OBS_KEY_F1"}]})");
	obs_service_release(obs_service_create("lumaro_test_service", "warm-up",
					       nullptr, hotkeys));
	obs_data_release(hotkeys);
}

// Loading in a fresh configuration home, with the engine's log captured.
class ProfileHome : public ::testing::Test {
protected:
	void SetUp() override
	{
		WarmUpServicesOnce();
		home = UseFreshConfigHome("zandor/basic", &folder);
		ASSERT_FALSE(home.empty());
		profile = folder + "/service.json";
		engineLog.Take();
	}
	void TearDown() override
	{
		activeService = nullptr;
		RemoveTree(home);
	}
	void WriteProfile(const std::string &text)
	{
		std::ofstream(profile, std::ios::binary | std::ios::trunc)
			<< text;
	}
	// The lines of the captured log that tell of the profile.
	std::vector<std::string> ProfileLines()
	{
		return LinesStartingWith(engineLog.TakeTexts(), kLinePrefix);
	}

	SavedEnvironment environment{{"HOME", "XDG_CONFIG_HOME"}};
	EngineLogCapture engineLog;
	std::string home, folder, profile;
};

// ---------------------------------------------------------------------------
// The service each profile gives.

struct ServiceCase {
	const char *description;
	const char *profile; // null: no file
	bool loaded;
	const char *reported; // what the module reports at creation, or null
};

// GoogleTest names a failing case by its description.
void PrintTo(const ServiceCase &c, std::ostream *out)
{
	*out << c.description;
}

class StreamingService : public ProfileHome,
			 public ::testing::WithParamInterface<ServiceCase> {
};

TEST_P(StreamingService, LoadsWhatTheProfileSaysOrNothing)
{
	const ServiceCase &c = GetParam();
	if (c.profile)
		WriteProfile(c.profile);
	const long allocationsBefore = bnum_allocs();

	EXPECT_EQ(LoadStreamingService(), c.loaded);
	EXPECT_EQ(activeService != nullptr, c.loaded);
	const std::string log = engineLog.TakeTexts();
	if (c.reported) {
		EXPECT_NE(log.find(c.reported), std::string::npos) << log;
	}
	if (!c.loaded) {
		EXPECT_EQ(log.find("lumaro-test-services: create"),
			  std::string::npos)
			<< log;
	}

	if (c.loaded) {
		EXPECT_STREQ(obs_service_get_name(activeService),
			     "default_service");
		// The holder has the only reference: once it lets go, the
		// service is gone, released exactly once.
		obs_weak_service_t *weak =
			obs_service_get_weak_service(activeService);
		activeService = nullptr;
		obs_service_t *strong = obs_weak_service_get_service(weak);
		EXPECT_EQ(strong, nullptr);
		obs_service_release(strong);
		obs_weak_service_release(weak);
		EXPECT_EQ(CountOccurrences(engineLog.TakeTexts(),
					   "lumaro-test-services: destroy "
					   "name=default_service"),
			  1);
	}
	// The profile's text and data objects were all released.
	EXPECT_EQ(bnum_allocs(), allocationsBefore);
}

INSTANTIATE_TEST_SUITE_P(
	Table, StreamingService,
	::testing::Values(
		ServiceCase{"full profile",
			    R"({"type": "lumaro_test_service",
			        "settings": {"key": "k1", "server": "rtmp://example/live"},
			        "hotkeys": {"lumaro_test_hotkey": [{"key": "OBS_KEY_F5"}]},
			        "ignored": true})",
			    true,
			    R"(create type=lumaro_test_service name=default_service settings={"key":"k1","server":"rtmp://example/live"} hotkeys={"lumaro_test_hotkey":[{"key":"OBS_KEY_F5"}]})"},
		ServiceCase{"empty object", "{}", true,
			    "create type=rtmp_common name=default_service settings={} hotkeys={"},
		ServiceCase{"no file", nullptr, false, nullptr},
		ServiceCase{"empty file", "", false, nullptr},
		ServiceCase{"not json", "type=rtmp_common\n", false, nullptr},
		ServiceCase{"unterminated object", "{ not json", false,
			    nullptr},
		ServiceCase{"top level array", "[1, 2, 3]", false,
			    "is invalid: its top level is not a JSON object"},
		ServiceCase{"json null", "null", false, nullptr},
		ServiceCase{"wrong types",
			    R"({"type": 5, "settings": "x", "hotkeys": [1]})",
			    false, nullptr},
		ServiceCase{"type a number", R"({"type": 1})", false, nullptr},
		ServiceCase{"settings not an object",
			    R"({"type": "rtmp_common", "settings": 7, "hotkeys": "h"})",
			    true, "create type=rtmp_common name=default_service settings={}"},
		ServiceCase{"type no module provides",
			    R"({"type": "no_such_service"})", false, nullptr}),
	[](const ::testing::TestParamInfo<ServiceCase> &info) {
		return TestName(info.param.description);
	});

TEST_F(ProfileHome, ASecondLoadReplacesTheServiceAndReleasesTheFirst)
{
	WriteProfile(R"({"type": "lumaro_test_service", "settings": {"key": "one"}})");
	ASSERT_TRUE(LoadStreamingService());
	obs_weak_service_t *first = obs_service_get_weak_service(activeService);

	WriteProfile(R"({"type": "lumaro_test_service", "settings": {"key": "two"}})");
	engineLog.Take();
	ASSERT_TRUE(LoadStreamingService());
	// The first is gone with the holder's reference to it, and only it.
	obs_service_t *stillThere = obs_weak_service_get_service(first);
	EXPECT_EQ(stillThere, nullptr);
	obs_service_release(stillThere);
	obs_weak_service_release(first);
	EXPECT_EQ(CountOccurrences(engineLog.TakeTexts(),
				   "lumaro-test-services: destroy "
				   "name=default_service"),
		  1);
	obs_data_t *settings = obs_service_get_settings(activeService);
	EXPECT_STREQ(obs_data_get_string(settings, "key"), "two");
	obs_data_release(settings);
}

// A configuration home whose path holds a line break: the line stays one,
// the break written out.
TEST_F(ProfileHome, APathWithALineBreakStaysOneLogLine)
{
	const std::string config = home + "/line\nbreak";
	ASSERT_TRUE(CreateFolders(config + "/zandor/basic"));
	setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	std::ofstream(config + "/zandor/basic/service.json")
		<< R"({"type": "lumaro_test_service"})";

	EXPECT_TRUE(LoadStreamingService());
	const std::vector<std::string> expected = {
		kLinePrefix + home +
		"/line\\nbreak/zandor/basic/service.json loaded: type "
		"lumaro_test_service"};
	EXPECT_EQ(ProfileLines(), expected);
}

// ---------------------------------------------------------------------------
// Profiles of every odd kind: one line says what became of each, and each
// stays exactly as it was.

enum class ProfileKind {
	Text,
	Fifo,
	Folder,
	LinkTo,
	LinkToItself,
	ParentIsFile
};

struct OddProfileCase {
	const char *description;
	ProfileKind kind;
	std::string content; // the text, or where a link points
	std::string said; // how the line goes on after the path
};

// GoogleTest names a failing case by its description.
void PrintTo(const OddProfileCase &c, std::ostream *out)
{
	*out << c.description;
}

// A profile of exactly size bytes, of a type the test module has.
std::string ProfileOfSize(size_t size)
{
	const std::string start = R"({"type": "lumaro_test_service", "pad": ")";
	const std::string end = "\"}";
	return start + std::string(size - start.size() - end.size(), 'x') + end;
}

// A profile of exactly count keys, all objects' members in the tree.
std::string ProfileWithKeys(size_t count)
{
	std::string text = R"({"type": "lumaro_test_service", "settings": {)";
	for (size_t i = 0; i + 2 < count; ++i)
		text += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": 1";
	return text + "}}";
}

// The same with all keys but one in objects inside an array.
std::string ProfileWithKeysInArray(size_t count)
{
	std::string text = R"({"a": [)";
	for (size_t i = 0; i + 1 < count; ++i)
		text += (i ? ", {\"k" : "{\"k") + std::to_string(i) + "\": 1}";
	return text + "]}";
}

class OddProfiles : public ProfileHome,
		    public ::testing::WithParamInterface<OddProfileCase> {
};

TEST_P(OddProfiles, OneLineSaysWhatBecameOfItAndItStaysAsItWas)
{
	const OddProfileCase &c = GetParam();
	switch (c.kind) {
	case ProfileKind::Text:
		WriteProfile(c.content);
		break;
	case ProfileKind::Fifo:
		ASSERT_EQ(mkfifo(profile.c_str(), 0644), 0);
		break;
	case ProfileKind::Folder:
		ASSERT_EQ(mkdir(profile.c_str(), 0755), 0);
		break;
	case ProfileKind::LinkTo:
		ASSERT_EQ(symlink(c.content.c_str(), profile.c_str()), 0);
		break;
	case ProfileKind::LinkToItself:
		ASSERT_EQ(symlink(profile.c_str(), profile.c_str()), 0);
		break;
	case ProfileKind::ParentIsFile:
		RemoveTree(folder);
		std::ofstream(folder) << "a file";
		break;
	}
	const FileState before = StateOf(profile);

	const bool loaded = c.said.rfind("loaded", 0) == 0;
	EXPECT_EQ(LoadStreamingService(), loaded);
	const std::vector<std::string> lines = ProfileLines();
	ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
	const std::string start = kLinePrefix + profile + " " + c.said;
	EXPECT_EQ(lines[0].substr(0, start.size()), start);
	// Users share logs to get help: no text of a profile is ever quoted,
	// however it is broken.
	for (const char *secret : {"hunter2", "sk-9f3k2m4x"})
		EXPECT_EQ(lines[0].find(secret), std::string::npos) << lines[0];

	const FileState after = StateOf(profile);
	EXPECT_EQ(after.exists, before.exists);
	EXPECT_EQ(after.mode, before.mode);
	EXPECT_EQ(after.size, before.size);
	EXPECT_EQ(after.bytes, before.bytes);
	EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
	EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
}

const char *const kTooLarge =
	"refused: it is larger than 1048576 bytes, far more than any real "
	"profile";
const char *const kTooManyKeys =
	"refused: it holds more than 1000 keys, far more than any real profile";

INSTANTIATE_TEST_SUITE_P(
	Kinds, OddProfiles,
	::testing::Values(
		OddProfileCase{"usual", ProfileKind::Text,
			       R"({"type": "lumaro_test_service",)"
			       R"( "settings": {"server": "rtmp://x/live"}})",
			       "loaded: type lumaro_test_service"},
		OddProfileCase{"absent", ProfileKind::LinkTo,
			       "/nonexistent/service.json", "is absent"},
		OddProfileCase{"fifo nobody writes", ProfileKind::Fifo, "",
			       "refused: it is not a regular file"},
		OddProfileCase{"folder", ProfileKind::Folder, "",
			       "refused: it is not a regular file"},
		OddProfileCase{"link to a device without end",
			       ProfileKind::LinkTo, "/dev/zero",
			       "refused: it is not a regular file"},
		OddProfileCase{"link to itself", ProfileKind::LinkToItself, "",
			       "cannot be read: Too many levels of symbolic "
			       "links"},
		OddProfileCase{"parent is a file", ProfileKind::ParentIsFile,
			       "",
			       "cannot be read: Not a directory"},
		OddProfileCase{"empty", ProfileKind::Text, "", "is invalid: "},
		OddProfileCase{"not json", ProfileKind::Text,
			       "type=rtmp_common\n", "is invalid: "},
		OddProfileCase{"duplicate keys", ProfileKind::Text,
			       R"({"type": "a", "type": "b"})", "is invalid: "},
		OddProfileCase{"broken inside a secret", ProfileKind::Text,
			       R"({"type": "rtmp_custom", "settings": {"key": "hunter2)",
			       "is invalid: the text ends too early (line 1, "
			       "column "},
		OddProfileCase{"broken on its second line", ProfileKind::Text,
			       "{\"type\": \"lumaro_test_service\",\n"
			       " \"settings\": {\"key\": }}",
			       "is invalid: it is not valid JSON (line 2, "
			       "column 22)"},
		OddProfileCase{"a secret where a value goes", ProfileKind::Text,
			       R"({"settings": {"key": sk-9f3k2m4x}})",
			       "is invalid: it is not valid JSON (line 1, "
			       "column "},
		OddProfileCase{"a secret as a key twice", ProfileKind::Text,
			       R"({"sk-9f3k2m4x": 1, "sk-9f3k2m4x": 2})",
			       "is invalid: a key appears twice in one object "
			       "(line 1, column "},
		OddProfileCase{"a secret after the object", ProfileKind::Text,
			       R"({"type": "x"} sk-9f3k2m4x)",
			       "is invalid: more text follows the profile's "
			       "object (line 1, column "},
		OddProfileCase{"a secret that is not UTF-8", ProfileKind::Text,
			       "{\"key\": \"sk-9f3k2m4x\xff\"}",
			       "is invalid: it is not valid UTF-8 (line 1, "
			       "column "},
		OddProfileCase{"type not a string", ProfileKind::Text,
			       R"({"type": ["hunter2"]})",
			       "is invalid: its \"type\" is not a string"},
		OddProfileCase{"top level array", ProfileKind::Text, "[1]",
			       "is invalid: its top level is not a JSON "
			       "object"},
		OddProfileCase{"over a megabyte", ProfileKind::Text,
			       "{\"x\": \"" + std::string(1024 * 1024, 'x') +
				       "\"}",
			       kTooLarge},
		OddProfileCase{"absurd key count", ProfileKind::Text,
			       ProfileWithKeys(80000), kTooManyKeys},
		OddProfileCase{"type no module has", ProfileKind::Text,
			       R"({"type": "no_such_service"})",
			       "not loaded: the engine has no service of type "
			       "'no_such_service'"},
		OddProfileCase{"exactly a mebibyte", ProfileKind::Text,
			       ProfileOfSize(1048576),
			       "loaded: type lumaro_test_service"},
		OddProfileCase{"a byte over a mebibyte", ProfileKind::Text,
			       ProfileOfSize(1048577), kTooLarge},
		OddProfileCase{"exactly 1000 keys", ProfileKind::Text,
			       ProfileWithKeys(1000),
			       "loaded: type lumaro_test_service"},
		OddProfileCase{"1001 keys", ProfileKind::Text,
			       ProfileWithKeys(1001), kTooManyKeys},
		OddProfileCase{"1000 keys spread over an array",
			       ProfileKind::Text, ProfileWithKeysInArray(1000),
			       "loaded: type rtmp_common"},
		OddProfileCase{"1001 keys spread over an array",
			       ProfileKind::Text, ProfileWithKeysInArray(1001),
			       kTooManyKeys}),
	[](const ::testing::TestParamInfo<OddProfileCase> &info) {
		return TestName(info.param.description);
	});

// The boundary rows above are on the boundaries.
TEST(BoundaryProfiles, HoldExactlyTheirBytesAndKeys)
{
	EXPECT_EQ(ProfileOfSize(1048576).size(), 1048576u);
	EXPECT_EQ(CountOccurrences(ProfileWithKeys(1000), "\":"), 1000);
	EXPECT_EQ(CountOccurrences(ProfileWithKeysInArray(1001), "\":"), 1001);
}

} // namespace
