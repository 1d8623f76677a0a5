// SPDX-License-Identifier: GPL-2.0-or-later
// The real lumaro as the desktop sees it: its X11 window class is the one
// its desktop entry names in StartupWMClass, its title is "lumaro", and its
// icon is ours, whatever name the program was started by.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

#include "lumaro_home.h"
#include "program_under_test.h"

namespace {

// The desktop entry that goes with the program under test: the one made in
// the build, or the installed one named by $LUMARO_DESKTOP_ENTRY.
std::string DesktopEntryValue(const std::string &key)
{
	const char *installed = std::getenv("LUMARO_DESKTOP_ENTRY");
	const std::string text = ReadWholeFile(
		installed && *installed ? installed : LUMARO_DESKTOP_ENTRY);
	const std::string prefix = "\n" + key + "=";
	const size_t at = text.find(prefix);
	if (at == std::string::npos)
		return std::string();
	const size_t start = at + prefix.size();
	return text.substr(start, text.find('\n', start) - start);
}

std::string TextProperty(Display *display, Window window, const char *name)
{
	Atom atom = XInternAtom(display, name, False);
	XTextProperty property = {};
	if (!XGetTextProperty(display, window, &property, atom) ||
	    !property.value)
		return std::string();
	std::string text(reinterpret_cast<char *>(property.value),
			 property.nitems);
	XFree(property.value);
	return text;
}

// One picture of _NET_WM_ICON, pixels as 0xAARRGGBB.
struct IconPicture {
	unsigned long width = 0, height = 0;
	std::vector<unsigned long> pixels;
	unsigned long At(unsigned long x, unsigned long y) const
	{
		return pixels[y * width + x];
	}
};

std::vector<IconPicture> WindowIcons(Display *display, Window window)
{
	std::vector<IconPicture> icons;
	Atom atom = XInternAtom(display, "_NET_WM_ICON", False);
	Atom type;
	int format;
	unsigned long count, after;
	unsigned char *data = nullptr;
	if (XGetWindowProperty(display, window, atom, 0, 1 << 22, False,
			       XA_CARDINAL, &type, &format, &count, &after,
			       &data) != Success ||
	    !data)
		return icons;
	// Xlib hands 32-bit items over as longs.
	const unsigned long *items = reinterpret_cast<unsigned long *>(data);
	for (unsigned long i = 0; i + 2 <= count;) {
		IconPicture icon;
		icon.width = items[i];
		icon.height = items[i + 1];
		i += 2;
		if (icon.width * icon.height > count - i)
			break;
		icon.pixels.assign(items + i, items + i + icon.width * icon.height);
		i += icon.width * icon.height;
		icons.push_back(icon);
	}
	XFree(data);
	return icons;
}

int Channel(unsigned long pixel, int shift)
{
	return static_cast<int>((pixel >> shift) & 0xff);
}

struct StartName {
	const char *description;
	const char *linkName; // nullptr: the program's own path
};

// One run per start name serves every test of the name: started before the
// first, closed once the suite is done.
struct NamedRun {
	std::unique_ptr<LumaroHome> home;
	std::string program, startFailure;
	LumaroRun run;
	Window window = 0;
};

class DesktopIdentity : public ::testing::TestWithParam<StartName> {
protected:
	static void TearDownTestSuite()
	{
		for (auto &[name, named] : runs) {
			if (named.window)
				SendCloseRequest(named.home->display, named.window);
			if (named.run.pid > 0) {
				const RunOutcome outcome = named.home->Finish(named.run);
				EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
			}
		}
		runs.clear();
	}

	void SetUp() override
	{
		NamedRun &named = runs[GetParam().description];
		if (!named.home)
			Start(named);
		display = named.home->display;
		ASSERT_NE(display, nullptr) << "tests need an X server";
		ASSERT_NE(named.window, 0u) << named.startFailure;
		window = named.window;
		program = named.program;
	}

	void Start(NamedRun &named)
	{
		named.home = std::make_unique<LumaroHome>();
		named.program = ProgramUnderTest();
		if (GetParam().linkName) {
			named.program = named.home->root + "/" + GetParam().linkName;
			if (symlink(ProgramUnderTest(), named.program.c_str()) != 0)
				return;
		}
		if (!named.home->display)
			return;
		named.run = StartProgram(named.program, named.home->Spec());
		named.window = WaitForTopLevelWindow(named.home->display,
						     named.run.pid, 60);
		if (!named.window)
			named.startFailure = ReadWholeFile(named.run.outputPath);
	}

	static std::map<std::string, NamedRun> runs;
	Display *display = nullptr;
	Window window = 0;
	std::string program;
};
std::map<std::string, NamedRun> DesktopIdentity::runs;

TEST_P(DesktopIdentity, WindowClassIsTheDesktopEntrysStartupWMClass)
{
	const std::string wmClass = DesktopEntryValue("StartupWMClass");
	ASSERT_FALSE(wmClass.empty()) << "no StartupWMClass in the entry";
	XClassHint hint = {};
	ASSERT_TRUE(XGetClassHint(display, window, &hint));
	EXPECT_EQ(std::string(hint.res_class), wmClass);
	// The instance part follows the name it was started by, as in ICCCM.
	const std::string startName = program.substr(program.rfind('/') + 1);
	EXPECT_EQ(std::string(hint.res_name), startName);
	XFree(hint.res_name);
	XFree(hint.res_class);
}

TEST_P(DesktopIdentity, WindowIsTitledLumaro)
{
	EXPECT_EQ(TextProperty(display, window, "WM_NAME"), "lumaro");
	EXPECT_EQ(TextProperty(display, window, "_NET_WM_NAME"), "lumaro");
}

TEST_P(DesktopIdentity, WindowIconIsOurPictureInSeveralSizes)
{
	const std::vector<IconPicture> icons = WindowIcons(display, window);
	ASSERT_GE(icons.size(), 3u);
	const IconPicture *icon64 = nullptr;
	for (const IconPicture &icon : icons)
		if (icon.width == 64 && icon.height == 64)
			icon64 = &icon;
	ASSERT_NE(icon64, nullptr) << "no 64 x 64 picture";
	// Points of data/lumaro.svg (a 128 x 128 drawing) at half size: the
	// corner is outside the screen's frame, the lower left of the glass is
	// dark, the left light is red.
	EXPECT_EQ(Channel(icon64->At(1, 1), 24), 0) << "corner not transparent";
	const unsigned long glass = icon64->At(10, 44);
	EXPECT_EQ(Channel(glass, 24), 255);
	EXPECT_LT(Channel(glass, 16) + Channel(glass, 8) + Channel(glass, 0), 60)
		<< std::hex << glass;
	const unsigned long red = icon64->At(19, 22);
	EXPECT_GT(Channel(red, 16), 2 * Channel(red, 8)) << std::hex << red;
	EXPECT_GT(Channel(red, 16), 2 * Channel(red, 0)) << std::hex << red;
}

INSTANTIATE_TEST_SUITE_P(
	StartNames, DesktopIdentity,
	::testing::Values(StartName{"ItsOwnName", nullptr},
			  StartName{"AnotherName", "another-name"}),
	[](const ::testing::TestParamInfo<StartName> &info) {
		return std::string(info.param.description);
	});

} // namespace
