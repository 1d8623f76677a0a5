// SPDX-License-Identifier: GPL-2.0-or-later
#include "command_line.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "what_runs.h"

namespace {

// Qt's own options, which QApplication takes out of the arguments itself.
// They are accepted here so that they reach it, and kept out of the help.
struct QtOption {
	const char *name;
	bool takesValue;
};
const QtOption kQtOptions[] = {
	{"platform", true},     {"platformpluginpath", true},
	{"platformtheme", true}, {"plugin", true},
	{"display", true},      {"name", true},
	{"geometry", true},     {"qwindowgeometry", true},
	{"title", true},        {"qwindowtitle", true},
	{"icon", true},         {"qwindowicon", true},
	{"style", true},        {"stylesheet", true},
	{"session", true},      {"qmljsdebugger", true},
	{"reverse", false},     {"widgetcount", false},
	{"nograb", false},      {"dograb", false},
	{"sync", false},        {"testability", false},
};

// Each system's own: its folders as its users write them, its Qt options.
#ifdef _WIN32
const char *const kHelp =
	"Usage: lumaro [options]\n"
	"Shows the output of the libobs video engine in a window.\n"
	"\n"
	"Options:\n"
	"  -h, --help, /?  Shows this help and exits.\n"
	"  -v, --version   Shows the version and exits.\n"
	"\n"
	"Qt's own options, such as -style NAME and -qwindowgeometry WxH+X+Y,\n"
	"are passed on to Qt.\n"
	"\n"
	"Each run writes a log into %APPDATA%\\zandor\\lumaro_logs\\; the ten\n"
	"newest stay. zandor is the folder lumaro shares with its sibling\n"
	"studio application, whose streaming service profile\n"
	"(%APPDATA%\\zandor\\basic\\service.json) it reads and never writes.\n";
#else
const char *const kHelp =
	"Usage: lumaro [options]\n"
	"Shows the output of the libobs video engine in a window.\n"
	"\n"
	"Options:\n"
	"  -h, --help     Shows this help and exits.\n"
	"  -v, --version  Shows the version and exits.\n"
	"\n"
	"Qt's own options, such as -platform NAME and -display DISPLAY, are\n"
	"passed on to Qt.\n"
	"\n"
	"Each run writes a log into zandor/lumaro_logs/ in the configuration\n"
	"directory ($XDG_CONFIG_HOME, else ~/.config); the ten newest stay.\n"
	"zandor is the configuration folder lumaro shares with its sibling\n"
	"studio application, whose streaming service profile\n"
	"(zandor/basic/service.json) it reads and never writes.\n";
#endif

// Whether the whole text was written.
bool Print(FILE *stream, const QString &text)
{
	const bool written = fputs(text.toLocal8Bit().constData(), stream) >= 0;
	return fflush(stream) == 0 && written;
}

// Help or version asked for: a reader that got none of it must not see success.
int Answer(const QString &text)
{
	if (Print(stdout, text))
		return 0;
	const int error = errno;
	Print(stderr, QString("lumaro: cannot write to standard output: ") +
			      strerror(error) + "\n");
	return 1;
}

// The argument as it was typed that the parser knows only by its name.
QString TypedOption(const QStringList &arguments, const QString &name)
{
	for (const QString &argument : arguments) {
		QString bare = argument;
		while (bare.startsWith('-'))
			bare.remove(0, 1);
		if (bare == name || bare.startsWith(name + '='))
			return argument;
	}
	return name;
}

} // namespace

std::optional<int> HandleCommandLine(int argc, char **argv)
{
	QStringList arguments;
	for (int i = 0; i < argc; ++i)
		arguments << QString::fromLocal8Bit(argv[i]);
#ifdef _WIN32
	// Windows programs answer "/?" with their help.
	if (arguments.mid(1).contains("/?"))
		return Answer(kHelp);
#endif

	QCommandLineParser parser;
	// Qt's options are single-dash words ("-display :1").
	parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
	const QCommandLineOption help({"h", "help"}, "Shows this help and exits.");
	const QCommandLineOption version({"v", "version"},
					 "Shows the version and exits.");
	parser.addOption(help);
	parser.addOption(version);
	for (const QtOption &qt : kQtOptions) {
		QCommandLineOption option(qt.name);
		if (qt.takesValue)
			option.setValueName("value");
		option.setFlags(QCommandLineOption::HiddenFromHelp);
		parser.addOption(option);
	}

	if (!parser.parse(arguments)) {
		const QStringList unknown = parser.unknownOptionNames();
		QString problem;
		if (!unknown.isEmpty()) {
			problem = "unknown option '" +
				  TypedOption(arguments.mid(1), unknown.first()) +
				  "'.";
		} else {
			problem = parser.errorText(); // a missing value
			problem[0] = problem[0].toLower();
		}
		Print(stderr, "lumaro: " + problem + " Try 'lumaro --help'.\n");
		return 2;
	}
	if (!parser.positionalArguments().isEmpty()) {
		Print(stderr, "lumaro: unexpected argument '" +
				      parser.positionalArguments().first() +
				      "'. Try 'lumaro --help'.\n");
		return 2;
	}
	if (parser.isSet(help))
		return Answer(kHelp);
	if (parser.isSet(version))
		return Answer(QString::fromStdString(VersionText()));
	return std::nullopt;
}
